#include "game/session.h"

#include "child_check.h"
#include "reset_fixture.h"
#include "sound_playing.h"

#include "core/config.h"
#include "game/camera.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Session = ResetTest;

TEST_F(Session, ItemAnimationEndsAfterHalfASecond) {
  struct player* local = &players[local_player.id];
  player_reset(local);
  local->tool_switch_time = -10;
  local->item_anim_active = 1;
  local->item_anim_time = 100;
  session_local_actions(100.4F);
  EXPECT_EQ(local->item_anim_active, 1);
  session_local_actions(100.5F);
  EXPECT_EQ(local->item_anim_active, 0);
}

TEST_F(Session, ToolsRestForAMomentAfterAChange) {
  struct player* local = &players[local_player.id];
  player_reset(local);
  local->tool_switch_time = 50;
  local->tool_use_time = 10;
  local->primary_time = 10;
  local->weapon_input = PLAYER_INPUT_PRIMARY | PLAYER_INPUT_SECONDARY;
  session_tool_guard(50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_PRIMARY) << "aiming stops";

  // Once 0.3 s have passed nothing is held back any more.
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  session_tool_guard(50.31F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_SECONDARY);

  // Without the primary button its time stays.
  local->tool_switch_time = 60;
  local->weapon_input = 0;
  session_tool_guard(60.1F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 60.1F);
}

// The respawn countdown is heard from the logic step, whatever the overlay shows: with the HUD
// hidden too.
TEST_F(Session, CountdownBeepsWithTheHudHidden) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  null_sound_driver driver("corvane-session");
  ASSERT_TRUE(driver.ready);
  auto child = [] {
    CHILD_CHECK(sound_child_start());
    key_states[BIND_HIDE_HUD] = 1;
    camera_mode = CAMERA_OVERVIEW;
    test_local([&](auto& lp) {
      lp.respawn_delay = 2;
      lp.death_time = 100;
      lp.countdown_shown = 255;
    });
    session_update(100.1F);
    CHILD_CHECK(sound_playing(&sound_beep2) == 1);
    session_update(100.2F); // the same second: no second beep
    CHILD_CHECK(sound_playing(&sound_beep2) == 1);
    session_update(101.1F);
    CHILD_CHECK(sound_playing(&sound_beep1) == 1);
    // Without the exit handlers: the leak check would count what earlier tests left.
    _exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
