/*
 * Holds the settings and key bindings in memory and moves them between there and config.ini.
 * config_reload registers the default bindings, then parses the file; config_handler records its
 * entries in config_file and applies those of [client] to the global settings and those of
 * [controls] to config_keys. Later changes live in settings and config_keys until config_save
 * copies them into the entries and config_write replaces the file. Names the program does not know
 * stay in config_file, so a save writes them back. config_reload has to come first, since it
 * creates both lists.
 */
#include "core/config.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"

#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ini.h>
#include <initializer_list>
#include <sys/stat.h>

// Holds entries and not text lines, so comments in the file are not carried through a save.
struct list config_file;
struct list config_keys;

static const char config_path[] = "config.ini";
// The longest line the reader takes whole: its buffer of 200 bytes less the terminator and the
// carriage return.
enum { CONFIG_LINE_MAX = 198 };

// Lets config_reload run again: a list that exists is emptied, so nothing from an earlier read is
// left over.
static void create_or_clear(struct list* list, int item_size) {
  if (list_created(list))
    list_clear(list);
  else
    list_create(list, item_size);
}

// The key becomes both the current binding and the default that config_keys_reset returns to; the
// second binding starts out unbound. An empty name keeps the pair out of config.ini, in reading
// and in saving.
void config_register_key(int id, int key, const char* name, int toggle, const char* display,
                         const char* category) {
  struct config_key_pair pair = {};
  pair.id = id;
  pair.key = key;
  pair.def = key;
  pair.key2 = GLFW_KEY_UNKNOWN;
  pair.def2 = GLFW_KEY_UNKNOWN;
  pair.toggle = toggle;
  text_copy(pair.name, sizeof(pair.name), name);
  text_copy(pair.display, sizeof(pair.display), display);
  text_copy(pair.category, sizeof(pair.category), category);
  list_add(&config_keys, &pair);
}

// Pairs with an empty category, such as BIND_ENTER, sort before the rest.
static int config_key_compare(const void* a, const void* b) {
  const struct config_key_pair* x = (const struct config_key_pair*)a;
  const struct config_key_pair* y = (const struct config_key_pair*)b;
  int c = strcmp(x->category, y->category);
  return c ? c : strcmp(x->display, y->display);
}

static void config_register_default_keys() {
  struct binding {
    int id, key;
    const char* name;
    int toggle;
    const char* display;
    const char* category;
  };
  // A key may serve several rows: GLFW_KEY_LEFT is both BIND_CUBE_COLOR_LEFT and BIND_DEMO_BACK.
  // Rows with empty texts are fixed bindings that the file cannot change. Saved files refer to the
  // names, so renaming a row loses the binding a player stored under the old one.
  static const binding defaults[] = {
      {BIND_MOVE_FORWARD, GLFW_KEY_W, "move_forward", 0, "Forward", "Movement"},
      {BIND_MOVE_BACKWARD, GLFW_KEY_S, "move_backward", 0, "Backward", "Movement"},
      {BIND_MOVE_LEFT, GLFW_KEY_A, "move_left", 0, "Left", "Movement"},
      {BIND_MOVE_RIGHT, GLFW_KEY_D, "move_right", 0, "Right", "Movement"},
      {BIND_JUMP, GLFW_KEY_SPACE, "jump", 0, "Jump", "Movement"},
      {BIND_SPRINT, GLFW_KEY_LEFT_SHIFT, "sprint", 0, "Sprint", "Movement"},
      {BIND_SHIFT, GLFW_KEY_LEFT_SHIFT, "", 0, "", ""},
      {BIND_CUBE_COLOR_UP, GLFW_KEY_UP, "cube_color_up", 0, "Color up", "Block"},
      {BIND_CUBE_COLOR_DOWN, GLFW_KEY_DOWN, "cube_color_down", 0, "Color down", "Block"},
      {BIND_CUBE_COLOR_LEFT, GLFW_KEY_LEFT, "cube_color_left", 0, "Color left", "Block"},
      {BIND_CUBE_COLOR_RIGHT, GLFW_KEY_RIGHT, "cube_color_right", 0, "Color right", "Block"},
      {BIND_BACKSPACE, GLFW_KEY_BACKSPACE, "", 0, "", ""},
      {BIND_TOOL_SPADE, GLFW_KEY_1, "tool_spade", 0, "Select spade", "Tools & Weapons"},
      {BIND_TOOL_BLOCK, GLFW_KEY_2, "tool_block", 0, "Select block", "Tools & Weapons"},
      {BIND_TOOL_GUN, GLFW_KEY_3, "tool_gun", 0, "Select gun", "Tools & Weapons"},
      {BIND_TOOL_GRENADE, GLFW_KEY_4, "tool_grenade", 0, "Select grenade", "Tools & Weapons"},
      {BIND_VIEW_SCORE, GLFW_KEY_TAB, "view_score", 0, "Score", "Information"},
      {BIND_QUIT_GAME, GLFW_KEY_ESCAPE, "quit_game", 0, "Quit", "Game"},
      {BIND_VIEW_MAP, GLFW_KEY_M, "view_map", 1, "Map", "Information"},
      {BIND_CROUCH, GLFW_KEY_LEFT_CONTROL, "crouch", 0, "Crouch", "Movement"},
      {BIND_SNEAK, GLFW_KEY_V, "sneak", 0, "Sneak", "Movement"},
      {BIND_ENTER, GLFW_KEY_ENTER, "", 0, "", ""},
      {BIND_CAMERA_0, GLFW_KEY_F1, "", 0, "", ""},
      {BIND_CAMERA_1, GLFW_KEY_F2, "", 0, "", ""},
      {BIND_CAMERA_2, GLFW_KEY_F3, "", 0, "", ""},
      {BIND_CAMERA_3, GLFW_KEY_F4, "", 0, "", ""},
      {BIND_YES, GLFW_KEY_Y, "", 0, "", ""},
      {BIND_YES, GLFW_KEY_Z, "", 0, "", ""},
      {BIND_NO, GLFW_KEY_N, "", 0, "", ""},
      {BIND_SETTINGS, GLFW_KEY_S, "", 0, "", ""},
      {BIND_VOLUME_UP, GLFW_KEY_KP_ADD, "volume_up", 0, "Volume up", "Game"},
      {BIND_VOLUME_DOWN, GLFW_KEY_KP_SUBTRACT, "volume_down", 0, "Volume down", "Game"},
      {BIND_PASTE, GLFW_KEY_V, "", 0, "", ""},
      {BIND_RELOAD, GLFW_KEY_R, "reload", 0, "Reload", "Tools & Weapons"},
      {BIND_CHAT_GLOBAL, GLFW_KEY_T, "chat_global", 0, "Chat", "Game"},
      {BIND_FULLSCREEN, GLFW_KEY_F11, "fullscreen", 0, "Fullscreen", "Game"},
      {BIND_SCREENSHOT, GLFW_KEY_F5, "screenshot", 0, "Screenshot", "Game"},
      {BIND_CHANGE_TEAM, GLFW_KEY_COMMA, "change_team", 0, "Team select", "Game"},
      {BIND_CHANGE_WEAPON, GLFW_KEY_PERIOD, "change_weapon", 0, "Gun select", "Tools & Weapons"},
      {BIND_CUBE_COLOR_SAMPLE, GLFW_KEY_E, "cube_color_sample", 0, "Pick color", "Block"},
      {BIND_CHAT_COMMAND, GLFW_KEY_SLASH, "chat_command", 0, "Command", "Game"},
      {BIND_HIDE_HUD, GLFW_KEY_F6, "hide_hud", 1, "Hide HUD", "Game"},
      {BIND_LAST_TOOL, GLFW_KEY_Q, "last_tool", 0, "Last tool", "Tools & Weapons"},
      {BIND_NETWORK_STATS, GLFW_KEY_F12, "network_stats", 1, "Network stats", "Information"},
      {BIND_RECORD_DEMO, GLFW_KEY_F9, "record_demo", 0, "Record demo", "Game"},
      {BIND_CONSOLE, GLFW_KEY_GRAVE_ACCENT, "console", 0, "Console", "Game"},
      {BIND_BACK_TO_CENTRE, GLFW_KEY_HOME, "back_to_centre", 0, "Back to the centre", "Game"},
      {BIND_DEMO_PAUSE, GLFW_KEY_P, "demo_pause", 0, "Pause", "Demo"},
      {BIND_DEMO_SLOWER, GLFW_KEY_LEFT_BRACKET, "demo_slower", 0, "Slower", "Demo"},
      {BIND_DEMO_FASTER, GLFW_KEY_RIGHT_BRACKET, "demo_faster", 0, "Faster", "Demo"},
      {BIND_DEMO_BACK, GLFW_KEY_LEFT, "demo_back", 0, "10 s back", "Demo"},
      {BIND_DEMO_FORWARD, GLFW_KEY_RIGHT, "demo_forward", 0, "10 s forward", "Demo"},
      {BIND_FIRE, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT, "fire", 0, "Fire / use",
       "Tools & Weapons"},
      {BIND_AIM, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT, "aim", 0, "Aim / block line",
       "Tools & Weapons"},
      {BIND_FOLLOW_NEAREST, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_MIDDLE, "follow_nearest", 0,
       "Follow nearest", "Game"},
      {BIND_TOOL_NEXT, CONFIG_WHEEL_DOWN, "tool_next", 0, "Next tool", "Tools & Weapons"},
      {BIND_TOOL_PREVIOUS, CONFIG_WHEEL_UP, "tool_previous", 0, "Previous tool", "Tools & Weapons"},
  };
  for (const binding& b : defaults)
    config_register_key(b.id, b.key, b.name, b.toggle, b.display, b.category);
}

// The bindings must be registered before the parse, because config_handler looks names up in
// config_keys and overrides the defaults it finds there. Pointers into either list from before the
// call must not be used after it.
void config_reload() {
  create_or_clear(&config_file, sizeof(struct config_entry));
  create_or_clear(&config_keys, sizeof(struct config_key_pair));

  config_register_default_keys();
  list_sort(&config_keys, config_key_compare);

  char* text = (char*)file_load(config_path);
  ini_parse_string(text, config_handler, nullptr);
  free(text);
  // Checked after the parse, because the two sides are separate settings and the pair is judged
  // together.
  config_window_size_check(&settings.window_width, &settings.window_height, config_path);
}

// Accepts -1 to GLFW_KEY_LAST, 1000 to 1007 for the mouse buttons, and 1010 and 1011 for the
// wheel. The gaps are refused: 1008 is already past the eighth button.
bool config_code_valid(int code) {
  return (code >= GLFW_KEY_UNKNOWN && code <= GLFW_KEY_LAST) ||
         (code >= CONFIG_MOUSE_BUTTON && code < CONFIG_MOUSE_BUTTON + CONFIG_MOUSE_BUTTONS) ||
         code == CONFIG_WHEEL_UP || code == CONFIG_WHEEL_DOWN;
}

// The second binding of an action is kept as "<name>_2", a name an older reader knows of no
// binding and passes over.
static const char config_second_suffix[] = "_2";

// The configurable binding of this name (and whether it names the second), or none.
static struct config_key_pair* config_key_named(const char* name, bool* second) {
  // For "jump_2" the length is 6 and the suffix 2, so second is set and base is 4, which leaves
  // "jump" to look for. A bare "_2" is not longer than the suffix and counts as an ordinary name.
  size_t length = strlen(name), suffix = sizeof(config_second_suffix) - 1;
  *second = length > suffix && !strcmp(name + length - suffix, config_second_suffix);
  size_t base = *second ? length - suffix : length;
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    // Comparing lengths first stops a name that merely begins another from matching; the test for
    // an empty name leaves out the fixed bindings.
    if (*pair->name && strlen(pair->name) == base && !strncmp(pair->name, name, base))
      return pair;
  }
  return nullptr;
}

// One bad side replaces both: 1920 x 0 becomes 800 x 600, not 1920 x 600.
bool config_window_size_check(int* width, int* height, const char* where) {
  if (*width >= 1 && *width <= CONFIG_WINDOW_SIDE_MAX && *height >= 1 &&
      *height <= CONFIG_WINDOW_SIDE_MAX)
    return true;
  log_warn("%s: window size %i x %i is not from 1 to %i pixels a side, using 800 x 600", where,
           *width, *height, (int)CONFIG_WINDOW_SIDE_MAX);
  *width = 800;
  *height = 600;
  return false;
}

// The first entry of the section with this name, or none.
static struct config_entry* config_find(const char* section, const char* name) {
  for (int k = 0; k < list_size(&config_file); k++) {
    struct config_entry* e = (struct config_entry*)list_get(&config_file, k);
    if (!strcmp(e->section, section) && !strcmp(e->name, name))
      return e;
  }
  return nullptr;
}

// ini_parse_string calls this for the names and values it reads. The entry is recorded before its
// value is examined, so an unknown name or a refused value still ends up in config_file.
int config_handler(void* user, const char* section, const char* name, const char* value) {
  struct config_entry entry = {};
  text_copy(entry.section, sizeof(entry.section), section);
  text_copy(entry.name, sizeof(entry.name), name);
  text_copy(entry.value, sizeof(entry.value), value);
  // A key of [client] or [controls] listed again takes over the earlier entry: the last line is
  // the one applied, and saving edits and writes just that one. Other sections, such as the
  // favourites with their many server lines, keep every entry.
  bool applied = !strcmp(section, "client") || !strcmp(section, "controls");
  // Searches with the copies in entry, not the raw arguments, so a name too long for its field
  // still finds the earlier entry, which was cut the same way.
  struct config_entry* earlier = applied ? config_find(entry.section, entry.name) : nullptr;
  if (earlier)
    text_copy(earlier->value, sizeof(earlier->value), entry.value);
  else
    list_add(&config_file, &entry);

  if (!strcmp(section, "client")) {
    const struct settings_row* row = settings_find(name);
    if (row)
      settings_read(&settings, row, value);
  } else if (!strcmp(section, "controls") && *name) {
    // Bindings without a name are not configurable, so a line without a name matches none.
    bool second = false;
    struct config_key_pair* pair = config_key_named(name, &second);
    if (pair) {
      // Points into config_keys, so the assignment below changes the live binding. A refused value
      // leaves the default or an earlier accepted line in force.
      int* slot = second ? &pair->key2 : &pair->key;
      int key = 0;
      // -1 passes the check, so a file can unbind an action.
      if (!text_to_int(value, 0, &key) || !config_code_valid(key)) {
        log_warn("config.ini: %s = %s is not a key, mouse button or wheel code, keeping %i", name,
                 value, *slot);
      } else {
        log_debug("found override for %s, from %i to %i", name, *slot, key);
        *slot = key;
      }
    }
  }
  // Nonzero tells the parser that the line was handled; a refused value is logged and is not a
  // parse error.
  return 1;
}

// An existing entry is changed in place, which keeps its position in the file.
static void config_set_in(const char* section, const char* name, const char* value) {
  struct config_entry* e = config_find(section, name);
  if (e)
    text_copy(e->value, sizeof(e->value), value);
  else
    config_add(section, name, value);
}

void config_set(const char* name, const char* value) {
  config_set_in("client", name, value);
}

// With two [client] entries followed by one of [controls], adding to client gives at = 2: the
// [controls] entry moves from 2 to 3 and slot 2 is filled. Existing names are not checked, so a
// section can hold the same name more than once.
void config_add(const char* section, const char* name, const char* value) {
  int at = list_size(&config_file);
  for (int k = 0; k < list_size(&config_file); k++)
    if (!strcmp(((struct config_entry*)list_get(&config_file, k))->section, section))
      at = k + 1;
  // The new slot's contents do not matter, as the code below overwrites them. The shift runs from
  // the end downwards so that no entry is overwritten before it has moved.
  list_add(&config_file, nullptr);
  // The entries after the place move down by one.
  for (int k = list_size(&config_file) - 1; k > at; k--)
    memcpy(list_get(&config_file, k), list_get(&config_file, k - 1), sizeof(struct config_entry));
  struct config_entry* e = (struct config_entry*)list_get(&config_file, at);
  *e = {};
  text_copy(e->section, sizeof(e->section), section);
  text_copy(e->name, sizeof(e->name), name);
  text_copy(e->value, sizeof(e->value), value);
}

// The value is part of the match because a section may repeat a name with different values. The
// file itself changes at the next config_save.
bool config_remove(const char* section, const char* name, const char* value) {
  for (int k = 0; k < list_size(&config_file); k++) {
    struct config_entry* e = (struct config_entry*)list_get(&config_file, k);
    if (!strcmp(e->section, section) && !strcmp(e->name, name) && !strcmp(e->value, value)) {
      list_remove(&config_file, k);
      return true;
    }
  }
  return false;
}

// Writes the entry list as config.ini, a line at a time into a file beside it that then
// replaces it in one step, so an interrupted or failed save leaves the old file whole; null, or
// why it was not saved.
static const char* config_write() {
  // The new file takes the old one's permissions; one the player made read-only is not replaced.
  struct stat st;
  bool existed = stat(config_path, &st) == 0;
  // Replacing a file does not need write permission on the file itself, so the owner's write bit
  // has to be tested here.
  if (existed && !(st.st_mode & S_IWUSR))
    return "the file is read-only";
  struct file_out out;
  if (!file_out_open(&out, config_path, false))
    return "its new copy cannot be created";
  if (existed)
    fchmod(fileno(out.file), st.st_mode & 07777);
  // Starts as the empty section, so entries that stood before any header are written without one.
  const char* previous = "";
  // Name and padding take at most 32 characters, the separator 2, the value 255 and the line end
  // 2. These 291 fit the 360 bytes, so the count snprintf returns is what it stored.
  char line[sizeof(config_entry::section) + sizeof(config_entry::name) +
            sizeof(config_entry::value) + 40];
  for (int k = 0; k < list_size(&config_file); k++) {
    struct config_entry* e = (struct config_entry*)list_get(&config_file, k);
    if (strcmp(e->section, previous) != 0) {
      file_out_put(&out, line, (size_t)snprintf(line, sizeof(line), "\r\n[%s]\r\n", e->section));
      previous = e->section;
    }
    // Names are padded to 31 characters unless the line would grow too long to be read back.
    int name_length = (int)strlen(e->name), value_length = (int)strlen(e->value);
    // A name of 4 characters gets 27 spaces. With a value of 165 that makes 31 + 2 + 165 = 198,
    // which still fits; at 166 the padding drops to one space.
    int pad = 31 - name_length;
    if (name_length + (pad > 0 ? pad : 0) + 2 + value_length > CONFIG_LINE_MAX)
      pad = 1;
    int n = snprintf(line, sizeof(line), "%s%*s= %s\r\n", e->name, pad > 0 ? pad : 0, "", e->value);
    file_out_put(&out, line, (size_t)n);
  }
  return file_out_finish(&out, true) ? nullptr : "a write failed";
}

// Brings config_file up to date from the settings and bindings, then writes it. The entries in
// memory stay updated even when the write fails.
void config_save() {
  // In table order, which is the order of a new file; the addresses stay the build's in a file
  // that does not name them.
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row* row = &settings_rows[k];
    bool named = config_find("client", row->key);
    // A row without a key has no name to be stored under; a row flagged SETTING_SAVED_IF_NAMED is
    // written if the entries already hold it.
    if (!*row->key || ((row->flags & SETTING_SAVED_IF_NAMED) && !named))
      continue;
    char text[sizeof(config_entry::value)];
    settings_format(&settings, row, text, sizeof(text));
    config_set(row->key, text);
  }

  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (!*pair->name)
      continue;
    char text[16];
    snprintf(text, sizeof(text), "%i", pair->key);
    config_set_in("controls", pair->name, text);
    // A second binding is written once there is one, and kept up from then on.
    char second[sizeof(config_entry::name)];
    snprintf(second, sizeof(second), "%s%s", pair->name, config_second_suffix);
    // Once the entry exists, a cleared second binding has to be written as -1; skipping it would
    // leave the old code in the entry, and the next read would bring it back.
    if (pair->key2 != GLFW_KEY_UNKNOWN || config_find("controls", second)) {
      snprintf(text, sizeof(text), "%i", pair->key2);
      config_set_in("controls", second, text);
    }
  }

  const char* why = config_write();
  if (why)
    log_error("Could not save %s: %s", config_path, why);
}

// results may be null to get the count alone; otherwise it needs room for the matches, as no limit
// is passed in. With the defaults, GLFW_KEY_LEFT_SHIFT in direction 0 gives BIND_SPRINT and
// BIND_SHIFT, and BIND_YES in direction 1 gives the codes of Y and Z.
int config_key_translate(int value, int direction, int* results) {
  int count = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (direction == 0) {
      // An unknown key (-1) is bound to nothing; both codes on one key count once.
      if (value != GLFW_KEY_UNKNOWN && (pair->key == value || pair->key2 == value)) {
        if (results)
          results[count] = pair->id;
        count++;
      }
    } else if (pair->id == value) {
      for (int code : {pair->key, pair->key2})
        if (code != GLFW_KEY_UNKNOWN) {
          if (results)
            results[count] = code;
          count++;
        }
    }
  }
  return count;
}

// Changes the list in memory; config.ini keeps the old codes until config_save runs.
void config_keys_reset() {
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    pair->key = pair->def;
    pair->key2 = pair->def2;
  }
}

// Returns the first pair with this id, which for BIND_YES is just one of its two, or null for an
// id that is not registered. Writing through the pointer changes the live binding.
struct config_key_pair* config_key(int id) {
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (pair->id == id)
      return pair;
  }
  return nullptr;
}
