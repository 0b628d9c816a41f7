#include "game/local.h"

#include "reset_fixture.h"

#include <gtest/gtest.h>

namespace {

using Local = ResetTest;

// The shotgun's shells one at a time: the server may have changed the counts meanwhile.
TEST_F(Local, AShellGoesInWhileTheMagazineHasRoomAndTheReserveHasOne) {
  const struct {
    uint8_t magazine, reserve;
    uint8_t magazine_after, reserve_after;
    bool goes_on;
    const char* why;
  } cases[] = {
      {2, 4, 3, 3, true, "room and shells left"},
      {5, 3, 6, 2, false, "the shell that fills the magazine"},
      {2, 1, 3, 0, false, "the reserve's last shell"},
      {6, 10, 6, 10, false, "the server filled the magazine already"},
      {2, 0, 2, 0, false, "the server emptied the reserve already"},
  };
  for (const auto& c : cases) {
    local_ammo_from_server(c.magazine, c.reserve);
    local_reload_begin(10);
    EXPECT_EQ(local_reload_shell(11, 6), c.goes_on) << c.why;
    EXPECT_EQ(local_player.magazine, c.magazine_after) << c.why;
    EXPECT_EQ(local_player.reserve, c.reserve_after) << c.why;
    EXPECT_EQ(local_player.reloading, c.goes_on) << c.why;
    EXPECT_FLOAT_EQ(local_player.reload_time, c.goes_on ? 11.0F : 10.0F) << c.why;
  }
}

TEST_F(Local, AMagazineReloadTakesWhatTheReserveHas) {
  const struct {
    uint8_t magazine, reserve;
    uint8_t magazine_after, reserve_after;
  } cases[] = {
      {3, 50, 10, 43}, // a full magazine
      {0, 2, 2, 0},    // the reserve runs out
      {10, 5, 10, 5},  // nothing to load
      {12, 5, 12, 5},  // more than a magazine (a server's count): none taken back
  };
  for (const auto& c : cases) {
    local_ammo_from_server(c.magazine, c.reserve);
    local_reload_begin(10);
    local_reload_finish(10);
    EXPECT_EQ(local_player.magazine, c.magazine_after) << (int)c.magazine << "/" << (int)c.reserve;
    EXPECT_EQ(local_player.reserve, c.reserve_after) << (int)c.magazine << "/" << (int)c.reserve;
    EXPECT_FALSE(local_player.reloading);
  }
}

TEST_F(Local, BlocksAreSpentOnlyFromStockAndComeBackUpToFifty) {
  const struct {
    uint8_t have;
    int take;
    bool taken;
    uint8_t left;
  } cases[] = {{5, 5, true, 0}, {4, 5, false, 4}, {3, 0, true, 3}, {3, -1, false, 3}};
  for (const auto& c : cases) {
    test_local([&](auto& lp) { lp.blocks = c.have; });
    EXPECT_EQ(local_blocks_take(c.take), c.taken) << (int)c.have << " - " << c.take;
    EXPECT_EQ(local_player.blocks, c.left) << (int)c.have << " - " << c.take;
  }
  test_local([](auto& lp) { lp.blocks = 0; });
  local_block_take();
  EXPECT_EQ(local_player.blocks, 0) << "no block below none";
  test_local([](auto& lp) { lp.blocks = 49; });
  local_block_gain();
  local_block_gain();
  EXPECT_EQ(local_player.blocks, 50);
}

// A death by another's hand also marks a hit from where the killer stood; one's own leaves the
// last hit as it was.
TEST_F(Local, ADeathByAKillerMarksTheHitAndOnesOwnDoesNot) {
  const float earlier[3] = {1, 2, 3}, killer[3] = {40, 30, 20};
  local_health_from_server(60, true, 5, earlier);
  local_countdown_show(4);
  local_died(8, 5, nullptr);
  EXPECT_FLOAT_EQ(local_player.death_time, 8);
  EXPECT_EQ(local_player.respawn_delay, 5);
  EXPECT_EQ(local_player.countdown_shown, 255) << "the countdown beeps anew";
  EXPECT_FLOAT_EQ(local_player.damage_time, 5);
  EXPECT_FLOAT_EQ(local_player.damage_source[0], 1);

  local_died(9, 7, killer);
  EXPECT_FLOAT_EQ(local_player.damage_time, 9);
  EXPECT_FLOAT_EQ(local_player.damage_source[0], 40);
  EXPECT_FLOAT_EQ(local_player.damage_source[2], 20);

  // A health that is no hit, from a source that could not be read, keeps the last hit.
  local_health_from_server(100, false, 12, nullptr);
  EXPECT_EQ(local_player.health, 100);
  EXPECT_FLOAT_EQ(local_player.damage_time, 9);
  EXPECT_FLOAT_EQ(local_player.damage_source[1], 30);
}

} // namespace
