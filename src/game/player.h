// The players: the record every module shares, the table of 256 slots indexed by the server's
// player id, the 60 Hz movement physics and the local controls.
#pragma once

#include "game/local.h"

#include <cstdint>

enum { PLAYERS_MAX = 256 };

// Byte codes of the player record.
enum { TEAM_SPECTATOR = 255 };
enum { TOOL_SPADE = 0, TOOL_BLOCK = 1, TOOL_GUN = 2, TOOL_GRENADE = 3 };

// Bits of input_keys.
enum {
  PLAYER_KEY_FORWARD = 1 << 0,
  PLAYER_KEY_BACKWARD = 1 << 1,
  PLAYER_KEY_LEFT = 1 << 2,
  PLAYER_KEY_RIGHT = 1 << 3,
  PLAYER_KEY_JUMP = 1 << 4,
  PLAYER_KEY_CROUCH = 1 << 5,
  PLAYER_KEY_SNEAK = 1 << 6,
  PLAYER_KEY_SPRINT = 1 << 7,
};
// Bits of weapon_input.
enum { PLAYER_INPUT_PRIMARY = 1 << 0, PLAYER_INPUT_SECONDARY = 1 << 1 };

// Positions are client axes (x, z horizontal, y up) except inside a physics step, which works in
// the server's axes: X = x, Y = z, Z = 63 - y (Z down).
struct player {
  char name[20];
  float pos[3];                // the eye; the feet are 2.25 below (1.35 crouched)
  float orientation[3];        // facing, unit length
  float screen_box[6];         // extent of the last drawn model
  float orientation_smooth[3]; // smoothed facing for the body model
  float gun_tip[6];            // muzzle point and shot direction
  float last_shot_time;        // last simulated shot of a remote player
  int magazine;                // remote players; the local counts are local_player.magazine, ...
  int reserve;
  float spade_time;
  uint8_t spade_active;
  uint8_t spade_action; // 1 swing, 2 dig
  int score;
  uint8_t team;      // 0, 1 or TEAM_SPECTATOR
  uint8_t weapon;    // 0 rifle, 1 SMG, 2 shotgun
  uint8_t held_tool; // TOOL_*
  uint8_t alive;
  uint8_t connected;
  float tool_use_time;    // last block placement or grenade throw
  float tool_switch_time; // last tool change
  float item_anim_time;   // start of the weapon raise or reload animation
  uint8_t item_anim_active;
  uint8_t block_color[3]; // red, green, blue
  uint8_t input_keys;     // PLAYER_KEY_* bits
  uint8_t weapon_input;   // PLAYER_INPUT_* bits
  float primary_time;
  float secondary_time;
  uint8_t jump; // a jump is requested for the next physics step
  uint8_t airborne;
  uint8_t wade;
  float climb_time; // last step-up
  float velocity[3];
  float visual_pos[3]; // pos as drawn: the camera, the body and the origin of shots
  float step_time;     // last footstep sound
  float walk_time;     // last walk-cycle flip
  uint8_t walk_phase;
  // The server sends no position for this player (it is too far away to be seen): it keeps
  // its last one and stays off the maps until a position comes.
  uint8_t out_of_range;
};

// Read-only: every change goes through the functions below.
extern const struct player (&players)[PLAYERS_MAX];

// Clears motion, input and presence; position, facing, name and score stay.
void player_reset(struct player* p);
// Resets every slot and its score.
void players_reset();
// physics set: one movement step of every connected player; clear: smooths the facing of the
// connected players other than the local one over t seconds.
void players_update(float t, bool physics);
void player_move(struct player* p, float t, int id);
// Moves the player (in server axes) by its velocity as far as the blocks let it.
void player_clip_move(struct player* p, float t);
// Stands a crouching player up if there is room; true when it did.
bool player_try_uncrouch(struct player* p);
// Whether a point in server axes blocks movement.
bool physics_clip(float x, float y, float z);
// The local player's keys, crouch, jump, tool fallback and facing; once per frame.
void player_control_local(float t);

// The whole slot, as saved before (tests).
void player_restore(int id, const struct player* saved);

// What the server (or a demo) says of a slot.
void player_connect(int id);
// A player enters the slot: reset, alive, with its team, gun and full ammunition; name is a
// buffer of the record's name size.
void player_join(int id, const char* name, uint8_t team, uint8_t weapon, int magazine, int reserve);
// Where a joined player spawns, facing the other team's side; unplaced, it keeps its last
// position and is off the maps until a position comes.
void player_spawn(int id, const float pos[3], bool placed);
void player_killed(int id);
void player_leave(int id);
void player_place(int id, const float pos[3]);
void player_face(int id, const float orientation[3]);
void player_stop(int id);
// A world update's entry: the facing, and the position unless it moved less than 0.1.
void player_from_world(int id, const float pos[3], const float orientation[3]);
// The server sends no position for the player: it is too far away to be seen.
void player_out_of_range(int id);
// The movement keys (kept for the local player, who has its own) and the jump.
void player_from_input(int id, uint8_t keys);
// The buttons of a remote player, and when each was last pressed.
void player_from_weapon_input(int id, uint8_t input, float now);
void player_set_tool(int id, uint8_t tool);
void player_set_weapon(int id, uint8_t weapon);
void player_set_block_color(int id, const uint8_t rgb[3]);
void player_set_score(int id, int score);
// The score grows by points, up to INT_MAX.
void player_add_score(int id, int points);
void player_fill_ammo(int id, int magazine, int reserve);
// A demo's recording player: a tool beyond TOOL_GRENADE is not taken.
void player_demo_state(int id, const float pos[3], const float orientation[3], uint8_t keys,
                       uint8_t weapon_input, uint8_t tool, bool alive);

// What the world's simulation and drawing keep per slot.
void player_set_spade(int id, uint8_t active, uint8_t action, float time);
// A remote player's simulated shot now: one round fewer.
void player_remote_shot(int id, float now);
// Where the slot was last drawn; an id outside the table (a figure) keeps nothing.
void player_set_drawn(int id, const float screen_box[6], const float gun_tip[6]);

// The local player's tools and buttons.
void player_choose_tool(uint8_t tool, float now);
// The held tool is raised now (a change, a reload): tools wait and the animation starts.
void player_tool_raise(float now);
// A cancelled reload: tools are ready at once and the animation stops.
void player_tool_times_clear();
void player_mark_tool_use(float now);
void player_mark_primary(float now);
void player_mark_secondary(float now);
void player_toggle_aim();
void player_aim_off();
// Within 0.3 s of a tool change no tool is used: true then, with the use marked now, a held
// primary restarted and the aim off.
bool player_tool_held_back(float now);
// The raise or reload animation ends 0.5 s after it started.
void player_item_anim_update(float now);

// Convert pos, visual_pos, velocity and orientation in place between client and server axes.
void player_to_wire_axes(struct player* p);
void player_to_client_axes(struct player* p);
