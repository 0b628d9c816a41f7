// Sound effects through OpenAL: the game's 40 waves, one-shot sources in the world or at the
// listener, and the listener that follows the camera.
#pragma once

#include "core/locked_array.h"

enum { SOUND_IN_WORLD = 0, SOUND_LISTENER = 1 };

struct sound_wave {
  unsigned int buffer; // OpenAL buffer name
  float ref_distance;  // blocks
  float max_distance;  // blocks
};

struct sound_source {
  unsigned int source; // OpenAL source name
  unsigned char listener_relative;
  int player_id; // -1 when not attached to a player
};

// 0 once the audio device or its context could not be opened: every call is then a no-op.
extern int sound_enabled;
// Silences every later play (true) or lets them sound again (false); returns whether sound
// was silenced before, to be handed back when done.
bool sound_mute(bool muted);
// The sources still playing (struct sound_source items).
extern struct locked_array sound_sources;

extern struct sound_wave sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
extern struct sound_wave sound_wade1, sound_wade2, sound_wade3, sound_wade4;
extern struct sound_wave sound_jump, sound_land, sound_waterjump, sound_waterland;
extern struct sound_wave sound_explode, sound_waterexplode, sound_grenadebounce, sound_pin;
extern struct sound_wave sound_fallhurt, sound_pickup, sound_horn;
extern struct sound_wave sound_semishoot, sound_semireload, sound_smgshoot, sound_smgreload;
extern struct sound_wave sound_shotgunshoot, sound_shotgunreload, sound_cock;
extern struct sound_wave sound_hitground, sound_hitplayer, sound_build, sound_woosh, sound_whack;
extern struct sound_wave sound_death, sound_beep1, sound_beep2, sound_switch, sound_empty;
extern struct sound_wave sound_intro, sound_debris, sound_bounce, sound_impact;

// Set by the player module: stores the player's pos and velocity (blocks) and returns false
// once the slot holds no player. It gets the id as passed to sound_play_at_player, unchecked,
// and runs under the lock of sound_sources. Unset, attached sounds stay where they started.
extern bool (*sound_player_state)(int player_id, float pos[3], float velocity[3]);
// Set by the camera module: its position and velocity (blocks) and its horizontal and vertical
// angles (radians). Unset, the listener is not moved.
extern void (*sound_camera_state)(float pos[3], float velocity[3], float* h, float* v);

// Opens the default device and loads every wave; without a device the game stays silent.
void sound_init();
// Loads a WAV file as mono 16-bit; a file that cannot be read ends the program.
void sound_load(struct sound_wave* wave, const char* path, float ref_distance, float max_distance);
// type SOUND_LISTENER plays at the listener and ignores the position; any other type plays at
// (x, y, z) in blocks.
void sound_play(int type, struct sound_wave* wave, float x, float y, float z);
// Plays at pos (the player's position) and follows that player while it plays.
void sound_play_at_player(struct sound_wave* wave, const float pos[3], int player_id);
// Listener gain, 0 to 1. Harmless before sound_init.
void sound_set_volume(float gain);
// Per frame: moves the listener to the camera, moves attached sources, drops finished ones.
void sound_update();
