// The settings screen, which edits a working copy of the settings until "Apply changes", and
// the controls screen, which rebinds keys and saves each change at once.
#include "core/config.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "hud/hud_settings_apply.h"
#include "platform/clock.h"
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

// The help shown under its row (by its text), or none: one at a time, so that the list stays
// readable.
static const char* settings_help_open = nullptr;
static const ui_color settings_help_color = {170, 205, 240, 255};

// A "?" button, under the id of key, that shows the text under its row or hides it again.
static void settings_help(ui_context* ui, const void* key, int key_size, const char* text) {
  ui_push_id(ui, key, key_size);
  if (ui_button(ui, "?", 0, UI_OPT_ALIGNCENTER))
    settings_help_open = settings_help_open == text ? nullptr : text;
  ui_pop_id(ui);
}

// The text, when its help is open, on a row of its own, wrapped to the list's width.
static void settings_help_text(ui_context* ui, const char* text) {
  if (!text || settings_help_open != text)
    return;
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  ui_color saved = ui->style.colors[UI_COLOR_TEXT];
  ui->style.colors[UI_COLOR_TEXT] = settings_help_color;
  ui_text(ui, text);
  ui->style.colors[UI_COLOR_TEXT] = saved;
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
    // The kit knows a control by the address of its value: a copy that stays in one place
    // from frame to frame, told apart by the field's own address.
    static float copy;
    copy = (float)*value;
    ui_push_id(ui, &value, sizeof(value));
    if (row->unbounded) {
      ui_number(ui, &copy, 1, "%.0f", center);
      *value = settings_round_count(copy);
    } else {
      const char* format = value == &hud_settings_edited.demo_min_seconds ? "%.0f s" : "%.0f";
      ui_slider(ui, &copy, row->min, row->max, 0, format, center);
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

// One row of the table: its label, control and help.
static void settings_row_shown(ui_context* ui, const struct settings_row* row) {
  settings_layout_row(ui, false, false);
  ui_label(ui, row->label);
  settings_control(ui, row);
  if (row->help && row->help[0])
    settings_help(ui, &row, sizeof(row), row->help);
  settings_help_text(ui, row->help);
}

// A row of the label, a list to pick from, and its help.
static int settings_choice_row(ui_context* ui, const char* label, const char* const* items,
                               int count, int* index, const char* help) {
  settings_layout_row(ui, false, false);
  ui_label(ui, label);
  int res = ui_dropdown(ui, items, count, index, UI_OPT_ALIGNCENTER);
  settings_help(ui, label, (int)strlen(label), help);
  settings_help_text(ui, help);
  return res;
}

// The monitor's sizes and "Custom", which shows the width and height to type; the size in the
// edited copy picks its entry.
enum { SETTINGS_MODES_MAX = 16 };
static struct window_mode settings_modes[SETTINGS_MODES_MAX];
static int settings_mode_count = 0;
static char settings_mode_names[SETTINGS_MODES_MAX][24];
static bool settings_custom_size = false;
static const char settings_resolution_help[] =
    "The size of the window: one of the monitor's own, or Custom to type any width and height.";

static int settings_mode_of_size(int width, int height) {
  for (int k = 0; k < settings_mode_count; k++)
    if (settings_modes[k].width == width && settings_modes[k].height == height)
      return k;
  return -1;
}

static void settings_resolution_rows(ui_context* ui, const struct settings_row* width_row,
                                     const struct settings_row* height_row) {
  const char* items[SETTINGS_MODES_MAX + 1];
  for (int k = 0; k < settings_mode_count; k++)
    items[k] = settings_mode_names[k];
  items[settings_mode_count] = "Custom";
  int mode =
      settings_mode_of_size(hud_settings_edited.window_width, hud_settings_edited.window_height);
  static int index; // in one place from frame to frame, as the kit wants of a control's value
  index = settings_custom_size || mode < 0 ? settings_mode_count : mode;
  if (settings_choice_row(ui, "Resolution", items, settings_mode_count + 1, &index,
                          settings_resolution_help)) {
    settings_custom_size = index == settings_mode_count;
    if (!settings_custom_size) {
      hud_settings_edited.window_width = settings_modes[index].width;
      hud_settings_edited.window_height = settings_modes[index].height;
    }
  }
  if (settings_custom_size || mode < 0) {
    settings_row_shown(ui, width_row);
    settings_row_shown(ui, height_row);
  }
}

// V-Sync as off, on or a frame cap, whose number shows on a row of its own; the cap last
// chosen comes back when Cap is chosen again.
static int settings_vsync_cap = 120;

static void settings_vsync_rows(ui_context* ui, const struct settings_row* row) {
  char cap_name[32];
  snprintf(cap_name, sizeof(cap_name), "Cap at %d fps", settings_vsync_cap);
  const char* items[] = {"Off", "On", cap_name};
  int* vsync = &hud_settings_edited.vsync;
  static int choice; // in one place from frame to frame, as the kit wants of a control's value
  choice = settings_vsync_choice(*vsync);
  if (settings_choice_row(ui, row->label, items, 3, &choice, row->help))
    *vsync = settings_vsync_value(choice, settings_vsync_cap);
  if (settings_vsync_choice(*vsync) != SETTING_VSYNC_CAP)
    return;
  settings_layout_row(ui, false, false);
  ui_label(ui, "Frame cap");
  static float cap;
  cap = (float)*vsync;
  ui_push_id(ui, &vsync, sizeof(vsync));
  ui_number(ui, &cap, 1, "%.0f fps", UI_OPT_ALIGNCENTER);
  ui_pop_id(ui);
  *vsync = settings_vsync_value(SETTING_VSYNC_CAP, settings_round_count(cap));
  settings_vsync_cap = *vsync;
}

// The interface size as a choice: automatic, or a step of 25 % from 75 % to 200 %; a size
// config.ini sets between the steps shows as an entry of its own.
static void settings_ui_scale_row(ui_context* ui, const struct settings_row* row) {
  static const float steps[] = {0, 0.75F, 1, 1.25F, 1.5F, 1.75F, 2};
  enum { STEPS = sizeof(steps) / sizeof(steps[0]) };
  static char names[STEPS + 1][16];
  const char* items[STEPS + 1];
  float* scale = &hud_settings_edited.ui_scale;
  static int choice; // in one place from frame to frame, as the kit wants of a control's value
  choice = STEPS;
  for (int k = 0; k < STEPS; k++) {
    if (k == 0)
      snprintf(names[k], sizeof(names[k]), "Auto");
    else
      snprintf(names[k], sizeof(names[k]), "%.0f %%", steps[k] * 100);
    items[k] = names[k];
    if (*scale == steps[k])
      choice = k;
  }
  int count = STEPS;
  if (choice == STEPS) {
    snprintf(names[STEPS], sizeof(names[STEPS]), "%.0f %%", *scale * 100);
    items[count++] = names[STEPS];
  }
  if (settings_choice_row(ui, row->label, items, count, &choice, row->help) && choice < STEPS)
    *scale = steps[choice];
}

// What the last Apply did, shown beside the button for a moment.
static char settings_note[48];
static float settings_note_until = 0;
static const float SETTINGS_NOTE_SECONDS = 2;
static const ui_color settings_note_color = {120, 230, 120, 255};

static void settings_apply_pressed() {
  struct settings now = hud_settings_windowed();
  int changes = settings_differences(&now, &hud_settings_edited);
  int width = hud_settings_edited.window_width, height = hud_settings_edited.window_height;
  hud_settings_apply(&hud_settings_edited);
  if (width != hud_settings_edited.window_width || height != hud_settings_edited.window_height)
    snprintf(settings_note, sizeof(settings_note), "Size refused, using %d x %d",
             hud_settings_edited.window_width, hud_settings_edited.window_height);
  else if (changes == 0)
    snprintf(settings_note, sizeof(settings_note), "Nothing changed");
  else
    snprintf(settings_note, sizeof(settings_note), "Applied %d change%s", changes,
             changes == 1 ? "" : "s");
  settings_note_until = clock_now() + SETTINGS_NOTE_SECONDS;
}

static void settings_list(ui_context* ui) {
  const struct settings_row* width_row = settings_find("xres");
  const struct settings_row* height_row = settings_find("yres");
  const struct settings_row* vsync_row = settings_find("vsync");
  const struct settings_row* scale_row = settings_find("ui_scale");
  for (int group = 0; group < SETTING_GROUP_COUNT; group++) {
    if (!ui_header(ui, settings_group_name(group), UI_OPT_EXPANDED))
      continue;
    for (int k = 0; const struct settings_row* row = settings_screen_row(k); k++) {
      if (row->group != group || row == height_row)
        continue;
      if (row == width_row)
        settings_resolution_rows(ui, width_row, height_row);
      else if (row == vsync_row)
        settings_vsync_rows(ui, row);
      else if (row == scale_row)
        settings_ui_scale_row(ui, row);
      else
        settings_row_shown(ui, row);
    }
    settings_layout_row(ui, false, false);
    ui_label(ui, "");
    ui_push_id(ui, &group, sizeof(group));
    if (ui_button(ui, "Reset to defaults", 0, UI_OPT_ALIGNCENTER)) {
      settings_group_defaults(&hud_settings_edited, group);
      settings_custom_size = false;
    }
    ui_pop_id(ui);
  }
  if (ui_header(ui, "Help", UI_OPT_EXPANDED)) {
    int full = -1;
    ui_layout_row(ui, 1, &full, 0);
    ui_text(ui, "Click a number to type it (Return or a click elsewhere keeps it, Esc drops it), "
                "or drag it. \"?\" says what a setting does.\n\nChanges take effect when you "
                "press [Apply changes]; \"Reset to defaults\" under a group brings back its "
                "defaults, to apply too.");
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
    settings_help_text(ui, pair->name);
  }
}

// Under the list, always in view: what the last Apply did, and the button.
static void settings_footer(ui_context* ui) {
  settings_layout_row(ui, false, false);
  if (clock_now() < settings_note_until)
    hud_menu_label(ui, settings_note, settings_note_color);
  else
    ui_label(ui, "");
  if (ui_button(ui, "Apply changes", 0, UI_OPT_ALIGNCENTER))
    settings_apply_pressed();
}

// The content panel of either screen inside the shared frame, and a row under it for the
// footer when there is one.
static void settings_screen(ui_context* ui, struct hud_screen* screen, void (*list)(ui_context* ui),
                            void (*footer)(ui_context* ui)) {
  if (!hud_menu_begin(ui, screen, nullptr))
    return;
  int full = -1;
  int footer_height = ui->text_height(ui->style.font) + ui->style.padding + ui->style.spacing;
  ui_layout_row(ui, 1, &full, footer ? -1 - footer_height : -1);
  ui_begin_panel(ui, "Content", 0);
  list(ui);
  ui_end_panel(ui);
  if (footer)
    footer(ui);
  ui_end_window(ui);
}

// Over a game, the quit key goes back to it when it is let go (the game takes its keys on
// release, so nothing of this key reaches the game); a press that ended the typing of a value
// does not.
static bool settings_quit_taken = false;

static void settings_on_key(int id, int action, int ctrl, int key) {
  if (id != BIND_QUIT_GAME)
    return;
  ui_context* ui = hud_active ? hud_active->ui : nullptr;
  if (action == GLFW_PRESS)
    settings_quit_taken = ui && ui->number_edit;
  if (hud_menus_over_game && action == GLFW_RELEASE && !settings_quit_taken)
    hud_switch(&hud_game);
}

// The working copy shows the windowed size the player chose, also while fullscreen.
static void settings_on_enter() {
  hud_settings_edited = hud_settings_windowed();
  settings_help_open = nullptr;
  settings_note_until = 0;
  settings_mode_count = window_video_modes(settings_modes, SETTINGS_MODES_MAX);
  for (int k = 0; k < settings_mode_count; k++)
    snprintf(settings_mode_names[k], sizeof(settings_mode_names[k]), "%d x %d",
             settings_modes[k].width, settings_modes[k].height);
  settings_custom_size = settings_mode_of_size(hud_settings_edited.window_width,
                                               hud_settings_edited.window_height) < 0;
  if (hud_settings_edited.vsync > 1)
    settings_vsync_cap = hud_settings_edited.vsync;
}

static void settings_draw(ui_context* ui, float scalex, float scaley) {
  settings_screen(ui, &hud_settings, settings_list, settings_footer);
}

static void controls_on_enter() {
  settings_help_open = nullptr;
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
  settings_screen(ui, &hud_controls, controls_list, nullptr);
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
