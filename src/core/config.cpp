#include "core/config.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/model.h"

#include <GLFW/glfw3.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ini.h>
#include <unistd.h>

struct list config_file;
struct list config_keys;
struct list config_settings;

static const char config_path[] = "config.ini";
static const char config_temp_path[] = "config.ini.tmp";
// The longest line the reader takes whole: its buffer of 200 bytes less the terminator and the
// carriage return.
enum { CONFIG_LINE_MAX = 198 };

// Copies at most size - 1 bytes and always terminates.
static void copy_text(char* dest, const char* src, size_t size) {
  size_t n = strnlen(src, size - 1);
  memcpy(dest, src, n);
  dest[n] = 0;
}

static void create_or_clear(struct list* list, int item_size) {
  if (list_created(list))
    list_clear(list);
  else
    list_create(list, item_size);
}

void config_register_key(int id, int key, const char* name, int toggle, const char* display,
                         const char* category) {
  struct config_key_pair pair = {};
  pair.id = id;
  pair.key = key;
  pair.def = key;
  pair.toggle = toggle;
  copy_text(pair.name, name, sizeof(pair.name));
  copy_text(pair.display, display, sizeof(pair.display));
  copy_text(pair.category, category, sizeof(pair.category));
  list_add(&config_keys, &pair);
}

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
  };
  for (const binding& b : defaults)
    config_register_key(b.id, b.key, b.name, b.toggle, b.display, b.category);
}

static void config_list_settings() {
  const int unlimited = 2147483647;
  struct settings* t = &settings_tmp;
  const struct config_setting descriptions[] = {
      {t->name, CONFIG_TYPE_STRING, 0, 15, "Name", "Ingame player name"},
      {&t->mouse_sensitivity, CONFIG_TYPE_FLOAT, 0, unlimited, "Mouse sensitivity", ""},
      {&t->camera_fov, CONFIG_TYPE_FLOAT, 70, 100, "Camera FOV", "Field of View in degrees"},
      {&t->volume, CONFIG_TYPE_INT, 0, 10, "Volume", ""},
      {&t->window_width, CONFIG_TYPE_INT, 0, unlimited, "Game width", "Default: 800"},
      {&t->window_height, CONFIG_TYPE_INT, 0, unlimited, "Game height", "Default: 600"},
      {&t->vsync, CONFIG_TYPE_INT, 0, unlimited, "V-Sync", "Limits your game's fps"},
      {&t->fullscreen, CONFIG_TYPE_INT, 0, 1, "Fullscreen", ""},
      {&t->multisamples, CONFIG_TYPE_INT, 0, 16, "Multisamples", "Smooth out block edges"},
      {&t->voxlap_models, CONFIG_TYPE_INT, 0, 1, "Voxlap models", "Render models like in voxlap"},
      {&t->hold_down_sights, CONFIG_TYPE_INT, 0, 1, "Hold down sights",
       "Only aim while pressing RMB"},
      {&t->greedy_meshing, CONFIG_TYPE_INT, 0, 1, "Greedy meshing", "Join similar mesh faces"},
      {&t->force_displaylist, CONFIG_TYPE_INT, 0, 1, "Force Displaylist",
       "Enable this on buggy drivers"},
      {&t->smooth_fog, CONFIG_TYPE_INT, 0, 1, "Smooth fog", "Enable this on buggy drivers"},
      {&t->ambient_occlusion, CONFIG_TYPE_INT, 0, 1, "Ambient occlusion",
       "(won't work with greedy mesh)"},
      {&t->show_fps, CONFIG_TYPE_INT, 0, 1, "Show fps", "Show current fps and ping ingame"},
      {&t->invert_y, CONFIG_TYPE_INT, 0, 1, "Invert y", "Invert vertical mouse movement"},
      {&t->show_news, CONFIG_TYPE_INT, 0, 1, "Show news", "Open the vrn news on exit"},
  };
  for (const struct config_setting& d : descriptions)
    list_add(&config_settings, &d);
}

void config_reload() {
  create_or_clear(&config_file, sizeof(struct config_entry));
  create_or_clear(&config_keys, sizeof(struct config_key_pair));

  config_register_default_keys();
  list_sort(&config_keys, config_key_compare);

  char* text = (char*)file_load(config_path);
  ini_parse_string(text, config_handler, nullptr);
  free(text);
  config_window_size_check(&settings.window_width, &settings.window_height, config_path);

  create_or_clear(&config_settings, sizeof(struct config_setting));
  config_list_settings();
}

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

// The [client] keys held as texts; the addresses are written back only where the file has them.
struct config_text {
  const char* key;
  char* field;
  size_t size;
  bool always_saved;
};

static std::array<struct config_text, 8> config_texts(struct settings* s) {
  return {{
      {"master_list_url", s->master_list_url, sizeof(s->master_list_url), false},
      {"version_url", s->version_url, sizeof(s->version_url), false},
      {"news_url", s->news_url, sizeof(s->news_url), false},
      {"download_url", s->download_url, sizeof(s->download_url), false},
      {"news_page_url", s->news_page_url, sizeof(s->news_page_url), false},
      {"lan_broadcast", s->lan_broadcast, sizeof(s->lan_broadcast), false},
      {"server_filter", s->server_filter, sizeof(s->server_filter), true},
      {"server_sort", s->server_sort, sizeof(s->server_sort), true},
  }};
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

// A value that is not a number clamps to the lower bound.
static float clampf(float v, float lo, float hi) {
  return !(v >= lo) ? lo : v > hi ? hi : v;
}

int config_handler(void* user, const char* section, const char* name, const char* value) {
  struct config_entry entry = {};
  copy_text(entry.section, section, sizeof(entry.section));
  copy_text(entry.name, name, sizeof(entry.name));
  copy_text(entry.value, value, sizeof(entry.value));
  // A key of [client] or [controls] listed again takes over the earlier entry: the last line is
  // the one applied, and saving edits and writes just that one. Other sections, such as the
  // favourites with their many server lines, keep every entry.
  bool applied = !strcmp(section, "client") || !strcmp(section, "controls");
  struct config_entry* earlier = applied ? config_find(entry.section, entry.name) : nullptr;
  if (earlier)
    copy_text(earlier->value, entry.value, sizeof(earlier->value));
  else
    list_add(&config_file, &entry);

  if (!strcmp(section, "client")) {
    if (!strcmp(name, "xres") || !strcmp(name, "yres")) {
      // The leading digits; none, or a number past the int range, read as 0, which the size
      // check after reading refuses.
      errno = 0;
      long v = strtol(value, nullptr, 10);
      bool fits = errno == 0 && v >= INT_MIN && v <= INT_MAX;
      *(name[0] == 'x' ? &settings.window_width : &settings.window_height) = fits ? (int)v : 0;
      return 1;
    }
    static const struct {
      const char* key;
      int* field;
    } ints[] = {
        {"multisamples", &settings.multisamples},
        {"greedy_meshing", &settings.greedy_meshing},
        {"vsync", &settings.vsync},
        {"show_news", &settings.show_news},
        {"show_fps", &settings.show_fps},
        {"voxlap_models", &settings.voxlap_models},
        {"force_displaylist", &settings.force_displaylist},
        {"inverty", &settings.invert_y},
        {"smooth_fog", &settings.smooth_fog},
        {"ambient_occlusion", &settings.ambient_occlusion},
        {"hold_down_sights", &settings.hold_down_sights},
        {"server_sort_descending", &settings.server_sort_descending},
    };
    for (const auto& i : ints) {
      if (!strcmp(name, i.key)) {
        *i.field = atoi(value);
        return 1;
      }
    }
    for (const struct config_text& t : config_texts(&settings)) {
      if (!strcmp(name, t.key)) {
        copy_text(t.field, value, t.size);
        return 1;
      }
    }
    if (!strcmp(name, "name")) {
      copy_text(settings.name, value, sizeof(settings.name));
    } else if (!strcmp(name, "windowed")) {
      settings.fullscreen = atoi(value) == 0 ? 1 : 0;
    } else if (!strcmp(name, "mouse_sensitivity")) {
      settings.mouse_sensitivity = (float)atof(value);
      // Earlier builds wrote 0.002 into every config.ini, a value at which the mouse turns the
      // view by less than a pixel; such a file gets today's default.
      if (!strcmp(value, "0.002000")) {
        settings.mouse_sensitivity = 5.0F;
        log_info("mouse_sensitivity 0.002 is the old default, which barely turns: using 5");
      }
    } else if (!strcmp(name, "vol")) {
      int v = atoi(value);
      settings.volume = v < 0 ? 0 : v > 10 ? 10 : v;
      sound_set_volume((float)settings.volume / 10.0F);
    } else if (!strcmp(name, "camera_fov")) {
      settings.camera_fov = clampf((float)atof(value), 70.0F, 100.0F);
    }
  } else if (!strcmp(section, "controls") && *name) {
    // Bindings without a name are not configurable, so a line without a name matches none.
    for (int k = 0; k < list_size(&config_keys); k++) {
      struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
      if (!strcmp(pair->name, name)) {
        int key = (int)strtol(value, nullptr, 0);
        log_debug("found override for %s, from %i to %i", name, pair->key, key);
        pair->key = key;
        break;
      }
    }
  }
  return 1;
}

static void config_set_in(const char* section, const char* name, const char* value) {
  struct config_entry* e = config_find(section, name);
  if (e)
    copy_text(e->value, value, sizeof(e->value));
  else
    config_add(section, name, value);
}

void config_set(const char* name, const char* value) {
  config_set_in("client", name, value);
}

void config_add(const char* section, const char* name, const char* value) {
  int at = list_size(&config_file);
  for (int k = 0; k < list_size(&config_file); k++)
    if (!strcmp(((struct config_entry*)list_get(&config_file, k))->section, section))
      at = k + 1;
  list_add(&config_file, nullptr);
  // The entries after the place move down by one.
  for (int k = list_size(&config_file) - 1; k > at; k--)
    memcpy(list_get(&config_file, k), list_get(&config_file, k - 1), sizeof(struct config_entry));
  struct config_entry* e = (struct config_entry*)list_get(&config_file, at);
  *e = {};
  copy_text(e->section, section, sizeof(e->section));
  copy_text(e->name, name, sizeof(e->name));
  copy_text(e->value, value, sizeof(e->value));
}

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

static void config_set_int(const char* name, int value) {
  char text[16];
  snprintf(text, sizeof(text), "%i", value);
  config_set(name, text);
}

static void config_set_float(const char* name, float value) {
  char text[64];
  snprintf(text, sizeof(text), "%0.6f", value);
  config_set(name, text);
}

// Writes the entry list to a file; false when any write fails.
static bool config_write(const char* path) {
  FILE* f = fopen(path, "w");
  if (!f)
    return false;
  const char* previous = "";
  for (int k = 0; k < list_size(&config_file); k++) {
    struct config_entry* e = (struct config_entry*)list_get(&config_file, k);
    if (strcmp(e->section, previous) != 0) {
      fprintf(f, "\r\n[%s]\r\n", e->section);
      previous = e->section;
    }
    // Names are padded to 31 characters unless the line would grow too long to be read back.
    int name_length = (int)strlen(e->name), value_length = (int)strlen(e->value);
    int pad = 31 - name_length;
    if (name_length + (pad > 0 ? pad : 0) + 2 + value_length > CONFIG_LINE_MAX)
      pad = 1;
    fprintf(f, "%s%*s= %s\r\n", e->name, pad > 0 ? pad : 0, "", e->value);
  }
  bool ok = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
  return fclose(f) == 0 && ok;
}

void config_save() {
  // Models are built again in the style the saved settings choose.
  model_release_all();
  config_set("name", settings.name);
  config_set_int("xres", settings.window_width);
  config_set_int("yres", settings.window_height);
  config_set_int("windowed", settings.fullscreen ? 0 : 1);
  config_set_int("multisamples", settings.multisamples);
  config_set_int("greedy_meshing", settings.greedy_meshing);
  config_set_int("vsync", settings.vsync);
  config_set_float("mouse_sensitivity", settings.mouse_sensitivity);
  config_set_int("show_news", settings.show_news);
  config_set_int("vol", settings.volume);
  config_set_int("show_fps", settings.show_fps);
  config_set_int("voxlap_models", settings.voxlap_models);
  config_set_int("force_displaylist", settings.force_displaylist);
  config_set_int("inverty", settings.invert_y);
  config_set_int("smooth_fog", settings.smooth_fog);
  config_set_int("ambient_occlusion", settings.ambient_occlusion);
  config_set_float("camera_fov", settings.camera_fov);
  config_set_int("hold_down_sights", settings.hold_down_sights);
  // The addresses stay the build's in a file that does not name them.
  for (const struct config_text& t : config_texts(&settings))
    if (t.always_saved || config_find("client", t.key))
      config_set(t.key, t.field);
  config_set_int("server_sort_descending", settings.server_sort_descending);

  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (!*pair->name)
      continue;
    char text[16];
    snprintf(text, sizeof(text), "%i", pair->key);
    config_set_in("controls", pair->name, text);
  }

  // The new contents go to a file beside config.ini that then replaces it in one step,
  // so an interrupted or failed save leaves the old file whole.
  if (!config_write(config_temp_path) || rename(config_temp_path, config_path) != 0) {
    log_error("Could not save %s", config_path);
    unlink(config_temp_path);
  }
}

int config_key_translate(int value, int direction, int* results) {
  int count = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (direction == 0 ? pair->key == value : pair->id == value) {
      if (results)
        results[count] = direction == 0 ? pair->id : pair->key;
      count++;
    }
  }
  return count;
}

struct config_key_pair* config_key(int id) {
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (pair->id == id)
      return pair;
  }
  return nullptr;
}

void config_key_reset_toggles() {
  for (int k = 0; k < list_size(&config_keys); k++) {
    struct config_key_pair* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (pair->toggle && pair->id > 0 && pair->id < BIND_COUNT)
      key_states[pair->id] = 0;
  }
}
