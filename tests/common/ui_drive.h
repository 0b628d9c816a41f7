// Drives a menu screen as a person would: frames go through the real display, keys and typed
// text through the input handlers, the mouse into the UI kit, and the checks read what the
// kit drew (its command list).
#pragma once

#include <GL/glew.h>

#include "core/config.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "hud/hud_demos.h"
#include "main_display.h"
#include "main_input.h"
#include "platform/font.h"
#include "platform/glx.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "test_reset.h"

#include <GLFW/glfw3.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace ui_drive {

// From the shared reset, the client's own window (800 x 600 by the default settings) with
// the fonts and images, working in a fresh directory whose config.ini holds the given text;
// the menu screens get their UI contexts. Closing it resets the shared state again.
struct menu_window {
  char saved[4096];
  ui_context contexts[4];

  void open(const char* config_text) {
    test_reset();
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    // The window layer's hints need the window system up, as at the real start.
    ASSERT_TRUE(glfwInit());
    window_open(&input_handlers);
    glewExperimental = GL_TRUE;
    ASSERT_EQ(glewInit(), GLEW_OK);
    gl_check_version();
    font_init();
    texture_init();
    char pattern[] = "/tmp/corvane-menus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    // The fonts are read when first drawn.
    ASSERT_EQ(symlink(RUN_DIR "/fonts", "fonts"), 0);
    std::ofstream("config.ini") << config_text;
    config_reload();
    hud_servers.ui = &contexts[0];
    hud_settings.ui = &contexts[1];
    hud_controls.ui = &contexts[2];
    hud_demos.ui = &contexts[3];
  }
  void close() {
    hud_active = nullptr;
    font_reset();
    window_shutdown();
    EXPECT_EQ(chdir(saved), 0);
    test_reset();
  }
};

inline ui_context* ui() {
  return hud_active->ui;
}

inline void frame() {
  display();
}

// The n-th text the last frame drew exactly as given, or none.
inline ui_command* text(const char* s, int nth = 0) {
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_TEXT && strcmp(cmd->text, s) == 0 && nth-- == 0)
      return cmd;
  return nullptr;
}

// A text drawn on the same line as the label (the control beside it), or none.
inline ui_command* beside(const char* label, const char* s) {
  ui_command* l = text(label);
  if (!l)
    return nullptr;
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_TEXT && cmd != l && strcmp(cmd->text, s) == 0 &&
        abs(cmd->pos.y - l->pos.y) <= 2)
      return cmd;
  return nullptr;
}

// Every text of the last frame, one per line.
inline std::string all_text() {
  std::string out;
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_TEXT)
      out += std::string(cmd->text) + "\n";
  return out;
}

// A left click at a point: the pointer arrives, presses and lets go, a frame each, and one
// more frame shows the outcome (a new screen, an opened popup).
inline void click_at(int x, int y) {
  ui_input_mousemove(ui(), x, y);
  frame();
  ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
  frame();
  ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
  frame();
  frame();
}

// Turns the wheel over a point until the text shows; false when it never does.
inline bool scroll_to(const char* s, int x, int y) {
  ui_input_mousemove(ui(), x, y);
  frame();
  for (int k = 0; k < 40 && !text(s); k++) {
    ui_input_scroll(ui(), 0, 50);
    frame();
  }
  frame(); // the last turn moves what the next frame draws
  return text(s) != nullptr;
}

// Clicks on a drawn text; false when it is not there.
inline bool click(ui_command* cmd) {
  if (!cmd)
    return false;
  click_at(cmd->pos.x + 2, cmd->pos.y + 2);
  return true;
}

inline bool click(const char* s, int nth = 0) {
  return click(text(s, nth));
}

// Two clicks on a drawn text, a frame apart, as a double click is.
inline bool double_click(const char* s) {
  ui_command* cmd = text(s);
  if (!cmd)
    return false;
  int x = cmd->pos.x + 2, y = cmd->pos.y + 2;
  ui_input_mousemove(ui(), x, y);
  frame();
  for (int k = 0; k < 2; k++) {
    ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
    frame();
    ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
    frame();
  }
  frame();
  return true;
}

// A key pressed and let go through the window layer's key handler, a frame after each.
inline void key(int glfw_key) {
  input_key_event(glfw_key, 0, GLFW_PRESS, 0);
  frame();
  input_key_event(glfw_key, 0, GLFW_RELEASE, 0);
  frame();
}

inline void type(const char* s) {
  for (; *s; s++)
    input_char((unsigned char)*s);
  frame();
}

// Shift+click on a value, then replaces what it shows by the text and presses Return.
inline bool type_value(ui_command* cmd, const char* value) {
  if (!cmd)
    return false;
  size_t shown = strlen(cmd->text);
  int x = cmd->pos.x + 2, y = cmd->pos.y + 2;
  input_key_event(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0);
  click_at(x, y);
  input_key_event(GLFW_KEY_LEFT_SHIFT, 0, GLFW_RELEASE, 0);
  for (size_t k = 0; k < shown; k++)
    key(GLFW_KEY_BACKSPACE);
  type(value);
  key(GLFW_KEY_ENTER);
  return true;
}

} // namespace ui_drive
