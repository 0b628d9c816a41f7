// The user settings: the ones in force, the working copy the settings screen edits, and the one
// table that describes each of them (its config.ini key, default, bounds and screen row).
#pragma once

#include <cstddef>

struct settings {
  char name[16];
  int ambient_occlusion;
  float render_distance;
  int window_width;
  int window_height;
  int multisamples;
  int fullscreen;
  int greedy_meshing;
  int vsync;
  float mouse_sensitivity;
  int show_news;
  int show_fps;
  int volume;
  int voxlap_models;
  int force_displaylist;
  int invert_y;
  int smooth_fog;
  float camera_fov;
  float ui_scale; // the size of text and of the interface; 0 follows the window's height
  int hold_down_sights;
  int occlusion_culling;
  int record_demos;     // every game is recorded into demos/
  int demo_min_seconds; // a recording shorter than this is not kept; 0 keeps all
  // Where the browser's documents come from, the page a newer client is got from, the page
  // opened at exit, and the host the LAN discovery is sent to; the build's by default.
  char master_list_url[256];
  char version_url[256];
  char news_url[256];
  char download_url[256];
  char news_page_url[256];
  char lan_broadcast[64];
  // The browser's filter text and sort column ("players", "name", "map", "mode", "ping", or
  // empty for the default order), kept between runs.
  char server_filter[129];
  char server_sort[16];
  int server_sort_descending;
  // The checksum of the news last shown at exit (CRC-32, 8 hex digits), empty for none.
  char news_seen[9];
};

// The settings in force.
extern struct settings settings;

enum { SETTING_INT = 0, SETTING_FLOAT = 1, SETTING_TEXT = 2 };

enum {
  // Saved only into a file that already names it (the web addresses stay the build's otherwise).
  SETTING_SAVED_IF_NAMED = 1,
  // An int the file keeps negated: 0 there is 1 here and anything else 0 (windowed/fullscreen).
  SETTING_INVERTED = 2,
  // A number read from the file is clamped to the bounds (one that is not finite still takes the
  // default).
  SETTING_CLAMPED = 4,
};

// What must follow a change of a setting before the program shows it.
enum {
  SETTING_AFTER_WINDOW = 1,   // the window takes its size, mode and swap interval again
  SETTING_AFTER_SOUND = 2,    // the volume is set again
  SETTING_AFTER_CHUNKS = 4,   // every chunk is meshed again
  SETTING_AFTER_MODELS = 8,   // the models are built again
  SETTING_AFTER_BUFFERS = 16, // every chunk's GPU buffer is made again
};

// The settings screen's groups, in their order there.
enum {
  SETTING_GROUP_GAME = 0,
  SETTING_GROUP_VIDEO,
  SETTING_GROUP_SOUND,
  SETTING_GROUP_ADVANCED,
  SETTING_GROUP_COUNT
};

// One setting. Rows are in the order a new config.ini lists them.
struct settings_row {
  const char* key; // in [client] of config.ini; empty: not kept in the file
  int type;
  size_t offset;    // of the field in struct settings
  int size;         // of the field; a text holds size - 1 characters
  float def;        // the default of a number
  const char* text; // the default of a text; null: empty
  float min, max;
  bool unbounded;    // no upper bound: max is unused
  const char* label; // on the settings screen; empty: not shown there
  const char* help;  // behind the row's "?" on the screen; empty: no "?"
  int after;         // SETTING_AFTER_*: what a change of it needs
  int group;         // SETTING_GROUP_* it is shown under
  int place;         // position on the settings screen, from 1
  int flags;         // SETTING_SAVED_IF_NAMED, SETTING_INVERTED, SETTING_CLAMPED
  // Reads the file's text into the field in place of the type's own reading.
  void (*read)(void* field, const char* value);
};

extern const struct settings_row settings_rows[];
extern const int settings_row_count;

void settings_defaults(struct settings* s);
// The row's field in s.
void* settings_field(struct settings* s, const struct settings_row* row);
// The row of a config.ini key, or none.
const struct settings_row* settings_find(const char* key);
// Sets the field of the row from its text in config.ini. A number outside the row's bounds, not
// finite or past the int range takes the row's default, with a WARN naming the key.
void settings_read(struct settings* s, const struct settings_row* row, const char* value);
// The text config.ini keeps for the field: "%i", "%0.6f" or the text itself.
void settings_format(const struct settings* s, const struct settings_row* row, char* text,
                     size_t size);
// The SETTING_AFTER_* of every row whose field differs between the two.
int settings_changes(const struct settings* before, const struct settings* after);
// How many rows hold different values in the two.
int settings_differences(const struct settings* a, const struct settings* b);
// The row shown at this position of the settings screen (0 first), or none past the last.
const struct settings_row* settings_screen_row(int position);
// The title of a SETTING_GROUP_* on the screen.
const char* settings_group_name(int group);
// Every row of the group shown on the screen takes its default in s, but the player's name.
void settings_group_defaults(struct settings* s, int group);

// The V-Sync setting as the screen offers it: off (0), on (1: the swap waits for the monitor)
// or a frame cap (any value above 1 is that many frames a second, without waiting).
enum { SETTING_VSYNC_OFF = 0, SETTING_VSYNC_ON = 1, SETTING_VSYNC_CAP = 2 };
int settings_vsync_choice(int vsync);
// The vsync value of a choice; a cap below 2 frames a second is raised to 2.
int settings_vsync_value(int choice, int cap);

// Named changes of the settings in force.
void settings_set_window_size(int width, int height);
void settings_set_fullscreen(int fullscreen);
// The volume one step (+1 or -1) up or down, within 0..10.
void settings_volume_step(int step);
// The settings in force become the edited copy.
void settings_apply_copy(const struct settings* edited);
// The browser's sort column (see server_sort) and direction, and its filter text.
void settings_set_server_sort(const char* column, int descending);
void settings_set_server_filter(const char* text);
// No web address, no LAN discovery and no news page at exit: a run that reaches nothing.
void settings_set_offline();
