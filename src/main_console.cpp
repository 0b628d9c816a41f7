#include "main_console.h"

#include "core/config.h"
#include "core/console.h"
#include "core/file.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/network_packets.h"
#include "hud/hud.h"
#include "hud/hud_connecting.h"
#include "hud/hud_demos.h"
#include "hud/hud_servers.h"
#include "hud/hud_settings_apply.h"
#include "main_input.h"
#include "net/network.h"
#include "net/protocol.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum {
  CHAT_TEXT_MAX = 128, // characters of a chat line, as the chat's own line takes
  NAME_TEXT_MAX = 64,  // characters of a key's name
};

/* Settings */

// The row of a config.ini name, in any case; none for names the file does not keep.
const struct settings_row* setting_row(const char* name) {
  for (int k = 0; k < settings_row_count; k++)
    if (settings_rows[k].key[0] && strcasecmp(settings_rows[k].key, name) == 0)
      return &settings_rows[k];
  return nullptr;
}

// The bounds of a number the console takes for the row, as config.ini's text.
void setting_bounds(const struct settings_row* row, double* min, double* max) {
  *min = row->min;
  *max = row->unbounded ? (row->type == SETTING_INT ? (double)INT_MAX : HUGE_VAL) : row->max;
  // The window's sides, which the file reads leniently and checks as a pair.
  if (row->offset == offsetof(struct settings, window_width) ||
      row->offset == offsetof(struct settings, window_height)) {
    *min = 1;
    *max = CONFIG_WINDOW_SIDE_MAX;
  }
}

// The value as shown: a number as short as it reads (80 rather than 80.000000).
void setting_text(const struct settings* s, const struct settings_row* row, char* text,
                  size_t size) {
  if (row->type == SETTING_FLOAT)
    snprintf(text, size, "%g", (double)*(const float*)((const char*)s + row->offset));
  else
    settings_format(s, row, text, size);
}

void setting_show(const struct settings_row* row) {
  struct settings copy = hud_settings_windowed(), defaults;
  settings_defaults(&defaults);
  char value[256], def[256], range[96];
  setting_text(&copy, row, value, sizeof(value));
  setting_text(&defaults, row, def, sizeof(def));
  double min, max;
  setting_bounds(row, &min, &max);
  if (row->type == SETTING_TEXT)
    snprintf(range, sizeof(range), "up to %d characters", row->size - 1);
  else if (std::isinf(max) || max >= (double)INT_MAX)
    snprintf(range, sizeof(range), "at least %g", min);
  else
    snprintf(range, sizeof(range), "%g to %g", min, max);
  // A setting the file keeps inverted is the screen's box turned round: windowed is 0 for
  // Fullscreen.
  char inverted[96] = "";
  if (row->flags & SETTING_INVERTED)
    snprintf(inverted, sizeof(inverted), "0 for %s", row->label ? row->label : "on");
  const char* help = inverted[0]                 ? inverted
                     : row->help && row->help[0] ? row->help
                     : row->label                ? row->label
                                                 : "";
  if (row->type == SETTING_TEXT)
    console_print(CONSOLE_PLAIN, "%s = \"%s\" (default \"%s\", %s)%s%s", row->key, value, def,
                  range, help[0] ? ": " : "", help);
  else
    console_print(CONSOLE_PLAIN, "%s = %s (default %s, %s)%s%s", row->key, value, def, range,
                  help[0] ? ": " : "", help);
}

// Why the text cannot be the row's value, or null when it can.
const char* setting_refusal(const struct settings_row* row, const char* value, char* why,
                            size_t size) {
  if (row->type == SETTING_TEXT) {
    for (const char* c = value; *c; c++)
      if ((unsigned char)*c < 32 || (unsigned char)*c > 126) {
        snprintf(why, size, "not printable text");
        return why;
      }
    if (strlen(value) > (size_t)row->size - 1) {
      snprintf(why, size, "longer than %d characters", row->size - 1);
      return why;
    }
    return nullptr;
  }
  double min, max;
  setting_bounds(row, &min, &max);
  double v = 0;
  char* end = nullptr;
  if (row->type == SETTING_INT) {
    int n = 0;
    const char* digits = value + (*value == '-' || *value == '+');
    bool whole = *digits != 0;
    for (const char* c = digits; *c; c++)
      whole = whole && isdigit((unsigned char)*c);
    if (!whole || !text_to_int(value, 10, &n)) {
      snprintf(why, size, "not a whole number");
      return why;
    }
    v = n;
  } else {
    v = strtod(value, &end);
    if (end == value || *end || !std::isfinite(v)) {
      snprintf(why, size, "not a number");
      return why;
    }
  }
  if (v < min || v > max) {
    if (std::isinf(max) || max >= (double)INT_MAX)
      snprintf(why, size, "not at least %g", min);
    else
      snprintf(why, size, "not from %g to %g", min, max);
    return why;
  }
  return nullptr;
}

// Sets the row from its text as config.ini would hold it and applies it as "Apply changes"
// does; a value the row refuses changes nothing.
void setting_set(const struct settings_row* row, const char* value) {
  char why[64];
  if (setting_refusal(row, value, why, sizeof(why))) {
    console_print(CONSOLE_FAILURE, "%s: %s is %s; kept as it was", row->key, value, why);
    return;
  }
  struct settings copy = hud_settings_windowed();
  settings_read(&copy, row, value);
  // A setting kept only in a file that names it (the web addresses) is named there from now on.
  if (row->flags & SETTING_SAVED_IF_NAMED)
    config_set(row->key, value);
  hud_settings_apply(&copy);
  // The settings screen's copy shows the change too, so that its Apply keeps it.
  if (hud_active == &hud_settings)
    settings_read(&hud_settings_edited, row, value);
  char shown[256];
  setting_text(&settings, row, shown, sizeof(shown));
  console_print(CONSOLE_PLAIN, "%s = %s", row->key, shown);
}

/* Bindings */

// A name as compared: lower case, without spaces and underscores.
std::string key_name_folded(const char* name) {
  std::string out;
  for (const char* c = name; *c; c++)
    if (*c != ' ' && *c != '_')
      out += (char)tolower((unsigned char)*c);
  return out;
}

// The binding codes that have names: the window system's keys, the mouse's buttons and the
// wheel (the two keys of other layouts, which most keyboards have not, go by "Key <code>").
template <typename F> void key_codes_each(F each) {
  static const int ranges[][2] = {
      {GLFW_KEY_SPACE, GLFW_KEY_SPACE},
      {GLFW_KEY_APOSTROPHE, GLFW_KEY_APOSTROPHE},
      {GLFW_KEY_COMMA, GLFW_KEY_9},
      {GLFW_KEY_SEMICOLON, GLFW_KEY_SEMICOLON},
      {GLFW_KEY_EQUAL, GLFW_KEY_EQUAL},
      {GLFW_KEY_A, GLFW_KEY_RIGHT_BRACKET},
      {GLFW_KEY_GRAVE_ACCENT, GLFW_KEY_GRAVE_ACCENT},
      {GLFW_KEY_ESCAPE, GLFW_KEY_END},
      {GLFW_KEY_CAPS_LOCK, GLFW_KEY_PAUSE},
      {GLFW_KEY_F1, GLFW_KEY_F25},
      {GLFW_KEY_KP_0, GLFW_KEY_KP_EQUAL},
      {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_MENU},
      {CONFIG_MOUSE_BUTTON, CONFIG_MOUSE_BUTTON + CONFIG_MOUSE_BUTTONS - 1},
      {CONFIG_WHEEL_UP, CONFIG_WHEEL_DOWN}};
  for (const auto& range : ranges)
    for (int code = range[0]; code <= range[1]; code++)
      each(code);
}

// Whether the code is a key of the window system's that stands for its character.
bool printable_key(int code) {
  return code == GLFW_KEY_APOSTROPHE || (code >= GLFW_KEY_COMMA && code <= GLFW_KEY_9) ||
         code == GLFW_KEY_SEMICOLON || code == GLFW_KEY_EQUAL ||
         (code >= GLFW_KEY_A && code <= GLFW_KEY_RIGHT_BRACKET) || code == GLFW_KEY_GRAVE_ACCENT;
}

// A key's shown name; a printable key the keyboard layout does not name goes by its
// character. Empty for a code that is no key.
void key_name(int code, char* out, size_t size) {
  out[0] = 0;
  if (code != GLFW_KEY_UNKNOWN && !config_code_valid(code))
    return;
  window_key_name(code, out, size);
  if (strncmp(out, "Key ", 4) != 0)
    return;
  if (printable_key(code))
    snprintf(out, size, "%c", (char)code);
  else
    out[0] = 0;
}

struct config_key_pair* binding_at(int index) {
  return index >= 0 && index < list_size(&config_keys)
             ? (struct config_key_pair*)list_get(&config_keys, index)
             : nullptr;
}

// The configurable binding of a [controls] name, in any case; *second set for "<name>_2", its
// second key.
struct config_key_pair* binding_named(const char* name, bool* second) {
  size_t length = strlen(name);
  *second = length > 2 && strcmp(name + length - 2, "_2") == 0;
  size_t base = *second ? length - 2 : length;
  for (int k = 0; struct config_key_pair* pair = binding_at(k); k++)
    if (pair->name[0] && strlen(pair->name) == base && strncasecmp(pair->name, name, base) == 0)
      return pair;
  *second = false;
  return nullptr;
}

// The key's name, "None" for no key.
std::string key_shown(int code) {
  char name[NAME_TEXT_MAX];
  key_name(code, name, sizeof(name));
  return name[0] ? name : "Key " + std::to_string(code);
}

void bindings_show_pair(const struct config_key_pair* pair) {
  console_print(CONSOLE_PLAIN, "%s = %s, %s (%s)", pair->name, key_shown(pair->key).c_str(),
                key_shown(pair->key2).c_str(), pair->display);
}

bool binding_of_demos(const struct config_key_pair* pair) {
  return strcmp(pair->category, "Demo") == 0;
}

// The configurable bindings on the code, as "jump, crouch"; empty for none. Beside another
// binding, only those that act where it acts: a demo's keys do not share a game's.
std::string bindings_of(int code, const struct config_key_pair* except) {
  std::string names;
  for (int k = 0; struct config_key_pair* pair = binding_at(k); k++) {
    if (pair == except || !pair->name[0] || (pair->key != code && pair->key2 != code) ||
        (except && binding_of_demos(pair) != binding_of_demos(except)))
      continue;
    if (!names.empty())
      names += ", ";
    names += pair->name;
  }
  return names;
}

bool key_argument(const char* name, int* code) {
  if (main_console_key_code(name, code))
    return true;
  console_print(CONSOLE_FAILURE, "No key named %s (Tab lists them)", name);
  return false;
}

void command_bind(int argc, const char* const* argv) {
  int code;
  if (argc < 2 || argc > 3) {
    console_print(CONSOLE_FAILURE, "Usage: bind <key> <action>");
    return;
  }
  if (!key_argument(argv[1], &code))
    return;
  if (argc == 2) {
    std::string names = bindings_of(code, nullptr);
    console_print(CONSOLE_PLAIN, "%s: %s", key_shown(code).c_str(),
                  names.empty() ? "not bound" : names.c_str());
    return;
  }
  bool second;
  struct config_key_pair* pair = binding_named(argv[2], &second);
  if (!pair) {
    console_print(CONSOLE_FAILURE, "No action named %s (binds lists them)", argv[2]);
    return;
  }
  (second ? pair->key2 : pair->key) = code;
  hud_settings_save();
  bindings_show_pair(pair);
  std::string also = code == GLFW_KEY_UNKNOWN ? "" : bindings_of(code, pair);
  if (!also.empty())
    console_print(CONSOLE_WARNING, "%s is also bound to %s", key_shown(code).c_str(), also.c_str());
}

// unbind <key>: off every binding that has it; unbind <action>: both keys of it off.
void command_unbind(int argc, const char* const* argv) {
  if (argc != 2) {
    console_print(CONSOLE_FAILURE, "Usage: unbind <key>, or unbind <action>");
    return;
  }
  int code;
  bool second;
  if (main_console_key_code(argv[1], &code) && code != GLFW_KEY_UNKNOWN) {
    std::string names = bindings_of(code, nullptr);
    if (names.empty()) {
      console_print(CONSOLE_PLAIN, "%s is not bound", key_shown(code).c_str());
      return;
    }
    for (int k = 0; struct config_key_pair* pair = binding_at(k); k++) {
      if (!pair->name[0])
        continue;
      if (pair->key == code)
        pair->key = GLFW_KEY_UNKNOWN;
      if (pair->key2 == code)
        pair->key2 = GLFW_KEY_UNKNOWN;
    }
    console_print(CONSOLE_PLAIN, "%s unbound from %s", key_shown(code).c_str(), names.c_str());
  } else if (struct config_key_pair* pair = binding_named(argv[1], &second)) {
    if (second) {
      pair->key2 = GLFW_KEY_UNKNOWN;
    } else {
      pair->key = GLFW_KEY_UNKNOWN;
      pair->key2 = GLFW_KEY_UNKNOWN;
    }
    bindings_show_pair(pair);
  } else {
    console_print(CONSOLE_FAILURE, "No key or action named %s", argv[1]);
    return;
  }
  hud_settings_save();
}

// binds: every configurable binding; binds reset [action]: all (or that one) back to the keys
// of a first start.
void command_binds(int argc, const char* const* argv) {
  bool reset = argc >= 2 && strcasecmp(argv[1], "reset") == 0;
  if (argc > (reset ? 3 : 1)) {
    console_print(CONSOLE_FAILURE, "Usage: binds, or binds reset [action]");
    return;
  }
  if (!reset) {
    for (int k = 0; struct config_key_pair* pair = binding_at(k); k++)
      if (pair->name[0])
        bindings_show_pair(pair);
    return;
  }
  if (argc == 2) {
    config_keys_reset();
    console_print(CONSOLE_PLAIN, "Every action has its first keys again");
  } else {
    bool second;
    struct config_key_pair* pair = binding_named(argv[2], &second);
    if (!pair || second) {
      console_print(CONSOLE_FAILURE, "No action named %s (binds lists them)", argv[2]);
      return;
    }
    pair->key = pair->def;
    pair->key2 = pair->def2;
    bindings_show_pair(pair);
  }
  hud_settings_save();
}

/* Games, demos and maps */

// Whether a game, a demo or a join attempt is under way.
bool in_game() {
  return network_connected || demo_playing || hud_connecting_pending() || hud_active == &hud_game ||
         hud_menus_over_game;
}

// Ends the game, demo or attempt under way: the browser shows (a demo's viewer the demos).
void leave_game() {
  if (demo_playing)
    hud_switch(&hud_demos);
  else
    hud_switch(&hud_servers);
}

// Leaves what is under way for the browser and joins the server there; text that is no
// address leaves everything as it was.
void join(const char* address) {
  char host[NETWORK_HOST_SIZE];
  int port = 0;
  if (!network_parse_address(address, host, &port)) {
    console_print(CONSOLE_FAILURE, "Not a server address: %s", address);
    return;
  }
  std::string kept = address; // leaving the game may change where it points
  leave_game();
  if (hud_active != &hud_servers)
    hud_switch(&hud_servers);
  if (hud_connecting_start(kept.c_str(), nullptr, false))
    console_print(CONSOLE_PLAIN, "Connecting to %s...", kept.c_str());
  else
    console_print(CONSOLE_FAILURE, "Not a server address: %s", kept.c_str());
}

void command_connect(int argc, const char* const* argv) {
  if (argc != 2) {
    console_print(CONSOLE_FAILURE, "Usage: connect <address>");
    return;
  }
  join(argv[1]);
}

void command_disconnect(int argc, const char* const* argv) {
  if (!in_game()) {
    console_print(CONSOLE_FAILURE, "Not in a game");
    return;
  }
  leave_game();
}

// The server of the last connection, or of the last attempt at one, from the console or not.
void command_reconnect(int argc, const char* const* argv) {
  char address[64], host[NETWORK_HOST_SIZE];
  int port = 0;
  network_address(address);
  if (!network_parse_address(address, host, &port) || !host[0]) {
    console_print(CONSOLE_FAILURE, "No server to reconnect to");
    return;
  }
  join(address);
}

// A file's name as typed in the console, made into its path in the folder: only a plain name
// (no '/', '\', leading '.' or control character) may be given, so that a name cannot reach
// outside the folder; the extension is added when the name lacks it. False, said why, for a
// name that is not plain or a file that is not there.
bool file_argument(const char* name, const char* folder, const char* extension, char* path,
                   size_t size) {
  bool plain = name[0] && name[0] != '.' && strlen(name) < FILE_NAME_MAX;
  for (const char* c = name; *c && plain; c++)
    plain = *c != '/' && *c != '\\' && (unsigned char)*c >= 32;
  if (!plain) {
    console_print(CONSOLE_FAILURE, "Not a file name in %s%s: %s (no folders, no leading dot)",
                  folder[0] ? folder : "the game's folder", folder[0] ? "/" : "", name);
    return false;
  }
  const char* dir = folder[0] ? folder : ".";
  snprintf(path, size, "%s/%s", dir, name);
  if (!file_exists(path) && !text_ends_with(name, extension))
    snprintf(path, size, "%s/%s%s", dir, name, extension);
  if (!file_exists(path)) {
    console_print(CONSOLE_FAILURE, "No such file: %s", path);
    return false;
  }
  return true;
}

// The plain name a recording is given: letters, digits, '-' and '_'.
bool demo_name_plain(const char* name) {
  if (!name[0] || strlen(name) > 48)
    return false;
  for (const char* c = name; *c; c++)
    if (!isalnum((unsigned char)*c) && *c != '-' && *c != '_')
      return false;
  return true;
}

void command_record(int argc, const char* const* argv) {
  if (argc > 2) {
    console_print(CONSOLE_FAILURE, "Usage: record [name]");
    return;
  }
  std::string name = argc == 2 ? argv[1] : "";
  if (text_ends_with(name.c_str(), ".demo"))
    name.resize(name.size() - 5);
  if (argc == 2 && !demo_name_plain(name.c_str())) {
    console_print(CONSOLE_FAILURE, "Not a demo name: %s (letters, digits, '-' and '_', at most 48)",
                  argv[1]);
    return;
  }
  if (demo_playing) {
    console_print(CONSOLE_FAILURE, "A demo plays: it is not recorded again");
    return;
  }
  if (!(hud_active == &hud_game || hud_menus_over_game)) {
    console_print(CONSOLE_FAILURE, "Not in a game: nothing to record");
    return;
  }
  if (demo_recording()) {
    console_print(CONSOLE_FAILURE, "Already recording (stop ends it)");
    return;
  }
  if (!demo_record_start(name.c_str()))
    console_print(CONSOLE_FAILURE, "No recording started");
}

void command_stop(int argc, const char* const* argv) {
  if (!demo_recording()) {
    console_print(CONSOLE_FAILURE, "Not recording");
    return;
  }
  demo_record_stop();
}

void command_demo(int argc, const char* const* argv) {
  char path[FILE_NAME_MAX + 16];
  if (argc != 2) {
    console_print(CONSOLE_FAILURE, "Usage: demo <file>");
    return;
  }
  if (!file_argument(argv[1], "demos", ".demo", path, sizeof(path)))
    return;
  if (in_game())
    hud_switch(&hud_servers);
  demos_play(path);
}

void command_map(int argc, const char* const* argv) {
  char path[FILE_NAME_MAX + 16];
  if (argc != 2) {
    console_print(CONSOLE_FAILURE, "Usage: map <file.vxl>");
    return;
  }
  if (!file_argument(argv[1], "maps", ".vxl", path, sizeof(path)))
    return;
  if (in_game())
    hud_switch(&hud_servers);
  servers_join(path, nullptr);
}

/* The rest */

void command_screenshot(int argc, const char* const* argv) {
  input_screenshot_request();
}

// The words after the command as one line of chat, printable and cut as the chat's line is.
void send_chat(int type, int argc, const char* const* argv) {
  if (argc < 2) {
    console_print(CONSOLE_FAILURE, "Usage: %s <text>", argv[0]);
    return;
  }
  if (!network_connected) {
    console_print(CONSOLE_FAILURE, "Not connected to a server");
    return;
  }
  std::string words = argv[1];
  for (int k = 2; k < argc; k++)
    (words += ' ') += argv[k];
  char text[CHAT_TEXT_MAX + 1] = "";
  text_append_printable(text, sizeof(text), words.c_str());
  network_send_chat((uint8_t)type, text);
}

void command_say(int argc, const char* const* argv) {
  send_chat(PROTOCOL_CHAT_ALL, argc, argv);
}

void command_say_team(int argc, const char* const* argv) {
  send_chat(PROTOCOL_CHAT_TEAM, argc, argv);
}

void command_quit(int argc, const char* const* argv) {
  window_request_close();
}

void command_clear(int argc, const char* const* argv) {
  console_clear();
}

void command_help(int argc, const char* const* argv);

void command_exec(int argc, const char* const* argv) {
  char path[FILE_NAME_MAX + 16];
  if (argc != 2) {
    console_print(CONSOLE_FAILURE, "Usage: exec <file>");
    return;
  }
  if (file_argument(argv[1], "", ".cfg", path, sizeof(path)))
    console_exec_file(path);
}

const struct console_command commands[] = {
    {"bind",
     "<key> [action]",
     "Binds the key to the action (<action>_2: its second key)",
     command_bind,
     {CONSOLE_COMPLETE_KEY, CONSOLE_COMPLETE_ACTION},
     nullptr,
     nullptr},
    {"unbind",
     "<key or action>",
     "Takes the key off every action, or the action's keys off",
     command_unbind,
     {CONSOLE_COMPLETE_KEY, 0},
     nullptr,
     nullptr},
    {"binds",
     "[reset [action]]",
     "Lists every action's keys, or puts back those of a first start",
     command_binds,
     {0, 0},
     nullptr,
     nullptr},
    {"connect",
     "<address>",
     "Joins the server at the address",
     command_connect,
     {0, 0},
     nullptr,
     nullptr},
    {"disconnect", "", "Leaves the game or the demo", command_disconnect, {0, 0}, nullptr, nullptr},
    {"reconnect", "", "Joins the last server again", command_reconnect, {0, 0}, nullptr, nullptr},
    {"record",
     "[name]",
     "Records the game into demos/<name>.demo (a dated name without one)",
     command_record,
     {0, 0},
     nullptr,
     nullptr},
    {"stop", "", "Ends the recording", command_stop, {0, 0}, nullptr, nullptr},
    {"demo",
     "<file>",
     "Plays a demo of demos/",
     command_demo,
     {CONSOLE_COMPLETE_FILE, 0},
     "demos",
     ".demo"},
    {"map",
     "<file.vxl>",
     "Opens a map of maps/ offline",
     command_map,
     {CONSOLE_COMPLETE_FILE, 0},
     "maps",
     ".vxl"},
    {"screenshot",
     "",
     "Saves the next frame into screenshots/",
     command_screenshot,
     {0, 0},
     nullptr,
     nullptr},
    {"say", "<text>", "Says the text to everyone", command_say, {0, 0}, nullptr, nullptr},
    {"say_team", "<text>", "Says the text to the team", command_say_team, {0, 0}, nullptr, nullptr},
    {"quit", "", "Closes the game", command_quit, {0, 0}, nullptr, nullptr},
    {"clear", "", "Empties the console", command_clear, {0, 0}, nullptr, nullptr},
    {"help",
     "[command]",
     "Lists the commands, or tells what one does",
     command_help,
     {CONSOLE_COMPLETE_COMMAND, 0},
     nullptr,
     nullptr},
    {"exec",
     "<file>",
     "Runs the console lines of a file of the game's folder",
     command_exec,
     {CONSOLE_COMPLETE_FILE, 0},
     "",
     ".cfg"},
};
const int command_count = (int)(sizeof(commands) / sizeof(commands[0]));

// "name <arguments>: help" of a command.
void command_usage(const struct console_command* c) {
  console_print(CONSOLE_PLAIN, "%s%s%s: %s", c->name, c->arguments[0] ? " " : "", c->arguments,
                c->help);
}

void command_help(int argc, const char* const* argv) {
  if (argc >= 2) {
    if (const struct console_command* c = console_find(argv[1]))
      command_usage(c);
    else if (const struct settings_row* row = setting_row(argv[1]))
      setting_show(row);
    else
      console_print(CONSOLE_FAILURE, "No command or setting named %s", argv[1]);
    return;
  }
  for (const struct console_command& c : commands)
    command_usage(&c);
  console_print(CONSOLE_PLAIN, "A setting of config.ini by its name shows it, and with a value "
                               "sets it (vol 5).\nAnything else goes to the server as a / "
                               "command. Tab completes, Up and Down recall.");
}

// A line naming no command: a setting's name, else a command for the server, sent as the chat
// sends a line starting with '/'.
void fallback(int argc, const char* const* argv, const char* line) {
  if (const struct settings_row* row = setting_row(argv[0])) {
    if (argc == 1)
      setting_show(row);
    else if (argc == 2)
      setting_set(row, argv[1]);
    else
      console_print(CONSOLE_FAILURE, "Usage: %s [value] (a text with spaces in double quotes)",
                    row->key);
    return;
  }
  if (!network_connected) {
    console_print(CONSOLE_FAILURE, "Unknown command: %s (help lists them)", argv[0]);
    return;
  }
  while (*line == ' ' || *line == '\t')
    line++;
  char text[CHAT_TEXT_MAX + 1] = "/";
  text_append_printable(text, sizeof(text), line);
  network_send_chat(PROTOCOL_CHAT_ALL, text);
}

/* Names that complete */

const char* setting_name_at(int index) {
  for (int k = 0, n = 0; k < settings_row_count; k++)
    if (settings_rows[k].key[0] && n++ == index)
      return settings_rows[k].key;
  return nullptr;
}

const char* action_name_at(int index) {
  for (int k = 0, n = 0; struct config_key_pair *pair = binding_at(k); k++)
    if (pair->name[0] && n++ == index)
      return pair->name;
  return nullptr;
}

// The keys' names, found again from the start of each listing (the layout may change).
char key_names[GLFW_KEY_LAST + 16][NAME_TEXT_MAX];
int key_name_count = 0;

const char* key_name_at(int index) {
  if (index == 0) {
    key_name_count = 0;
    key_codes_each([](int code) {
      key_name(code, key_names[key_name_count], NAME_TEXT_MAX);
      if (key_names[key_name_count][0] &&
          key_name_count + 1 < (int)(sizeof(key_names) / NAME_TEXT_MAX))
        key_name_count++;
    });
  }
  return index >= 0 && index < key_name_count ? key_names[index] : nullptr;
}

} // namespace

bool main_console_key_code(const char* name, int* code) {
  std::string wanted = key_name_folded(name);
  if (wanted.empty())
    return false;
  if (wanted == "none") {
    *code = GLFW_KEY_UNKNOWN;
    return true;
  }
  bool found = false;
  key_codes_each([&](int candidate) {
    char shown[NAME_TEXT_MAX];
    key_name(candidate, shown, sizeof(shown));
    if (!found && shown[0] && key_name_folded(shown) == wanted) {
      *code = candidate;
      found = true;
    }
  });
  // A code the window system names none: "Key <code>", as the controls screen shows it.
  int number = 0;
  if (!found && wanted.rfind("key", 0) == 0 && wanted.size() > 3 &&
      wanted.find_first_not_of("0123456789", 3) == std::string::npos &&
      text_to_int(wanted.c_str() + 3, 10, &number) && config_code_valid(number) &&
      number != GLFW_KEY_UNKNOWN) {
    *code = number;
    found = true;
  }
  // A printable key by its character, whatever the layout calls it.
  int character = name[0] && !name[1] ? toupper((unsigned char)name[0]) : 0;
  if (!found && printable_key(character)) {
    *code = character;
    found = true;
  }
  return found;
}

void main_console_init() {
  console_register(commands, command_count);
  console_set_fallback(fallback);
  console_set_names(CONSOLE_COMPLETE_SETTING, setting_name_at);
  console_set_names(CONSOLE_COMPLETE_ACTION, action_name_at);
  console_set_names(CONSOLE_COMPLETE_KEY, key_name_at);
}

void main_console_autoexec() {
  if (file_exists("autoexec.cfg"))
    console_exec_file("autoexec.cfg");
}
