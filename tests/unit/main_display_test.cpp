/*
 * Checks two functions that work on the local player's timers: one ends the item animation, the
 * other holds tools back shortly after a change of tool. Both take the current time as an
 * argument, so the tests choose it freely.
 */
#include "main_display.h"

#include "game/player.h"
#include "reset_test.h"

#include <gtest/gtest.h>

namespace {

using ToolGuard = ResetTest;

TEST_F(ToolGuard, ItemAnimationEndsAfterHalfASecond) {
  struct player* local = &players[local_player_id];
  player_reset(local);
  local->tool_switch_time = -10;
  local->item_anim_active = 1;
  local->item_anim_time = 100;
  display_local_actions(100.4F);
  EXPECT_EQ(local->item_anim_active, 1);
  display_local_actions(100.5F);
  EXPECT_EQ(local->item_anim_active, 0);
}

TEST_F(ToolGuard, ToolsRestForAMomentAfterAChange) {
  struct player* local = &players[local_player_id];
  player_reset(local);
  local->tool_switch_time = 50;
  local->tool_use_time = 10;
  local->primary_time = 10;
  local->weapon_input = PLAYER_INPUT_PRIMARY | PLAYER_INPUT_SECONDARY;
  // Only 0.2 s after the change, both times move up to now and the secondary button is taken out
  // of the input.
  display_tool_guard(50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_PRIMARY) << "aiming stops";

  // Once 0.3 s have passed nothing is held back any more.
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  display_tool_guard(50.31F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_SECONDARY);

  // Without the primary button its time stays.
  local->tool_switch_time = 60;
  local->weapon_input = 0;
  // Again inside the pause, but with no button held: the tool time moves and the primary time
  // keeps its value.
  display_tool_guard(60.1F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 60.1F);
}

} // namespace
