#include "game/actions.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "net/network.h"
#include "platform/window.h"
#include "reset_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The screen's own actions, counted; the quit question is shown while prompt is set.
bool prompt = false;
std::string screen_calls;
const struct actions_screen counting_screen = {
    [] { return prompt; },
    [] { screen_calls += "toggle "; },
    [] { screen_calls += "close "; },
    [] { screen_calls += "settings "; },
    [] { screen_calls += "leave "; },
};

struct Actions : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    prompt = false;
    screen_calls.clear();
    local_set_id(3);
    test_player(3, [](struct player& p) {
      p.connected = p.alive = 1;
      p.held_tool = TOOL_GUN;
    });
    local_set_previous_tool(TOOL_SPADE);
    camera_set_mode(CAMERA_FIRST_PERSON);
  }
  void TearDown() override {
    demo_playing = false;
    ResetTest::TearDown();
  }
};

// Where the game is when the key comes.
enum situation { PLAYING, OFFLINE, DEMO, DEMO_PROMPT, PROMPT, FREE_CAMERA, TEAM_MENU, CHAT };

void arrange(situation s) {
  settings.volume = 5;
  network_connected = network_joined = s != OFFLINE && s != DEMO && s != DEMO_PROMPT;
  demo_playing = s == DEMO || s == DEMO_PROMPT;
  prompt = s == DEMO_PROMPT || s == PROMPT;
  if (s == FREE_CAMERA)
    camera_set_mode(CAMERA_FREE);
  if (s == TEAM_MENU)
    session_open_menu(1);
  if (s == CHAT)
    chat_open(1, "hi");
}

// What a key may change, as one line.
std::string outcome() {
  return "tool " + std::to_string(players[local_player.id].held_tool) + ", camera " +
         std::to_string(camera.mode) + (camera.eyes ? " eyes" : "") + ", menu " +
         std::to_string(session.menu) + ", chat " + std::to_string(chat_mode) + ", volume " +
         std::to_string(settings.volume) + ", screen: " + screen_calls;
}

TEST_F(Actions, EachKeyActsOnlyInItsSituationAndPhase) {
  // From the start: the gun in hand, spade before it, first person, volume at 5.
  const int v = 5;
  auto expect = [&](int tool, int camera, bool eyes, int menu, int chat, int volume,
                    const char* screen) {
    return "tool " + std::to_string(tool) + ", camera " + std::to_string(camera) +
           (eyes ? " eyes" : "") + ", menu " + std::to_string(menu) + ", chat " +
           std::to_string(chat) + ", volume " + std::to_string(volume) + ", screen: " + screen;
  };
  const int G = TOOL_GUN, S = TOOL_SPADE, FP = CAMERA_FIRST_PERSON;
  const struct {
    const char* what;
    situation where;
    int id, action;
    std::string result;
  } cases[] = {
      // A game key acts when released, not when pressed.
      {"3 pressed", PLAYING, BIND_TOOL_GUN, ACTION_PRESS, expect(G, FP, false, 0, 0, v, "")},
      {"1 released", PLAYING, BIND_TOOL_SPADE, ACTION_RELEASE, expect(S, FP, false, 0, 0, v, "")},
      {"last tool", PLAYING, BIND_LAST_TOOL, ACTION_RELEASE, expect(S, FP, false, 0, 0, v, "")},
      {"Y opens the team chat", PLAYING, BIND_YES, ACTION_RELEASE,
       expect(G, FP, false, 0, 2, v, "")},
      {"Y at the question leaves", PROMPT, BIND_YES, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "leave ")},
      {"N without the question", PLAYING, BIND_NO, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "")},
      {"N at the question", PROMPT, BIND_NO, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "close ")},
      {"settings at the question", PROMPT, BIND_SETTINGS, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "settings ")},
      {"settings without it", PLAYING, BIND_SETTINGS, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "")},
      {"Esc asks", PLAYING, BIND_QUIT_GAME, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "toggle ")},
      {"the team menu", PLAYING, BIND_CHANGE_TEAM, ACTION_RELEASE,
       expect(G, FP, false, 1, 0, v, "")},
      {"weapon key in the team menu", TEAM_MENU, BIND_CHANGE_WEAPON, ACTION_RELEASE,
       expect(G, FP, false, 1, 0, v, "")},
      {"4 in the team menu", TEAM_MENU, BIND_TOOL_GRENADE, ACTION_RELEASE,
       expect(G, FP, false, 1, 0, v, "")},
      {"volume up", PLAYING, BIND_VOLUME_UP, ACTION_RELEASE, expect(G, FP, false, 0, 0, v + 1, "")},
      // Cameras on F1 to F4 only without a server.
      {"F3 in a game", PLAYING, BIND_CAMERA_2, ACTION_RELEASE, expect(G, FP, false, 0, 0, v, "")},
      {"F3 offline", OFFLINE, BIND_CAMERA_2, ACTION_RELEASE,
       expect(G, CAMERA_FREE, false, 0, 0, v, "")},
      // Spectating: tool keys do nothing, sneak looks through the eyes.
      {"1 while spectating", FREE_CAMERA, BIND_TOOL_SPADE, ACTION_RELEASE,
       expect(G, CAMERA_FREE, false, 0, 0, v, "")},
      {"sneak while spectating", FREE_CAMERA, BIND_SNEAK, ACTION_RELEASE,
       expect(G, CAMERA_FREE, true, 0, 0, v, "")},
      {"sneak in first person", PLAYING, BIND_SNEAK, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "")},
      // The chat line takes every key; Esc closes it.
      {"1 while typing", CHAT, BIND_TOOL_SPADE, ACTION_RELEASE, expect(G, FP, false, 0, 1, v, "")},
      {"Esc while typing", CHAT, BIND_QUIT_GAME, ACTION_RELEASE, expect(G, FP, false, 0, 0, v, "")},
      // A demo's viewer: the recorded player's keys do nothing, the cameras act on release,
      // the quit question and the volume are a game's.
      {"1 in a demo", DEMO, BIND_TOOL_SPADE, ACTION_RELEASE, expect(G, FP, false, 0, 0, v, "")},
      {"F2 pressed in a demo", DEMO, BIND_CAMERA_1, ACTION_PRESS,
       expect(G, FP, false, 0, 0, v, "")},
      {"F2 in a demo", DEMO, BIND_CAMERA_1, ACTION_RELEASE,
       expect(G, CAMERA_FOLLOW, true, 0, 0, v, "")},
      {"F4 in a demo", DEMO, BIND_CAMERA_3, ACTION_RELEASE, expect(G, FP, false, 0, 0, v, "")},
      {"Y in a demo", DEMO, BIND_YES, ACTION_RELEASE, expect(G, FP, false, 0, 0, v, "")},
      {"Y at a demo's question", DEMO_PROMPT, BIND_YES, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "leave ")},
      {"Esc in a demo", DEMO, BIND_QUIT_GAME, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v, "toggle ")},
      {"volume down in a demo", DEMO, BIND_VOLUME_DOWN, ACTION_RELEASE,
       expect(G, FP, false, 0, 0, v - 1, "")},
  };
  for (const auto& c : cases) {
    SetUp();
    arrange(c.where);
    struct actions_event e = {c.id, c.action, 0, 0, 0};
    actions_handle(&counting_screen, &e);
    EXPECT_EQ(outcome(), c.result) << c.what;
    demo_playing = false;
  }
}

TEST_F(Actions, VolumeStaysWithinItsRange) {
  const struct {
    int from, id, to;
  } cases[] = {{10, BIND_VOLUME_UP, 10},
               {0, BIND_VOLUME_DOWN, 0},
               {9, BIND_VOLUME_UP, 10},
               {1, BIND_VOLUME_DOWN, 0}};
  for (const auto& c : cases) {
    settings.volume = c.from;
    struct actions_event e = {c.id, ACTION_RELEASE, 0, 0, 0};
    actions_handle(&counting_screen, &e);
    EXPECT_EQ(settings.volume, c.to) << c.from << " " << c.id;
  }
}

// Fire and aim still act while a chat line is typed; in a demo they pick whom to watch and
// hold nothing.
TEST_F(Actions, ButtonsActWhileTypingButHoldNothingInADemo) {
  chat_open(1, "");
  struct actions_event press = {BIND_AIM, ACTION_PRESS, 0, 0, 0};
  actions_handle(&counting_screen, &press);
  EXPECT_EQ(session.right_held, 1);
  struct actions_event release = {BIND_AIM, ACTION_RELEASE, 0, 0, 0};
  actions_handle(&counting_screen, &release);
  EXPECT_EQ(session.right_held, 0);
  chat_close();

  // In a demo a release changes nothing of the recorded player's: no line is finished.
  demo_playing = true;
  test_player(local_player.id, [](struct player& p) { p.held_tool = TOOL_BLOCK; });
  test_local([](auto& lp) { lp.line_active = true; });
  session_button(BUTTON_RIGHT, true);
  EXPECT_TRUE(actions_handle(&counting_screen, &release));
  EXPECT_TRUE(local_player.line_active);
  EXPECT_EQ(session.right_held, 1);
  press.id = BIND_FIRE;
  EXPECT_TRUE(actions_handle(&counting_screen, &press));
  EXPECT_EQ(session.left_held, 0);
  EXPECT_EQ(session.left_pressed, 0);
}

// Fire bound to a key: its repeats hold on, and a menu or the chat line over the game lets its
// release through, so that nothing stays held.
TEST_F(Actions, FireHeldOnAKeyEndsOnlyWithItsRelease) {
  for (situation where : {PLAYING, TEAM_MENU, CHAT}) {
    SetUp();
    arrange(where);
    struct actions_event e = {BIND_FIRE, ACTION_PRESS, 0, 0, 0};
    EXPECT_TRUE(actions_handle(&counting_screen, &e));
    EXPECT_EQ(session.left_held, 1) << where;
    e.action = ACTION_REPEAT;
    EXPECT_TRUE(actions_handle(&counting_screen, &e));
    EXPECT_EQ(session.left_held, 1) << "a repeat is no release: " << where;
    e.action = ACTION_RELEASE;
    EXPECT_TRUE(actions_handle(&counting_screen, &e));
    EXPECT_EQ(session.left_held, 0) << where;
    chat_close();
  }
}

// The tools in turn step once on a press, whatever key or button carries them.
TEST_F(Actions, ToolCyclingStepsOnPressOnly) {
  test_local([](auto& lp) {
    lp.blocks = 10;
    lp.magazine = 5;
    lp.grenades = 2;
  });
  const struct {
    int id, action;
    uint8_t to;
  } steps[] = {{BIND_TOOL_NEXT, ACTION_PRESS, TOOL_GRENADE},
               {BIND_TOOL_NEXT, ACTION_REPEAT, TOOL_GRENADE},
               {BIND_TOOL_NEXT, ACTION_RELEASE, TOOL_GRENADE},
               {BIND_TOOL_PREVIOUS, ACTION_PRESS, TOOL_GUN},
               {BIND_TOOL_PREVIOUS, ACTION_PRESS, TOOL_BLOCK}};
  for (const auto& s : steps) {
    struct actions_event e = {s.id, s.action, 0, 0, 0};
    EXPECT_TRUE(actions_handle(&counting_screen, &e));
    EXPECT_EQ(players[local_player.id].held_tool, s.to) << s.id << " " << s.action;
  }
}

// Events outside the table's ids and phases are nobody's.
TEST_F(Actions, OutOfRangeEventsAreRefused) {
  const struct actions_event events[] = {{-1, ACTION_RELEASE, 0, 0, 0},
                                         {ACTIONS_EVENTS, ACTION_RELEASE, 0, 0, 0},
                                         {BIND_TOOL_SPADE, 3, 0, 0, 0},
                                         {BIND_TOOL_SPADE, -1, 0, 0, 0}};
  for (const auto& e : events) {
    EXPECT_FALSE(actions_handle(&counting_screen, &e)) << e.id << " " << e.action;
    EXPECT_EQ(players[local_player.id].held_tool, TOOL_GUN);
  }
}

} // namespace
