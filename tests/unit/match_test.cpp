#include "game/match.h"

#include "net/protocol.h"
#include "reset_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Match = ResetTest;

// A position as the record keeps it, in wire axes.
static void raw_at(uint8_t raw[12], float x, float y, float z) {
  protocol_put_f32(raw, x);
  protocol_put_f32(raw + 4, y);
  protocol_put_f32(raw + 8, z);
}

TEST_F(Match, AnIntelCaptureScoresForTheTeamAndAWinStartsBothAgain) {
  const struct {
    int team;
    bool winning;
    uint8_t before[2], after[2];
  } cases[] = {
      {0, false, {4, 2}, {5, 2}},
      {1, false, {4, 2}, {4, 3}},
      {0, false, {255, 0}, {255, 0}}, // stops at the top instead of wrapping
      {1, true, {3, 9}, {0, 0}},
  };
  for (const auto& c : cases) {
    test_match([&](auto& mr) {
      mr.mode = MODE_INTEL;
      mr.intel.team_1_score = c.before[0];
      mr.intel.team_2_score = c.before[1];
    });
    match_capture_intel(c.team, c.winning);
    EXPECT_EQ(match.intel.team_1_score, c.after[0]) << c.team << " " << c.winning;
    EXPECT_EQ(match.intel.team_2_score, c.after[1]) << c.team << " " << c.winning;
  }
}

// The carrier of team 1 holds team 2's intel, and drops it where it is; a move of an intel
// takes it from its carrier.
TEST_F(Match, AnIntelPickedUpIsCarriedUntilDroppedOrMoved) {
  match_reset();
  test_match([](auto& mr) { mr.mode = MODE_INTEL; });
  match_pickup_intel(0, 7);
  EXPECT_EQ(match.intel.intel_held, 2);
  EXPECT_EQ(match.intel.team_2_intel[0], 7);
  EXPECT_EQ(match.intel.team_2_intel[11], 0);

  uint8_t raw[12];
  raw_at(raw, 100, 200, 30);
  match_drop_intel(0, raw, true);
  EXPECT_EQ(match.intel.intel_held, 0);
  EXPECT_EQ(memcmp(match.intel.team_2_intel, raw, 12), 0);
  EXPECT_TRUE(match_placed(1));
  EXPECT_FALSE(match_placed(0));

  match_pickup_intel(1, 3);
  EXPECT_EQ(match.intel.intel_held, 1);
  EXPECT_TRUE(match_move_intel(0, raw, false));
  EXPECT_EQ(match.intel.intel_held, 0);
  EXPECT_FALSE(match_placed(0)) << "moved to where it cannot be";
  EXPECT_FALSE(match_move_intel(4, raw, true)) << "no fifth object";
  EXPECT_FALSE(match_move_territory(0, 1, raw, true)) << "no territory in intel mode";
}

// Only the match's own territories are moved or taken; capture reports are kept for any the
// count names (only the first 16 are ever drawn), their share clamped.
TEST_F(Match, TerritoriesOutsideTheCountAreLeftAlone) {
  uint8_t raw[12];
  raw_at(raw, 130, 20, 40);
  const struct {
    uint8_t count;
    int territory;
    bool moved, reported;
  } cases[] = {
      {3, 2, true, true}, {3, 3, false, false}, {3, -1, false, false}, {20, 16, false, true}};
  for (const auto& c : cases) {
    match_reset();
    test_match([&](auto& mr) {
      mr.mode = MODE_TERRITORY;
      mr.territory.territory_count = c.count;
    });
    EXPECT_EQ(match_move_territory(c.territory, 1, raw, true), c.moved) << c.territory;
    EXPECT_EQ(match_capture_territory(c.territory, 0), c.moved) << c.territory;
    EXPECT_EQ(match_set_progress(c.territory, 1, -2, 1.5F, 77), c.reported) << c.territory;
    if (c.moved) {
      const auto& t = match.territory.territories[c.territory];
      EXPECT_FLOAT_EQ(t.x, 130);
      EXPECT_FLOAT_EQ(t.z, 40);
      EXPECT_EQ(t.team, 0) << "moved by team 2, then taken by team 1";
      EXPECT_TRUE(match_placed(c.territory));
    }
    if (c.reported) {
      EXPECT_EQ(match.progress.territory, c.territory);
      EXPECT_FLOAT_EQ(match.progress.progress, 1.0F);
      EXPECT_FLOAT_EQ(match.progress.rate, -2);
      EXPECT_FLOAT_EQ(match.progress.update_time, 77);
    } else {
      EXPECT_FLOAT_EQ(match.progress.update_time, 0);
    }
  }
  match_reset();
  EXPECT_EQ(match_set_progress(0, 1, 1, 0.5F, 1), false) << "no territory without the mode";
}

} // namespace
