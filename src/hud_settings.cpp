// The settings screen, which edits a working copy of the settings until "Apply changes", and
// the controls screen, which rebinds keys and saves each change at once.
#include "config.h"
#include "hud.h"
#include "main.h"
#include "sound.h"
#include "window.h"

#include <climits>
#include <cmath>
#include <cstring>

static const mu_Color settings_text = {230, 230, 230, 255};
static const mu_Color settings_rebinding_text = {255, 0, 0, 255};
static const int settings_unlimited = 2147483647;

// The binding whose key button was pressed and that takes the next key, or none.
static struct config_key_pair* controls_rebinding = nullptr;

// A row of the label, the control (or the reset button and the control) and the help button.
static void settings_row(mu_Context* ui, int with_reset) {
  int b = mu_get_current_container(ui)->body.w;
  int label = (int)(0.65F * (float)b), gap = (int)(-0.05F * (float)b);
  if (with_reset) {
    int reset = (int)(1.5F * (float)ui->text_width(ui->style.font, "Reset", -1));
    const int widths[] = {label, reset, gap, -1};
    mu_layout_row(ui, 4, widths, 0);
  } else {
    const int widths[] = {label, gap, -1};
    mu_layout_row(ui, 3, widths, 0);
  }
}

// A "?" button opening a popup with one line of text, under the id of key.
static void settings_help(mu_Context* ui, const void* key, int key_size, const char* text) {
  mu_push_id(ui, key, key_size);
  if (mu_button(ui, "?", 0, MU_OPT_ALIGNCENTER))
    mu_open_popup(ui, "Help");
  if (mu_begin_popup(ui, "Help")) {
    int width = ui->text_width(ui->style.font, text, -1) + 2 * ui->style.padding;
    mu_layout_row(ui, 1, &width, 0);
    mu_label(ui, text);
    mu_end_popup(ui);
  }
  mu_pop_id(ui);
}

// The int a number box holds: rounded half away from zero, 0 unless positive; values past
// the int range stop at its end.
static int settings_round_count(float value) {
  if (!(value > 0))
    return 0;
  if (value >= (float)INT_MAX)
    return INT_MAX;
  return (int)lroundf(value);
}

static void settings_control(mu_Context* ui, const struct config_setting* d) {
  const int center = MU_OPT_ALIGNCENTER;
  switch (d->type) {
  case CONFIG_TYPE_INT: {
    int* value = (int*)d->value;
    if (d->min == 0 && d->max == 1) {
      mu_checkbox(ui, "", value);
      break;
    }
    float copy = (float)*value;
    mu_push_id(ui, &value, sizeof(value));
    if (d->max == settings_unlimited) {
      mu_number(ui, &copy, 1, "%.0f", center);
      *value = settings_round_count(copy);
    } else {
      mu_slider(ui, &copy, (float)d->min, (float)d->max, 0, "%.0f", center);
      *value = (int)lroundf(copy);
    }
    mu_pop_id(ui);
    break;
  }
  case CONFIG_TYPE_FLOAT: {
    float* value = (float*)d->value;
    if (d->max == settings_unlimited) {
      mu_number(ui, value, 0.1F, "%.2f", center);
      if (*value < (float)d->min)
        *value = (float)d->min;
    } else {
      mu_slider(ui, value, (float)d->min, (float)d->max, 0, "%.2f", center);
    }
    break;
  }
  default:
    mu_textbox(ui, (char*)d->value, d->max + 1, 0);
    break;
  }
}

static void settings_apply() {
  settings = settings_tmp;
  window_apply_settings();
  sound_set_volume((float)settings.volume / 10.0F);
  config_save();
}

static void settings_list(mu_Context* ui) {
  if (mu_header(ui, "All settings", MU_OPT_EXPANDED)) {
    for (int k = 0; k < list_size(&config_settings); k++) {
      const struct config_setting* d = (const struct config_setting*)list_get(&config_settings, k);
      settings_row(ui, 0);
      mu_label(ui, d->name);
      settings_control(ui, d);
      if (d->help[0])
        settings_help(ui, &d, sizeof(d), d->help);
    }
    settings_row(ui, 0);
    mu_label(ui, "");
    if (mu_button(ui, "Apply changes", 0, MU_OPT_ALIGNCENTER))
      settings_apply();
  }
  if (mu_header(ui, "Help", MU_OPT_EXPANDED)) {
    int full = -1;
    mu_layout_row(ui, 1, &full, 0);
    mu_text(ui, "To edit a value directly, [SHIFT]+LMB on its container to change it using the "
                "keyboard. You can also drag on a container to modify its value relative to its "
                "current one.\n\nWhen finished click [Apply changes] so that your settings are "
                "not lost.");
  }
}

static void controls_list(mu_Context* ui) {
  const char* category = nullptr;
  int open = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (!pair->display[0])
      continue;
    if (!category || strcmp(category, pair->category) != 0) {
      category = pair->category;
      open = mu_header(ui, category, MU_OPT_EXPANDED);
    }
    if (!open)
      continue;
    int changed = pair->key != pair->def;
    settings_row(ui, changed);
    mu_push_id(ui, pair->display, (int)strlen(pair->display));
    mu_label(ui, pair->display);
    if (changed && mu_button(ui, "Reset", 0, MU_OPT_ALIGNCENTER)) {
      pair->key = pair->def;
      config_save();
    }
    char name[32];
    window_key_name(pair->key, name, sizeof(name));
    mu_Color color = controls_rebinding == pair ? settings_rebinding_text : settings_text;
    if (hud_menu_button(ui, name, 0, MU_OPT_ALIGNCENTER, color))
      controls_rebinding = controls_rebinding == pair ? nullptr : pair;
    mu_pop_id(ui);
    settings_help(ui, pair->name, (int)strlen(pair->name), pair->name);
  }
}

// The content panel of either screen inside the shared frame.
static void settings_screen(mu_Context* ui, struct hud_screen* screen,
                            void (*list)(mu_Context* ui)) {
  if (!hud_menu_begin(ui, screen, nullptr))
    return;
  int full = -1;
  mu_layout_row(ui, 1, &full, -1);
  mu_begin_panel(ui, "Content", 0);
  list(ui);
  mu_end_panel(ui);
  mu_end_window(ui);
}

static void settings_on_enter() {
  settings_tmp = settings;
}

static void settings_draw(mu_Context* ui, float scalex, float scaley) {
  settings_screen(ui, &hud_settings, settings_list);
}

static void controls_on_enter() {
  controls_rebinding = nullptr;
}

static void controls_draw(mu_Context* ui, float scalex, float scaley) {
  settings_screen(ui, &hud_controls, controls_list);
}

// Any key, Escape included, becomes the key of the binding being rebound.
static void controls_on_key(int id, int action, int ctrl, int key) {
  if (!controls_rebinding)
    return;
  controls_rebinding->key = key;
  controls_rebinding = nullptr;
  config_save();
}

struct hud_screen hud_settings = {
    .on_enter = settings_on_enter,
    .draw_overlay = settings_draw,
    .icon_image = hud_menu_icon,
};

struct hud_screen hud_controls = {
    .on_enter = controls_on_enter,
    .draw_overlay = controls_draw,
    .on_key = controls_on_key,
    .icon_image = hud_menu_icon,
};
