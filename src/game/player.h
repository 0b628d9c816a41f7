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

extern struct player players[PLAYERS_MAX];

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

// Convert pos, visual_pos, velocity and orientation in place between client and server axes.
void player_to_wire_axes(struct player* p);
void player_to_client_axes(struct player* p);
