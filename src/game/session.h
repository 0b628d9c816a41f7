// The local player's session: what happens when the local player is created, respawns or is
// restocked, when a map arrives from a server or is opened offline, and the logic step that
// runs once a frame between the movement steps and drawing.
#pragma once

enum { SESSION_OUTLINE_MAX = 64 };

// The in-game menus, the mouse buttons and what the logic step found; changed only through the
// functions below.
struct session_state {
  // The menu shown in game: 0 none, 1 team, 2 weapon; the team chosen before the weapon.
  int menu;
  int team;
  // The mouse buttons held in game: the local player's primary and secondary, and the middle one.
  int left_held, right_held, middle_held;
  // A press of the left or right button since the last logic step: a click whose press and
  // release fall into one frame still uses the tool once.
  int left_pressed, right_pressed;
  // For 0.3 s after a tool change tools neither act nor aim: set by the logic step while it
  // holds them back (the first-person item is then not drawn).
  bool tools_held_back;
  // The cells the block outline shows (client axes), first to last, as the logic step found them.
  int outline[SESSION_OUTLINE_MAX][3];
  int outline_count;
};
extern const struct session_state& session;

// Opens menu 1 (team) or 2 (weapon).
void session_open_menu(int menu);
void session_close_menu();
void session_choose_team(int team);
// A mouse button (BUTTON_*) pressed or released in game.
void session_button(int button, bool press);
// A copy of the whole record, and the record made that copy again (demo playback, tests).
struct session_state session_save();
void session_restore(const struct session_state* saved);

// Installs the session's hooks into the lower layers (the connection's notices).
void session_init();
// Full health, 50 blocks, 3 grenades and full ammunition.
void session_restock();
// The server created the local player (or respawned it): the camera takes its team's view.
void session_local_created();
// The server's match state named the local player: the camera overviews the map, the team menu
// opens, and the stock is full.
void session_match_joined(int id);
// A map transfer begins: every player slot is cleared and the camera overviews the map.
void session_map_start();
// The server refused the connection in its first second: nothing it brought stays (its
// players, the team menu), and the next attempt starts the map's transfer over.
void session_connection_refused();
// A map was opened offline: the local player stands at its centre, no game, full health.
void session_offline_map();
// The local player stands at the map's centre, at the top (offline, for a player lost on it).
void session_back_to_centre();
// Opens the map file at path offline (whatever is there is read only if it is a regular file
// no larger than a map); false with why when it is not one whole map.
bool session_open_map_file(const char* path, const char** why);

// The logic step: the item animation, the local actions of the held tool, the block outline,
// the tool guard and the respawn countdown's beeps.
void session_update(float now);
// The local player's actions tied to the view: the item animation ends after 0.5 s; in first
// person a held primary button builds with the block.
void session_local_actions(float now);
// The tool guard: true (and the tools held back) within 0.3 s of a tool change.
bool session_tool_guard(float now);
// The camera sees through the local player's eyes or follows it.
bool session_follows_local();
// The cells the block outline shows (client axes), first to last; at most max.
int session_outline_cells(int cells[][3], int max);
// The seconds until the local player respawns, or -1 when no countdown runs.
int session_countdown(float now);
// The beep the countdown plays now, once per value for the last three seconds, or none.
struct sound_wave* session_countdown_beep(float now);
