// Screens: records of handler slots, exactly one of them active.
#pragma once

#include "ui/ui.h"

#include <cstddef>

struct settings;
struct texture;

struct hud_screen {
  void (*on_enter)();
  void (*draw_scene)();
  // 2D drawing in window pixels, origin bottom-left; scales are window size / (800, 600).
  void (*draw_overlay)(ui_context* ui, float scalex, float scaley);
  // binding id (0 for an unbound key), window-system action, ctrl flag, window-system key
  void (*on_key)(int id, int action, int ctrl, int key);
  void (*on_mouse_move)(double x, double y);
  void (*on_mouse_button)(double x, double y, int button, int action, int ctrl);
  void (*on_scroll)(double yoffset);
  // The texture for a UI icon, or none; setting *square draws it as a square of the icon's
  // smaller side instead of filling the icon's rectangle.
  struct texture* (*icon_image)(int id, char* square);
  char show_world;
  char show_first_person;
  ui_context* ui;
};

extern struct hud_screen hud_game, hud_servers, hud_settings, hud_controls;
extern struct hud_screen* hud_active;

// The in-game quit question is shown.
extern int exit_prompt;
// 1 while the settings and controls screens are shown over a running game (opened from the
// quit question): the first tab and the quit key go back to the game, and nothing drops the
// connection. Switching to any other screen clears it.
extern int hud_menus_over_game;
// The working copy of the settings that the settings screen edits, taken from the settings in
// force as the screen is entered and put in force by "Apply changes".
extern struct settings hud_settings_edited;

// Whether the controls screen waits for the key to bind.
bool hud_controls_rebinding();
// Gives the menu screens their UI contexts and makes the server browser active.
void hud_setup();
// Clears the toggled views, activates the screen with a fresh UI state, then enters it.
void hud_switch(struct hud_screen* screen);
// The same for the settings screen opened over a running game (hud_menus_over_game).
void hud_switch_over_game();
// The interface's scale: settings.ui_scale (0.75 to 2), or with 0 the window's height / 600;
// never more than that, the most a window's layout holds.
float hud_scale();
// The same for a window of that height.
float hud_scale_at(float window_height);
// The pixel size of a size given at scale 1: nominal times hud_scale(), in whole pixels.
float hud_px(float nominal);
// Sets the kit's paddings, spacing, title and scroll bar sizes for the interface's scale, and
// drops the baked fonts when the scale has changed since the last call.
void hud_style(ui_context* ui);
// The UI text metrics: height hud_px(16), width of text (or of its first len bytes when
// len >= 0) in the selected face at that height.
int hud_text_height(ui_font font);
int hud_text_width(ui_font font, const char* text, int len);
// A count with its word into out: "1 server", "0 servers", "2 servers" (the word takes an s
// unless the count is 1). Returns out.
char* hud_count(char* out, size_t size, long long n, const char* word);

// The menu screens' shared frame: the scrolling background, the fixed "Main" window and the
// tab row ("Servers", "Demos", "Settings", "Controls"; over a game "Game", "Settings",
// "Controls") with the current tab in yellow, and "Console" at the right end; the bar between
// them holds the status text (status_short instead where the long one does not fit, nothing
// where neither does). Returns 1 while the window is shown: the caller then fills it and
// closes it with ui_end_window.
int hud_menu_begin(ui_context* ui, struct hud_screen* current, const char* status,
                   const char* status_short = nullptr);
// The clock time at which the menus' background, as last drawn, next moves.
double hud_menu_background_next();
// The menu screens' icons: the check mark and the collapsed and expanded header icons.
struct texture* hud_menu_icon(int id, char* square);
// A button, or a label, whose text is drawn in this colour; the kit's text colour is restored
// after it.
int hud_menu_button(ui_context* ui, const char* label, int icon, int opt, ui_color color);
void hud_menu_label(ui_context* ui, const char* text, ui_color color);
// A window of w x h (scaled) centred 230 (scaled) from the top with one or two lines of text
// and one button at its right; 1 when the button was pressed.
int hud_menu_notice(ui_context* ui, float scale, int w, int h, const char* title, const char* line1,
                    const char* line2, const char* button);
