// The one window with its GL context: swaps, cursor, key names, clipboard.
#pragma once

#include <cstddef>

enum { ACTION_PRESS = 0, ACTION_RELEASE = 1, ACTION_REPEAT = 2 };
// The mouse's buttons; the extra ones keep the window system's numbers, 3 to 7.
enum { BUTTON_LEFT = 0, BUTTON_MIDDLE = 1, BUTTON_RIGHT = 2 };

// The program's action code of a window-system key or button action.
int window_action(int glfw_action);

// The client's own version, "v0.1.4".
extern const char window_version[];

// What the window's input events call; every handler is required.
struct window_handlers {
  void (*resize)(int width, int height);
  void (*mouse_move)(double x, double y);
  // A window-system key event (key, scan code, window-system action and modifier bits).
  void (*key)(int key, int scancode, int action, int mods);
  // The program's button and action codes; ctrl is non-zero with the control key held.
  void (*mouse_click)(int button, int action, int ctrl);
  void (*mouse_scroll)(double xoffset, double yoffset);
  void (*text)(unsigned int codepoint);
  // A window-system error; the program goes on.
  void (*error)(int code, const char* description);
};

// Opens the window from the settings with these input handlers; failure ends the program.
void window_open(const struct window_handlers* handlers);
void window_shutdown();
// Swaps the buffers, then runs the input handlers of the pending events.
// Sleeps until an input event arrives (its handler runs) or the time is up.
void window_wait_events(double seconds);
// Handles the events that have come, without waiting.
void window_poll_events();
void window_present();
bool window_should_close();
// Asks the main loop to end, as closing the window does.
void window_request_close();
// Title "Corvane v0.1.4", or "Corvane v0.1.4 - subtitle" when one is given.
void window_set_title(const char* subtitle);
// Size, swap interval and fullscreen from the settings; their size becomes the windowed size.
void window_apply_settings();
// The player's windowed size: the window's size, or while fullscreen the one it had before.
void window_windowed_size(int* width, int* height);
void window_set_swap_interval(int interval);
// The primary monitor's refresh rate in hertz, 0 when unknown.
int window_refresh_rate();
struct window_mode {
  int width, height;
};
// The primary monitor's sizes, each once, smallest first: the largest max of them. Returns how
// many were written, 0 when the monitor is not known.
int window_video_modes(struct window_mode* modes, int max);
// Whether the window is minimised or has not the input focus.
bool window_in_background();
// 0 captures and hides the cursor, whose reported position then starts at the window's centre
// and moves on from there; 1 releases it.
void window_set_cursor_mode(int mode);
void window_cursor_position(double* x, double* y);
// A readable name of the window-system key; returns its length.
int window_key_name(int key, char* buffer, size_t size);
const char* window_clipboard_text();
void window_set_clipboard_text(const char* text);
// 1 while a binding is held (or switched on, for toggles); 0 for an id out of range.
int window_key_state(int id);
// A binding's press or release (ACTION_*): a held binding follows it where holds are taken, a
// toggle flips on its press where toggles are taken; a repeat changes nothing.
void window_binding_update(int id, int action, bool holds, bool toggles);
void window_binding_set(int id, int state);
// Every toggled binding off.
void window_binding_reset_toggles();
// Every binding off.
void window_bindings_clear();
void window_text_entry(bool show);
int window_cpu_count();
// Switches between fullscreen on the primary monitor and a window of the windowed size.
void window_toggle_fullscreen();
// Writes the framebuffer as an opaque RGBA PNG, top row first; false when it fails.
bool window_screenshot(const char* path, int width, int height);
