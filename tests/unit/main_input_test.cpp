#include "game/chat.h"
#include "main_input.h"

#include "core/config.h"
#include "hud/hud.h"
#include "hud/hud_console.h"
#include "platform/window.h"
#include "reset_fixture.h"

#include <GLFW/glfw3.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct key_call {
  int id, action, ctrl, key;
  // Lets whole vectors of calls be compared, so the order and number of calls count as well as
  // their contents.
  bool operator==(const key_call& o) const {
    return id == o.id && action == o.action && ctrl == o.ctrl && key == o.key;
  }
};
// Kept outside the fixture because the screen's callbacks capture nothing and can only reach
// globals.
std::vector<key_call> key_calls;
std::vector<double> scrolls;

struct hud_screen test_screen = {};

// The default bindings, and a screen that records the keys and scrolls it is given.
struct InputTest : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    key_calls.clear();
    scrolls.clear();
    // Also drops the UI context a previous test may have attached, which would keep held bindings
    // from being set.
    test_screen = {};
    test_screen.on_key = [](int id, int action, int ctrl, int key) {
      key_calls.push_back({id, action, ctrl, key});
    };
    test_screen.on_scroll = [](double y) { scrolls.push_back(y); };
    hud_active = &test_screen;
  }
};

TEST_F(InputTest, HeldBindingsFollowPressAndReleaseButNotRepeat) {
  input_key_event(GLFW_KEY_W, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 1);
  input_key_event(GLFW_KEY_W, 0, GLFW_REPEAT, 0);
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 1);
  input_key_event(GLFW_KEY_W, 0, GLFW_RELEASE, 0);
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 0);
  input_key_event(GLFW_KEY_W, 0, GLFW_REPEAT, 0);
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 0) << "a repeat never sets a binding";
  // The screen sees the window system's own action codes.
  std::vector<key_call> expected = {{BIND_MOVE_FORWARD, GLFW_PRESS, 0, GLFW_KEY_W},
                                    {BIND_MOVE_FORWARD, GLFW_REPEAT, 0, GLFW_KEY_W},
                                    {BIND_MOVE_FORWARD, GLFW_RELEASE, 0, GLFW_KEY_W},
                                    {BIND_MOVE_FORWARD, GLFW_REPEAT, 0, GLFW_KEY_W}};
  EXPECT_EQ(key_calls, expected);
}

TEST_F(InputTest, ToggleFlipsOnPressUnlessChatIsOpen) {
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  input_key_event(GLFW_KEY_M, 0, GLFW_RELEASE, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 1);
  chat_mode = 1;
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 1);
  chat_mode = 0;
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 0);
}

TEST_F(InputTest, OneKeyReachesTheScreenOncePerBindingOrOnceUnbound) {
  input_key_event(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
  EXPECT_EQ(window_key_state(BIND_SNEAK), 1);
  EXPECT_EQ(window_key_state(BIND_PASTE), 1);
  std::vector<key_call> expected = {{BIND_PASTE, GLFW_PRESS, 2, GLFW_KEY_V},
                                    {BIND_SNEAK, GLFW_PRESS, 2, GLFW_KEY_V}};
  EXPECT_EQ(key_calls, expected);

  key_calls.clear();
  input_key_event(GLFW_KEY_F8, 0, GLFW_PRESS, 0);
  expected = {{0, GLFW_PRESS, 0, GLFW_KEY_F8}};
  EXPECT_EQ(key_calls, expected);

  hud_active = nullptr; // no screen: bindings still change
  input_key_event(GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_JUMP), 1);
}

TEST_F(InputTest, TypedCharactersFillTheChatLineUpToItsLimit) {
  input_char('a');
  EXPECT_STREQ(chat_input, "") << "nothing is typed while chat is closed";
  chat_mode = 1;
  input_char('h');
  input_char(0x141); // beyond printable ASCII: a question mark, never its low byte
  input_char(0x100); // whose low byte would be a NUL that cuts the line
  input_char('i');
  EXPECT_STREQ(chat_input, "h??i");
  memset(chat_input, 'x', 127);
  chat_input[127] = 0;
  input_char('y');
  input_char('z');
  EXPECT_EQ(strlen(chat_input), 128u);
  EXPECT_EQ(chat_input[127], 'y');
}

TEST_F(InputTest, ScrollGoesToTheScreen) {
  input_mouse_scroll(0.0, 1.0);
  input_mouse_scroll(2.0, -3.0);
  EXPECT_EQ(scrolls, (std::vector<double>{1.0, -3.0}));
}

// Buttons and the wheel reach the screen through their bindings, as keys do, and hold them.
TEST_F(InputTest, ButtonsAndTheWheelActThroughTheirBindings) {
  config_key(BIND_JUMP)->key2 = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4;
  const int left = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT;
  const int right = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT;
  const int middle = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_MIDDLE;
  const int fourth = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4;
  const int eighth = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_8;
  const struct {
    int button, id, code;
  } cases[] = {{BUTTON_LEFT, BIND_FIRE, left},
               {BUTTON_RIGHT, BIND_AIM, right},
               {BUTTON_MIDDLE, BIND_FOLLOW_NEAREST, middle},
               {GLFW_MOUSE_BUTTON_4, BIND_JUMP, fourth},
               {GLFW_MOUSE_BUTTON_8, 0, eighth}};
  for (const auto& c : cases) {
    key_calls.clear();
    input_mouse_click(c.button, ACTION_PRESS, 2);
    if (c.id)
      EXPECT_EQ(window_key_state(c.id), 1) << c.button;
    input_mouse_click(c.button, ACTION_RELEASE, 0);
    EXPECT_EQ(window_key_state(c.id), 0) << c.button;
    std::vector<key_call> expected = {{c.id, GLFW_PRESS, 2, c.code},
                                      {c.id, GLFW_RELEASE, 0, c.code}};
    EXPECT_EQ(key_calls, expected) << c.button;
  }
  key_calls.clear();
  input_mouse_click(CONFIG_MOUSE_BUTTONS, ACTION_PRESS, 0); // no such button
  input_mouse_click(-1, ACTION_PRESS, 0);
  EXPECT_TRUE(key_calls.empty());

  // A wheel step is a press and a release of the wheel's code; a sideways turn is none.
  input_mouse_scroll(0.0, -1.0);
  input_mouse_scroll(3.0, 0.0);
  input_mouse_scroll(0.0, 2.0);
  std::vector<key_call> expected = {{BIND_TOOL_NEXT, GLFW_PRESS, 0, CONFIG_WHEEL_DOWN},
                                    {BIND_TOOL_NEXT, GLFW_RELEASE, 0, CONFIG_WHEEL_DOWN},
                                    {BIND_TOOL_PREVIOUS, GLFW_PRESS, 0, CONFIG_WHEEL_UP},
                                    {BIND_TOOL_PREVIOUS, GLFW_RELEASE, 0, CONFIG_WHEEL_UP}};
  EXPECT_EQ(key_calls, expected);
  EXPECT_EQ(scrolls, (std::vector<double>{-1.0, 0.0, 2.0})) << "the screen still scrolls";
}

TEST_F(InputTest, ScreensWithAUiContextFeedTheKit) {
  static ui_context ui;
  ui_init(&ui);
  test_screen.ui = &ui;
  input_key_event(GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
  EXPECT_TRUE(ui.key_down & UI_KEY_RETURN);
  input_key_event(GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);
  EXPECT_FALSE(ui.key_down & UI_KEY_RETURN);
  input_key_event(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0); // shift is sprint and the kit's shift
  EXPECT_TRUE(ui.key_down & UI_KEY_SHIFT);
  EXPECT_EQ(window_key_state(BIND_SPRINT), 0) << "a menu screen holds no game key";
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 1) << "toggles still flip";
  input_key_event(GLFW_KEY_W, 0, GLFW_PRESS, 0); // no kit key
  EXPECT_EQ(ui.key_down, UI_KEY_SHIFT);
  // The editing keys reach the kit from the keyboard, bound to something or not.
  ui.key_pressed = 0;
  struct {
    int key, ui_key;
  } editing[] = {{GLFW_KEY_LEFT_CONTROL, UI_KEY_CTRL},
                 {GLFW_KEY_RIGHT_CONTROL, UI_KEY_CTRL},
                 {GLFW_KEY_LEFT, UI_KEY_LEFT},
                 {GLFW_KEY_RIGHT, UI_KEY_RIGHT},
                 {GLFW_KEY_HOME, UI_KEY_HOME},
                 {GLFW_KEY_END, UI_KEY_END},
                 {GLFW_KEY_DELETE, UI_KEY_DELETE},
                 {GLFW_KEY_ESCAPE, UI_KEY_ESCAPE},
                 {GLFW_KEY_A, UI_KEY_A},
                 {GLFW_KEY_C, UI_KEY_C},
                 {GLFW_KEY_X, UI_KEY_X}};
  for (const auto& e : editing) {
    input_key_event(e.key, 0, GLFW_PRESS, 0);
    EXPECT_EQ(ui.key_pressed & ~UI_KEY_SHIFT, e.ui_key) << e.key;
    EXPECT_TRUE(ui.key_down & e.ui_key) << e.key;
    input_key_event(e.key, 0, GLFW_REPEAT, 0);
    EXPECT_TRUE(ui.key_down & e.ui_key) << e.key << " repeats";
    input_key_event(e.key, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(ui.key_down, UI_KEY_SHIFT) << e.key;
    ui.key_pressed = 0; // as a frame's end does
  }

  input_char('a');
  input_char(0x162); // beyond printable ASCII
  EXPECT_EQ(std::string(ui.input_text, ui.input_text_len), "a?");
  input_mouse_move(10.7, 20.2);
  EXPECT_EQ(ui.mouse_pos.x, 10);
  EXPECT_EQ(ui.mouse_pos.y, 20);
  input_mouse_scroll(0.0, 1.0);
  EXPECT_EQ(ui.scroll_delta.y, -50) << "one notch up scrolls back by 50";
  EXPECT_EQ(scrolls, (std::vector<double>{1.0}));
}

// The console opens on its key (the key left of 1); while open it has every press and the
// typed text, none of which reaches the screen or flips a toggle, while releases still end
// what keys held. Esc closes it.
TEST_F(InputTest, TheOpenConsoleTakesPressesAndTextButNotReleases) {
  static ui_context ui;
  ui_init(&ui);
  hud_console.ui = &ui;
  test_screen.on_mouse_button = [](double, double, int button, int action, int) {
    key_calls.push_back({-1, action, 0, button});
  };
  input_key_event(GLFW_KEY_W, 0, GLFW_PRESS, 0); // held from before
  key_calls.clear();

  input_key_event(GLFW_KEY_GRAVE_ACCENT, 0, GLFW_PRESS, 0);
  ASSERT_TRUE(hud_console_open);
  input_char('`'); // what the key types is not the line's
  input_key_event(GLFW_KEY_GRAVE_ACCENT, 0, GLFW_RELEASE, 0);
  EXPECT_EQ(ui.input_text_len, 0);

  chat_mode = 1; // a chat line being typed behind it gets none of the text
  input_char('a');
  EXPECT_EQ(std::string(ui.input_text, ui.input_text_len), "a");
  EXPECT_STREQ(chat_input, "");
  chat_mode = 0;
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 0) << "no toggle flips";
  input_key_event(GLFW_KEY_M, 0, GLFW_RELEASE, 0);
  input_key_event(GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
  EXPECT_TRUE(ui.key_pressed & UI_KEY_BACKSPACE) << "editing keys reach the line";
  input_key_event(GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0);
  EXPECT_FALSE(ui.key_down & UI_KEY_BACKSPACE);
  input_mouse_scroll(0.0, 1.0);
  EXPECT_TRUE(scrolls.empty());
  input_mouse_click(BUTTON_LEFT, ACTION_PRESS, 0);
  EXPECT_EQ(window_key_state(BIND_FIRE), 0);
  input_mouse_click(BUTTON_LEFT, ACTION_RELEASE, 0);
  input_key_event(GLFW_KEY_W, 0, GLFW_RELEASE, 0);
  EXPECT_EQ(window_key_state(BIND_MOVE_FORWARD), 0) << "a release ends what was held";

  // A key let go after the console closed whose press it had is its too (T opens the chat as
  // it is let go).
  input_key_event(GLFW_KEY_T, 0, GLFW_PRESS, 0);
  input_key_event(GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(hud_console_open);
  input_key_event(GLFW_KEY_T, 0, GLFW_RELEASE, 0);
  input_key_event(GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
  // The screen saw only the release of the key held from before.
  std::vector<key_call> expected = {{BIND_MOVE_FORWARD, GLFW_RELEASE, 0, GLFW_KEY_W}};
  EXPECT_EQ(key_calls, expected);

  key_calls.clear();
  input_key_event(GLFW_KEY_M, 0, GLFW_PRESS, 0);
  input_key_event(GLFW_KEY_M, 0, GLFW_RELEASE, 0);
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 1) << "closed, the keys are the game's again";
  EXPECT_EQ(key_calls.size(), 2u);
}

} // namespace
