// What the player's keys, buttons, wheel and mouse do in the game: one ordered table of rows,
// each naming the events it takes, when (press, release, repeat) and in which situation.
#pragma once

#include <cstdint>

// Event ids: binding ids (0 for an unbound key or button) up to BIND_COUNT, then the mouse's
// movement.
enum { ACTIONS_LOOK = 57, ACTIONS_EVENTS = 64 };

// The situations a row may need or refuse.
enum {
  ACTIONS_CHAT = 1 << 0,         // a chat line is being typed
  ACTIONS_DEMO = 1 << 1,         // a demo is playing
  ACTIONS_OFFLINE = 1 << 2,      // no server
  ACTIONS_JOINING = 1 << 3,      // connected, not joined yet
  ACTIONS_PROMPT = 1 << 4,       // the quit question is shown
  ACTIONS_MENU = 1 << 5,         // the team or the weapon menu is shown
  ACTIONS_MENU_TEAM = 1 << 6,    // the team menu
  ACTIONS_MENU_WEAPON = 1 << 7,  // the weapon menu
  ACTIONS_FIRST_PERSON = 1 << 8, // the camera is the local player's eyes
  ACTIONS_SPECTATING = 1 << 9,   // the free or the following camera
  ACTIONS_HOLD_BLOCK = 1 << 10,  // the local player holds the block tool
  ACTIONS_HOLD_GUN = 1 << 11,    // the local player holds the gun
  ACTIONS_CTRL = 1 << 12,        // the control key is held
};

// The screen's own actions, which the screen showing the game provides.
struct actions_screen {
  bool (*prompt_shown)();
  void (*prompt_toggle)();
  void (*prompt_close)();
  // The settings shown over the running game.
  void (*settings_over_game)();
  // Leaves the game (or the demo) for the list it came from.
  void (*leave)();
};

// id as above; action ACTION_PRESS, ACTION_RELEASE or ACTION_REPEAT (the mouse's movement comes
// as repeats); x, y the movement in pixels.
struct actions_event {
  int id;
  int action;
  int ctrl;
  double x, y;
};

// The situation bits of the game as it is now.
unsigned actions_situation(const struct actions_screen* screen, int ctrl);
// Runs the row that takes the event; false when no row does.
bool actions_handle(const struct actions_screen* screen, const struct actions_event* event);
