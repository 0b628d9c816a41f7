// config.ini: the settings and key bindings kept on disk, and the binding list.
#pragma once

#include "core/list.h"

enum {
  BIND_MOVE_FORWARD = 1,
  BIND_MOVE_BACKWARD = 2,
  BIND_MOVE_LEFT = 3,
  BIND_MOVE_RIGHT = 4,
  BIND_SNEAK = 5,
  BIND_CROUCH = 6,
  BIND_SPRINT = 7,
  BIND_JUMP = 8,
  BIND_CUBE_COLOR_UP = 9,
  BIND_CUBE_COLOR_DOWN = 10,
  BIND_CUBE_COLOR_LEFT = 11,
  BIND_CUBE_COLOR_RIGHT = 12,
  BIND_VIEW_SCORE = 13,
  BIND_QUIT_GAME = 14,
  BIND_YES = 15,
  BIND_NO = 16,
  BIND_RELOAD = 17,
  BIND_TOOL_SPADE = 18,
  BIND_TOOL_BLOCK = 19,
  BIND_TOOL_GUN = 20,
  BIND_TOOL_GRENADE = 21,
  BIND_CUBE_COLOR_SAMPLE = 22,
  BIND_CHAT_GLOBAL = 23,
  BIND_CAMERA_0 = 24,
  BIND_CAMERA_1 = 25,
  BIND_CAMERA_2 = 26,
  BIND_CAMERA_3 = 27,
  BIND_CHANGE_TEAM = 28,
  BIND_CHANGE_WEAPON = 29,
  BIND_ENTER = 30,
  BIND_BACKSPACE = 31,
  BIND_VIEW_MAP = 32,
  BIND_VOLUME_UP = 33,
  BIND_VOLUME_DOWN = 34,
  BIND_PASTE = 35,
  BIND_FULLSCREEN = 36,
  BIND_SCREENSHOT = 37,
  BIND_CHAT_COMMAND = 38,
  BIND_HIDE_HUD = 39,
  BIND_LAST_TOOL = 40,
  BIND_NETWORK_STATS = 41,
  BIND_SHIFT = 42,
  BIND_SETTINGS = 43, // the quit question's third answer: the settings over the game
  BIND_RECORD_DEMO = 44,
  BIND_DEMO_PAUSE = 45,
  BIND_DEMO_SLOWER = 46,
  BIND_DEMO_FASTER = 47,
  BIND_DEMO_BACK = 48,
  BIND_DEMO_FORWARD = 49,
  BIND_BACK_TO_CENTRE = 50, // offline: the local player back to the map's centre
  BIND_FIRE = 51,           // the held tool's use (the left button at first)
  BIND_AIM = 52,            // aiming, or the block line (the right button at first)
  BIND_FOLLOW_NEAREST = 53, // the following camera on the nearest player (the middle button)
  BIND_TOOL_NEXT = 54,      // the next tool that is not empty (the wheel down)
  BIND_TOOL_PREVIOUS = 55,  // the one before it (the wheel up)
  BIND_CONSOLE = 56,        // the drop-down console (the key left of 1)
  BIND_COUNT = 57
};

// Binding codes: the window system's key codes, and past them the mouse. GLFW_KEY_UNKNOWN
// (-1) binds nothing. An older reader of config.ini takes only key codes up to GLFW_KEY_LAST,
// so the mouse's codes lie past it.
enum {
  CONFIG_MOUSE_BUTTON = 1000, // + the window system's button number, 0 to 7
  CONFIG_MOUSE_BUTTONS = 8,
  CONFIG_WHEEL_UP = 1010,
  CONFIG_WHEEL_DOWN = 1011
};
// Whether a binding code is a key, a mouse button, the wheel or nothing (-1).
bool config_code_valid(int code);

struct config_key_pair {
  int id;
  int key;  // binding code
  int key2; // a second binding code, -1 when there is none
  int def, def2;
  int toggle;
  char name[24]; // key in [controls]; empty when not configurable
  char display[24];
  char category[24];
};

// Section and name keep 31 characters, the value 255 (room for a web address).
struct config_entry {
  char section[32];
  char name[32];
  char value[256];
};

extern struct list config_file; // of config_entry, in file order
extern struct list config_keys; // of config_key_pair, sorted by category and label

// Builds the binding list and reads config.ini into the settings (its absence ends the program);
// the caller applies the settings that act elsewhere, such as the volume.
void config_reload();
// Writes the settings and bindings back into config.ini, replacing it atomically with a file of
// the same permissions; a read-only config.ini is left as it is (logged as not saved).
void config_save();
// Sets the [client] entry of this name, adding one to the section when there is none.
void config_set(const char* name, const char* value);
// Adds an entry after the last one of its section (at the end when the section is new).
void config_add(const char* section, const char* name, const char* value);
// Removes the first entry with this section, name and value; false when there is none.
bool config_remove(const char* section, const char* name, const char* value);
int config_handler(void* user, const char* section, const char* name, const char* value);

// The largest window side the program opens, in pixels.
enum { CONFIG_WINDOW_SIDE_MAX = 16384 };
// Puts 800 x 600 in place of a size with a side outside 1..CONFIG_WINDOW_SIDE_MAX, with a WARN
// that names where the size came from; false then.
bool config_window_size_check(int* width, int* height, const char* where);

void config_register_key(int id, int key, const char* name, int toggle, const char* display,
                         const char* category);
// Direction 0: binding code to binding ids; 1: binding id to codes. Returns the count.
int config_key_translate(int value, int direction, int* results);
struct config_key_pair* config_key(int id);
// Every binding back to the keys of a first start.
void config_keys_reset();
