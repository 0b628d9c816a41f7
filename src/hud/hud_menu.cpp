// The frame the menu screens share: background, main window and tab row.
#include "hud/hud.h"
#include "hud/hud_console.h"
#include "hud/hud_demos.h"

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/texture.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

static const ui_color hud_menu_text = {230, 230, 230, 255};
static const ui_color hud_menu_current = {255, 255, 0, 255};

// Runs one control with the kit's text colour set to this one, and restores it after.
template <typename Control> static int hud_menu_colored(ui_context* ui, ui_color color, Control c) {
  ui_color saved = ui->style.colors[UI_COLOR_TEXT];
  ui->style.colors[UI_COLOR_TEXT] = color;
  int res = c();
  ui->style.colors[UI_COLOR_TEXT] = saved;
  return res;
}

int hud_menu_button(ui_context* ui, const char* label, int icon, int opt, ui_color color) {
  return hud_menu_colored(ui, color, [&] { return ui_button(ui, label, icon, opt); });
}

void hud_menu_label(ui_context* ui, const char* text, ui_color color) {
  hud_menu_colored(ui, color, [&] {
    ui_label(ui, text);
    return 0;
  });
}

// The background tiles every 512 pixels and scrolls one tile every 32 seconds, left and up, in
// steps of two pixels every 1/8 s: half the frames of one-pixel steps at the same speed, since
// a software rasterizer spends about as much on a frame however little of it changed.
static const int MENU_TILE = 512, MENU_STEP_PIXELS = 2;
static const double MENU_STEPS_PER_SECOND = MENU_TILE / 32.0 / MENU_STEP_PIXELS;
// The scroll step the background was last drawn at.
static double menu_step_drawn = 0;

double hud_menu_background_next() {
  return (menu_step_drawn + 1) / MENU_STEPS_PER_SECOND;
}

// Whole tiles at whole pixels, the texture as it is with no blending: a software rasterizer
// copies such rectangles instead of shading every pixel, and skips clearing under them.
static void hud_menu_background() {
  int w = settings.window_width, h = settings.window_height;
  menu_step_drawn = floor(clock_now() * MENU_STEPS_PER_SECOND);
  int offset = (int)fmod(menu_step_drawn * MENU_STEP_PIXELS, MENU_TILE);
  glColor3f(0.5F, 0.5F, 0.5F); // what shows without the image
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_ui_bg_dim.texture_id);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (int y = -offset; y < h; y += MENU_TILE)
    for (int x = -offset; x < w; x += MENU_TILE)
      texture_draw_bound((float)x, (float)(h - y), MENU_TILE, MENU_TILE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
}

int hud_menu_begin(ui_context* ui, struct hud_screen* current, const char* status,
                   const char* status_short) {
  hud_menu_background();
  int w = settings.window_width, h = settings.window_height;
  ui_rect rect = {(int)((float)w * 0.125F), 0, (int)((float)w * 0.75F), h};
  if (!ui_begin_window(ui, "Main", rect, UI_OPT_NOTITLE | UI_OPT_NORESIZE | UI_OPT_NOFRAME))
    return 0;

  struct tab {
    const char* label;
    struct hud_screen* screen;
  };
  // Over a game the first tab goes back to it: leaving for the browser would drop the
  // connection, which the quit question is there for. Nor are the demos offered there: playing
  // one would end the game.
  const tab browser[] = {{"Servers", &hud_servers},
                         {"Demos", &hud_demos},
                         {"Settings", &hud_settings},
                         {"Controls", &hud_controls}};
  const tab over_game[] = {
      {"Game", &hud_game}, {"Settings", &hud_settings}, {"Controls", &hud_controls}};
  const tab* tabs = hud_menus_over_game ? over_game : browser;
  int count = hud_menus_over_game ? 3 : 4;
  int widths[6];
  for (int k = 0; k < count; k++)
    widths[k] = (int)(1.5F * (float)ui->text_width(ui->style.font, tabs[k].label, -1));
  // The status, then the console's button at the right end.
  int console = (int)(1.5F * (float)ui->text_width(ui->style.font, "Console", -1));
  widths[count] = -(console + std::max(0, ui->style.spacing) + 1);
  widths[count + 1] = -1;
  ui_layout_row(ui, count + 2, widths, 0);
  struct hud_screen* target = nullptr;
  for (int k = 0; k < count; k++) {
    const tab& tab = tabs[k];
    bool here = tab.screen == current;
    int opt = UI_OPT_ALIGNCENTER | (here ? UI_OPT_NOINTERACT : 0);
    if (hud_menu_button(ui, tab.label, 0, opt, here ? hud_menu_current : hud_menu_text))
      target = tab.screen;
  }
  // The status stands on a bar that fills the cell, in its short form when the long one
  // would be cut off by the cell, and not at all when neither fits.
  int spacing = std::max(0, ui->style.spacing), padding = std::max(0, ui->style.padding);
  int cell = ui_get_current_container(ui)->layout.width - console - spacing;
  for (int k = 0; k < count; k++)
    cell -= widths[k] + spacing;
  const char* shown = "";
  for (const char* text : {status, status_short})
    if (text && !*shown && ui->text_width(ui->style.font, text, -1) + 2 * padding <= cell)
      shown = text;
  ui_button(ui, shown, 0, UI_OPT_NOINTERACT);
  if (hud_menu_button(ui, "Console", 0, UI_OPT_ALIGNCENTER, hud_menu_text))
    hud_console_set_open(true);
  // The new screen starts with the next frame; this one is finished as it began.
  if (target)
    hud_switch(target);
  return 1;
}

struct texture* hud_menu_icon(int id, char* square) {
  switch (id) {
  case UI_ICON_CHECK:
    return &texture_ui_box_check;
  case UI_ICON_COLLAPSED:
    return &texture_ui_collapsed;
  case UI_ICON_EXPANDED:
    return &texture_ui_expanded;
  default:
    return nullptr;
  }
}

int hud_menu_notice(ui_context* ui, float scale, int w, int h, const char* title, const char* line1,
                    const char* line2, const char* button) {
  w = (int)((float)w * scale), h = (int)((float)h * scale);
  ui_rect rect = {(settings.window_width - w) / 2, (int)(230 * scale), w, h};
  if (!ui_begin_window(ui, title, rect, 0))
    return 0;
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  ui_text(ui, line1);
  if (line2)
    ui_text(ui, line2);
  const int widths[] = {-(w / 3), -1};
  ui_layout_row(ui, 2, widths, 0);
  ui_label(ui, "");
  int pressed = ui_button(ui, button, 0, UI_OPT_ALIGNCENTER);
  ui_end_window(ui);
  return pressed;
}
