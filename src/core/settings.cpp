/*
 * Moves each setting between its config.ini text, its field in a settings struct and its row on
 * the settings screen, driven by one table. A row carries its field's type, byte offset and size,
 * so defaults, reading, formatting and comparing work on a field without naming it. settings_find
 * gives the row of a key, settings_read takes the file's text through that row's bounds, and
 * settings_format turns the field back into text. The setters at the end write the global struct
 * directly and do not consult the table.
 */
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

// All zero until it is filled, since it has static storage; settings_defaults gives usable values.
// From here on the variable hides the type of the same name, so the type has to be written struct
// settings.
struct settings settings;

// The size of a field, which must be of type T (checked when the table is compiled).
template <typename T> static constexpr int settings_size_of(T settings::*) {
  return (int)sizeof(T);
}
// N is deduced from the member's array type, so the size follows the declaration, and a field that
// is not a char array fails to compile.
template <size_t N> static constexpr int settings_text_size(char (settings::*)[N]) {
  return (int)N;
}

// Fills type, offset and size from one field name, so the three always describe the same field.
// The explicit int argument stops the build if f has another type. Designators must follow the
// order of settings_row's members, so the macro goes straight after .key.
#define SETTINGS_INT(f)                                                                            \
  .type = SETTING_INT, .offset = offsetof(struct settings, f),                                     \
  .size = settings_size_of<int>(&settings::f)
#define SETTINGS_FLOAT(f)                                                                          \
  .type = SETTING_FLOAT, .offset = offsetof(struct settings, f),                                   \
  .size = settings_size_of<float>(&settings::f)
// The size includes the terminator: name is char[16], so its row holds 16 and text_copy keeps at
// most 15 characters.
#define SETTINGS_TEXT(f)                                                                           \
  .type = SETTING_TEXT, .offset = offsetof(struct settings, f),                                    \
  .size = settings_text_size(&settings::f)

// The window's sides: the leading digits; none, or a number past the int range, read as 0,
// which the size check after reading refuses. Their rows take any int: that check bounds the
// pair, both sides at once.
static void settings_read_window_side(void* field, const char* value) {
  // text_to_int leaves the field alone when it fails, so the 0 has to be stored here.
  if (!text_to_int(value, 10, (int*)field))
    *(int*)field = 0;
}

// Earlier builds wrote 0.002 into every config.ini, a value at which the mouse turns the view by
// less than a pixel; such a file gets today's default.
static void settings_read_sensitivity(void* field, const char* value) {
  *(float*)field = (float)strtod(value, nullptr);
  // Compares the text, not the number: "0.002000" is what settings_format's "%0.6f" makes of
  // 0.002. A hand-typed 0.002 does not match and is kept.
  if (!strcmp(value, "0.002000")) {
    *(float*)field = 5.0F;
    log_info("mouse_sensitivity 0.002 is the old default, which barely turns: using 5");
  }
}

// The interface's size: "auto" (or 0) follows the window; any other number is held to 0.75
// to 2.
static void settings_read_ui_scale(void* field, const char* value) {
  // Text without a number reads as 0 and so means auto as well. 0.1 becomes 0.75 and 3 becomes 2,
  // while an infinity or NaN passes through unchanged for settings_read to replace with the
  // default.
  float v = (float)strtod(value, nullptr);
  if (!strcmp(value, "auto") || v == 0)
    v = 0;
  else if (std::isfinite(v))
    v = std::clamp(v, 0.75F, 2.0F);
  *(float*)field = v;
}

// Members a row leaves out are zero: min 0, no text, no label, place 0 and, less visibly, group 0,
// which is SETTING_GROUP_GAME. Code that works by group or place must therefore test the label
// too. Places run from 1 to 22 without gaps or repeats; a new screen row has to keep that, because
// settings_screen_row stops at the first match and returns null for a gap.
const struct settings_row settings_rows[] = {
    {.key = "name",
     SETTINGS_TEXT(name),
     .text = "DEV_CLIENT",
     .label = "Player name",
     .help = "The name the other players see, up to 15 characters.",
     .group = SETTING_GROUP_GAME,
     .place = 1},
    {.key = "xres",
     SETTINGS_INT(window_width),
     .def = 800,
     .min = (float)INT_MIN,
     .unbounded = true,
     .label = "Window width",
     .help = "The window's width in pixels, when Resolution is Custom.",
     .after = SETTING_AFTER_WINDOW,
     .group = SETTING_GROUP_VIDEO,
     .place = 9,
     .read = settings_read_window_side},
    {.key = "yres",
     SETTINGS_INT(window_height),
     .def = 600,
     .min = (float)INT_MIN,
     .unbounded = true,
     .label = "Window height",
     .help = "The window's height in pixels, when Resolution is Custom.",
     .after = SETTING_AFTER_WINDOW,
     .group = SETTING_GROUP_VIDEO,
     .place = 10,
     .read = settings_read_window_side},
    {.key = "windowed",
     SETTINGS_INT(fullscreen),
     .max = 1,
     .label = "Fullscreen",
     .help = "Fills the whole monitor instead of a window; the Fullscreen key (F11 by default) "
             "switches it at any time.",
     .after = SETTING_AFTER_WINDOW,
     .group = SETTING_GROUP_VIDEO,
     .place = 11,
     .flags = SETTING_INVERTED},
    {.key = "multisamples",
     SETTINGS_INT(multisamples),
     .max = 16,
     .label = "Anti-aliasing",
     .help = "Smooths the jagged edges of blocks by sampling each pixel several times "
             "(multisampling): 0 is off, more is smoother and slower.",
     .after = SETTING_AFTER_WINDOW,
     .group = SETTING_GROUP_VIDEO,
     .place = 13},
    {.key = "greedy_meshing",
     SETTINGS_INT(greedy_meshing),
     .def = 1,
     .max = 1,
     .label = "Merge faces",
     .help = "Joins neighbouring block faces into larger ones (greedy meshing): less to draw, so "
             "more frames a second. Turns Shaded corners off.",
     .after = SETTING_AFTER_CHUNKS,
     .group = SETTING_GROUP_VIDEO,
     .place = 16},
    {.key = "vsync",
     SETTINGS_INT(vsync),
     .def = 1,
     .unbounded = true,
     .label = "V-Sync",
     .help = "Off: as many frames as the machine draws. On: one frame per refresh of the monitor, "
             "without tearing. Cap: at most the frames a second you choose, without waiting for "
             "the monitor.",
     .after = SETTING_AFTER_WINDOW,
     .group = SETTING_GROUP_VIDEO,
     .place = 12},
    // 5 turns the view 0.002 radians for each pixel the mouse moves.
    {.key = "mouse_sensitivity",
     SETTINGS_FLOAT(mouse_sensitivity),
     .def = 5,
     .unbounded = true,
     .label = "Mouse sensitivity",
     .help = "How far the view turns as the mouse moves: higher turns faster; 5 is the default.",
     .group = SETTING_GROUP_GAME,
     .place = 2,
     .read = settings_read_sensitivity},
    {.key = "show_news",
     SETTINGS_INT(show_news),
     .def = 1,
     .max = 1,
     .label = "Show news at exit",
     .help =
         "When you quit, opens the news page in your web browser if it has news you have not seen.",
     .group = SETTING_GROUP_ADVANCED,
     .place = 20},
    {.key = "vol",
     SETTINGS_INT(volume),
     .def = 10,
     .max = 10,
     .label = "Volume",
     .help = "How loud every sound of the game is, from 0 (silent) to 10.",
     .after = SETTING_AFTER_SOUND,
     .group = SETTING_GROUP_SOUND,
     .place = 19,
     .flags = SETTING_CLAMPED},
    {.key = "show_fps",
     SETTINGS_INT(show_fps),
     .max = 1,
     .label = "Show frame rate and ping",
     .help = "Shows the frames drawn a second and your ping to the server in a corner of the game.",
     .group = SETTING_GROUP_GAME,
     .place = 6},
    {.key = "voxlap_models",
     SETTINGS_INT(voxlap_models),
     .max = 1,
     .label = "Classic models",
     .help = "Draws players and items as clouds of points, as the original Voxlap renderer did, "
             "instead of solid cubes.",
     .after = SETTING_AFTER_MODELS,
     .group = SETTING_GROUP_VIDEO,
     .place = 17},
    {.key = "force_displaylist",
     SETTINGS_INT(force_displaylist),
     .max = 1,
     .label = "Compatibility drawing",
     .help = "Draws the world with display lists instead of vertex buffers (force display lists). "
             "Try it if the world draws wrongly on your graphics driver.",
     .after = SETTING_AFTER_BUFFERS | SETTING_AFTER_CHUNKS | SETTING_AFTER_MODELS,
     .group = SETTING_GROUP_ADVANCED,
     .place = 22},
    {.key = "inverty",
     SETTINGS_INT(invert_y),
     .max = 1,
     .label = "Invert mouse",
     .help = "Moving the mouse forward looks down instead of up.",
     .group = SETTING_GROUP_GAME,
     .place = 3},
    {.key = "smooth_fog",
     SETTINGS_INT(smooth_fog),
     .max = 1,
     .label = "Smooth fog",
     .help = "Draws the fog with the lights instead of a fog texture. Turn it on if the fog looks "
             "wrong on your graphics driver.",
     .after = SETTING_AFTER_CHUNKS,
     .group = SETTING_GROUP_VIDEO,
     .place = 15},
    {.key = "ambient_occlusion",
     SETTINGS_INT(ambient_occlusion),
     .max = 1,
     .label = "Shaded corners",
     .help = "Darkens the corners where blocks meet, for more depth (ambient occlusion). Shows "
             "only while Merge faces is off.",
     .after = SETTING_AFTER_CHUNKS,
     .group = SETTING_GROUP_VIDEO,
     .place = 14},
    {.key = "camera_fov",
     SETTINGS_FLOAT(camera_fov),
     .def = 70,
     .min = 70,
     .max = 100,
     .label = "Field of view",
     .help = "How wide you see, in degrees from 70 to 100: wider shows more at the sides, "
             "everything a little smaller.",
     .group = SETTING_GROUP_GAME,
     .place = 5,
     .flags = SETTING_CLAMPED},
    {.key = "ui_scale",
     SETTINGS_FLOAT(ui_scale),
     .max = 2,
     .label = "Interface size",
     .help = "How large text and the HUD are drawn. Auto follows the window's height (text 16 "
             "pixels high in a window 600 high); a size the window's height cannot hold is "
             "drawn at the largest it can (ui_scale in config.ini: 0 for auto, 0.75 to 2).",
     .group = SETTING_GROUP_VIDEO,
     .place = 18,
     .flags = SETTING_CLAMPED,
     .read = settings_read_ui_scale},
    {.key = "hold_down_sights",
     SETTINGS_INT(hold_down_sights),
     .max = 1,
     .label = "Hold to aim",
     .help = "On: you aim down the sights only while the right mouse button is held. Off: one "
             "click of it aims, the next stops.",
     .group = SETTING_GROUP_GAME,
     .place = 4},
    {.key = "occlusion_culling",
     SETTINGS_INT(occlusion_culling),
     .def = 1,
     .max = 1,
     .label = "Skip hidden chunks",
     .help = "Leaves out the parts of the map hidden behind others (occlusion culling): more "
             "frames a second. Turn it off if parts of the map flicker or vanish.",
     .group = SETTING_GROUP_ADVANCED,
     .place = 21},
    {.key = "record_demos",
     SETTINGS_INT(record_demos),
     .max = 1,
     .label = "Record my games",
     .help = "Records every game you play into the demos folder; the Demos tab plays them.",
     .group = SETTING_GROUP_GAME,
     .place = 7},
    // Seconds a recording must last to be kept (0 keeps all).
    {.key = "demo_min_seconds",
     SETTINGS_INT(demo_min_seconds),
     .def = 10,
     .max = 3600,
     .label = "Keep recordings longer than",
     .help = "A recording shorter than this is deleted when its game ends, so brief visits leave "
             "no files; 0 keeps every one.",
     .group = SETTING_GROUP_GAME,
     .place = 8},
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

// Computed here because the header declares the array without a length, so other files cannot take
// its sizeof.
const int settings_row_count = (int)(sizeof(settings_rows) / sizeof(settings_rows[0]));

// The offset is in bytes, hence the char pointer. The caller must cast the result according to
// row->type.
void* settings_field(struct settings* s, const struct settings_row* row) {
  return (char*)s + row->offset;
}

// Writes every row's field, including those that have no key or no screen row. A default is a
// float even for an int field, so an int default must be a whole number that a float holds
// exactly.
void settings_defaults(struct settings* s) {
  *s = {};
  for (const struct settings_row& row : settings_rows) {
    void* field = settings_field(s, &row);
    // A row without .text passes null here, which text_copy turns into an empty string.
    if (row.type == SETTING_INT)
      *(int*)field = (int)row.def;
    else if (row.type == SETTING_FLOAT)
      *(float*)field = row.def;
    else
      text_copy((char*)field, (size_t)row.size, row.text);
  }
}

const struct settings_row* settings_find(const char* key) {
  // Without this test an empty key would match the render_distance row, whose key is "" because it
  // is not kept in the file.
  if (!*key)
    return nullptr;
  for (const struct settings_row& row : settings_rows)
    if (!strcmp(row.key, key))
      return &row;
  return nullptr;
}

// Whether a number read from the file lies within the row's bounds.
static bool settings_in_bounds(const struct settings_row* row, double v) {
  // Both bounds are inclusive. An unbounded row leaves max at 0, so comparing with it would refuse
  // every positive number.
  return std::isfinite(v) && v >= row->min && (row->unbounded || v <= row->max);
}

// Numbers of either type pass through one double, v: parse, clamp if the row asks for it, check
// the bounds, then store. With vol = 15 the clamp gives 10; with multisamples = 32 there is no
// clamp, so the bounds 0 to 16 refuse it and the default 0 is stored.
void settings_read(struct settings* s, const struct settings_row* row, const char* value) {
  void* field = settings_field(s, row);
  if (row->type == SETTING_TEXT) {
    // Text has no bounds; one that is too long is cut to the field without a warning.
    text_copy((char*)field, (size_t)row->size, value);
    return;
  }
  bool clamped = row->flags & SETTING_CLAMPED;
  bool readable = true;
  double v = 0;
  if (row->read) {
    // The row's reader stores into the field itself. Its result is then fetched back into v, so it
    // meets the same bounds check as any other number.
    row->read(field, value);
    // Each as a double: an int through a float would round past the int range.
    if (row->type == SETTING_INT)
      v = *(int*)field;
    else
      v = *(float*)field;
  } else if (row->type == SETTING_INT) {
    int n = 0;
    // On failure n stays 0, which many rows accept, so readable has to carry the failure to the
    // check below.
    readable = text_to_int(value, 10, &n);
    // Inverting comes before the bounds check, so any int passes a maximum of 1: windowed = 0
    // gives fullscreen 1, and windowed = 5 gives 0.
    if (row->flags & SETTING_INVERTED)
      n = n == 0 ? 1 : 0;
    v = n;
  } else {
    // Narrowed to float before the check, so the bounds are tested on the very value that will be
    // stored.
    v = (float)strtod(value, nullptr);
  }
  // The finite test matters: fmax and fmin ignore a NaN operand, so a NaN would come out as the
  // row's minimum instead of taking the default.
  if (readable && std::isfinite(v) && clamped)
    v = row->unbounded ? fmax(v, row->min) : fmin(fmax(v, row->min), row->max);
  // A number the program cannot use takes the default, so that the file's next save holds a
  // value that works.
  if (!readable || !settings_in_bounds(row, v)) {
    // An unbounded row has no maximum to print, so it gets its own message.
    if (row->unbounded)
      log_warn("config.ini: %s = %s is not a number of at least %g, using %g", row->key, value,
               (double)row->min, (double)row->def);
    else
      log_warn("config.ini: %s = %s is not a number from %g to %g, using %g", row->key, value,
               (double)row->min, (double)row->max, (double)row->def);
    // The default is already in the field's own sense, so an inverted row's default is not
    // negated.
    v = row->def;
  }
  if (row->type == SETTING_INT)
    *(int*)field = (int)v;
  else
    *(float*)field = (float)v;
}

// The inverse of settings_read: fullscreen 1 is written as 0 under windowed, and an automatic
// ui_scale as 0.000000, which reads back as auto.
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
  // Adds the offset by hand, since settings_field takes only a struct it may write to.
  const char* x = (const char*)a + row->offset;
  const char* y = (const char*)b + row->offset;
  if (row->type == SETTING_INT)
    return *(const int*)x == *(const int*)y;
  if (row->type == SETTING_FLOAT)
    return *(const float*)x == *(const float*)y;
  // Stops at the terminator, because text_copy leaves the old bytes behind it: "Bob" copied over
  // "Robert" still has "rt" after its NUL and must equal a plain "Bob".
  return strncmp(x, y, (size_t)row->size) == 0;
}

// Merges the flags, so work that several changed rows need is asked for once: force_displaylist
// (16 + 8 + 4) and vol (2) together give 30. A result of 0 does not mean nothing changed, as rows
// without .after add nothing; settings_differences counts those too.
int settings_changes(const struct settings* before, const struct settings* after) {
  int needs = 0;
  for (const struct settings_row& row : settings_rows)
    if (!settings_same(before, after, &row))
      needs |= row.after;
  return needs;
}

int settings_differences(const struct settings* a, const struct settings* b) {
  int count = 0;
  for (const struct settings_row& row : settings_rows)
    count += !settings_same(a, b, &row);
  return count;
}

// Positions count from 0 and places from 1: position 0 finds the name row, and position 22 finds
// none. The label test keeps out rows without a place.
const struct settings_row* settings_screen_row(int position) {
  for (const struct settings_row& row : settings_rows)
    if (row.label && row.label[0] && row.place == position + 1)
      return &row;
  return nullptr;
}

const char* settings_group_name(int group) {
  switch (group) {
  case SETTING_GROUP_GAME:
    return "Gameplay"; // not "Game": that tab goes back to a running game
  case SETTING_GROUP_VIDEO:
    return "Video";
  case SETTING_GROUP_SOUND:
    return "Sound";
  case SETTING_GROUP_ADVANCED:
    return "Advanced";
  default:
    return "";
  }
}

// Builds a complete set of defaults and copies over only the fields of this group, so the rest of
// s keeps its values. The label test is needed because rows such as server_sort_descending fall
// into group 0 merely by naming no group.
void settings_group_defaults(struct settings* s, int group) {
  struct settings defaults;
  settings_defaults(&defaults);
  for (const struct settings_row& row : settings_rows) {
    // The name is the player's own, not a preference with a default.
    if (row.group != group || !row.label || !row.label[0] || row.type == SETTING_TEXT)
      continue;
    // A byte copy of row.size serves int and float fields alike.
    memcpy(settings_field(s, &row), settings_field(&defaults, &row), (size_t)row.size);
  }
}

// A negative value counts as off, and anything from 2 up as a cap.
int settings_vsync_choice(int vsync) {
  return vsync <= 0 ? SETTING_VSYNC_OFF : vsync == 1 ? SETTING_VSYNC_ON : SETTING_VSYNC_CAP;
}

// The stored number is both mode and cap, so 0 and 1 are taken. A cap of 1 would read back as on,
// which is why it becomes 2; 60 stays 60 and reads back as a cap.
int settings_vsync_value(int choice, int cap) {
  if (choice == SETTING_VSYNC_OFF)
    return 0;
  if (choice == SETTING_VSYNC_ON)
    return 1;
  return cap < 2 ? 2 : cap;
}

// Changes the stored numbers only; neither this nor settings_set_fullscreen touches the window.
void settings_set_window_size(int width, int height) {
  settings.window_width = width;
  settings.window_height = height;
}

void settings_set_fullscreen(int fullscreen) {
  settings.fullscreen = fullscreen;
}

// The sum is clamped before it is stored, so a step up from 10 stays at 10 and a step down from 0
// stays at 0.
void settings_volume_step(int step) {
  int volume = settings.volume + step;
  settings.volume = volume < 0 ? 0 : volume > 10 ? 10 : volume;
}

// Replaces every field, including those not on the screen, so a value set through another setter
// after the copy was taken is lost unless the copy has it too. To learn what the change needs,
// call settings_changes before this, while the old values still exist.
void settings_apply_copy(const struct settings* edited) {
  settings = *edited;
}

// A column name is not checked against the known ones, only cut to 15 characters.
void settings_set_server_sort(const char* column, int descending) {
  text_copy(settings.server_sort, sizeof(settings.server_sort), column);
  settings.server_sort_descending = descending;
}

// Keeps at most 128 bytes; the cut counts bytes, not characters.
void settings_set_server_filter(const char* text) {
  text_copy(settings.server_filter, sizeof(settings.server_filter), text);
}

// Empties the texts in place by putting the terminator first. This alters the settings in force,
// so settings_format gives the emptied texts from then on.
void settings_set_offline() {
  for (char* url : {settings.master_list_url, settings.version_url, settings.news_url,
                    settings.news_page_url, settings.lan_broadcast})
    url[0] = 0;
  settings.show_news = 0;
}
