// The demos screen: the files of demos/, newest first, with the map their name tells, the server
// and date their header tells, the length their record heads tell (found over frames) and the
// file's name; a file that is no playable demo says why. A row is picked with a click and played
// with a double click or "Play"; "Rename" and "Delete" ask first.
#include "hud/hud_demos.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "hud/hud.h"
#include "hud/hud_connecting.h"
#include "net/demo_file.h"
#include "platform/clock.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

static const char DEMOS_DIR[] = "demos";
// The rows a listing keeps: the newest files by name, which begins with the date.
enum { DEMOS_MAX = 500 };
// Two clicks on one row within this many seconds play it.
static const double DEMOS_DOUBLE_CLICK_SECONDS = 0.5;

static const ui_color demos_text = {230, 230, 230, 255};
static const ui_color demos_unplayable = {140, 140, 140, 255};
static const ui_color demos_refused = {255, 110, 90, 255};

struct demos_row {
  char name[FILE_NAME_MAX]; // in demos/
  char map[FILE_NAME_MAX];
  char server[64]; // "127.0.0.1:32887", or "offline"
  char date[20];   // "2026-12-20 19:42", local time
  char length[24]; // "4:10", or "4:10 (cut)"
  char why[96];    // why it cannot be played; empty for a demo
  int64_t start_time;
  // The walk that finds the length, over frames; the length shows once it is done.
  struct demo_scan scan;
  // The file as it was described: a listing describes only files that changed since.
  int64_t size, modified_ns;
};

static std::vector<struct demos_row> demos_rows;
// The row picked, or -1; the row last clicked and when, for a double click.
static int demos_selected = -1;
static int demos_clicked = -1;
static double demos_clicked_at = 0;
// What the message window says until it is closed; empty for none.
static char demos_message[320];

// The question open over the list: none, renaming or deleting the file named.
enum { DEMOS_ASK_NONE, DEMOS_ASK_RENAME, DEMOS_ASK_DELETE };
static int demos_ask = DEMOS_ASK_NONE;
static char demos_ask_file[FILE_NAME_MAX];
static char demos_new_name[FILE_NAME_MAX - 8];
// Why the last answer could not be carried out; empty for nothing.
static char demos_ask_why[96];

int demos_play(const char* path) {
  demos_message[0] = 0;
  const char* why = nullptr;
  if (!demo_play_open(path, &why)) {
    text_copy(demos_message, sizeof(demos_message), why);
    log_error("%s", why);
    return 0;
  }
  window_set_title(path);
  hud_switch(&hud_game);
  return 1;
}

/* The list */

// A recording still being written, or cut off by a crash before it was put in place.
static const char DEMOS_UNFINISHED[] = ".demo.part";

// The map of a recording's name <date>_<time>_<map>.demo (or .demo.part); another name stands
// for itself.
static void demos_map_of(const char* name, char* map, size_t size) {
  static const char stamp[] = "0000-00-00_00-00-00_"; // '0' for any digit
  size_t n = sizeof(stamp) - 1, k = 0;
  for (; k < n && name[k]; k++)
    if (stamp[k] == '0' ? name[k] < '0' || name[k] > '9' : name[k] != stamp[k])
      break;
  const char* rest = k == n && name[n] != '.' ? name + n : name;
  size_t length =
      strlen(rest) - strlen(text_ends_with(rest, DEMOS_UNFINISHED) ? DEMOS_UNFINISHED : ".demo");
  snprintf(map, size, "%.*s", (int)length, rest);
}

static void demos_path(const char* name, char* path, size_t size) {
  snprintf(path, size, "%s/%s", DEMOS_DIR, name);
}

// The length cell: "..." while the walk goes on, then the length, "(cut)" for a recording
// that ends early.
static void demos_set_length(struct demos_row* row) {
  if (!row->scan.done) {
    text_copy(row->length, sizeof(row->length), "...");
    return;
  }
  unsigned seconds = row->scan.last_ms / 1000;
  snprintf(row->length, sizeof(row->length), "%u:%02u%s", seconds / 60, seconds % 60,
           row->scan.cut || text_ends_with(row->name, DEMOS_UNFINISHED) ? " (cut)" : "");
}

// Describes the file of demos/ by its header, or keeps the row of the listing before when the
// file is the same size and age.
static void demos_describe(const char* name, const std::vector<struct demos_row>& before,
                           struct demos_row* row) {
  char path[sizeof(DEMOS_DIR) + FILE_NAME_MAX];
  demos_path(name, path, sizeof(path));
  struct stat st;
  int64_t size = -1, modified_ns = -1;
  if (stat(path, &st) == 0) {
    size = (int64_t)st.st_size;
    modified_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  }
  auto same =
      std::lower_bound(before.begin(), before.end(), name,
                       [](const demos_row& r, const char* n) { return strcmp(r.name, n) < 0; });
  if (size >= 0 && same != before.end() && !strcmp(same->name, name) && same->size == size &&
      same->modified_ns == modified_ns) {
    *row = *same;
    return;
  }
  *row = {};
  text_copy(row->name, sizeof(row->name), name);
  demos_map_of(name, row->map, sizeof(row->map));
  row->size = size;
  row->modified_ns = modified_ns;
  struct demo_header header;
  const char* why = nullptr;
  if (!demo_scan_open(path, &header, &row->scan, &why)) {
    text_copy(row->why, sizeof(row->why), why);
    return;
  }
  row->start_time = header.start_time;
  const char* address = header.server_address;
  if (!strncmp(address, "zem://", 6))
    address += 6;
  text_copy(row->server, sizeof(row->server), address[0] ? address : "offline");
  time_t start = (time_t)header.start_time;
  struct tm local;
  if (!localtime_r(&start, &local) ||
      !strftime(row->date, sizeof(row->date), "%Y-%m-%d %H:%M", &local))
    text_copy(row->date, sizeof(row->date), "?");
  demos_set_length(row);
}

// Walks on over the rows' records for a few milliseconds, a piece of each file in turn, so that
// however long the demos are the screen goes on drawing and a short one is not kept waiting.
static void demos_scan_some() {
  const double budget = 0.004;
  double start = clock_now();
  for (bool pending = true; pending;) {
    pending = false;
    for (struct demos_row& row : demos_rows) {
      if (row.why[0] || row.scan.done)
        continue;
      if (clock_now() - start >= budget)
        return;
      char path[sizeof(DEMOS_DIR) + FILE_NAME_MAX];
      demos_path(row.name, path, sizeof(path));
      if (demo_scan_step(path, &row.scan, 1 << 18))
        demos_set_length(&row);
      else
        pending = true;
    }
  }
}

// Reads the directory anew: the demos by their start, newest first, then the files that are
// none.
static void demos_load() {
  static char names[DEMOS_MAX][FILE_NAME_MAX];
  double start = clock_now();
  int count = file_list(DEMOS_DIR, ".demo", names, DEMOS_MAX);
  // Recordings that were never finished play to their last complete record too.
  if (count >= 0 && count < DEMOS_MAX) {
    int more = file_list(DEMOS_DIR, DEMOS_UNFINISHED, names + count, DEMOS_MAX - count);
    count += more > 0 ? more : 0;
  }
  std::vector<struct demos_row> before = std::move(demos_rows);
  std::sort(before.begin(), before.end(),
            [](const demos_row& a, const demos_row& b) { return strcmp(a.name, b.name) < 0; });
  demos_rows.assign(count > 0 ? (size_t)count : 0, {});
  for (int k = 0; k < count; k++)
    demos_describe(names[k], before, &demos_rows[(size_t)k]);
  std::stable_sort(demos_rows.begin(), demos_rows.end(),
                   [](const demos_row& a, const demos_row& b) {
                     if (!a.why[0] != !b.why[0])
                       return !a.why[0];
                     return a.start_time > b.start_time;
                   });
  demos_selected = demos_clicked = -1;
  // Short demos show their lengths at once.
  demos_scan_some();
  log_info("%s/: %zu files listed in %.0f ms", DEMOS_DIR, demos_rows.size(),
           (clock_now() - start) * 1000.0);
}

/* Drawing */

// Cells of a row: map, server, date and length, the file's name on a line of its own below
// them (too long to fit beside them in a small window); a file that is no demo has its reason
// in place of the server, date and length.
static void demos_columns(ui_context* ui, bool demo) {
  float w = 0.75F * (float)settings.window_width; // the main window's width
  int widths[4] = {(int)(0.2F * w), (int)(0.27F * w), (int)(0.3F * w), -1};
  int why[2] = {widths[0], -1};
  ui_layout_row(ui, demo ? 4 : 2, demo ? widths : why, 0);
}

// One row; true when it was clicked.
static bool demos_row_cells(ui_context* ui, const struct demos_row* row, int k) {
  demos_columns(ui, !row->why[0]);
  // The picked row shows its frames.
  int opt = k == demos_selected ? 0 : UI_OPT_NOFRAME;
  ui_color color = row->why[0] ? demos_unplayable : demos_text;
  ui_push_id(ui, &k, sizeof(k));
  bool clicked = hud_menu_button(ui, row->map, 0, opt, color);
  if (row->why[0]) {
    clicked |= hud_menu_button(ui, row->why, 0, opt, color);
  } else {
    clicked |= hud_menu_button(ui, row->server, 0, opt, color);
    clicked |= hud_menu_button(ui, row->date, 0, opt, color);
    clicked |= hud_menu_button(ui, row->length, 0, opt, color);
  }
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  char file[FILE_NAME_MAX + 8];
  snprintf(file, sizeof(file), "File: %s", row->name);
  clicked |= hud_menu_button(ui, file, 0, opt, demos_unplayable);
  ui_pop_id(ui);
  return clicked;
}

// The list panel, leaving a row below it; the row double-clicked, or -1.
static int demos_list(ui_context* ui) {
  int full = -1;
  int below = ui->text_height(ui->style.font) + 2 * ui->style.padding + ui->style.spacing;
  ui_layout_row(ui, 1, &full, -below);
  ui_begin_panel(ui, "Demos", 0);
  int play = -1;
  if (ui_get_current_container(ui)) {
    demos_columns(ui, true);
    for (const char* title : {"Map", "Server", "Date", "Length"})
      ui_button(ui, title, 0, UI_OPT_ALIGNCENTER | UI_OPT_NOINTERACT);
    for (int k = 0; k < (int)demos_rows.size(); k++) {
      if (!demos_row_cells(ui, &demos_rows[(size_t)k], k))
        continue;
      double now = clock_now();
      if (k == demos_clicked && now - demos_clicked_at <= DEMOS_DOUBLE_CLICK_SECONDS) {
        play = k;
        demos_clicked = -1;
      } else {
        demos_clicked = k;
        demos_clicked_at = now;
      }
      demos_selected = k;
    }
    if (demos_rows.empty()) {
      ui_layout_row(ui, 1, &full, 0);
      ui_label(ui, "No demos in demos/");
    }
  }
  ui_end_panel(ui);
  return play;
}

// Opens the question about the row picked.
static void demos_ask_about(int ask) {
  const struct demos_row* row = &demos_rows[(size_t)demos_selected];
  demos_ask = ask;
  demos_ask_why[0] = 0;
  text_copy(demos_ask_file, sizeof(demos_ask_file), row->name);
  // The box starts with the name as it is, without ".demo".
  size_t n = strlen(row->name);
  if (text_ends_with(row->name, ".demo"))
    n -= 5;
  snprintf(demos_new_name, sizeof(demos_new_name), "%.*s", (int)n, row->name);
}

// "Rename", "Delete", "Refresh" and "Play" at the right; the row to play, or -1.
static int demos_bottom_row(ui_context* ui) {
  int pad = ui->style.padding, spacing = ui->style.spacing;
  const char* labels[4] = {"Rename", "Delete", "Refresh", "Play"};
  int widths[5], total = 0;
  for (int k = 0; k < 4; k++) {
    widths[k + 1] = ui->text_width(ui->style.font, labels[k], -1) + 4 * pad;
    total += widths[k + 1] + spacing;
  }
  widths[0] = -total;
  widths[4] = -1;
  ui_layout_row(ui, 5, widths, 0);
  ui_label(ui, "");
  // Without a row picked the buttons about it are greyed and do nothing.
  bool picked = demos_selected >= 0;
  int opt = UI_OPT_ALIGNCENTER | (picked ? 0 : UI_OPT_NOINTERACT);
  ui_color color = picked ? demos_text : demos_unplayable;
  if (hud_menu_button(ui, "Rename", 0, opt, color) && picked)
    demos_ask_about(DEMOS_ASK_RENAME);
  if (hud_menu_button(ui, "Delete", 0, opt, color) && picked)
    demos_ask_about(DEMOS_ASK_DELETE);
  if (ui_button(ui, "Refresh", 0, UI_OPT_ALIGNCENTER)) {
    demos_load();
    return -1;
  }
  bool pressed = hud_menu_button(ui, "Play", 0, opt, color);
  return pressed && picked ? demos_selected : -1;
}

// Picks the row of the file, when it is listed.
static void demos_select(const char* name) {
  for (size_t k = 0; k < demos_rows.size(); k++)
    if (!strcmp(demos_rows[k].name, name))
      demos_selected = (int)k;
}

// Carries out the question's answer: the list is read anew, or the question stays and says why.
static void demos_answer() {
  const char* why = nullptr;
  char renamed[FILE_NAME_MAX] = "";
  // A recording being written keeps its file until it is done.
  if (demo_recording() && text_ends_with(demos_ask_file, DEMOS_UNFINISHED))
    why = "The demo is still being recorded";
  else if (demos_ask == DEMOS_ASK_RENAME)
    why = demo_file_rename(DEMOS_DIR, demos_ask_file, demos_new_name, renamed, sizeof(renamed));
  else
    why = demo_file_delete(DEMOS_DIR, demos_ask_file);
  if (why) {
    text_copy(demos_ask_why, sizeof(demos_ask_why), why);
    return;
  }
  if (renamed[0])
    log_info("Renamed %s/%s to %s", DEMOS_DIR, demos_ask_file, renamed);
  else
    log_info("Deleted %s/%s", DEMOS_DIR, demos_ask_file);
  demos_ask = DEMOS_ASK_NONE;
  demos_load();
  demos_select(renamed);
}

// The question over the list: the file's new name in a box, or whether to delete it.
static void demos_question(ui_context* ui, float scale) {
  bool rename = demos_ask == DEMOS_ASK_RENAME;
  int w = (int)(480 * scale), h = (int)(140 * scale);
  ui_rect rect = {(settings.window_width - w) / 2, (int)(200 * scale), w, h};
  if (!ui_begin_window(ui, rename ? "Rename the demo" : "Delete the demo?", rect, 0))
    return;
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  char line[FILE_NAME_MAX + 32];
  snprintf(line, sizeof(line), rename ? "New name for %s:" : "Delete %s for good?", demos_ask_file);
  ui_text(ui, line);
  bool done = false;
  if (rename)
    done = ui_textbox(ui, demos_new_name, sizeof(demos_new_name), UI_OPT_AUTOFOCUS) & UI_RES_SUBMIT;
  if (demos_ask_why[0])
    hud_menu_label(ui, demos_ask_why, demos_refused);
  const int widths[] = {-(2 * w / 3), -(w / 3), -1};
  ui_layout_row(ui, 3, widths, 0);
  ui_label(ui, "");
  bool cancel = ui_button(ui, "Cancel", 0, UI_OPT_ALIGNCENTER);
  done |= ui_button(ui, rename ? "Rename" : "Delete", 0, UI_OPT_ALIGNCENTER) != 0;
  ui_end_window(ui);
  if (cancel)
    demos_ask = DEMOS_ASK_NONE;
  else if (done)
    demos_answer();
}

static void demos_draw(ui_context* ui, float scalex, float scaley) {
  demos_scan_some();
  char status[32];
  size_t count = demos_rows.size();
  hud_count(status, sizeof(status), (long long)count, "demo");
  int play = -1;
  if (hud_menu_begin(ui, &hud_demos, count ? status : nullptr)) {
    play = demos_list(ui);
    int pressed = demos_bottom_row(ui);
    if (play < 0)
      play = pressed;
    ui_end_window(ui);
  }
  // The dialogs are sized with their text, at the interface's scale.
  float scale = hud_scale();
  if (demos_message[0] &&
      hud_menu_notice(ui, scale, 440, 110, "Could not play", demos_message, nullptr, "Close"))
    demos_message[0] = 0;
  if (demos_ask != DEMOS_ASK_NONE)
    demos_question(ui, scale);
  // Playing leaves this screen, so it waits until the frame is described.
  if (play >= 0 && hud_active == &hud_demos) {
    char path[sizeof(DEMOS_DIR) + FILE_NAME_MAX];
    demos_path(demos_rows[(size_t)play].name, path, sizeof(path));
    demos_play(path);
  }
}

// The list is read when the screen is entered, and again on "Refresh".
static void demos_on_enter() {
  demos_message[0] = 0;
  demos_ask = DEMOS_ASK_NONE;
  // Leaving a demo comes back here: it ends, and the cursor is free again.
  demo_play_close();
  window_set_title(nullptr);
  window_set_cursor_mode(1);
  // Leaving the browser for the demos drops a join under way.
  if (hud_connecting_pending())
    hud_connecting_cancel();
  demos_load();
}

static void demos_on_key(int id, int action, int ctrl, int key) {
  // Esc closes the message window, or answers "Cancel" to the question.
  if (id != BIND_QUIT_GAME || action != GLFW_PRESS)
    return;
  if (demos_ask != DEMOS_ASK_NONE)
    demos_ask = DEMOS_ASK_NONE;
  else
    demos_message[0] = 0;
}

struct hud_screen hud_demos = {
    .on_enter = demos_on_enter,
    .draw_overlay = demos_draw,
    .on_key = demos_on_key,
    .icon_image = hud_menu_icon,
};
