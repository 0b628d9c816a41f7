/*
 * Owns the table of players and moves them. player_control_local turns the keys, buttons and
 * camera angles into the local player's state, the setters write what comes from elsewhere, and
 * players_update then runs player_move on the connected slots. Living players are moved in server
 * axes, where z points down: player_move converts the player in place, lets player_clip_move
 * collide it with the map, and converts it back. Outside that span positions are in client axes.
 * The functions for the local player find their slot through local_player.id, so it must be set
 * before they are called.
 */
#include "game/player.h"
#include "game/chat.h"
#include "game/session.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "world/map.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

static struct player table[PLAYERS_MAX];
// Other files read the players through this const view; the table itself can be named only in
// here.
const struct player (&players)[PLAYERS_MAX] = table;

// Physics constants, in server axes; a step advances positions by velocity * t * 32.
static const float HALF_WIDTH = 0.45F;
// Negative is upward in server axes. Velocities are in units of 32 blocks per second, so this is
// 11.52 blocks per second.
static const float JUMP_VELOCITY = -0.36F;
static const float DIAGONAL_FACTOR = 0.70710677F;
// 0.24 is a fall of 7.68 blocks per second, and FALL_HURT at 0.58 is 18.56.
static const float LANDING_SLOWDOWN = 0.24F;
static const float FALL_HURT = 0.58F;
// Server z grows downward, so a z above 61 is a client height below 2.
static const float WADE_EYE_Z = 61.0F;
static const float CLIMB_GLIDE = 0.25F;
static const float STEP_PERIOD_SPRINT = 0.38461539F;
static const float STEP_PERIOD = 0.5F;
// The square of 0.125, which is 4 blocks per second.
static const float STEP_MIN_SPEED2 = 0.015625F;
// Equals the difference in leg length used by player_clip_move: the feet are 2.25 below the
// position when standing and 1.35 when crouched, so moving the position by 0.9 leaves them where
// they were.
static const float CROUCH_DROP = 0.9F;

static const uint8_t MOVE_KEYS =
    PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD | PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT;

// Client (x, y, z) is server (x, z, 63 - y); directions drop the 63.
static void wire_position(float* v) {
  float y = v[1];
  v[1] = v[2];
  v[2] = protocol_flip_z(y);
}

static void wire_direction(float* v) {
  float y = v[1];
  v[1] = v[2];
  v[2] = -y;
}

// Undoes wire_position: the flip is its own inverse, as 63 - (63 - y) is y.
static void client_position(float* v) {
  float z = v[2];
  v[2] = v[1];
  v[1] = protocol_flip_z(z);
}

static void client_direction(float* v) {
  float z = v[2];
  v[2] = v[1];
  v[1] = -z;
}

// Converts in place, so each call needs a matching player_to_client_axes before other code reads
// the player. orientation_smooth is not converted and stays in client axes.
void player_to_wire_axes(struct player* p) {
  wire_position(p->pos);
  wire_position(p->visual_pos);
  wire_direction(p->velocity);
  wire_direction(p->orientation);
}

void player_to_client_axes(struct player* p) {
  client_position(p->pos);
  client_position(p->visual_pos);
  client_direction(p->velocity);
  client_direction(p->orientation);
}

// Attached sounds follow their player while the slot holds one.
static bool player_sound_state(int id, float pos[3], float velocity[3]) {
  if (id < 0 || id >= PLAYERS_MAX || !table[id].connected)
    return false;
  memcpy(pos, table[id].pos, sizeof(table[id].pos));
  memcpy(velocity, table[id].velocity, sizeof(table[id].velocity));
  return true;
}

// Leaves the position, facing, name, team, weapon, ammunition and score as they were.
// players_reset clears the score itself, and player_join fills in most of the others.
void player_reset(struct player* p) {
  p->velocity[0] = p->velocity[1] = p->velocity[2] = 0.0F;
  p->held_tool = TOOL_GUN;
  p->alive = 0;
  p->connected = 0;
  p->block_color[0] = p->block_color[1] = p->block_color[2] = 111;
  p->jump = 0;
  p->airborne = 0;
  p->wade = 0;
  p->input_keys = 0;
  p->weapon_input = 0;
  p->out_of_range = 0;
}

void players_reset() {
  for (struct player& p : table) {
    player_reset(&p);
    p.score = 0;
  }
  sound_player_state = player_sound_state;
}

// True where the point is solid, in server axes: x and y are horizontal and z is the depth from
// the top. Beyond the sides and below the bottom is solid, while above the top is open, so players
// can stand or jump over the highest layer.
bool physics_clip(float x, float y, float z) {
  // Written so that a NaN coordinate counts as outside.
  if (!(x >= 0.0F && x < (float)map_size_x && y >= 0.0F && y < (float)map_size_z))
    return true;
  if (z < 0.0F)
    return false;
  // Negated so that a NaN height is solid too, and tested before the cast so that only a value
  // within the map becomes an int.
  if (!(z < (float)map_size_y))
    return true;
  int layer = (int)z;
  // The bottom (water) layer is tested one layer higher.
  if (layer == map_size_y - 1)
    layer = map_size_y - 2;
  // Depth turns into map height here. On a map 64 high, layer 10 is height 53, and layers 62 and
  // 63 both test height 1.
  return !map_isair((int)x, map_size_y - 1 - layer, (int)y);
}

// Any of the four corners of the body at height z.
static bool corners_clip(float x, float y, float z) {
  // Four points are enough, because the body is 0.9 wide and a whole block cannot fit between
  // them.
  return physics_clip(x - HALF_WIDTH, y - HALF_WIDTH, z) ||
         physics_clip(x - HALF_WIDTH, y + HALF_WIDTH, z) ||
         physics_clip(x + HALF_WIDTH, y - HALF_WIDTH, z) ||
         physics_clip(x + HALF_WIDTH, y + HALF_WIDTH, z);
}

// The leading side of the body moving along x (axis 0) or y (axis 1), at height z.
static bool side_point_clip(int axis, float along, float across, float z) {
  // along is already the leading edge, with the half width added by the caller; across is the
  // middle of the body.
  return axis == 0 ? physics_clip(along, across - HALF_WIDTH, z) ||
                         physics_clip(along, across + HALF_WIDTH, z)
                   : physics_clip(across - HALF_WIDTH, along, z) ||
                         physics_clip(across + HALF_WIDTH, along, z);
}

// The side at the body's heights, from top down to -1.36 in steps of 0.9.
static bool side_clip(int axis, float along, float across, float z, float top) {
  // Standing, top is 1.35 and the probes are 1.35, 0.45, -0.45 and -1.35; crouched they are 0.9, 0
  // and -0.9. The limit of -1.36 lets the last standing probe through despite rounding in the
  // repeated subtraction. Steps under 1 cannot miss a block between two probes.
  for (float h = top; h >= -1.36F; h -= 0.9F)
    if (side_point_clip(axis, along, across, z + h))
      return true;
  return false;
}

// The same side one block higher: the room a step-up needs.
static bool step_clip(int axis, float along, float across, float z) {
  // These are the standing probes of side_clip less 1, since a smaller z is higher.
  static const float heights[] = {0.35F, -0.55F, -1.45F, -2.35F};
  for (float h : heights)
    if (side_point_clip(axis, along, across, z + h))
      return true;
  return false;
}

// Moves x, then y, then z, each from the result of the one before, so that a player slides along a
// wall instead of stopping dead. Expects the player in server axes. A blocked axis loses its
// speed, unless the body can step up one block.
void player_clip_move(struct player* p, float t) {
  float now = clock_now();
  float* pos = p->pos;
  float* v = p->velocity;
  bool crouch = p->input_keys & PLAYER_KEY_CROUCH;
  // orientation[2] is positive when looking down, so a steep downward look prevents stepping up,
  // as crouching and sprinting do.
  bool can_climb = !crouch && !(p->input_keys & PLAYER_KEY_SPRINT) && p->orientation[2] < 0.5F;

  float nx = pos[0] + v[0] * t * 32.0F;
  float ny = pos[1] + v[1] * t * 32.0F;
  // offset leads from the position to the middle of the body and m is half its height. The head is
  // 0.45 above the position either way; the feet are 0.9 + 1.35 = 2.25 below it standing and 0.45
  // + 0.9 = 1.35 crouched.
  float offset = crouch ? 0.45F : 0.9F;
  float m = crouch ? 0.9F : 1.35F;
  float nz = pos[2] + offset;
  bool climb = false;

  float fx = v[0] < 0.0F ? -HALF_WIDTH : HALF_WIDTH;
  if (!side_clip(0, nx + fx, pos[1], nz, m)) {
    pos[0] = nx;
  } else if (can_climb && !step_clip(0, nx + fx, pos[1], nz)) {
    pos[0] = nx;
    climb = true;
  } else {
    v[0] = 0.0F;
  }

  float fy = v[1] < 0.0F ? -HALF_WIDTH : HALF_WIDTH;
  // Uses the x just accepted, so a corner is not cut by testing y from the old place.
  if (!side_clip(1, ny + fy, pos[0], nz, m)) {
    pos[1] = ny;
  } else if (can_climb && !climb && !step_clip(1, ny + fy, pos[0], nz)) {
    pos[1] = ny;
    climb = true;
  } else if (!climb) {
    // Not done when x has climbed: y then stays put but keeps its speed, halved below, and is
    // tried again on the next step.
    v[1] = 0.0F;
  }

  if (climb) {
    v[0] *= 0.5F;
    v[1] *= 0.5F;
    p->climb_time = now;
    // The body goes up a whole block in place of this step's vertical movement, and m now makes
    // the corner test look at the head.
    nz -= 1.0F;
    m = -1.35F;
  } else {
    if (v[2] < 0.0F)
      m = -m; // moving up: test the head instead of the feet
    nz += v[2] * t * 32.0F;
  }

  // Assumed in the air until the feet meet something. After a successful step-up the flag
  // therefore stays set until a later step finds the ground.
  p->airborne = 1;
  if (corners_clip(pos[0], pos[1], nz + m)) {
    if (v[2] >= 0.0F) {
      p->airborne = 0;
      // Refreshed only on ground contact, so a player who jumps out of water still counts as
      // wading while in the air.
      p->wade = pos[2] > WADE_EYE_Z;
    }
    // Stops both a landing and a bumped head. player_move recognises a landing by this zero
    // together with the speed it saved.
    v[2] = 0.0F;
  } else {
    pos[2] = nz - offset;
  }

  // After a step-up the drawn body and the camera glide up from the old height.
  memcpy(p->visual_pos, pos, sizeof(p->visual_pos));
  // Server z grows downward, so the addition draws the body lower: by 0.25 * 4 = 1 block at the
  // moment of the step, 0.6 after 0.1 s and nothing after 0.25 s.
  if (now - p->climb_time < CLIMB_GLIDE && !crouch)
    p->visual_pos[2] += (p->climb_time - now + CLIMB_GLIDE) * 4.0F;
}

// In the listener's ears for the local player seen from its own eyes, else at the player.
static void player_sound(int id, struct sound_wave* wave, const float client_pos[3]) {
  if (id == local_player.id && camera.mode == CAMERA_FIRST_PERSON)
    sound_play(SOUND_LISTENER, wave, 0.0F, 0.0F, 0.0F);
  else
    sound_play_at_player(wave, client_pos, id);
}

// The position of a player in server axes, in client axes.
static void client_pos_of(const struct player* p, float out[3]) {
  // player_move needs this for the sounds it plays while the player is still in server axes.
  out[0] = p->pos[0];
  out[1] = protocol_flip_z(p->pos[2]);
  out[2] = p->pos[1];
}

// A dead body falls and bounces off the blocks.
static void player_fall_dead(struct player* p, float t) {
  // Runs in client axes, where y points up, because player_move returns to its caller before any
  // conversion for the dead.
  p->velocity[1] -= t;
  float center[3];
  for (int k = 0; k < 3; k++)
    center[k] = p->pos[k] + p->velocity[k] * t * 32.0F;
  struct camera_box body = {};
  camera_box_set_size(&body, 0.7F, 0.15F, 0.7F);
  camera_box_set_center(&body, center[0], center[1], center[2]);
  // The box does not tell which side was hit, so the whole move is given up, the vertical speed is
  // reversed and all three parts shrink to 36%.
  if (camera_box_hits_map(&body)) {
    p->velocity[0] *= 0.36F;
    p->velocity[1] *= -0.36F;
    p->velocity[2] *= 0.36F;
  } else {
    memcpy(p->pos, center, sizeof(center));
  }
}

// One physics step: jump, push from the keys, gravity, friction, collision, then landing and
// footsteps. The velocity must be complete before player_clip_move, which both uses it and zeroes
// the blocked parts.
void player_move(struct player* p, float t, int id) {
  if (!p->alive) {
    player_fall_dead(p, t);
    return;
  }

  player_to_wire_axes(p);
  float* v = p->velocity;
  uint8_t keys = p->input_keys;
  float at[3];

  if (p->jump) {
    client_pos_of(p, at);
    player_sound(id, p->wade ? &sound_waterjump : &sound_jump, at);
    // The flag is used up here, so one request gives one jump.
    p->jump = 0;
    v[2] = JUMP_VELOCITY;
  }

  // The first case that applies wins: a sprinter in the air gets 0.1, not 1.3. Aiming a gun slows
  // as much as sneaking.
  float factor = 1.0F;
  if (p->airborne)
    factor = 0.1F;
  else if (keys & PLAYER_KEY_CROUCH)
    factor = 0.3F;
  else if (((p->weapon_input & PLAYER_INPUT_SECONDARY) && p->held_tool == TOOL_GUN) ||
           (keys & PLAYER_KEY_SNEAK))
    factor = 0.5F;
  else if (keys & PLAYER_KEY_SPRINT)
    factor = 1.3F;
  float f = t * factor;
  if ((keys & (PLAYER_KEY_FORWARD | PLAYER_KEY_BACKWARD)) &&
      (keys & (PLAYER_KEY_LEFT | PLAYER_KEY_RIGHT)))
    f *= DIAGONAL_FACTOR;

  // Forward and backward use the horizontal part of the facing as it is, so looking steeply up or
  // down weakens the push: a facing of (0.6, 0, 0.8) gives 0.6 of it. Sideways divides by the
  // length and keeps its full strength.
  float ox = p->orientation[0], oy = p->orientation[1];
  if (keys & PLAYER_KEY_FORWARD) {
    v[0] += ox * f;
    v[1] += oy * f;
  } else if (keys & PLAYER_KEY_BACKWARD) {
    v[0] -= ox * f;
    v[1] -= oy * f;
  }
  // Sideways is across the horizontal facing, which has no direction when looking straight
  // up or down.
  float l = sqrtf(ox * ox + oy * oy);
  if (l > 0.0F) {
    if (keys & PLAYER_KEY_LEFT) {
      v[0] += oy * f / l;
      v[1] -= ox * f / l;
    } else if (keys & PLAYER_KEY_RIGHT) {
      v[0] -= oy * f / l;
      v[1] += ox * f / l;
    }
  }

  // Gravity and air drag in one: a speed of 1, or 32 blocks per second, is left unchanged, and
  // slower falls approach it without passing it.
  v[2] = (v[2] + t) / (t + 1.0F);
  // Dividing cannot reverse the speed, however long the step. On the ground with a level facing,
  // walking settles where v = (v + t) / (1 + 4t), at 0.25 or 8 blocks per second.
  float friction = p->wade ? 6.0F * t + 1.0F : !p->airborne ? 4.0F * t + 1.0F : t + 1.0F;
  v[0] /= friction;
  v[1] /= friction;
  // Saved because player_clip_move zeroes v[2] on contact, and the strength of the landing is
  // needed afterwards.
  float fall = v[2];

  player_clip_move(p, t);

  if (v[2] == 0.0F && fall > LANDING_SLOWDOWN) {
    v[0] *= 0.5F;
    v[1] *= 0.5F;
    client_pos_of(p, at);
    if (fall > FALL_HURT)
      player_sound(id, &sound_fallhurt, at);
    else
      player_sound(id, p->wade ? &sound_waterland : &sound_land, at);
  }

  // Must come before the footsteps, which take the horizontal speed from components 0 and 2 and
  // pass the position on in client axes.
  player_to_client_axes(p);

  if (keys & MOVE_KEYS) {
    float now = clock_now();
    float period = keys & PLAYER_KEY_SPRINT ? STEP_PERIOD_SPRINT : STEP_PERIOD;
    float speed2 = p->velocity[0] * p->velocity[0] + p->velocity[2] * p->velocity[2];
    if (now - p->step_time > period && !(keys & (PLAYER_KEY_CROUCH | PLAYER_KEY_SNEAK)) &&
        !p->airborne && speed2 > STEP_MIN_SPEED2) {
      static struct sound_wave* const steps[] = {&sound_footstep1, &sound_footstep2,
                                                 &sound_footstep3, &sound_footstep4};
      static struct sound_wave* const wades[] = {&sound_wade1, &sound_wade2, &sound_wade3,
                                                 &sound_wade4};
      int pick = rand() % 4;
      player_sound(id, p->wade ? wades[pick] : steps[pick], p->pos);
      p->step_time = now;
    }
    // The phase flips once a period while a movement key is held, also when crouched, sneaking or
    // in the air, where no footstep sounds.
    if (now - p->walk_time > period) {
      p->walk_time = now;
      p->walk_phase = !p->walk_phase;
    }
  }
}

// Has two uses: with physics it moves the connected players, and without it it only smooths the
// facings of the remote ones. The local facing is left out because player_control_local smooths
// it.
void players_update(float t, bool physics) {
  // Remote facings drift toward the last one received.
  float keep = powf(0.9F, 60.0F * t), take = powf(0.1F, 60.0F * t);
  for (int id = 0; id < PLAYERS_MAX; id++) {
    struct player* p = &table[id];
    if (!p->connected)
      continue;
    if (physics) {
      player_move(p, t, id);
    } else if (id != local_player.id) {
      for (int k = 0; k < 3; k++)
        p->orientation_smooth[k] = p->orientation_smooth[k] * keep + p->orientation[k] * take;
    }
  }
}

// Takes client axes and returns false when there is no room, so the caller keeps the player
// crouched. The airborne test looks 2.25 below the position, where standing feet would be.
bool player_try_uncrouch(struct player* p) {
  float x = p->pos[0], y = p->pos[2], z = protocol_flip_z(p->pos[1]);
  // In the air the legs extend downward and the eye stays.
  if (p->airborne && !corners_clip(x, y, z + 2.25F))
    return true;
  // Standing up raises the position by 0.9 and the head is 0.45 above that, so the room needed
  // reaches 1.35 up.
  if (!corners_clip(x, y, z - 1.35F)) {
    p->pos[1] += CROUCH_DROP;
    p->visual_pos[1] += CROUCH_DROP;
    if (p == &table[local_player.id])
      camera_place(camera.x, camera.y + CROUCH_DROP, camera.z);
    return true;
  }
  return false;
}

// Gives up a tool that has run out: grenade, then gun, then block, down to the spade.
static void player_tool_fallback(struct player* p, float now) {
  // Each check feeds the next: with no grenades, no ammunition and no blocks, a held grenade
  // becomes the spade in a single call.
  uint8_t tool = p->held_tool;
  if (tool == TOOL_GRENADE && local_player.grenades == 0)
    tool = TOOL_GUN;
  if (tool == TOOL_GUN && local_player.magazine + local_player.reserve == 0)
    tool = TOOL_BLOCK;
  if (tool == TOOL_BLOCK && local_player.blocks == 0)
    tool = TOOL_SPADE;
  if (tool == p->held_tool)
    return;
  local_set_previous_tool(p->held_tool);
  p->held_tool = tool;
  p->tool_switch_time = now;
  p->item_anim_time = now;
  p->item_anim_active = 1;
}

static void player_read_keys(struct player* p) {
  static const struct {
    int bind;
    uint8_t bit;
  } bindings[] = {
      {BIND_MOVE_FORWARD, PLAYER_KEY_FORWARD}, {BIND_MOVE_BACKWARD, PLAYER_KEY_BACKWARD},
      {BIND_MOVE_LEFT, PLAYER_KEY_LEFT},       {BIND_MOVE_RIGHT, PLAYER_KEY_RIGHT},
      {BIND_SPRINT, PLAYER_KEY_SPRINT},        {BIND_JUMP, PLAYER_KEY_JUMP},
      {BIND_SNEAK, PLAYER_KEY_SNEAK},
  };
  // Touches only the bits in the list. Crouch is missing from it because its bit records the
  // posture, which can outlast the key under a low ceiling.
  for (const auto& b : bindings) {
    if (window_key_state(b.bind))
      p->input_keys |= b.bit;
    else
      p->input_keys &= (uint8_t)~b.bit;
  }

  bool crouch_key = window_key_state(BIND_CROUCH);
  if ((p->input_keys & PLAYER_KEY_CROUCH) && !crouch_key && player_try_uncrouch(p))
    p->input_keys &= (uint8_t)~PLAYER_KEY_CROUCH;
  if (crouch_key) {
    // The bit is still clear on the first call only, so the drop happens once. In the air the
    // position stays and the shorter legs alone make the body smaller.
    if (!(p->input_keys & PLAYER_KEY_CROUCH) && !p->airborne) {
      p->pos[1] -= CROUCH_DROP;
      p->visual_pos[1] -= CROUCH_DROP;
      camera_place(camera.x, camera.y - CROUCH_DROP, camera.z);
    }
    p->input_keys |= PLAYER_KEY_CROUCH;
  }

  if (window_key_state(BIND_JUMP) && !p->airborne)
    p->jump = 1;
}

// Marks the player alive on each call, so calling it for a dead local player would bring that
// player back to life.
void player_control_local(float t) {
  struct player* p = &table[local_player.id];
  float now = clock_now();
  p->alive = 1;
  p->connected = 1;

  player_tool_fallback(p, now);

  bool chat_open = chat_mode != 0;
  if (!chat_open)
    player_read_keys(p);

  // No tool use while sprinting, nor for a moment after.
  if (!chat_open && window_key_state(BIND_SPRINT)) {
    // Renewed while the key is held, so player_tool_held_back keeps holding the tool until 0.3 s
    // after its release.
    p->tool_switch_time = now;
  } else if (now - p->tool_switch_time < 0.4F && !p->item_anim_active) {
    p->item_anim_time = now;
    p->item_anim_active = 1;
  }

  // The buttons, held or pressed since the last logic step; a toggled aim keeps the bit the
  // button handler set.
  uint8_t input = session.left_held || session.left_pressed ? PLAYER_INPUT_PRIMARY : 0;
  // With the hold setting on, the old aim bit is kept only while the item animation runs; after
  // that the right button decides.
  bool aim_kept = p->held_tool == TOOL_GUN && (!settings.hold_down_sights || p->item_anim_active);
  if (aim_kept)
    input |= p->weapon_input & PLAYER_INPUT_SECONDARY;
  else if (session.right_held || session.right_pressed)
    input |= PLAYER_INPUT_SECONDARY;
  p->weapon_input = input;

  if (chat_open) {
    p->input_keys = 0;
    p->weapon_input = 0;
  }

  float h = camera.angle_h, v = camera.angle_v;
  // angle_v is measured from straight up: 0 gives (0, 1, 0), and a quarter turn with angle_h 0
  // gives (0, 0, 1).
  const float target[3] = {sinf(h) * sinf(v), cosf(v), cosf(h) * sinf(v)};
  // The share kept depends on elapsed time, not on the number of frames: 0.7 after 1/60 s and 0.49
  // after 1/30 s, the same as two shorter steps.
  float k = powf(0.7F, 60.0F * t);
  for (int i = 0; i < 3; i++)
    p->orientation_smooth[i] = target[i] * (1.0F - k) + p->orientation_smooth[i] * k;
  const float* s = p->orientation_smooth;
  float length = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  // Blending shortens the vector, so it is scaled back to unit length. If the parts cancel out,
  // the previous orientation stays.
  if (length > 0.0F)
    for (int i = 0; i < 3; i++)
      p->orientation[i] = s[i] / length;
}

// Overwrites the whole slot. As in the other setters that index the table directly, id must be
// from 0 to PLAYERS_MAX - 1.
void player_restore(int id, const struct player* saved) {
  table[id] = *saved;
}

void player_connect(int id) {
  table[id].connected = 1;
}

// The reset comes first because it clears alive and connected. name must point to a buffer at
// least as large as the player's name field, since the full size is copied whatever the length of
// the text. The score is not touched.
void player_join(int id, const char* name, uint8_t team, uint8_t weapon, int magazine,
                 int reserve) {
  struct player* p = &table[id];
  player_reset(p);
  p->alive = p->connected = 1;
  p->team = team;
  p->weapon = weapon;
  memcpy(p->name, name, sizeof(p->name));
  p->magazine = magazine;
  p->reserve = reserve;
}

// When placed is false, pos is not read: the old position stays and the player is marked out of
// range.
void player_spawn(int id, const float pos[3], bool placed) {
  struct player* p = &table[id];
  p->out_of_range = placed ? 0 : 1;
  if (placed)
    memcpy(p->pos, pos, sizeof(p->pos));
  memcpy(p->visual_pos, p->pos, sizeof(p->pos));
  // Each team starts facing the other's side.
  const float facing[3] = {p->team == 0 ? 1.0F : -1.0F, 0, 0};
  memcpy(p->orientation, facing, sizeof(facing));
  memcpy(p->orientation_smooth, facing, sizeof(facing));
}

// The velocity is kept, so the body carries on with it in player_fall_dead, and the slot stays
// connected.
void player_killed(int id) {
  struct player* p = &table[id];
  p->alive = 0;
  p->input_keys = 0;
  p->weapon_input = 0;
}

void player_leave(int id) {
  table[id].alive = table[id].connected = 0;
}

void player_place(int id, const float pos[3]) {
  memcpy(table[id].pos, pos, sizeof(table[id].pos));
}

void player_face(int id, const float orientation[3]) {
  memcpy(table[id].orientation, orientation, sizeof(table[id].orientation));
}

void player_stop(int id) {
  table[id].velocity[0] = table[id].velocity[1] = table[id].velocity[2] = 0;
}

void player_from_world(int id, const float pos[3], const float orientation[3]) {
  struct player* p = &table[id];
  p->out_of_range = 0;
  // A move this small is the server's rounding: the predicted position stays.
  float dx = pos[0] - p->pos[0], dy = pos[1] - p->pos[1], dz = pos[2] - p->pos[2];
  // The limit is 0.1 block squared: a difference of 0.05 is ignored, while one of 0.2 moves the
  // player.
  if (dx * dx + dy * dy + dz * dz > 0.01F)
    memcpy(p->pos, pos, sizeof(p->pos));
  memcpy(p->orientation, orientation, sizeof(p->orientation));
}

void player_out_of_range(int id) {
  table[id].out_of_range = 1;
}

void player_from_input(int id, uint8_t keys) {
  struct player* p = &table[id];
  // The local keys belong to player_read_keys and are not overwritten, but the jump flag below is
  // set or cleared for the local player as well.
  if (id != local_player.id)
    p->input_keys = keys;
  p->jump = (keys & PLAYER_KEY_JUMP) ? 1 : 0;
}

void player_from_weapon_input(int id, uint8_t input, float now) {
  struct player* p = &table[id];
  // Replaces the two lowest bits and keeps the rest: 5 with an input of 2 becomes 6.
  p->weapon_input = (uint8_t)((p->weapon_input & ~3) | (input & 3));
  if (input & PLAYER_INPUT_PRIMARY)
    p->primary_time = now;
  if (input & PLAYER_INPUT_SECONDARY)
    p->secondary_time = now;
}

void player_set_tool(int id, uint8_t tool) {
  table[id].held_tool = tool;
}

void player_set_weapon(int id, uint8_t weapon) {
  table[id].weapon = weapon;
}

void player_set_block_color(int id, const uint8_t rgb[3]) {
  memcpy(table[id].block_color, rgb, sizeof(table[id].block_color));
}

void player_set_score(int id, int score) {
  table[id].score = score;
}

void player_add_score(int id, int points) {
  // Compares before adding, so the sum cannot overflow and stops at INT_MAX. points must not be
  // negative, or the subtraction itself could overflow.
  int* score = &table[id].score;
  *score = *score > INT_MAX - points ? INT_MAX : *score + points;
}

void player_fill_ammo(int id, int magazine, int reserve) {
  table[id].magazine = magazine;
  table[id].reserve = reserve;
}

// Writes the smoothed facing along with the real one, so the view jumps straight to the recorded
// state instead of drifting there. A tool number above TOOL_GRENADE is ignored and the held tool
// stays.
void player_demo_state(int id, const float pos[3], const float orientation[3], uint8_t keys,
                       uint8_t weapon_input, uint8_t tool, bool alive) {
  struct player* p = &table[id];
  memcpy(p->pos, pos, sizeof(p->pos));
  memcpy(p->orientation, orientation, sizeof(p->orientation));
  memcpy(p->orientation_smooth, orientation, sizeof(p->orientation_smooth));
  p->input_keys = keys;
  p->weapon_input = weapon_input;
  if (tool <= TOOL_GRENADE)
    p->held_tool = tool;
  p->alive = alive ? 1 : 0;
}

void player_set_spade(int id, uint8_t active, uint8_t action, float time) {
  struct player* p = &table[id];
  p->spade_active = active;
  p->spade_action = action;
  p->spade_time = time;
}

void player_remote_shot(int id, float now) {
  table[id].magazine--;
  table[id].last_shot_time = now;
}

// An id outside the table is ignored. particle_casing later reads gun_tip as three floats of
// position and three of direction.
void player_set_drawn(int id, const float screen_box[6], const float gun_tip[6]) {
  if (id < 0 || id >= PLAYERS_MAX)
    return;
  memcpy(table[id].screen_box, screen_box, sizeof(table[id].screen_box));
  memcpy(table[id].gun_tip, gun_tip, sizeof(table[id].gun_tip));
}

// The local player's tools.

void player_tool_raise(float now) {
  // The switch time makes player_tool_held_back hold the tool for 0.3 s, and the animation runs
  // until player_item_anim_update ends it.
  struct player* p = &table[local_player.id];
  p->tool_switch_time = p->item_anim_time = now;
  p->item_anim_active = 1;
}

void player_choose_tool(uint8_t tool, float now) {
  table[local_player.id].held_tool = tool;
  player_tool_raise(now);
}

void player_tool_times_clear() {
  struct player* p = &table[local_player.id];
  // A time of 0 lies far enough back that nothing is held once the clock has passed 0.3 s.
  p->tool_switch_time = p->tool_use_time = 0;
  p->item_anim_active = 0;
}

void player_mark_tool_use(float now) {
  table[local_player.id].tool_use_time = now;
}

void player_mark_primary(float now) {
  table[local_player.id].primary_time = now;
}

void player_mark_secondary(float now) {
  table[local_player.id].secondary_time = now;
}

// The flipped bit lasts only where player_control_local keeps it, that is with the gun in hand and
// the sights not set to be held down.
void player_toggle_aim() {
  table[local_player.id].weapon_input ^= PLAYER_INPUT_SECONDARY;
}

void player_aim_off() {
  table[local_player.id].weapon_input &= (uint8_t)~PLAYER_INPUT_SECONDARY;
}

// More than a query: while it returns true, it also moves tool_use_time up to now, renews
// primary_time if the button is down, and drops the aim.
bool player_tool_held_back(float now) {
  struct player* p = &table[local_player.id];
  if (now - p->tool_switch_time >= 0.3F)
    return false;
  p->tool_use_time = now;
  if (p->weapon_input & PLAYER_INPUT_PRIMARY)
    p->primary_time = now;
  p->weapon_input &= (uint8_t)~PLAYER_INPUT_SECONDARY;
  return true;
}

// An animation started by releasing sprint lasts 0.5 s, past the 0.4 s window in
// player_control_local, so it is not started a second time.
void player_item_anim_update(float now) {
  struct player* p = &table[local_player.id];
  if (p->item_anim_active && now - p->item_anim_time >= 0.5F)
    p->item_anim_active = 0;
}
