/*
 * Runs the guns, spade, grenades and block building, and tells the server what the local player
 * did. weapon_update advances a reload or fires for the local player, while weapon_remote_fire
 * shows other players' shots without sending anything or damaging the map. Guns and spade share
 * the effects of a hit. The checks before a use read the times that earlier uses recorded, and
 * cells and positions are turned into server axes before they are sent.
 */
#include "game/weapon.h"

#include "core/rand.h"
#include "game/camera.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/session.h"
#include "game/tracer.h"
#include "net/network.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>

static int weapon_index(int weapon) {
  return weapon >= 0 && weapon < 3 ? weapon : 0;
}

float weapon_fire_delay(int weapon) {
  static const float delays[3] = {0.5F, 0.1F, 1.0F};
  return delays[weapon_index(weapon)];
}

const char* weapon_name(int weapon) {
  static const char* const names[3] = {"Rifle", "SMG", "Shotgun"};
  return names[weapon_index(weapon)];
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
  int weapon = players[local_player.id].weapon;
  local_gun_fill((uint8_t)weapon_magazine_size(weapon), (uint8_t)weapon_reserve_size(weapon));
}

// Per weapon: scatter, vertical kick, horizontal jitter, block damage.
static const struct {
  float spread, kick, jitter;
  int block_damage;
} weapon_table[3] = {
    {0.006F, 0.05F, 0.0001F, 50},
    {0.012F, 0.0125F, 0.00005F, 34},
    {0.024F, 0.1F, 0.0002F, 20},
};

// Each axis gets the difference of two random numbers, which favours small errors over large ones.
// Aiming halves the scatter, and crouching halves it again except for the shotgun: an SMG goes
// from 0.012 to 0.003. The direction is not made unit length again.
void weapon_spread(const struct player* p, float direction[3]) {
  float s = weapon_table[weapon_index(p->weapon)].spread;
  if (p->weapon_input & PLAYER_INPUT_SECONDARY)
    s *= 0.5F;
  if ((p->input_keys & PLAYER_KEY_CROUCH) && p->weapon != 2)
    s *= 0.5F;
  for (int k = 0; k < 3; k++) {
    int r1 = rand_next(), r2 = rand_next();
    direction[k] += (float)(r1 - r2) / 16383.0F * s;
  }
}

void weapon_reload(float now) {
  int weapon = players[local_player.id].weapon;
  if (local_player.reserve == 0 || local_player.reloading)
    return;
  int size = weapon_magazine_size(weapon);
  // Rounds that could be loaded: with 7 of 10 in the magazine and 2 in reserve it is min(10, 2, 3)
  // = 2. The number just decides whether a reload starts; a full magazine gives 0.
  int n = std::min({size, (int)local_player.reserve, size - (int)local_player.magazine});
  if (n < 1)
    return;
  local_reload_begin(now);
  static struct sound_wave* sounds[3] = {&sound_semireload, &sound_smgreload, &sound_shotgunreload};
  sound_play(SOUND_LISTENER, sounds[weapon_index(weapon)], 0, 0, 0);
  network_send_reload(local_player.magazine, local_player.reserve);
}

void weapon_reload_cancel() {
  if (!local_player.reloading || players[local_player.id].weapon != 2)
    return;
  local_reload_end();
  player_tool_times_clear();
}

void weapon_update(float now) {
  const struct player* local = &players[local_player.id];
  int weapon = local->weapon;
  if (local_player.reloading && weapon == 2) {
    if (now - local_player.reload_time >= 0.5F) {
      if (local_reload_shell(now, weapon_magazine_size(weapon)))
        sound_play(SOUND_LISTENER, &sound_shotgunreload, 0, 0, 0);
      else
        sound_play(SOUND_LISTENER, &sound_cock, 0, 0, 0);
    }
  } else if (local_player.reloading && now - local_player.reload_time >= 2.5F) {
    local_reload_finish(weapon_magazine_size(weapon));
  }
  // Tested again because the step above may have ended the reload, in which case a shot can follow
  // in the same call.
  if (local_player.reloading) {
    if (local->held_tool == TOOL_GUN)
      player_tool_raise(now);
    return;
  }
  if (session.menu == 0 && now - local->tool_switch_time >= 0.5F &&
      (local->weapon_input & PLAYER_INPUT_PRIMARY) && local->held_tool == TOOL_GUN &&
      local_player.magazine > 0 && now - local_player.last_shot >= weapon_fire_delay(weapon)) {
    weapon_fire(now);
    local_shot(now);
  }
}

// The blood of a hit on a player, at the part's height.
static void weapon_hit_player(const struct camera_hit* hit) {
  const struct player* target = &players[hit->player_id];
  sound_play(SOUND_IN_WORLD, hit->body_part == HIT_HEAD ? &sound_whack : &sound_hitplayer,
             target->visual_pos[0], target->visual_pos[1], target->visual_pos[2]);
  static const float part_height[4] = {0, 1, 0.25F, -1}; // torso, head, arms, legs
  particle_create(0x0000FF, target->visual_pos[0],
                  target->visual_pos[1] + part_height[hit->body_part & 3], target->visual_pos[2],
                  3.5F, 1.0F, 8, 0.1F, 0.4F);
}

// Chips of a block, at the centre of the cell the ray came from.
static void weapon_block_chips(const struct camera_hit* hit) {
  particle_create(map_get(map_int(hit->pos[0]), map_int(hit->pos[1]), map_int(hit->pos[2])),
                  (float)hit->previous[0] + 0.5F, (float)hit->previous[1] + 0.5F,
                  (float)hit->previous[2] + 0.5F, 2.5F, 1.0F, 4, 0.1F, 0.25F);
}

// Works for any player's slot, but just the local one damages the map and sends messages; the
// others get the sounds and particles.
void weapon_spade_update(int id, float now) {
  const struct player* p = &players[id];
  if (!p->alive || p->held_tool != TOOL_SPADE || now - p->tool_use_time < WEAPON_TOOL_DELAY)
    return;
  bool local = id == local_player.id;
  bool primary = p->weapon_input & PLAYER_INPUT_PRIMARY;
  bool secondary = p->weapon_input & PLAYER_INPUT_SECONDARY;
  if (!primary && !secondary) {
    // A swing ends; a dig starts over at the next press.
    uint8_t action = p->spade_action == 1 ? 0 : p->spade_action;
    player_set_spade(id, 0, action, p->spade_action == 2 ? 0 : p->spade_time);
    return;
  }
  struct camera_hit hit;
  uint8_t action;
  if (primary) {
    if (now - p->spade_time <= 0.2F)
      return;
    camera_hit_test_from_player(&hit, id, 4);
    // A block at height 0 counts as a miss. One at height 1 is struck and chips but is not
    // removed.
    if (hit.kind == HIT_BLOCK && hit.pos[1] >= 1.0F) {
      int x = map_int(hit.pos[0]), y = map_int(hit.pos[1]), z = map_int(hit.pos[2]);
      sound_play(SOUND_IN_WORLD, &sound_hitground, (float)x + 0.5F, (float)y + 0.5F,
                 (float)z + 0.5F);
      // local is tested first, so another player's swing adds no damage here. At 50 a swing the
      // second one reaches 100 and breaks the block.
      if (local && map_damage(x, y, z, 50) >= 100 && y > 1) {
        const int cell[3] = {x, y, z};
        int wire[3];
        weapon_wire_cell(cell, wire);
        network_send_block_action(1, wire);
        local_block_gain();
      } else {
        weapon_block_chips(&hit);
      }
    } else if (hit.kind == HIT_PLAYER) {
      sound_play_at_player(&sound_whack, p->visual_pos, id);
      weapon_hit_player(&hit);
      if (local) {
        // The 4 stands where a gun sends the body part, so the spade sends the same value
        // whichever part was struck.
        network_send_hit(hit.player_id, 4);
      }
    } else {
      sound_play_at_player(&sound_woosh, p->visual_pos, id);
    }
    action = 1;
  } else {
    if (now - p->spade_time <= 1.0F)
      return;
    // From rest the first pass finds the spade inactive and merely starts the timing; the dig
    // comes once more than a second has passed with the button still held.
    if (p->spade_active) {
      camera_hit_test_from_player(&hit, id, 4);
      if (hit.kind == HIT_BLOCK && hit.pos[1] > 1.0F) {
        sound_play(SOUND_IN_WORLD, &sound_hitground, hit.pos[0] + 0.5F, hit.pos[1] + 0.5F,
                   hit.pos[2] + 0.5F);
        if (local) {
          const int cell[3] = {map_int(hit.pos[0]), map_int(hit.pos[1]), map_int(hit.pos[2])};
          int wire[3];
          weapon_wire_cell(cell, wire);
          network_send_block_action(2, wire);
        }
      } else {
        sound_play_at_player(&sound_woosh, p->visual_pos, id);
      }
    }
    action = 2;
  }
  player_set_spade(id, 1, action, now);
}

// Casts one ray even for the shotgun, where weapon_fire casts eight. The scatter is drawn anew
// here, so what this ray meets is for show and the server is not told of it.
void weapon_remote_fire(int id, float now) {
  const struct player* p = &players[id];
  if (!p->alive || p->held_tool != TOOL_GUN || !(p->weapon_input & PLAYER_INPUT_PRIMARY) ||
      now - p->last_shot_time <= weapon_fire_delay(p->weapon) || p->magazine < 1)
    return;
  int weapon = weapon_index(p->weapon);
  player_remote_shot(id, now);
  static struct sound_wave* shots[3] = {&sound_semishoot, &sound_smgshoot, &sound_shotgunshoot};
  sound_play_at_player(shots[weapon], p->visual_pos, id);
  float direction[3] = {p->orientation[0], p->orientation[1], p->orientation[2]};
  weapon_spread(p, direction);
  bool crouched = p->input_keys & PLAYER_KEY_CROUCH;
  const float eye[3] = {p->visual_pos[0], p->visual_pos[1] + (crouched ? 1.05F : 1.1F),
                        p->visual_pos[2]};
  struct camera_hit hit;
  camera_hit_test(&hit, id, eye, direction, 128);
  tracer_add(weapon, eye[0], eye[1], eye[2], 8 * direction[0] + p->velocity[0],
             8 * direction[1] + p->velocity[1], 8 * direction[2] + p->velocity[2]);
  particle_casing(p);
  if (hit.kind == HIT_BLOCK)
    weapon_block_chips(&hit);
  else if (hit.kind == HIT_PLAYER)
    weapon_hit_player(&hit);
}

void weapon_fire(float now) {
  const struct player* local = &players[local_player.id];
  int weapon = weapon_index(local->weapon);
  // Each shotgun ray has its own scatter, block damage, hit message and tracer, while recoil,
  // sound and casing come once after the loop.
  int rays = weapon == 2 ? 8 : 1;
  bool crouched = local->input_keys & PLAYER_KEY_CROUCH;
  float eye[3] = {local->visual_pos[0], local->visual_pos[1] + (crouched ? 1.05F : 1.1F),
                  local->visual_pos[2]};
  for (int r = 0; r < rays; r++) {
    float direction[3] = {local->orientation[0], local->orientation[1], local->orientation[2]};
    weapon_spread(local, direction);
    struct camera_hit hit;
    camera_hit_test(&hit, local_player.id, eye, direction, 128);
    network_send_weapon_input_change(local->weapon_input);
    network_send_orientation(local->orientation);

    if (hit.kind == HIT_BLOCK && hit.pos[1] >= 1.0F) {
      int x = map_int(hit.pos[0]), y = map_int(hit.pos[1]), z = map_int(hit.pos[2]);
      // Damage adds up to 100: two rifle hits at 50, three SMG hits at 34 or five shotgun rays at
      // 20.
      if (map_damage(x, y, z, weapon_table[weapon].block_damage) >= 100 && y > 1) {
        const int cell[3] = {x, y, z};
        int wire[3];
        weapon_wire_cell(cell, wire);
        network_send_block_action(1, wire);
      } else {
        weapon_block_chips(&hit);
      }
    } else if (hit.kind == HIT_PLAYER) {
      weapon_hit_player(&hit);
      network_send_hit(hit.player_id, hit.body_part);
    }
    tracer_add(weapon, eye[0], eye[1], eye[2], 8 * direction[0] + local->velocity[0],
               8 * direction[1] + local->velocity[1], 8 * direction[2] + local->velocity[2]);
  }

  // Recoil: a kick up and a jitter sideways, stronger on the move and in the air.
  int ms = (int)(clock_now() * 1000.0F);
  // The clock, not chance, sets the jitter. The value runs over 512 ms from -255.5 to 255.5 and
  // changes sign every other stretch, which joins the stretches into a sweep to and fro: at 511 ms
  // and at 512 ms it is -255.5. For the rifle the limit is 255.5 * 0.0001 = 0.02555.
  float jitter = ((float)(ms % 512) - 255.5F) * weapon_table[weapon].jitter;
  if (!(ms & 512))
    jitter = -jitter;
  float kick = weapon_table[weapon].kick;
  bool moving = local->input_keys &
                (PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT);
  if (moving && !(local->weapon_input & PLAYER_INPUT_SECONDARY)) {
    jitter *= 2;
    kick *= 2;
  }
  // The factors multiply: a rifle's kick of 0.05 becomes 0.2 when running in the air without
  // aiming. In the air crouching brings nothing.
  if (local->airborne) {
    jitter *= 2;
    kick *= 2;
  } else if (crouched) {
    jitter *= 0.5F;
    kick *= 0.5F;
  }
  float oy = local->orientation[1];
  // The root fades the sideways part out as the view nears straight up or down: it is 1 at level
  // and 0 at oy = 1. fmaxf keeps a rounding error above 1 from giving the root of a negative
  // number.
  camera_turn(sqrtf(fmaxf(0.0F, 1.0F - oy * oy * oy * oy)) * jitter, -kick);
  static struct sound_wave* shots[3] = {&sound_semishoot, &sound_smgshoot, &sound_shotgunshoot};
  sound_play(SOUND_LISTENER, shots[weapon], 0, 0, 0);
  particle_casing(local);
  (void)now;
}

bool weapon_grenade_ready(float now) {
  const struct player* local = &players[local_player.id];
  return camera.mode == CAMERA_FIRST_PERSON && local->held_tool == TOOL_GRENADE &&
         local_player.grenades > 0 && now - local->tool_use_time >= WEAPON_TOOL_DELAY;
}

// The local player's position in server axes.
static void weapon_wire_pos(float out[3]) {
  const float* pos = players[local_player.id].pos;
  out[0] = pos[0];
  out[1] = pos[2];
  out[2] = protocol_flip_z(pos[1]);
}

void weapon_grenade_throw(float now) {
  const struct player* local = &players[local_player.id];
  local_grenade_take();
  // The fuse burns from the press: after 1.2 s in the hand 1.8 s are left. At 3 s or more it is 0
  // and the grenade is sent without velocity.
  float fuse = 3.0F - (now - local->primary_time);
  float pos[3], velocity[3] = {0, 0, 0};
  weapon_wire_pos(pos);
  if (fuse > 0) {
    const float *o = local->orientation, *v = local->velocity;
    velocity[0] = o[0] + v[0];
    velocity[1] = o[2] + v[2];
    // A velocity has no origin, so its height is negated and not put through protocol_flip_z as a
    // position is.
    velocity[2] = -(o[1] + v[1]);
  } else {
    fuse = 0;
  }
  network_send_grenade(fuse, pos, velocity);
  player_mark_tool_use(now);
}

void weapon_grenade_held(float now) {
  local_grenade_take();
  float pos[3], velocity[3] = {0, 0, 0};
  weapon_wire_pos(pos);
  network_send_grenade(0, pos, velocity);
  // Restarting the press time keeps session_local_actions from sending another grenade on the next
  // frame; with the button still held it waits another 3 s.
  player_mark_primary(now);
}

void weapon_wire_cell(const int cell[3], int wire[3]) {
  wire[0] = cell[0];
  wire[1] = cell[2];
  wire[2] = protocol_flip_z(cell[1]);
}

bool weapon_build_cell(int cell[3]) {
  if (!camera_pick_block(0, cell) || cell[1] <= 1)
    return false;
  float dx = (float)cell[0] - camera.x, dy = (float)cell[1] - camera.y,
        dz = (float)cell[2] - camera.z;
  // Measured from the camera to the cell's corner, not its centre; 5 units or more is out of
  // reach.
  return dx * dx + dy * dy + dz * dz < 25.0F;
}

bool weapon_block_place(float now, int wire[3]) {
  const struct player* local = &players[local_player.id];
  int cell[3];
  if (now - local->tool_use_time < WEAPON_TOOL_DELAY || local_player.blocks == 0 ||
      !weapon_build_cell(cell))
    return false;
  // Never into the camera's own cell or the one below it.
  int cx = map_int(camera.x), cy = map_int(camera.y), cz = map_int(camera.z);
  if (cell[0] == cx && cell[2] == cz && (cell[1] == cy || cell[1] == cy - 1))
    return false;
  // Reached when nothing can fail any more, so a refused placement costs neither a block nor the
  // delay.
  player_mark_tool_use(now);
  local_block_take();
  weapon_wire_cell(cell, wire);
  return true;
}

void weapon_line_begin(float now) {
  if (now - players[local_player.id].tool_use_time < WEAPON_TOOL_DELAY)
    return;
  int cell[3];
  if (weapon_build_cell(cell))
    local_line_begin(cell);
}

bool weapon_line_finish(float now, int wire_start[3], int wire_end[3]) {
  const struct player* local = &players[local_player.id];
  bool active = local_player.line_active;
  // The drag ends whatever the checks below say, which is why line_active is read before.
  // line_start has to outlive this call, as it is read further down.
  local_line_end();
  int end[3];
  if (!active || local->held_tool != TOOL_BLOCK || !weapon_build_cell(end))
    return false;
  weapon_wire_cell(local_player.line_start, wire_start);
  weapon_wire_cell(end, wire_end);
  // With no output array the call serves to count the cells, which is the price in blocks.
  // local_blocks_take has the last word, after both ends are written and the delay restarted.
  int n = map_cube_line(wire_start[0], wire_start[1], wire_start[2], wire_end[0], wire_end[1],
                        wire_end[2], nullptr);
  player_mark_tool_use(now);
  return local_blocks_take(n);
}
