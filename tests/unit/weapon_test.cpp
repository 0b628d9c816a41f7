#include "game/weapon.h"

#include "core/locked_array.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tracer.h"
#include "hud/hud.h"
#include "render/chunk.h"
#include "reset_fixture.h"
#include "world/map.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An empty world with one block under a camera that looks straight down.
struct Building : ResetTest {
  struct player* local = nullptr;
  void SetUp() override {
    ResetTest::SetUp();
    local_set_id(3);
    local = test_player_slot(local_player.id);
    local->held_tool = TOOL_BLOCK;
    local->tool_use_time = -10;
    test_local([&](auto& lp) { lp.blocks = 10; });
    camera_set_mode(CAMERA_FIRST_PERSON);
    look_down_at(256, 5, 256, 10.5F);
  }
  // Puts a block at (x, y, z) and the camera above it at height eye.
  static void look_down_at(int x, int y, int z, float eye) {
    map_set(x, y, z, 0x336699);
    camera_place((float)x + 0.5F, eye, (float)z + 0.5F);
    camera_set_angles(0, 3.14F);
  }
};

TEST_F(Building, OneBlockOnTopOfTheOneLookedAt) {
  int wire[3];
  ASSERT_TRUE(weapon_block_place(100, wire));
  EXPECT_EQ(wire[0], 256);
  EXPECT_EQ(wire[1], 256);
  EXPECT_EQ(wire[2], 63 - 6);
  EXPECT_EQ(local_player.blocks, 9);
  EXPECT_FLOAT_EQ(local->tool_use_time, 100);

  // The next one waits half a second.
  EXPECT_FALSE(weapon_block_place(100.49F, wire));
  EXPECT_TRUE(weapon_block_place(100.5F, wire));
  EXPECT_EQ(local_player.blocks, 8);
}

TEST_F(Building, RefusedPlaces) {
  struct {
    const char* why;
    int block_y;
    float eye;
    int blocks;
  } cases[] = {
      {"no blocks in hand", 5, 10.5F, 0},     {"on layer 1", 0, 4.5F, 10},
      {"five blocks away", 3, 10.5F, 10},     {"the camera's lower cell", 5, 7.5F, 10},
      {"the camera's own cell", 5, 6.5F, 10},
  };
  for (const auto& c : cases) {
    SetUp();
    map_set(256, 5, 256, -1);
    look_down_at(256, c.block_y, 256, c.eye);
    test_local([&](auto& lp) { lp.blocks = (uint8_t)c.blocks; });
    int wire[3];
    EXPECT_FALSE(weapon_block_place(100, wire)) << c.why;
    EXPECT_EQ(local_player.blocks, c.blocks) << c.why;
  }
  // Just inside the limits it builds.
  SetUp();
  look_down_at(256, 1, 256, 5.5F);
  int wire[3];
  EXPECT_TRUE(weapon_block_place(100, wire)) << "layer 2, camera two above";
}

TEST_F(Building, LinesNeedTheStockForEveryBlock) {
  // A row of blocks on layer 5; the line runs over 7 cells on layer 6.
  for (int x = 250; x <= 262; x++)
    map_set(x, 5, 256, 0x336699);
  camera_place(256.5F, camera.y, camera.z);
  weapon_line_begin(100);
  ASSERT_TRUE(local_player.line_active);
  EXPECT_EQ(local_player.line_start[0], 256);

  camera_place(259.5F, 9.5F, camera.z);
  int start[3], end[3];
  test_local([&](auto& lp) { lp.blocks = 3; });
  EXPECT_FALSE(weapon_line_finish(101, start, end)) << "4 blocks with 3 in hand";
  EXPECT_EQ(local_player.blocks, 3);
  EXPECT_FLOAT_EQ(local->tool_use_time, 101) << "still waits the tool delay";
  EXPECT_FALSE(local_player.line_active);

  // The delay holds the next line back.
  camera_place(256.5F, camera.y, camera.z);
  weapon_line_begin(101.2F);
  EXPECT_FALSE(local_player.line_active);
  weapon_line_begin(101.5F);
  ASSERT_TRUE(local_player.line_active);
  camera_place(259.5F, camera.y, camera.z);
  test_local([&](auto& lp) { lp.blocks = 4; });
  ASSERT_TRUE(weapon_line_finish(102, start, end));
  EXPECT_EQ(local_player.blocks, 0);
  EXPECT_EQ(start[0], 256);
  EXPECT_EQ(end[0], 259);
  EXPECT_EQ(end[1], 256);
  EXPECT_EQ(end[2], 63 - 6);

  // A release without a drag, or after switching away from the block, sends nothing.
  EXPECT_FALSE(weapon_line_finish(103, start, end));
  weapon_line_begin(103);
  local->held_tool = TOOL_SPADE;
  test_local([&](auto& lp) { lp.blocks = 10; });
  EXPECT_FALSE(weapon_line_finish(103.1F, start, end));
  EXPECT_FALSE(local_player.line_active);
}

TEST_F(Building, OutlineShowsTheTargetOrTheDraggedLine) {
  int cells[64][3];
  ASSERT_EQ(session_outline_cells(cells, 64), 1);
  EXPECT_EQ(cells[0][1], 6);

  for (int x = 250; x <= 266; x++)
    map_set(x, 5, 256, 0x336699);
  weapon_line_begin(100);
  camera_place(263.5F, camera.y, camera.z);
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  ASSERT_EQ(session_outline_cells(cells, 64), 8);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(cells[i][0], 256 + i);
    EXPECT_EQ(cells[i][1], 6);
    EXPECT_EQ(cells[i][2], 256);
  }
  // Without the button held only the target shows.
  local->weapon_input = 0;
  EXPECT_EQ(session_outline_cells(cells, 64), 1);

  // Nothing while sprinting, with another tool, or from the overview.
  local->input_keys = PLAYER_KEY_SPRINT;
  EXPECT_EQ(session_outline_cells(cells, 64), 0);
  local->input_keys = 0;
  local->held_tool = TOOL_GUN;
  EXPECT_EQ(session_outline_cells(cells, 64), 0);
  local->held_tool = TOOL_BLOCK;
  camera_set_mode(CAMERA_OVERVIEW);
  EXPECT_EQ(session_outline_cells(cells, 64), 0);
}

TEST_F(Building, PrimaryHeldBuildsOnlyInFirstPerson) {
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  camera_set_mode(CAMERA_FREE);
  session_local_actions(100);
  EXPECT_EQ(local_player.blocks, 10);
  camera_set_mode(CAMERA_FIRST_PERSON);
  session_local_actions(100);
  EXPECT_EQ(local_player.blocks, 9);
  local->held_tool = TOOL_SPADE;
  session_local_actions(101);
  EXPECT_EQ(local_player.blocks, 9);
}

// The grenades now in flight.
std::vector<struct grenade> live_grenades() {
  std::vector<struct grenade> out;
  locked_array_update(&grenades, &out, [](void* item, void* user) {
    ((std::vector<struct grenade>*)user)->push_back(*(struct grenade*)item);
    return false;
  });
  return out;
}

TEST_F(Building, GrenadesThrownCookedOrLeftInTheHand) {
  local->held_tool = TOOL_GRENADE;
  test_local([&](auto& lp) { lp.grenades = 2; });
  local->pos[0] = 100;
  local->pos[1] = 40;
  local->pos[2] = 200;
  local->orientation[0] = 1;
  EXPECT_TRUE(weapon_grenade_ready(100));
  camera_set_mode(CAMERA_FREE);
  EXPECT_FALSE(weapon_grenade_ready(100)) << "only in first person";
  camera_set_mode(CAMERA_FIRST_PERSON);

  // Released a second after the pin: two seconds of fuse left, thrown along the facing.
  local->primary_time = 99;
  weapon_grenade_throw(100);
  EXPECT_EQ(local_player.grenades, 1);
  EXPECT_FLOAT_EQ(local->tool_use_time, 100);
  EXPECT_FALSE(weapon_grenade_ready(100.4F)) << "the next waits half a second";
  std::vector<struct grenade> flying = live_grenades();
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_FLOAT_EQ(flying[0].fuse, 2);
  EXPECT_FLOAT_EQ(flying[0].pos[0], 100);
  EXPECT_FLOAT_EQ(flying[0].pos[1], 40);
  EXPECT_FLOAT_EQ(flying[0].velocity[0], 1);

  // Held over three seconds, it goes off where the player stands.
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  local->primary_time = 200;
  session_local_actions(203.0F);
  EXPECT_EQ(live_grenades().size(), 1u);
  session_local_actions(203.1F);
  flying = live_grenades();
  ASSERT_EQ(flying.size(), 2u);
  EXPECT_EQ(flying[1].fuse, 0);
  EXPECT_EQ(flying[1].velocity[0], 0);
  EXPECT_EQ(local_player.grenades, 0);
  EXPECT_FLOAT_EQ(local->primary_time, 203.1F);
}

TEST_F(Building, TheGunFiresReloadsAndWaits) {
  local->held_tool = TOOL_GUN;
  local->weapon = 1; // SMG: 0.1 s between shots
  local->orientation[0] = 1;
  local->tool_switch_time = 0;
  test_local([&](auto& lp) {
    lp.last_shot = -100;
    lp.magazine = 3;
    lp.reserve = 0;
  });
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  int shots = 0;
  for (int frame = 0; frame <= 60; frame++) {
    uint8_t before = local_player.magazine;
    weapon_update(10.0F + (float)frame / 60.0F);
    shots += before - local_player.magazine;
  }
  EXPECT_EQ(shots, 3) << "every 0.1 s until the magazine is empty";
  EXPECT_EQ(local_player.magazine, 0);

  // Within half a second of a tool change (or of sprinting) the gun waits.
  test_local([&](auto& lp) { lp.magazine = 5; });
  local->tool_switch_time = 20;
  weapon_update(20.4F);
  EXPECT_EQ(local_player.magazine, 5);
  weapon_update(20.5F);
  EXPECT_EQ(local_player.magazine, 4);
  local->weapon_input = 0;

  // A rifle reload of 3 with 50 in reserve ends after 2.5 s with 10 and 43.
  local->weapon = 0;
  test_local([&](auto& lp) {
    lp.magazine = 3;
    lp.reserve = 50;
  });
  weapon_reload(30);
  EXPECT_TRUE(local_player.reloading);
  weapon_update(32.4F);
  EXPECT_EQ(local_player.magazine, 3);
  weapon_update(32.5F);
  EXPECT_FALSE(local_player.reloading);
  EXPECT_EQ(local_player.magazine, 10);
  EXPECT_EQ(local_player.reserve, 43);

  // The shotgun loads a shell every 0.5 s, and firing stops the reload.
  local->weapon = 2;
  test_local([&](auto& lp) {
    lp.magazine = 0;
    lp.reserve = 2;
  });
  weapon_reload(40);
  weapon_update(40.5F);
  EXPECT_EQ(local_player.magazine, 1);
  weapon_update(41.0F);
  EXPECT_EQ(local_player.magazine, 2);
  EXPECT_EQ(local_player.reserve, 0);
  EXPECT_FALSE(local_player.reloading) << "the reserve is empty";
  // A reserve the server has emptied meanwhile ends the reload without loading a shell.
  test_local([&](auto& lp) {
    lp.magazine = 1;
    lp.reserve = 3;
  });
  weapon_reload(45);
  test_local([&](auto& lp) { lp.reserve = 0; });
  weapon_update(45.5F);
  EXPECT_FALSE(local_player.reloading);
  EXPECT_EQ(local_player.magazine, 1);
  EXPECT_EQ(local_player.reserve, 0);
  // A server that answers with the finished count at once leaves no room for another shell.
  test_local([&](auto& lp) {
    lp.magazine = 5;
    lp.reserve = 24;
  });
  weapon_reload(47);
  test_local([&](auto& lp) {
    lp.magazine = 6;
    lp.reserve = 23;
  });
  weapon_update(47.5F);
  EXPECT_FALSE(local_player.reloading);
  EXPECT_EQ(local_player.magazine, 6);
  EXPECT_EQ(local_player.reserve, 23);
  test_local([&](auto& lp) {
    lp.magazine = 2;
    lp.reserve = 4;
  });
  weapon_reload(50);
  weapon_update(50.5F);
  ASSERT_TRUE(local_player.reloading);
  weapon_reload_cancel();
  EXPECT_FALSE(local_player.reloading);
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  uint8_t loaded = local_player.magazine;
  weapon_update(50.6F);
  EXPECT_EQ(local_player.magazine, loaded - 1) << "fires at once after the cancel";
}

TEST_F(Building, SpadeSwingsBreakBlocksAndRemoteGunsAreReplayed) {
  local->alive = local->connected = 1;
  local->held_tool = TOOL_SPADE;
  local->visual_pos[0] = 256.5F;
  local->visual_pos[1] = 10;
  local->visual_pos[2] = 256.5F;
  camera_set_angles(0, 1.5707964F); // along +z
  map_set(256, 11, 258, 0x808080);
  test_local([&](auto& lp) { lp.blocks = 7; });
  local->weapon_input = PLAYER_INPUT_PRIMARY;
  weapon_spade_update(local_player.id, 100);
  EXPECT_EQ(map_damage_get(256, 11, 258), 50);
  EXPECT_EQ(local->spade_action, 1);
  weapon_spade_update(local_player.id, 100.1F);
  EXPECT_EQ(map_damage_get(256, 11, 258), 50) << "a swing every 0.2 s";
  weapon_spade_update(local_player.id, 100.25F);
  EXPECT_EQ(local_player.blocks, 8) << "the broken block comes back as one in hand";
  local->weapon_input = 0;
  weapon_spade_update(local_player.id, 100.3F);
  EXPECT_EQ(local->spade_active, 0);
  EXPECT_EQ(local->spade_action, 0);

  // Another player's held trigger is replayed at its weapon's rate while it has rounds.
  struct player* other = test_player_slot(5);
  other->connected = other->alive = 1;
  other->held_tool = TOOL_GUN;
  other->weapon = 0;
  other->magazine = 2;
  other->orientation[0] = 1;
  other->weapon_input = PLAYER_INPUT_PRIMARY;
  int before = tracers.count;
  weapon_remote_fire(5, 200);
  weapon_remote_fire(5, 200.3F);
  weapon_remote_fire(5, 200.6F);
  weapon_remote_fire(5, 201.2F);
  EXPECT_EQ(other->magazine, 0);
  EXPECT_EQ(tracers.count - before, 2) << "one tracer a shot, none without rounds";
}

} // namespace
