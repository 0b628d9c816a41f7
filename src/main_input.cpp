#include "main_input.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/chat.h"
#include "hud/hud.h"
#include "hud/hud_console.h"
#include "platform/font.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

static int screenshots_pending = 0;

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
  chat_add(0, CHAT_RED, message);
  // Where the picture was taken from, for a report of what it shows (and for the tests).
  log_info("%s: camera at %.3f,%.3f,%.3f, angles %.3f,%.3f", path, camera.x, camera.y, camera.z,
           camera.angle_h, camera.angle_v);
}

void input_screenshot_request() {
  screenshots_pending++;
}

// One file for each press of the key, even when several fall into one frame.
void input_screenshot_capture() {
  for (; screenshots_pending > 0; screenshots_pending--)
    screenshot_take();
}

// The UI kit's key for a binding, or 0.
static int ui_key_of(int id) {
  switch (id) {
  case BIND_ENTER:
    return UI_KEY_RETURN;
  case BIND_BACKSPACE:
    return UI_KEY_BACKSPACE;
  case BIND_SHIFT:
    return UI_KEY_SHIFT;
  default:
    return 0;
  }
}

// Any other button becomes 0, which mouse_click() still hands to the UI kit.
static int ui_button_of(int button) {
  switch (button) {
  case BUTTON_LEFT:
    return UI_MOUSE_LEFT;
  case BUTTON_MIDDLE:
    return UI_MOUSE_MIDDLE;
  case BUTTON_RIGHT:
    return UI_MOUSE_RIGHT;
  default:
    return 0;
  }
}

// While the console is open, the keys and text that edit a line are its.
static ui_context* active_ui() {
  if (hud_console_open)
    return hud_console.ui;
  return hud_active ? hud_active->ui : nullptr;
}

// The code of the key that opened or closed the console, until its release: the character it
// types is not the line's, nor a screen's text box's.
static int console_key_held = -1;

// The codes whose press the console took: their release is its too, also once it has closed
// (a game acts on many keys as they are let go).
static bool console_took[CONFIG_WHEEL_DOWN + 1];

static bool* console_took_slot(int code) {
  return code >= 0 && code <= CONFIG_WHEEL_DOWN ? &console_took[code] : nullptr;
}

// Whether the screen has this event of a code: while the console is open only a release, and
// never the release of a press the console took. The release forgets that press.
static bool input_screen_has(int code, bool release) {
  bool* took = console_took_slot(code);
  if (release) {
    bool had = !(took && *took);
    if (took)
      *took = false;
    return had;
  }
  if (hud_console_open && took)
    *took = true;
  return !hud_console_open;
}

void input_binding_event(int id, int scancode, int action, int ctrl) {
  if (id <= 0 || id >= BIND_COUNT)
    return;
  ui_context* ui = active_ui();
  if (ui && ui_key_of(id)) {
    if (action == ACTION_RELEASE)
      ui_input_keyup(ui, ui_key_of(id));
    else
      ui_input_keydown(ui, ui_key_of(id));
  }
  if (ui && action == ACTION_PRESS && id == BIND_PASTE && ctrl) {
    const char* clipboard = window_clipboard_text();
    if (clipboard) {
      char text[UI_INPUT_TEXT_MAX] = "";
      text_append_printable(text, sizeof(text), clipboard);
      ui_input_text(ui, text);
    }
  }
  // A menu screen, also one shown over a running game, holds no game key: typing into it
  // does not walk the player behind it. No view toggles while a chat line is typed.
  window_binding_update(id, action, !ui, chat_mode == 0 && !hud_console_open);
  if (action != ACTION_PRESS)
    return;

  if (id == BIND_FULLSCREEN)
    window_toggle_fullscreen();
  else if (id == BIND_SCREENSHOT)
    screenshots_pending++; // taken from the next frame, before it is swapped away
}

unsigned int input_event_count = 0;

// A key's or a mouse button's event (its binding code, the window system's action code): each of
// its bindings, or the screen's key handler once with binding 0 when it has none.
static void input_code_event(int code, int scancode, int glfw_action, int ctrl) {
  int count = config_key_translate(code, 0, nullptr);
  std::unique_ptr<int[]> ids(new (std::nothrow) int[count > 0 ? count : 1]);
  CHECK_ALLOCATION_ERROR(ids);
  config_key_translate(code, 0, ids.get());
  bool console_key = false;
  for (int k = 0; k < count; k++)
    console_key |= ids[k] == BIND_CONSOLE;

  // Its release ends it, and so does another key's press.
  if (glfw_action == GLFW_RELEASE ? code == console_key_held : code != console_key_held)
    console_key_held = -1;
  // Open, the console takes every press; the release of a press from before still ends what
  // the key held. Closed, its key opens it, but for the controls screen's next key to bind.
  bool opens = !hud_console_open && console_key && glfw_action == GLFW_PRESS &&
               !(hud_active == &hud_controls && hud_controls_rebinding());
  if (opens)
    hud_console_set_open(true);
  bool screen_has = input_screen_has(code, glfw_action == GLFW_RELEASE);
  if (opens) {
    console_key_held = code;
    return;
  }
  if (hud_console_open && !screen_has && hud_console_key(code, glfw_action, console_key)) {
    if (!hud_console_open)
      console_key_held = code;
    return;
  }
  bool screen_sees = hud_active && hud_active->on_key && screen_has;
  if (count == 0) {
    if (screen_sees)
      hud_active->on_key(0, glfw_action, ctrl, code);
    return;
  }
  int program_action = window_action(glfw_action);
  for (int k = 0; k < count; k++) {
    input_binding_event(ids[k], scancode, program_action, ctrl);
    if (screen_sees)
      hud_active->on_key(ids[k], glfw_action, ctrl, code);
  }
}

// The kit's editing keys, which come from the keyboard whatever they are bound to; 0 for others.
static int ui_key_of_key(int key) {
  switch (key) {
  case GLFW_KEY_LEFT_CONTROL:
  case GLFW_KEY_RIGHT_CONTROL:
    return UI_KEY_CTRL;
  case GLFW_KEY_LEFT:
    return UI_KEY_LEFT;
  case GLFW_KEY_RIGHT:
    return UI_KEY_RIGHT;
  case GLFW_KEY_HOME:
    return UI_KEY_HOME;
  case GLFW_KEY_END:
    return UI_KEY_END;
  case GLFW_KEY_DELETE:
    return UI_KEY_DELETE;
  case GLFW_KEY_ESCAPE:
    return UI_KEY_ESCAPE;
  case GLFW_KEY_A:
    return UI_KEY_A;
  case GLFW_KEY_C:
    return UI_KEY_C;
  case GLFW_KEY_X:
    return UI_KEY_X;
  default:
    return 0;
  }
}

void input_key_event(int key, int scancode, int action, int mods) {
  input_event_count++;
  ui_context* ui = active_ui();
  if (ui && ui_key_of_key(key)) {
    if (action == GLFW_RELEASE)
      ui_input_keyup(ui, ui_key_of_key(key));
    else
      ui_input_keydown(ui, ui_key_of_key(key));
  }
  input_code_event(key, scancode, action, mods & GLFW_MOD_CONTROL);
}

void input_reshape(int width, int height) {
  input_event_count++;
  font_reset();
  glViewport(0, 0, width, height);
  settings_set_window_size(width, height);
  window_set_swap_interval(settings.vsync <= 1 ? settings.vsync : 0);
}

void input_char(unsigned int codepoint) {
  input_event_count++;
  const char text[2] = {text_printable(codepoint), 0};
  if (console_key_held >= 0)
    return;
  if (ui_context* ui = active_ui())
    ui_input_text(ui, text);
  if (!hud_console_open)
    chat_type(text[0]);
}

void input_mouse_click(int button, int action, int ctrl) {
  input_event_count++;
  double x = 0, y = 0;
  if (hud_active && (hud_active->on_mouse_button || hud_active->ui || hud_console_open))
    window_cursor_position(&x, &y);
  int glfw_button = button == BUTTON_LEFT     ? GLFW_MOUSE_BUTTON_LEFT
                    : button == BUTTON_MIDDLE ? GLFW_MOUSE_BUTTON_MIDDLE
                    : button == BUTTON_RIGHT  ? GLFW_MOUSE_BUTTON_RIGHT
                                              : button;
  // Under the open console a screen sees only the end of a click begun before it opened.
  bool* took = console_took_slot(CONFIG_MOUSE_BUTTON + glfw_button);
  bool screen_sees = action == ACTION_RELEASE ? !(took && *took) : !hud_console_open;
  if (hud_active && hud_active->on_mouse_button && screen_sees)
    hud_active->on_mouse_button(x, y, button, action, ctrl);
  if (ui_context* ui = active_ui()) {
    if (action == ACTION_PRESS)
      ui_input_mousedown(ui, (int)x, (int)y, ui_button_of(button));
    else if (action == ACTION_RELEASE)
      ui_input_mouseup(ui, (int)x, (int)y, ui_button_of(button));
  }
  // Then the button's bindings, as a key's.
  if (glfw_button < 0 || glfw_button >= CONFIG_MOUSE_BUTTONS || action == ACTION_REPEAT)
    return;
  input_code_event(CONFIG_MOUSE_BUTTON + glfw_button, 0,
                   action == ACTION_PRESS ? GLFW_PRESS : GLFW_RELEASE, ctrl);
}

void input_mouse_move(double x, double y) {
  input_event_count++;
  if (hud_active && hud_active->on_mouse_move && !hud_console_open)
    hud_active->on_mouse_move(x, y);
  if (ui_context* ui = active_ui())
    ui_input_mousemove(ui, (int)x, (int)y);
}

void input_mouse_scroll(double xoffset, double yoffset) {
  input_event_count++;
  if (hud_console_open) {
    hud_console_scroll(yoffset);
    return;
  }
  if (hud_active && hud_active->on_scroll)
    hud_active->on_scroll(yoffset);
  if (ui_context* ui = active_ui())
    ui_input_scroll(ui, (int)(xoffset * -50), (int)(yoffset * -50));
  // A step of the wheel is a press and a release of its binding code.
  if (yoffset == 0 || !(yoffset == yoffset))
    return;
  int code = yoffset > 0 ? CONFIG_WHEEL_UP : CONFIG_WHEEL_DOWN;
  input_code_event(code, 0, GLFW_PRESS, 0);
  input_code_event(code, 0, GLFW_RELEASE, 0);
}

void input_error(int code, const char* description) {
  log_error("Major error occured: [%i] %s", code, description);
}

const struct window_handlers input_handlers = {
    input_reshape,      input_mouse_move, input_key_event, input_mouse_click,
    input_mouse_scroll, input_char,       input_error};
