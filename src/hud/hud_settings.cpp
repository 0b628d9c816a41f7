// The settings screen, which edits a working copy of the settings until "Apply changes", and
// the controls screen, which rebinds keys and saves each change at once.
#include "core/config.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "hud/hud_settings_apply.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

struct settings hud_settings_edited;

static const ui_color settings_text = {230, 230, 230, 255};
static const ui_color settings_rebinding_text = {255, 0, 0, 255};

// The binding whose key button was pressed and that takes the next key, button or wheel step
// into its first (slot 0) or its second code, or none.
static struct config_key_pair* controls_rebinding = nullptr;
static int controls_rebinding_slot = 0;
// A mouse press or wheel step that a rebinding took, which neither clicks a control of the
// screen nor scrolls it.
static bool controls_mouse_taken = false;
// The key the rebinding took on its press, until that press is over: the same event reaches
// the screen once for each of the key's bindings, then comes its release.
static int controls_taken_key = GLFW_KEY_UNKNOWN;
static bool controls_taken_up = false;

// A row of the label (or a shorter label and a note beside it), the control (or the reset
// button and the control) and the help button.
static void settings_layout_row(ui_context* ui, bool with_note, bool with_reset) {
  int b = ui_get_current_container(ui)->body.w;
  int widths[5], n = 0;
  if (with_note) {
    // The two cells, with the gap between them, take the label's width: the controls after
    // them stay in their column.
    int spacing = ui->style.spacing > 0 ? ui->style.spacing : 0;
    widths[n++] = (int)(0.35F * (float)b);
    widths[n++] = (int)(0.65F * (float)b) - widths[0] - spacing;
  } else {
    widths[n++] = (int)(0.65F * (float)b);
  }
  if (with_reset)
    widths[n++] = (int)(1.5F * (float)ui->text_width(ui->style.font, "Reset", -1));
  widths[n++] = (int)(-0.05F * (float)b);
  widths[n++] = -1;
  ui_layout_row(ui, n, widths, 0);
}

// A "?" button opening a popup with one line of text, under the id of key.
static void settings_help(ui_context* ui, const void* key, int key_size, const char* text) {
  ui_push_id(ui, key, key_size);
  if (ui_button(ui, "?", 0, UI_OPT_ALIGNCENTER))
    ui_open_popup(ui, "Help");
  if (ui_begin_popup(ui, "Help")) {
    int width = ui->text_width(ui->style.font, text, -1) + 2 * ui->style.padding;
    ui_layout_row(ui, 1, &width, 0);
    ui_label(ui, text);
    ui_end_popup(ui);
  }
  ui_pop_id(ui);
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

// The format of a float: two decimals, or as many more (up to the six that config.ini keeps) as
// the value needs to show as it is, so that 0.002 does not read "0.00".
static void settings_float_format(float value, char* format, size_t size) {
  int decimals = 2;
  for (; decimals < 6; decimals++) {
    char text[64];
    snprintf(text, sizeof(text), "%.*f", decimals, (double)value);
    if (fabs(strtod(text, nullptr) - (double)value) <= 1e-6 * fmax(1.0, fabs((double)value)))
      break;
  }
  snprintf(format, size, "%%.%df", decimals);
}

// A checkbox for an int of 0 or 1, a number box for a setting without upper bound, a slider for
// the others, a text box for a text.
static void settings_control(ui_context* ui, const struct settings_row* row) {
  const int center = UI_OPT_ALIGNCENTER;
  void* field = settings_field(&hud_settings_edited, row);
  switch (row->type) {
  case SETTING_INT: {
    int* value = (int*)field;
    if (!row->unbounded && row->min == 0 && row->max == 1) {
      ui_checkbox(ui, "", value);
      break;
    }
    float copy = (float)*value;
    ui_push_id(ui, &value, sizeof(value));
    if (row->unbounded) {
      ui_number(ui, &copy, 1, "%.0f", center);
      *value = settings_round_count(copy);
    } else {
      ui_slider(ui, &copy, row->min, row->max, 0, "%.0f", center);
      *value = (int)lroundf(copy);
    }
    ui_pop_id(ui);
    break;
  }
  case SETTING_FLOAT: {
    float* value = (float*)field;
    if (row->unbounded) {
      char format[8];
      settings_float_format(*value, format, sizeof(format));
      ui_number(ui, value, 0.1F, format, center);
      // Typed text such as "nan" or "inf" is no sensitivity either.
      if (!std::isfinite(*value))
        *value = row->def;
      if (*value < row->min)
        *value = row->min;
    } else {
      ui_slider(ui, value, row->min, row->max, 0, "%.2f", center);
    }
    break;
  }
  default:
    ui_textbox(ui, (char*)field, row->size, 0);
    break;
  }
}

static void settings_list(ui_context* ui) {
  if (ui_header(ui, "All settings", UI_OPT_EXPANDED)) {
    for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++) {
      settings_layout_row(ui, false, false);
      ui_label(ui, row->label);
      settings_control(ui, row);
      if (row->help && row->help[0])
        settings_help(ui, &row, sizeof(row), row->help);
    }
    settings_layout_row(ui, false, false);
    ui_label(ui, "");
    if (ui_button(ui, "Apply changes", 0, UI_OPT_ALIGNCENTER))
      hud_settings_apply(&hud_settings_edited);
  }
  if (ui_header(ui, "Help", UI_OPT_EXPANDED)) {
    int full = -1;
    ui_layout_row(ui, 1, &full, 0);
    ui_text(ui, "To edit a value directly, [SHIFT]+LMB on its container to change it using the "
                "keyboard. You can also drag on a container to modify its value relative to its "
                "current one.\n\nWhen finished click [Apply changes] so that your settings are "
                "not lost.");
  }
}

// The keys of the Demo group act only while a demo plays, where the others do not.
static bool controls_demo_key(const struct config_key_pair* pair) {
  return strcmp(pair->category, "Demo") == 0;
}

// A binding's row: the label (or a shorter label and a note beside it; either less the reset
// button when there is one), the two key buttons in their columns, and the help button.
static void controls_layout_row(ui_context* ui, bool with_note, bool with_reset) {
  int b = ui_get_current_container(ui)->body.w;
  int spacing = ui->style.spacing > 0 ? ui->style.spacing : 0;
  int reset = (int)(1.5F * (float)ui->text_width(ui->style.font, "Reset", -1));
  int label = (int)(0.42F * (float)b) - (with_reset ? reset + spacing : 0);
  int widths[6], n = 0;
  if (with_note) {
    widths[n++] = label / 2;
    widths[n++] = label - label / 2 - spacing;
  } else {
    widths[n++] = label;
  }
  if (with_reset)
    widths[n++] = reset;
  widths[n++] = (int)(0.24F * (float)b);
  widths[n++] = (int)(0.24F * (float)b);
  widths[n++] = -1;
  ui_layout_row(ui, n, widths, 0);
}

// Whether two bindings share a key, button or wheel step.
static bool controls_share_code(const struct config_key_pair* a, const struct config_key_pair* b) {
  for (int x : {a->key, a->key2})
    if (x != GLFW_KEY_UNKNOWN && (x == b->key || x == b->key2))
      return true;
  return false;
}

// The labels of the other actions on the binding's keys, as "also: Jump, Crouch"; empty when
// its keys are its alone (or shared only across a demo's keys and a game's).
static void controls_also(const struct config_key_pair* pair, char* text, size_t size) {
  size_t used = 0;
  text[0] = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    const struct config_key_pair* other = (const struct config_key_pair*)list_get(&config_keys, k);
    if (other == pair || other->id == pair->id || !other->display[0] ||
        !controls_share_code(pair, other) || controls_demo_key(other) != controls_demo_key(pair))
      continue;
    int n = snprintf(text + used, size - used, "%s%s", used ? ", " : "also: ", other->display);
    if (n < 0 || (size_t)n >= size - used)
      break; // the rest does not fit; the kit clips a long note anyway
    used += (size_t)n;
  }
}

// The button of one of a binding's two codes; pressed, it takes the next key for that code.
static void controls_code_button(ui_context* ui, struct config_key_pair* pair, int slot) {
  char name[32];
  window_key_name(slot ? pair->key2 : pair->key, name, sizeof(name));
  bool taking = controls_rebinding == pair && controls_rebinding_slot == slot;
  ui_push_id(ui, &slot, sizeof(slot));
  if (hud_menu_button(ui, name, 0, UI_OPT_ALIGNCENTER,
                      taking ? settings_rebinding_text : settings_text)) {
    controls_rebinding = taking ? nullptr : pair;
    controls_rebinding_slot = slot;
  }
  ui_pop_id(ui);
}

static void controls_list(ui_context* ui) {
  controls_layout_row(ui, false, false);
  ui_label(ui, "Esc: keep, Delete: no key");
  if (ui_button(ui, "Reset all", 0, UI_OPT_ALIGNCENTER)) {
    config_keys_reset();
    controls_rebinding = nullptr;
    hud_settings_save();
  }
  const char* category = nullptr;
  int open = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (!pair->display[0])
      continue;
    if (!category || strcmp(category, pair->category) != 0) {
      category = pair->category;
      open = ui_header(ui, category, UI_OPT_EXPANDED);
    }
    if (!open)
      continue;
    bool changed = pair->key != pair->def || pair->key2 != pair->def2;
    char also[64];
    controls_also(pair, also, sizeof(also));
    controls_layout_row(ui, also[0] != 0, changed);
    ui_push_id(ui, pair->display, (int)strlen(pair->display));
    ui_label(ui, pair->display);
    if (also[0])
      hud_menu_label(ui, also, settings_rebinding_text);
    if (changed && ui_button(ui, "Reset", 0, UI_OPT_ALIGNCENTER)) {
      pair->key = pair->def;
      pair->key2 = pair->def2;
      hud_settings_save();
    }
    controls_code_button(ui, pair, 0);
    controls_code_button(ui, pair, 1);
    ui_pop_id(ui);
    settings_help(ui, pair->name, (int)strlen(pair->name), pair->name);
  }
}

// The content panel of either screen inside the shared frame.
static void settings_screen(ui_context* ui, struct hud_screen* screen,
                            void (*list)(ui_context* ui)) {
  if (!hud_menu_begin(ui, screen, nullptr))
    return;
  int full = -1;
  ui_layout_row(ui, 1, &full, -1);
  ui_begin_panel(ui, "Content", 0);
  list(ui);
  ui_end_panel(ui);
  ui_end_window(ui);
}

// Over a game, the quit key goes back to it when it is let go (the game takes its keys on
// release, so nothing of this key reaches the game).
static void settings_on_key(int id, int action, int ctrl, int key) {
  if (hud_menus_over_game && id == BIND_QUIT_GAME && action == GLFW_RELEASE)
    hud_switch(&hud_game);
}

// The working copy shows the windowed size the player chose, also while fullscreen.
static void settings_on_enter() {
  hud_settings_edited = settings;
  window_windowed_size(&hud_settings_edited.window_width, &hud_settings_edited.window_height);
}

static void settings_draw(ui_context* ui, float scalex, float scaley) {
  settings_screen(ui, &hud_settings, settings_list);
}

static void controls_on_enter() {
  controls_rebinding = nullptr;
  controls_taken_key = GLFW_KEY_UNKNOWN;
  controls_mouse_taken = false;
}

static void controls_draw(ui_context* ui, float scalex, float scaley) {
  // The press became a binding: no button under the pointer is clicked by it, and a wheel step
  // does not move the list away under the pointer.
  if (controls_mouse_taken) {
    ui->mouse_pressed = 0;
    ui->scroll_delta = {0, 0};
  }
  controls_mouse_taken = false;
  settings_screen(ui, &hud_controls, controls_list);
}

bool hud_controls_rebinding() {
  return controls_rebinding != nullptr;
}

// The first event of a key, or the first press of a mouse button or the wheel, ends a
// rebinding: Escape cancels it, Delete clears the code, anything else becomes it. Everything
// else of that press is the rebinding's too.
static void controls_on_key(int id, int action, int ctrl, int key) {
  bool mouse = key >= CONFIG_MOUSE_BUTTON;
  if (controls_rebinding && !(mouse && action != GLFW_PRESS)) {
    if (key != GLFW_KEY_ESCAPE) {
      int* slot = controls_rebinding_slot ? &controls_rebinding->key2 : &controls_rebinding->key;
      *slot = key == GLFW_KEY_DELETE ? GLFW_KEY_UNKNOWN : key;
      hud_settings_save();
    }
    controls_mouse_taken = mouse;
    controls_rebinding = nullptr;
    controls_taken_key = key;
    controls_taken_up = action == GLFW_RELEASE;
    return;
  }
  if (key != GLFW_KEY_UNKNOWN && key == controls_taken_key) {
    if (action == GLFW_RELEASE)
      controls_taken_up = true;
    if (action == GLFW_RELEASE || !controls_taken_up)
      return;
    controls_taken_key = GLFW_KEY_UNKNOWN; // a new press of that key
  }
  settings_on_key(id, action, ctrl, key);
}

struct hud_screen hud_settings = {
    .on_enter = settings_on_enter,
    .draw_overlay = settings_draw,
    .on_key = settings_on_key,
    .icon_image = hud_menu_icon,
};

struct hud_screen hud_controls = {
    .on_enter = controls_on_enter,
    .draw_overlay = controls_draw,
    .on_key = controls_on_key,
    .icon_image = hud_menu_icon,
};
