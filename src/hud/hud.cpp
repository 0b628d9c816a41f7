/*
 * Turns the window height and the user's scale setting into one interface scale, from which text
 * height, paddings and nominal sizes are computed, so they grow together. It also owns which
 * screen is active. Setup creates the menu contexts before the first switch, because a switch
 * installs the text metrics, clipboard and colours only on a screen that has a context.
 */
#include "hud/hud.h"

#include "core/config.h"
#include "core/log.h"
#include "core/settings.h"
#include "hud/hud_demos.h"
#include "platform/font.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

struct hud_screen* hud_active = nullptr;
int hud_menus_over_game = 0;

float hud_scale() {
  return hud_scale_at((float)settings.window_height);
}

float hud_scale_at(float window_height) {
  float window = window_height / 600.0F;
  // Written as a negation so that NaN is caught along with a zero or negative height.
  if (!(window > 0))
    return 1;
  // A setting from anywhere (the screen's slider starts at 0) is held to 0.75 to 2.
  float asked = settings.ui_scale;
  // The window's limit is applied last and may go below 0.75: at height 900 a setting of 2 gives
  // 1.5, at height 300 a setting of 1 gives 0.5.
  return asked > 0 ? std::min(std::clamp(asked, 0.75F, 2.0F), window) : window;
}

float hud_px(float nominal) {
  return std::max(roundf(nominal * hud_scale()), 1.0F);
}

void hud_style(ui_context* ui) {
  // Shared by all contexts; starting at 0, which no scale equals, makes the first call reset the
  // fonts.
  static float baked_at = 0;
  float s = hud_scale();
  if (s != baked_at) {
    font_reset();
    baked_at = s;
  }
  // Not proportional: padding is 5 at scale 1 but 15 at scale 2.
  ui->style.padding = (int)(10 * s - 5);
  ui->style.spacing = (int)(8 * s - 4);
  ui->style.title_height = (int)(48 * s - 24);
  ui->style.scrollbar_size = (int)(12 * s);
  ui->style.thumb_size = (int)(8 * s);
}

int hud_text_height(ui_font font) {
  return (int)hud_px(16);
}

int hud_text_width(ui_font font, const char* text, int len) {
  float size = (float)hud_text_height(font);
  if (len < 0)
    return (int)ceilf(font_text_width(size, text));
  char part[512];
  size_t n = (size_t)len < sizeof(part) - 1 ? (size_t)len : sizeof(part) - 1;
  // Stops at a terminator before len, so the copy never reads past a shorter string.
  n = strnlen(text, n);
  memcpy(part, text, n);
  part[n] = 0;
  return (int)ceilf(font_text_width(size, part));
}

char* hud_count(char* out, size_t size, long long n, const char* word) {
  snprintf(out, size, "%lld %s%s", n, word, n == 1 ? "" : "s");
  return out;
}

static ui_context* hud_new_context() {
  ui_context* ui = new (std::nothrow) ui_context;
  CHECK_ALLOCATION_ERROR(ui);
  ui_init(ui);
  return ui;
}

void hud_setup() {
  hud_servers.ui = hud_new_context();
  hud_demos.ui = hud_new_context();
  hud_settings.ui = hud_new_context();
  hud_controls.ui = hud_new_context();
  hud_switch(&hud_servers);
}

void hud_switch_over_game() {
  // Set before the switch so the screen's on_enter already sees it; hud_switch keeps it for this
  // screen.
  hud_menus_over_game = 1;
  hud_switch(&hud_settings);
}

void hud_switch(struct hud_screen* screen) {
  window_binding_reset_toggles();
  if (screen != &hud_settings && screen != &hud_controls)
    hud_menus_over_game = 0;
  hud_active = screen;
  if (screen->ui) {
    // The callbacks and colours follow ui_init because it starts the context afresh on every
    // switch.
    ui_init(screen->ui);
    screen->ui->text_width = hud_text_width;
    screen->ui->text_height = hud_text_height;
    screen->ui->set_clipboard = window_set_clipboard_text;
    screen->ui->style.colors[UI_COLOR_BUTTON_HOVER] = ui_rgba(95, 95, 70, 255);
    screen->ui->style.colors[UI_COLOR_PANEL_BG] = ui_rgba(10, 10, 10, 192);
    screen->ui->style.colors[UI_COLOR_SCROLL_THUMB] = ui_rgba(128, 128, 128, 255);
  }
  if (screen->on_enter)
    screen->on_enter();
}
