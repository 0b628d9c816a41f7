// The drop-down console: the shown lines, the typed line with its history and completion, and
// the keys that are its own while it is open.
#include "hud/hud_console.h"

#include "core/console.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "hud/hud_game.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstring>
#include <new>

bool hud_console_open = false;
char hud_console_input[CONSOLE_TEXT_MAX] = "";
const char hud_console_history_file[] = "console_history.txt";

namespace {

const ui_color line_colors[] = {
    {230, 230, 230, 255}, // CONSOLE_PLAIN
    {150, 200, 255, 255}, // CONSOLE_ECHO
    {255, 220, 80, 255},  // CONSOLE_WARNING
    {255, 90, 80, 255},   // CONSOLE_FAILURE
};

// Lines scrolled back from the newest, and the serial of the newest line seen, so that lines
// that come while scrolled back leave the view where it is.
int scroll_back = 0;
unsigned seen_serial = 0;
// The lines shown at once, as last drawn (the page that PageUp turns).
int page_lines = 10;
// The history line shown, console_history_count() past the newest; the line typed before
// Up was first pressed.
int history_at = 0;
char draft[CONSOLE_TEXT_MAX] = "";

// Keeps the view within the lines; scrolled back, it stays on its lines as new ones come.
void scroll_clamp() {
  unsigned serial = console_line_serial();
  if (scroll_back > 0)
    scroll_back += (int)(serial - seen_serial);
  seen_serial = serial;
  int most = std::max(0, console_line_count() - page_lines);
  scroll_back = std::clamp(scroll_back, 0, most);
}

void history_step(int step) {
  int count = console_history_count();
  if (history_at >= count)
    text_copy(draft, sizeof(draft), hud_console_input);
  history_at = std::clamp(history_at + step, 0, count);
  const char* line = history_at < count ? console_history_at(history_at) : draft;
  text_copy(hud_console_input, sizeof(hud_console_input), line);
}

void console_draw(ui_context* ui, float /*sx*/, float /*sy*/) {
  const int w = settings.window_width, h = settings.window_height / 2;
  const int line_h = hud_text_height(ui->style.font);
  ui->style.padding = std::max(2, (int)hud_px(4));
  ui->style.spacing = 0;
  if (!ui_begin_window(ui, "Console", {0, 0, w, h}, UI_OPT_NOTITLE | UI_OPT_NOSCROLL))
    return;
  const int pad = ui->style.padding;
  const int input_h = line_h + 2 * pad;
  page_lines = std::max(1, (h - 3 * pad - input_h) / line_h);
  scroll_clamp();

  // The lines up to the newest shown, the oldest at the top; a mark when newer ones are below.
  int count = console_line_count();
  int last = count - 1 - scroll_back;
  int first = std::max(0, last - page_lines + 1);
  int blank = page_lines - (last - first + 1);
  const int full[] = {-1};
  ui_layout_row(ui, 1, full, line_h);
  for (int k = 0; k < blank; k++)
    ui_label(ui, "");
  for (int k = first; k <= last; k++) {
    int kind = CONSOLE_PLAIN;
    const char* text = console_line(k, &kind);
    if (k == last && scroll_back > 0)
      text = "^   ^   ^   ^   (PageDown for newer lines)";
    hud_menu_label(ui, text, line_colors[kind >= 0 && kind <= CONSOLE_FAILURE ? kind : 0]);
  }

  const int prompt_w = hud_text_width(ui->style.font, "] ", -1) + pad;
  const int input_row[] = {prompt_w, -1};
  ui_layout_row(ui, 2, input_row, input_h);
  ui_label(ui, "]");
  ui_textbox(ui, hud_console_input, sizeof(hud_console_input), UI_OPT_AUTOFOCUS);
  ui_end_window(ui);
}

// The kit applies typed text to the line when the console is next described: that happens
// now, so that a key acting on the line finds all that was typed before it.
void take_typed() {
  if (ui_context* ui = hud_console.ui) {
    ui_begin(ui);
    console_draw(ui, 0, (float)settings.window_height / 600.0F);
    ui_end(ui);
  }
}

} // namespace

struct hud_screen hud_console = {
    .draw_overlay = console_draw,
};

void hud_console_init() {
  if (!hud_console.ui) {
    hud_console.ui = new (std::nothrow) ui_context;
    CHECK_ALLOCATION_ERROR(hud_console.ui);
  }
  ui_context* ui = hud_console.ui;
  ui_init(ui);
  ui->text_width = hud_text_width;
  ui->text_height = hud_text_height;
  ui->style.colors[UI_COLOR_WINDOW_BG] = ui_rgba(16, 18, 24, 235);
  ui->style.colors[UI_COLOR_FIELD] = ui_rgba(30, 34, 44, 255);
  ui->style.colors[UI_COLOR_FIELD_HOVER] = ui_rgba(30, 34, 44, 255);
  ui->style.colors[UI_COLOR_FIELD_ACTIVE] = ui_rgba(30, 34, 44, 255);
  console_history_load(hud_console_history_file);
  history_at = console_history_count();
}

void hud_console_set_open(bool open) {
  if (open == hud_console_open)
    return;
  hud_console_open = open;
  if (open) {
    // It opens on the newest lines, with the history past its newest line.
    scroll_back = 0;
    seen_serial = console_line_serial();
    history_at = console_history_count();
    window_set_cursor_mode(1);
    if (hud_console.ui)
      hud_console.ui->focus = 0; // the line takes it again
  } else if (hud_active == &hud_game) {
    hud_game_cursor_restore();
  }
}

void hud_console_submit() {
  char line[CONSOLE_TEXT_MAX];
  text_copy(line, sizeof(line), hud_console_input);
  hud_console_input[0] = 0;
  draft[0] = 0;
  scroll_back = 0;
  history_at = console_history_count();
  if (!line[strspn(line, " ")])
    return;
  console_print(CONSOLE_ECHO, "] %s", line);
  console_history_add(line);
  console_history_save(hud_console_history_file);
  history_at = console_history_count();
  console_execute(line);
}

bool hud_console_key(int key, int action, bool console_key) {
  if (action == GLFW_RELEASE)
    return false;
  if (console_key || key == GLFW_KEY_ESCAPE) {
    if (action == GLFW_PRESS)
      hud_console_set_open(false);
    return true;
  }
  if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_UP ||
      key == GLFW_KEY_DOWN || key == GLFW_KEY_TAB)
    take_typed();
  switch (key) {
  case GLFW_KEY_ENTER:
  case GLFW_KEY_KP_ENTER:
    hud_console_submit();
    return true;
  case GLFW_KEY_UP:
    history_step(-1);
    return true;
  case GLFW_KEY_DOWN:
    history_step(1);
    return true;
  case GLFW_KEY_TAB:
    console_complete(hud_console_input, sizeof(hud_console_input));
    history_at = console_history_count();
    return true;
  case GLFW_KEY_PAGE_UP:
    scroll_back += std::max(1, page_lines - 1);
    scroll_clamp();
    return true;
  case GLFW_KEY_PAGE_DOWN:
    scroll_back -= std::max(1, page_lines - 1);
    scroll_clamp();
    return true;
  default:
    return false;
  }
}

void hud_console_scroll(double yoffset) {
  if (!(yoffset == yoffset) || yoffset == 0)
    return;
  scroll_back += yoffset > 0 ? 3 : -3;
  scroll_clamp();
}

int hud_console_scrolled() {
  scroll_clamp();
  return scroll_back;
}
