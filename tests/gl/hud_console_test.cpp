// The drop-down console drawn over a screen: its lines in their colours, the typed line, the
// top half of the window darkened and the rest left as the screen drew it.
#include "hud/hud_console.h"

#include "ui_drive.h"

#include <GL/glew.h>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace ui_drive;

namespace {

ui_context console_context;

// The console's text of the last frame drawn exactly as given, or none.
ui_command* console_text(const char* s) {
  ui_command* cmd = nullptr;
  while (ui_next_command(hud_console.ui, &cmd))
    if (cmd->type == UI_COMMAND_TEXT && strcmp(cmd->text, s) == 0)
      return cmd;
  return nullptr;
}

// A pixel of the window, with y from the top.
std::array<int, 3> pixel(int x, int y) {
  unsigned char p[4];
  glReadPixels(x, settings.window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

struct ConsoleDrawTest : testing::Test {
  menu_window window;
  void SetUp() override {
    window.open("[client]\r\nname = Tester\r\nxres = 800\r\nyres = 600\r\n");
    hud_console.ui = &console_context;
    hud_console_init();
  }
  void TearDown() override {
    window.close();
  }
};

TEST_F(ConsoleDrawTest, ItsKeyDropsItDownOverTheTopHalf) {
  static struct hud_screen blank = {};
  hud_active = &blank;
  frame();
  auto top = pixel(400, 40), bottom = pixel(400, 500);
  EXPECT_EQ(top, bottom);

  key(GLFW_KEY_GRAVE_ACCENT);
  ASSERT_TRUE(hud_console_open);
  console_print(CONSOLE_PLAIN, "plain line");
  console_print(CONSOLE_WARNING, "warning line");
  type("say hi");
  frame();
  ASSERT_NE(console_text("plain line"), nullptr);
  ui_command* warning = console_text("warning line");
  ASSERT_NE(warning, nullptr);
  EXPECT_GT(warning->color.r, 200);
  EXPECT_LT(warning->color.b, 150) << "a warning is yellow";
  ui_command* typed = console_text("say hi");
  ASSERT_NE(typed, nullptr);
  EXPECT_GT(typed->pos.y, warning->pos.y) << "the line typed is under the shown ones";
  EXPECT_LT(typed->pos.y, 300);

  auto dark = pixel(400, 40);
  EXPECT_LT(dark[0] + dark[1] + dark[2], top[0] + top[1] + top[2] - 60) << "the top darkens";
  EXPECT_EQ(pixel(400, 500), bottom) << "the lower half is the screen's";

  key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(hud_console_open);
  EXPECT_EQ(pixel(400, 40), top);
}

TEST_F(ConsoleDrawTest, OverAMenuWithItsNewestLinesOrAMarkWhenScrolledBack) {
  hud_switch(&hud_settings);
  hud_console_set_open(true);
  frame();
  log_set_hook(nullptr); // only the lines below
  console_clear();
  for (int k = 0; k < 60; k++)
    console_print(CONSOLE_PLAIN, "line %d", k);
  frame();
  EXPECT_NE(console_text("line 59"), nullptr);
  EXPECT_EQ(console_text("line 0"), nullptr);
  EXPECT_NE(text("Apply changes"), nullptr) << "the menu is drawn under it";

  input_mouse_scroll(0, 1); // back by three lines
  frame();
  EXPECT_EQ(console_text("line 59"), nullptr);
  EXPECT_EQ(console_text("line 56"), nullptr) << "the mark takes the newest row";
  EXPECT_NE(console_text("line 55"), nullptr);
  EXPECT_NE(console_text("^   ^   ^   ^   (PageDown for newer lines)"), nullptr);
}

// Keys that act on the line (Return, Tab, Up) find all the text typed before them, also when
// no frame was drawn in between.
TEST_F(ConsoleDrawTest, KeysActOnAllThatWasTypedBeforeThem) {
  hud_console_set_open(true);
  frame();
  for (const char* c = "typed fast"; *c; c++)
    input_char((unsigned char)*c);
  input_key_event(GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
  input_key_event(GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);
  ASSERT_EQ(console_history_count(), 1);
  EXPECT_STREQ(console_history_at(0), "typed fast");
  input_char('x');
  input_key_event(GLFW_KEY_UP, 0, GLFW_PRESS, 0);
  input_key_event(GLFW_KEY_DOWN, 0, GLFW_PRESS, 0);
  EXPECT_STREQ(hud_console_input, "x") << "the line typed comes back after the history";
}

// The menus' tab row has a button that opens it, at the right end.
TEST_F(ConsoleDrawTest, TheMenusButtonOpensIt) {
  hud_switch(&hud_settings);
  frame();
  frame();
  ui_command* button = text("Console");
  ASSERT_NE(button, nullptr) << all_text();
  EXPECT_GT(button->pos.x, text("Controls")->pos.x);
  EXPECT_LT(button->pos.y, text("Controls")->pos.y + 4) << "in the tab row";
  ASSERT_TRUE(click(button));
  EXPECT_TRUE(hud_console_open);
  EXPECT_NE(console_text("]"), nullptr);
}

} // namespace
