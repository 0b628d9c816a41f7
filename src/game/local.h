// The local player's own record: its id, stock, gun, drag-build, damage and death. Everyone
// reads local_player; only the functions below change it.
#pragma once

#include <cstdint>

struct local_player_state {
  uint8_t id; // the local player's slot in players[]
  // The stock, kept by the messages and the tools.
  uint8_t health, blocks, grenades, magazine, reserve;
  uint8_t previous_tool; // the tool held before the last change, for the quick swap
  // The gun: when it last fired; a reload in progress and when it started (or last shell).
  float last_shot;
  bool reloading;
  float reload_time;
  // The drag-build: its start cell (client axes) while active.
  bool line_active;
  int line_start[3];
  // The last hit taken (its time and where it came from, client axes), and the last death.
  float damage_time;
  float damage_source[3];
  float death_time;
  uint8_t respawn_delay;
  uint8_t countdown_shown; // the respawn countdown's last value shown; 255 after a death
};
extern const struct local_player_state& local_player;

// The whole record, as saved before (tests).
void local_restore(const struct local_player_state* saved);
// The whole record as before any game (a demo's start).
void local_reset();

void local_set_id(uint8_t id);
// Health, blocks and grenades full.
void local_restock();
void local_set_health(uint8_t health);
// A health the server sends; hurt marks it a hit now; source (client axes) is where it came
// from, nullptr when the message's could not be used.
void local_health_from_server(uint8_t health, bool hurt, float now, const float source[3]);
// Died now, to respawn after delay seconds; killer_pos is the killer's position, nullptr for
// a death of one's own doing.
void local_died(float now, uint8_t delay, const float killer_pos[3]);
void local_countdown_show(uint8_t n);
void local_set_previous_tool(uint8_t tool);

// A full gun: the reload, if any, ends.
void local_gun_fill(uint8_t magazine, uint8_t reserve);
// The magazine and reserve the server counts.
void local_ammo_from_server(uint8_t magazine, uint8_t reserve);
// One round fired now.
void local_shot(float now);
void local_reload_begin(float now);
void local_reload_end();
// The shotgun's next shell, from the reserve while the magazine of size has room; true while
// the reload goes on (the next shell timed from now), false once it is done.
bool local_reload_shell(float now, int size);
// A whole magazine reload for a magazine of size, as far as the reserve goes; it ends.
void local_reload_finish(int size);

// A block spent; n blocks spent (false, none spent, when fewer are in stock); a block gained
// back (50 at most).
void local_block_take();
bool local_blocks_take(int n);
void local_block_gain();
// A grenade gone, if there was one.
void local_grenade_take();

void local_line_begin(const int cell[3]);
void local_line_end();
