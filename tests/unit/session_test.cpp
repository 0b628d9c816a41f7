/*
 * Drives the session functions with hand-picked times in seconds and checks what they leave in the
 * player table and in the global session state. Player fields are set up through the test_player
 * and test_local callbacks, then read back directly. Calls within a test build on each other, so
 * their order matters. The last test needs sound, so it runs its checks in a child process and
 * reports through the exit code.
 */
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

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Session = ResetTest;

TEST_F(Session, ItemAnimationEndsAfterHalfASecond) {
  const struct player* local = &players[local_player.id];
  test_player(local_player.id, [&](struct player& q) {
    player_reset(&q);
    // The last tool change lies 110 s before the first call, far outside the 0.3 s rest tested
    // below.
    q.tool_switch_time = -10;
    q.item_anim_active = 1;
    q.item_anim_time = 100;
  });
  // 0.4 s into the animation it still runs; at exactly 0.5 s it has ended, so the limit itself
  // counts as over.
  session_local_actions(100.4F);
  EXPECT_EQ(local->item_anim_active, 1);
  session_local_actions(100.5F);
  EXPECT_EQ(local->item_anim_active, 0);
}

TEST_F(Session, ToolsRestForAMomentAfterAChange) {
  const struct player* local = &players[local_player.id];
  test_player(local_player.id, [&](struct player& q) {
    player_reset(&q);
    q.tool_switch_time = 50;
    q.tool_use_time = 10;
    q.primary_time = 10;
    q.weapon_input = PLAYER_INPUT_PRIMARY | PLAYER_INPUT_SECONDARY;
  });
  // 0.2 s after the change at 50, both times are pushed up to now and the secondary button is
  // dropped from the input.
  session_tool_guard(50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_PRIMARY) << "aiming stops";

  // Once 0.3 s have passed nothing is held back any more.
  test_player(local_player.id, [&](struct player& q) { q.weapon_input = PLAYER_INPUT_SECONDARY; });
  session_tool_guard(50.31F);
  // Still the value from the call before: a guard that kept pushing would have left 50.31 here.
  EXPECT_FLOAT_EQ(local->tool_use_time, 50.2F);
  EXPECT_EQ(local->weapon_input, PLAYER_INPUT_SECONDARY);

  // Without the primary button its time stays.
  test_player(local_player.id, [&](struct player& q) {
    q.tool_switch_time = 60;
    q.weapon_input = 0;
  });
  // 0.1 s after a new change the tool time moves again, while primary_time keeps the 50.2 of the
  // first call.
  session_tool_guard(60.1F);
  EXPECT_FLOAT_EQ(local->primary_time, 50.2F);
  EXPECT_FLOAT_EQ(local->tool_use_time, 60.1F);
}

TEST_F(Session, ButtonsAreHeldUntilReleasedAndPressesLastUntilTheLogicStep) {
  const int STEP = -1; // the logic step instead of a button
  // The rows form one running sequence: each expects the state left by all rows before it, so none
  // can be moved or dropped alone.
  struct {
    const char* what;
    int button;
    bool press;
    int left_held, right_held, middle_held, left_pressed, right_pressed;
  } steps[] = {
      {"left pressed", BUTTON_LEFT, true, 1, 0, 0, 1, 0},
      {"left released in the same frame", BUTTON_LEFT, false, 0, 0, 0, 1, 0},
      {"the step takes the press", STEP, false, 0, 0, 0, 0, 0},
      {"right pressed", BUTTON_RIGHT, true, 0, 1, 0, 0, 1},
      {"middle pressed", BUTTON_MIDDLE, true, 0, 1, 1, 0, 1},
      {"the step leaves what is held", STEP, false, 0, 1, 1, 0, 0},
      {"right released", BUTTON_RIGHT, false, 0, 0, 1, 0, 0},
      {"middle released", BUTTON_MIDDLE, false, 0, 0, 0, 0, 0},
      {"an unknown button", 7, true, 0, 0, 0, 0, 0},
  };
  for (const auto& s : steps) {
    if (s.button == STEP)
      session_update(100);
    else
      session_button(s.button, s.press);
    EXPECT_EQ(session.left_held, s.left_held) << s.what;
    EXPECT_EQ(session.right_held, s.right_held) << s.what;
    EXPECT_EQ(session.middle_held, s.middle_held) << s.what;
    EXPECT_EQ(session.left_pressed, s.left_pressed) << s.what;
    EXPECT_EQ(session.right_pressed, s.right_pressed) << s.what;
  }
}

TEST_F(Session, RestoringASavedRecordBringsBackEveryField) {
  // Every field unlike its start value and unlike the others.
  struct session_state record = {};
  record.menu = 2;
  record.team = 1;
  record.left_held = 1;
  record.right_held = 1;
  record.middle_held = 1;
  record.left_pressed = 1;
  record.right_pressed = 1;
  record.tools_held_back = true;
  record.outline_count = SESSION_OUTLINE_MAX;
  // Numbers the outline 1, 2, 3 and so on without repeats (i = 1, k = 2 gives 6), so swapped or
  // skipped elements show up.
  for (int i = 0; i < SESSION_OUTLINE_MAX; i++)
    for (int k = 0; k < 3; k++)
      record.outline[i][k] = 3 * i + k + 1;
  session_restore(&record);
  // Saving what was just restored sends the record through both functions; a field that either one
  // misses fails below.
  struct session_state saved = session_save();

  // Every field changes.
  session_close_menu();
  session_choose_team(0);
  for (int button : {BUTTON_LEFT, BUTTON_RIGHT, BUTTON_MIDDLE})
    session_button(button, false);
  session_update(100); // no presses, no outline, no tool change
  // If these values had survived the changes above, the checks after the second restore would
  // prove nothing.
  ASSERT_EQ(session.left_pressed, 0);
  ASSERT_EQ(session.outline_count, 0);
  ASSERT_FALSE(session.tools_held_back);

  session_restore(&saved);
  EXPECT_EQ(session.menu, 2);
  EXPECT_EQ(session.team, 1);
  EXPECT_EQ(session.left_held, 1);
  EXPECT_EQ(session.right_held, 1);
  EXPECT_EQ(session.middle_held, 1);
  EXPECT_EQ(session.left_pressed, 1);
  EXPECT_EQ(session.right_pressed, 1);
  EXPECT_TRUE(session.tools_held_back);
  EXPECT_EQ(session.outline_count, SESSION_OUTLINE_MAX);
  EXPECT_EQ(memcmp(session.outline, record.outline, sizeof(record.outline)), 0);
}

// The respawn countdown is heard from the logic step, whatever the overlay shows: with the HUD
// hidden too.
TEST_F(Session, CountdownBeepsWithTheHudHidden) {
  // In this style the child starts the test binary anew and runs this test from its top, so the
  // driver is set up there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  null_sound_driver driver("corvane-session");
  ASSERT_TRUE(driver.ready);
  auto child = [] {
    CHILD_CHECK(sound_child_start());
    window_binding_set(BIND_HIDE_HUD, 1);
    camera_set_mode(CAMERA_OVERVIEW);
    test_local([&](auto& lp) {
      // Death at 100 with a delay of 2 puts the respawn at 102: 1.9 s remain at 100.1, and 0.9 s
      // at 101.1, where the other beep is due.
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
