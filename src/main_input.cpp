#include "main_input.h"

#include "config.h"
#include "file.h"
#include "font.h"
#include "hud.h"
#include "log.h"
#include "main.h"
#include "window.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

static void screenshot_take() {
  long t = (long)time(nullptr);
  char path[64];
  snprintf(path, sizeof(path), "screenshots/%ld.png", t);
  // A second screenshot within the same second gets a numbered name rather than
  // replacing the first.
  for (int n = 2; file_exists(path) && n < 1000; n++)
    snprintf(path, sizeof(path), "screenshots/%ld-%d.png", t, n);
  if (!window_screenshot(path, settings.window_width, settings.window_height)) {
    log_error("Could not write screenshot %s", path);
    return;
  }
  char message[96];
  snprintf(message, sizeof(message), "Saved screenshot as %s", path);
  chat_add(0, 255, message);
}

void keys(int id, int scancode, int action, int ctrl) {
  if (id <= 0 || id >= BIND_COUNT)
    return;
  if (action == ACTION_REPEAT)
    return;
  struct config_key_pair* pair = config_key(id);
  bool toggle = pair && pair->toggle;
  if (action == ACTION_RELEASE) {
    if (!toggle)
      key_states[id] = 0;
    return;
  }
  if (!toggle)
    key_states[id] = 1;
  else if (chat_mode == 0)
    key_states[id] = 1 - key_states[id];

  if (id == BIND_FULLSCREEN)
    window_toggle_fullscreen();
  else if (id == BIND_SCREENSHOT)
    screenshot_take();
}

void key_event(int key, int scancode, int action, int mods) {
  int ctrl = mods & GLFW_MOD_CONTROL;
  int count = config_key_translate(key, 0, nullptr);
  if (count == 0) {
    if (hud_active && hud_active->on_key)
      hud_active->on_key(0, action, ctrl, key);
    return;
  }
  std::unique_ptr<int[]> ids(new (std::nothrow) int[count]);
  CHECK_ALLOCATION_ERROR(ids);
  config_key_translate(key, 0, ids.get());
  int program_action = action == GLFW_PRESS     ? ACTION_PRESS
                       : action == GLFW_RELEASE ? ACTION_RELEASE
                                                : ACTION_REPEAT;
  for (int k = 0; k < count; k++) {
    keys(ids[k], scancode, program_action, ctrl);
    if (hud_active && hud_active->on_key)
      hud_active->on_key(ids[k], action, ctrl, key);
  }
}

void reshape(int width, int height) {
  font_reset();
  glViewport(0, 0, width, height);
  settings.window_width = width;
  settings.window_height = height;
  window_set_swap_interval(settings.vsync <= 1 ? settings.vsync : 0);
}

void text_input(unsigned int codepoint) {
  size_t length = strlen(chat_input);
  if (chat_mode != 0 && length < 128) {
    chat_input[length] = (char)(codepoint & 0xFF);
    chat_input[length + 1] = 0;
  }
}

void mouse_click(int button, int action, int ctrl) {
  if (hud_active && hud_active->on_mouse_button) {
    double x, y;
    window_cursor_position(&x, &y);
    hud_active->on_mouse_button(x, y, button, action, ctrl);
  }
}

void mouse_move(double x, double y) {
  if (hud_active && hud_active->on_mouse_move)
    hud_active->on_mouse_move(x, y);
}

void mouse_scroll(double xoffset, double yoffset) {
  if (hud_active && hud_active->on_scroll)
    hud_active->on_scroll(yoffset);
}

void on_error(int code, const char* description) {
  log_fatal("Major error occured: [%i] %s", code, description);
}
