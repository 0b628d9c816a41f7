#include "core/settings.h"

#include "core/log.h"
#include "core/text.h"
#include "endpoints.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

struct settings settings;

// The size of a field, which must be of type T (checked when the table is compiled).
template <typename T> static constexpr int settings_size_of(T settings::*) {
  return (int)sizeof(T);
}
template <size_t N> static constexpr int settings_text_size(char (settings::*)[N]) {
  return (int)N;
}

#define SETTINGS_INT(f)                                                                            \
  .type = SETTING_INT, .offset = offsetof(struct settings, f),                                     \
  .size = settings_size_of<int>(&settings::f)
#define SETTINGS_FLOAT(f)                                                                          \
  .type = SETTING_FLOAT, .offset = offsetof(struct settings, f),                                   \
  .size = settings_size_of<float>(&settings::f)
#define SETTINGS_TEXT(f)                                                                           \
  .type = SETTING_TEXT, .offset = offsetof(struct settings, f),                                    \
  .size = settings_text_size(&settings::f)

// The window's sides: the leading digits; none, or a number past the int range, read as 0,
// which the size check after reading refuses. Their rows take any int: that check bounds the
// pair, both sides at once.
static void settings_read_window_side(void* field, const char* value) {
  if (!text_to_int(value, 10, (int*)field))
    *(int*)field = 0;
}

// Earlier builds wrote 0.002 into every config.ini, a value at which the mouse turns the view by
// less than a pixel; such a file gets today's default.
static void settings_read_sensitivity(void* field, const char* value) {
  *(float*)field = (float)strtod(value, nullptr);
  if (!strcmp(value, "0.002000")) {
    *(float*)field = 5.0F;
    log_info("mouse_sensitivity 0.002 is the old default, which barely turns: using 5");
  }
}

// The interface's size: "auto" (or 0) follows the window; any other number is held to 0.75
// to 2.
static void settings_read_ui_scale(void* field, const char* value) {
  float v = (float)strtod(value, nullptr);
  if (!strcmp(value, "auto") || v == 0)
    v = 0;
  else if (std::isfinite(v))
    v = std::clamp(v, 0.75F, 2.0F);
  *(float*)field = v;
}

const struct settings_row settings_rows[] = {
    {.key = "name",
     SETTINGS_TEXT(name),
     .text = "DEV_CLIENT",
     .label = "Name",
     .help = "Ingame player name",
     .place = 1},
    {.key = "xres",
     SETTINGS_INT(window_width),
     .def = 800,
     .min = (float)INT_MIN,
     .unbounded = true,
     .label = "Game width",
     .help = "Default: 800",
     .after = SETTING_AFTER_WINDOW,
     .place = 5,
     .read = settings_read_window_side},
    {.key = "yres",
     SETTINGS_INT(window_height),
     .def = 600,
     .min = (float)INT_MIN,
     .unbounded = true,
     .label = "Game height",
     .help = "Default: 600",
     .after = SETTING_AFTER_WINDOW,
     .place = 6,
     .read = settings_read_window_side},
    {.key = "windowed",
     SETTINGS_INT(fullscreen),
     .max = 1,
     .label = "Fullscreen",
     .help = "",
     .after = SETTING_AFTER_WINDOW,
     .place = 8,
     .flags = SETTING_INVERTED},
    {.key = "multisamples",
     SETTINGS_INT(multisamples),
     .max = 16,
     .label = "Multisamples",
     .help = "Smooth out block edges",
     .after = SETTING_AFTER_WINDOW,
     .place = 9},
    {.key = "greedy_meshing",
     SETTINGS_INT(greedy_meshing),
     .def = 1,
     .max = 1,
     .label = "Greedy meshing",
     .help = "Join similar mesh faces",
     .after = SETTING_AFTER_CHUNKS,
     .place = 12},
    {.key = "vsync",
     SETTINGS_INT(vsync),
     .def = 1,
     .unbounded = true,
     .label = "V-Sync",
     .help = "Limits your game's fps",
     .after = SETTING_AFTER_WINDOW,
     .place = 7},
    // 5 turns the view 0.002 radians for each pixel the mouse moves.
    {.key = "mouse_sensitivity",
     SETTINGS_FLOAT(mouse_sensitivity),
     .def = 5,
     .unbounded = true,
     .label = "Mouse sensitivity",
     .help = "",
     .place = 2,
     .read = settings_read_sensitivity},
    {.key = "show_news",
     SETTINGS_INT(show_news),
     .def = 1,
     .max = 1,
     .label = "Show news",
     .help = "Open the vrn news on exit",
     .place = 18},
    {.key = "vol",
     SETTINGS_INT(volume),
     .def = 10,
     .max = 10,
     .label = "Volume",
     .help = "",
     .after = SETTING_AFTER_SOUND,
     .place = 4,
     .flags = SETTING_CLAMPED},
    {.key = "show_fps",
     SETTINGS_INT(show_fps),
     .max = 1,
     .label = "Show fps",
     .help = "Show current fps and ping ingame",
     .place = 16},
    {.key = "voxlap_models",
     SETTINGS_INT(voxlap_models),
     .max = 1,
     .label = "Voxlap models",
     .help = "Render models like in voxlap",
     .after = SETTING_AFTER_MODELS,
     .place = 10},
    {.key = "force_displaylist",
     SETTINGS_INT(force_displaylist),
     .max = 1,
     .label = "Force Displaylist",
     .help = "Enable this on buggy drivers",
     .after = SETTING_AFTER_BUFFERS | SETTING_AFTER_CHUNKS | SETTING_AFTER_MODELS,
     .place = 13},
    {.key = "inverty",
     SETTINGS_INT(invert_y),
     .max = 1,
     .label = "Invert y",
     .help = "Invert vertical mouse movement",
     .place = 17},
    {.key = "smooth_fog",
     SETTINGS_INT(smooth_fog),
     .max = 1,
     .label = "Smooth fog",
     .help = "Enable this on buggy drivers",
     .after = SETTING_AFTER_CHUNKS,
     .place = 14},
    {.key = "ambient_occlusion",
     SETTINGS_INT(ambient_occlusion),
     .max = 1,
     .label = "Ambient occlusion",
     .help = "(won't work with greedy mesh)",
     .after = SETTING_AFTER_CHUNKS,
     .place = 15},
    {.key = "camera_fov",
     SETTINGS_FLOAT(camera_fov),
     .def = 70,
     .min = 70,
     .max = 100,
     .label = "Camera FOV",
     .help = "Field of View in degrees",
     .place = 3,
     .flags = SETTING_CLAMPED},
    {.key = "ui_scale",
     SETTINGS_FLOAT(ui_scale),
     .max = 2,
     .label = "Interface size",
     .help = "Text and HUD scale, 0.75 to 2; 0: follows the window's height",
     .place = 21,
     .flags = SETTING_CLAMPED,
     .read = settings_read_ui_scale},
    {.key = "hold_down_sights",
     SETTINGS_INT(hold_down_sights),
     .max = 1,
     .label = "Hold down sights",
     .help = "Only aim while pressing RMB",
     .place = 11},
    {.key = "occlusion_culling",
     SETTINGS_INT(occlusion_culling),
     .def = 1,
     .max = 1,
     .label = "Occlusion culling",
     .help = "Skip chunks hidden behind others",
     .place = 19},
    {.key = "record_demos",
     SETTINGS_INT(record_demos),
     .max = 1,
     .label = "Record demos",
     .help = "Record every game into demos/",
     .place = 20},
    // Seconds a recording must last to be kept (0 keeps all); in config.ini only, for now.
    {.key = "demo_min_seconds", SETTINGS_INT(demo_min_seconds), .def = 10, .max = 3600},
    {.key = "master_list_url",
     SETTINGS_TEXT(master_list_url),
     .text = MASTER_LIST_URL,
     .flags = SETTING_SAVED_IF_NAMED},
    {.key = "version_url",
     SETTINGS_TEXT(version_url),
     .text = VERSION_URL,
     .flags = SETTING_SAVED_IF_NAMED},
    {.key = "news_url", SETTINGS_TEXT(news_url), .text = NEWS_URL, .flags = SETTING_SAVED_IF_NAMED},
    {.key = "download_url",
     SETTINGS_TEXT(download_url),
     .text = DOWNLOAD_URL,
     .flags = SETTING_SAVED_IF_NAMED},
    {.key = "news_page_url",
     SETTINGS_TEXT(news_page_url),
     .text = NEWS_PAGE_URL,
     .flags = SETTING_SAVED_IF_NAMED},
    {.key = "lan_broadcast",
     SETTINGS_TEXT(lan_broadcast),
     .text = LAN_BROADCAST_ADDRESS,
     .flags = SETTING_SAVED_IF_NAMED},
    {.key = "server_filter", SETTINGS_TEXT(server_filter)},
    {.key = "server_sort", SETTINGS_TEXT(server_sort)},
    {.key = "server_sort_descending", SETTINGS_INT(server_sort_descending), .max = 1},
    {.key = "news_seen", SETTINGS_TEXT(news_seen)},
    // How far the world is drawn, in blocks; not kept in the file.
    {.key = "", SETTINGS_FLOAT(render_distance), .def = 128, .unbounded = true},
};

const int settings_row_count = (int)(sizeof(settings_rows) / sizeof(settings_rows[0]));

void* settings_field(struct settings* s, const struct settings_row* row) {
  return (char*)s + row->offset;
}

void settings_defaults(struct settings* s) {
  *s = {};
  for (const struct settings_row& row : settings_rows) {
    void* field = settings_field(s, &row);
    if (row.type == SETTING_INT)
      *(int*)field = (int)row.def;
    else if (row.type == SETTING_FLOAT)
      *(float*)field = row.def;
    else
      text_copy((char*)field, (size_t)row.size, row.text);
  }
}

const struct settings_row* settings_find(const char* key) {
  if (!*key)
    return nullptr;
  for (const struct settings_row& row : settings_rows)
    if (!strcmp(row.key, key))
      return &row;
  return nullptr;
}

// Whether a number read from the file lies within the row's bounds.
static bool settings_in_bounds(const struct settings_row* row, double v) {
  return std::isfinite(v) && v >= row->min && (row->unbounded || v <= row->max);
}

void settings_read(struct settings* s, const struct settings_row* row, const char* value) {
  void* field = settings_field(s, row);
  if (row->type == SETTING_TEXT) {
    text_copy((char*)field, (size_t)row->size, value);
    return;
  }
  bool clamped = row->flags & SETTING_CLAMPED;
  bool readable = true;
  double v = 0;
  if (row->read) {
    row->read(field, value);
    // Each as a double: an int through a float would round past the int range.
    if (row->type == SETTING_INT)
      v = *(int*)field;
    else
      v = *(float*)field;
  } else if (row->type == SETTING_INT) {
    int n = 0;
    readable = text_to_int(value, 10, &n);
    if (row->flags & SETTING_INVERTED)
      n = n == 0 ? 1 : 0;
    v = n;
  } else {
    v = (float)strtod(value, nullptr);
  }
  if (readable && std::isfinite(v) && clamped)
    v = row->unbounded ? fmax(v, row->min) : fmin(fmax(v, row->min), row->max);
  // A number the program cannot use takes the default, so that the file's next save holds a
  // value that works.
  if (!readable || !settings_in_bounds(row, v)) {
    if (row->unbounded)
      log_warn("config.ini: %s = %s is not a number of at least %g, using %g", row->key, value,
               (double)row->min, (double)row->def);
    else
      log_warn("config.ini: %s = %s is not a number from %g to %g, using %g", row->key, value,
               (double)row->min, (double)row->max, (double)row->def);
    v = row->def;
  }
  if (row->type == SETTING_INT)
    *(int*)field = (int)v;
  else
    *(float*)field = (float)v;
}

void settings_format(const struct settings* s, const struct settings_row* row, char* text,
                     size_t size) {
  const void* field = (const char*)s + row->offset;
  if (row->type == SETTING_INT) {
    int v = *(const int*)field;
    snprintf(text, size, "%i", row->flags & SETTING_INVERTED ? (v ? 0 : 1) : v);
  } else if (row->type == SETTING_FLOAT) {
    snprintf(text, size, "%0.6f", (double)*(const float*)field);
  } else {
    text_copy(text, size, (const char*)field);
  }
}

// Whether the row's field holds the same value in both; a text up to its end.
static bool settings_same(const struct settings* a, const struct settings* b,
                          const struct settings_row* row) {
  const char* x = (const char*)a + row->offset;
  const char* y = (const char*)b + row->offset;
  if (row->type == SETTING_INT)
    return *(const int*)x == *(const int*)y;
  if (row->type == SETTING_FLOAT)
    return *(const float*)x == *(const float*)y;
  return strncmp(x, y, (size_t)row->size) == 0;
}

int settings_changes(const struct settings* before, const struct settings* after) {
  int needs = 0;
  for (const struct settings_row& row : settings_rows)
    if (!settings_same(before, after, &row))
      needs |= row.after;
  return needs;
}

const struct settings_row* settings_screen_row(int position) {
  for (const struct settings_row& row : settings_rows)
    if (row.label && row.label[0] && row.place == position + 1)
      return &row;
  return nullptr;
}

void settings_set_window_size(int width, int height) {
  settings.window_width = width;
  settings.window_height = height;
}

void settings_set_fullscreen(int fullscreen) {
  settings.fullscreen = fullscreen;
}

void settings_volume_step(int step) {
  int volume = settings.volume + step;
  settings.volume = volume < 0 ? 0 : volume > 10 ? 10 : volume;
}

void settings_apply_copy(const struct settings* edited) {
  settings = *edited;
}

void settings_set_server_sort(const char* column, int descending) {
  text_copy(settings.server_sort, sizeof(settings.server_sort), column);
  settings.server_sort_descending = descending;
}

void settings_set_server_filter(const char* text) {
  text_copy(settings.server_filter, sizeof(settings.server_filter), text);
}

void settings_set_offline() {
  for (char* url : {settings.master_list_url, settings.version_url, settings.news_url,
                    settings.news_page_url, settings.lan_broadcast})
    url[0] = 0;
  settings.show_news = 0;
}
