/*
 * Holds the one record of the local player and the small changes allowed to it. The record itself
 * is private to this code, and readers see it through a const reference, so a change shows at once
 * without copying. Stock counts are unsigned bytes, so each function that spends checks for zero
 * first, as a wrap would turn 0 into 255. Times come from the caller as now, and must share one
 * clock to be comparable.
 */
#include "game/local.h"

#include "game/player.h"

#include <algorithm>
#include <cstring>

// As before any game: no hit, death or shot yet.
static constexpr struct local_player_state start = {
    .previous_tool = TOOL_SPADE,
    .last_shot = -100.0F,
    .damage_time = -100.0F,
    .death_time = -100.0F,
    .countdown_shown = 255,
};
static struct local_player_state state = start;
const struct local_player_state& local_player = state;

// The most blocks one carries.
static const uint8_t BLOCKS_MAX = 50;

void local_restore(const struct local_player_state* saved) {
  state = *saved;
}

void local_reset() {
  state = start;
}

void local_set_id(uint8_t id) {
  state.id = id;
}

void local_restock() {
  state.health = 100;
  state.blocks = BLOCKS_MAX;
  state.grenades = 3;
}

void local_set_health(uint8_t health) {
  state.health = health;
}

// Without hurt the time of the last hit stays, and without source its place does, so an older hit
// can still be read.
void local_health_from_server(uint8_t health, bool hurt, float now, const float source[3]) {
  state.health = health;
  if (hurt)
    state.damage_time = now;
  if (source)
    memcpy(state.damage_source, source, sizeof(state.damage_source));
}

// With no killer the last hit's time and place are kept. Health is not touched here.
void local_died(float now, uint8_t delay, const float killer_pos[3]) {
  state.death_time = now;
  state.respawn_delay = delay;
  state.countdown_shown = 255;
  if (killer_pos) {
    state.damage_time = now;
    memcpy(state.damage_source, killer_pos, sizeof(state.damage_source));
  }
}

void local_countdown_show(uint8_t n) {
  state.countdown_shown = n;
}

void local_set_previous_tool(uint8_t tool) {
  state.previous_tool = tool;
}

void local_gun_fill(uint8_t magazine, uint8_t reserve) {
  state.magazine = magazine;
  state.reserve = reserve;
  state.reloading = false;
}

// Unlike local_gun_fill, this leaves a reload in progress running.
void local_ammo_from_server(uint8_t magazine, uint8_t reserve) {
  state.magazine = magazine;
  state.reserve = reserve;
}

void local_shot(float now) {
  if (state.magazine > 0)
    state.magazine--;
  state.last_shot = now;
}

void local_reload_begin(float now) {
  state.reloading = true;
  state.reload_time = now;
}

void local_reload_end() {
  state.reloading = false;
}

bool local_reload_shell(float now, int size) {
  // The server's count of a reload may have emptied the reserve or filled the magazine
  // meanwhile (a server can answer with the finished count at once).
  if (state.reserve > 0 && state.magazine < size) {
    state.reserve--;
    state.magazine++;
  }
  // With size 6, magazine 4 and reserve 3, the shell makes it 5 and 2 and the reload goes on; with
  // reserve 1 it makes 5 and 0 and ends.
  if (state.magazine >= size || state.reserve == 0) {
    state.reloading = false;
    return false;
  }
  state.reload_time = now;
  return true;
}

void local_reload_finish(int size) {
  state.reloading = false;
  // The least of a whole magazine, the reserve and the free room. Size 10, magazine 4 and reserve
  // 3 move 3 rounds, giving 7 and 0. A magazine above size would give a negative count, so 0 is
  // the floor.
  int n = std::max(0, std::min({size, (int)state.reserve, size - (int)state.magazine}));
  state.reserve = (uint8_t)(state.reserve - n);
  state.magazine = (uint8_t)(state.magazine + n);
}

void local_block_take() {
  if (state.blocks > 0)
    state.blocks--;
}

bool local_blocks_take(int n) {
  // A negative n is refused too, since taking it away would add blocks.
  if (n < 0 || state.blocks < n)
    return false;
  state.blocks = (uint8_t)(state.blocks - n);
  return true;
}

void local_block_gain() {
  if (state.blocks < BLOCKS_MAX)
    state.blocks++;
}

void local_grenade_take() {
  if (state.grenades > 0)
    state.grenades--;
}

void local_line_begin(const int cell[3]) {
  memcpy(state.line_start, cell, sizeof(state.line_start));
  state.line_active = true;
}

void local_line_end() {
  state.line_active = false;
}
