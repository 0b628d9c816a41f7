/*
 * Applies the local player's weapon, grenade and block rules and turns the results into server
 * coordinates. Ammunition comes from small per-weapon tables, while grenades and blocks share one
 * cooldown kept in the player's tool_use_time. A block line takes two calls: weapon_line_begin
 * stores the start cell, and weapon_line_finish consumes it and charges the whole line at once.
 */
#include "weapon.h"

#include "camera.h"
#include "map.h"
#include "network_packets.h"
#include "player.h"

#include <cmath>

float local_last_shot = 0.0F;
bool weapon_line_active = false;
int weapon_line_start[3];

static const float TOOL_DELAY = 0.5F;

// An index outside 0 to 2 falls back to entry 0, so the three tables below are never read out of
// bounds.
static int weapon_index(int weapon) {
  return weapon >= 0 && weapon < 3 ? weapon : 0;
}

float weapon_fire_delay(int weapon) {
  static const float delays[3] = {0.5F, 0.1F, 1.0F};
  return delays[weapon_index(weapon)];
}

int weapon_magazine_size(int weapon) {
  static const int sizes[3] = {10, 30, 6};
  return sizes[weapon_index(weapon)];
}

int weapon_reserve_size(int weapon) {
  static const int sizes[3] = {50, 120, 48};
  return sizes[weapon_index(weapon)];
}

void weapon_restock() {
  int weapon = players[local_player_id].weapon;
  local_magazine = (uint8_t)weapon_magazine_size(weapon);
  local_reserve = (uint8_t)weapon_reserve_size(weapon);
}

bool weapon_grenade_ready(float now) {
  const struct player* local = &players[local_player_id];
  return camera_mode == CAMERA_FIRST_PERSON && local->held_tool == TOOL_GRENADE &&
         local_grenades > 0 && now - local->tool_use_time >= TOOL_DELAY;
}

// The local player's position in server axes.
static void weapon_wire_pos(float out[3]) {
  const float* pos = players[local_player_id].pos;
  out[0] = pos[0];
  out[1] = pos[2];
  out[2] = 63.0F - pos[1];
}

// Takes one grenade without checking the count, so weapon_grenade_ready has to hold first.
void weapon_grenade_throw(float now) {
  struct player* local = &players[local_player_id];
  local_grenades--;
  // The fuse runs from primary_time: with primary_time 10.0 and now 11.2, 1.8 seconds remain. From
  // 3 seconds on it is sent as 0 with no velocity.
  float fuse = 3.0F - (now - local->primary_time);
  float pos[3], velocity[3] = {0, 0, 0};
  weapon_wire_pos(pos);
  if (fuse > 0) {
    const float *o = local->orientation, *v = local->velocity;
    velocity[0] = o[0] + v[0];
    velocity[1] = o[2] + v[2];
    // Only the sign flips here; the 63 offset applies to positions, not directions.
    velocity[2] = -(o[1] + v[1]);
  } else {
    fuse = 0;
  }
  network_send_grenade(fuse, pos, velocity);
  local->tool_use_time = now;
}

void weapon_grenade_held(float now) {
  struct player* local = &players[local_player_id];
  if (local_grenades > 0)
    local_grenades--;
  float pos[3], velocity[3] = {0, 0, 0};
  weapon_wire_pos(pos);
  network_send_grenade(0, pos, velocity);
  local->primary_time = now;
}

// Swaps y and z and flips the height: cell (5, 10, 7) becomes (5, 7, 53).
void weapon_wire_cell(const int cell[3], int wire[3]) {
  wire[0] = cell[0];
  wire[1] = cell[2];
  wire[2] = 63 - cell[1];
}

// Refuses the two lowest layers and cells 5 or more units away, measured from the camera to the
// cell's lowest corner.
bool weapon_build_cell(int cell[3]) {
  if (!camera_pick_block(0, cell) || cell[1] <= 1)
    return false;
  float dx = (float)cell[0] - camera_x, dy = (float)cell[1] - camera_y,
        dz = (float)cell[2] - camera_z;
  return dx * dx + dy * dy + dz * dz < 25.0F;
}

bool weapon_block_place(float now, int wire[3]) {
  struct player* local = &players[local_player_id];
  int cell[3];
  if (now - local->tool_use_time < TOOL_DELAY || local_blocks == 0 || !weapon_build_cell(cell))
    return false;
  // Never into the camera's own cell or the one below it.
  int cx = (int)camera_x, cy = (int)camera_y, cz = (int)camera_z;
  if (cell[0] == cx && cell[2] == cz && (cell[1] == cy || cell[1] == cy - 1))
    return false;
  // Reached only once every check has passed, so a refused attempt costs neither a block nor the
  // delay.
  local->tool_use_time = now;
  local_blocks--;
  weapon_wire_cell(cell, wire);
  return true;
}

void weapon_line_begin(float now) {
  if (now - players[local_player_id].tool_use_time < TOOL_DELAY)
    return;
  if (weapon_build_cell(weapon_line_start))
    weapon_line_active = true;
}

bool weapon_line_finish(float now, int wire_start[3], int wire_end[3]) {
  struct player* local = &players[local_player_id];
  bool active = weapon_line_active;
  // Cleared before any check, so a refused finish also ends the line.
  weapon_line_active = false;
  int end[3];
  if (!active || local->held_tool != TOOL_BLOCK || !weapon_build_cell(end))
    return false;
  weapon_wire_cell(weapon_line_start, wire_start);
  weapon_wire_cell(end, wire_end);
  int n = map_cube_line(wire_start[0], wire_start[1], wire_start[2], wire_end[0], wire_end[1],
                        wire_end[2], nullptr);
  // Set before the block count is compared, so a line that is too long still restarts the delay,
  // and both wire arrays are already filled.
  local->tool_use_time = now;
  if (local_blocks < n)
    return false;
  local_blocks = (uint8_t)(local_blocks - n);
  return true;
}
