// The demos screen: the files of demos/, newest first, with the map their name tells, the date
// their header tells and the length their record heads tell (found over frames); a file that is no
// playable demo says why. A row is picked with a click and played with a double click or "Play".
#include "hud/hud_demos.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/demo_play.h"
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

struct demos_row {
  char name[FILE_NAME_MAX]; // in demos/
  char map[FILE_NAME_MAX];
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

// Cells of a row: map, date, length; a file that is no demo has its reason in the last two.
static void demos_columns(ui_context* ui, bool demo) {
  float w = 0.75F * (float)settings.window_width; // the main window's width
  int widths[3] = {(int)(0.48F * w), demo ? (int)(0.27F * w) : -1, -1};
  ui_layout_row(ui, demo ? 3 : 2, widths, 0);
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
    clicked |= hud_menu_button(ui, row->date, 0, opt, color);
    clicked |= hud_menu_button(ui, row->length, 0, opt, color);
  }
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
    for (const char* title : {"Map", "Date", "Length"})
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

// "Refresh" and "Play" at the right; the row to play, or -1.
static int demos_bottom_row(ui_context* ui) {
  int pad = ui->style.padding, spacing = ui->style.spacing;
  int refresh_w = ui->text_width(ui->style.font, "Refresh", -1) + 4 * pad;
  int play_w = ui->text_width(ui->style.font, "Play", -1) + 4 * pad;
  int widths[3] = {-(refresh_w + play_w + 2 * spacing), refresh_w, -1};
  ui_layout_row(ui, 3, widths, 0);
  ui_label(ui, "");
  if (ui_button(ui, "Refresh", 0, UI_OPT_ALIGNCENTER)) {
    demos_load();
    return -1;
  }
  // Without a row picked "Play" is greyed and does nothing.
  bool picked = demos_selected >= 0;
  int opt = UI_OPT_ALIGNCENTER | (picked ? 0 : UI_OPT_NOINTERACT);
  bool pressed = hud_menu_button(ui, "Play", 0, opt, picked ? demos_text : demos_unplayable);
  return pressed ? demos_selected : -1;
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
  if (demos_message[0] &&
      hud_menu_notice(ui, scaley, 440, 110, "Could not play", demos_message, nullptr, "Close"))
    demos_message[0] = 0;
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
  // Esc closes the message window.
  if (demos_message[0] && id == BIND_QUIT_GAME && action == GLFW_PRESS)
    demos_message[0] = 0;
}

struct hud_screen hud_demos = {
    .on_enter = demos_on_enter,
    .draw_overlay = demos_draw,
    .on_key = demos_on_key,
    .icon_image = hud_menu_icon,
};
