/*
 * Asks for a player name over several frames and stores the answer in the settings. The first draw
 * compares the stored name with the default and either opens the question or closes it for the
 * run; until that draw has happened, the key handler takes nothing. The text being typed stays in
 * a static buffer between frames and reaches the settings only when accepted.
 */
#include "hud/hud_name.h"

#include "core/config.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "hud/hud.h"

#include <GLFW/glfw3.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

int hud_name_phase = 0;

static char name_input[sizeof(settings::name)];

void hud_name_suggestion(const char* login, char* name, size_t size) {
  size_t n = 0;
  // Stops one short of size to leave room for the terminator, so size must be at least 1.
  for (const char* c = login ? login : ""; *c && n + 1 < size; c++)
    if (isalnum((unsigned char)*c) || strchr("_-.", *c))
      name[n++] = *c;
  name[n] = 0;
  if (n == 0)
    text_copy(name, size, "Player");
}

// The name the settings start with.
static const char* name_default() {
  const struct settings_row* row = settings_find("name");
  return row && row->text ? row->text : "";
}

// Keeps the typed name, without the spaces around it; an empty box keeps nothing.
static bool name_accept() {
  // " Ann " is kept as "Ann"; spaces alone count as empty.
  const char* start = name_input;
  while (*start == ' ')
    start++;
  size_t length = strlen(start);
  while (length > 0 && start[length - 1] == ' ')
    length--;
  if (length == 0)
    return false;
  char name[sizeof(settings::name)];
  memcpy(name, start, length);
  name[length] = 0;
  text_copy(settings.name, sizeof(settings.name), name);
  config_save();
  log_info("Player name set to %s", settings.name);
  return true;
}

bool hud_name_draw(ui_context* ui, float scale) {
  if (hud_name_phase == 0) {
    // The suggestion is filled in only on this first pass, so later frames don't overwrite the
    // typing.
    hud_name_phase = strcmp(settings.name, name_default()) == 0 ? 1 : 2;
    if (hud_name_phase == 1)
      hud_name_suggestion(getenv("USER"), name_input, sizeof(name_input));
  }
  if (hud_name_phase != 1)
    return false;
  // As tall as what it held the frame before, under its title and within its padding.
  static int content_height = 0;
  int w = (int)(360 * scale), h = (int)(150 * scale);
  if (content_height > 0)
    h = ui->style.title_height + content_height + 2 * ui->style.padding;
  ui_rect rect = {(settings.window_width - w) / 2, (int)(200 * scale), w, h};
  if (!ui_begin_window(ui, "Choose your name", rect, 0))
    return true;
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  ui_text(ui, "The other players see you by this name (Settings change it later):");
  // Typing goes to the name at once: the box has the focus from the start.
  bool done = ui_textbox(ui, name_input, sizeof(name_input), UI_OPT_AUTOFOCUS) & UI_RES_SUBMIT;
  // Negative widths count from the right edge: at w = 360 the cells end 240, 120 and 1 short of
  // it, leaving the first third blank.
  const int widths[] = {-(2 * w / 3), -(w / 3), -1};
  ui_layout_row(ui, 3, widths, 0);
  ui_label(ui, "");
  if (ui_button(ui, "Skip", 0, UI_OPT_ALIGNCENTER))
    hud_name_phase = 2;
  if (ui_button(ui, "OK", 0, UI_OPT_ALIGNCENTER))
    done = true;
  content_height = ui_get_current_container(ui)->layout.max.y;
  ui_end_window(ui);
  // Skip has already set phase 2 by now, so it wins over a submit in the same frame. A refused
  // empty name leaves the question open.
  if (done && hud_name_phase == 1 && name_accept())
    hud_name_phase = 2;
  return true;
}

bool hud_name_on_key(int id, int action) {
  if (hud_name_phase != 1 || id != BIND_QUIT_GAME || action != GLFW_PRESS)
    return false;
  hud_name_phase = 2;
  return true;
}
