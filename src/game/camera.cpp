/*
 * Keeps one camera state and turns it into a view matrix, and tests rays against the map's blocks
 * and the players. camera_update moves the state by one step according to its mode; camera_apply
 * then reads the result, so it belongs after the update of the same frame. The setters change
 * parts of the state between steps, and other code reads it through the constant reference. The
 * ray functions build on each other: a walk through map cells finds a block, a box test gives its
 * exact distance, and the hit test weighs that against the players.
 */
#include "game/camera.h"
#include "core/angle.h"
#include "game/demo_play.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/player.h"
#include "game/player_render.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/matrix.h"
#include "world/map.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// The vertical angle counts from straight up, so 1.79 looks slightly below the horizon: cos(1.79)
// is about -0.22.
static struct camera_state state = {
    .mode = CAMERA_FREE, .x = 256.0F, .y = 60.0F, .z = 256.0F, .angle_h = 2.04F, .angle_v = 1.79F};
// A read-only name for the same object: readers see a change at once, but writes have to go
// through the functions here.
const struct camera_state& camera = state;

// Units per second; camera_update_free multiplies it by the step's time.
static const float CAMERA_FREE_SPEED = 32.0F;
static const float CAMERA_BOX = 0.8F;
// The longest the free camera flies between two looks at the blocks around it.
static const float CAMERA_FREE_LEG = 0.25F;
static const float CAMERA_GRAVITY = 32.0F;
static const float AIM_FOV = 47.145744F;

// The eyes' height above visual_pos, used both for the view and for the origin of a player's hit
// test, so the two agree.
static float eye_height(const struct player* p) {
  return p->input_keys & PLAYER_KEY_CROUCH ? 1.05F : 1.1F;
}

static float length3(const float* v) {
  return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Gives a unit vector. A vertical angle of 0 points to +y and a quarter turn is level; at level, a
// horizontal angle of 0 points to +z and a quarter turn to +x.
void camera_view_direction(float direction[3]) {
  direction[0] = sinf(state.angle_h) * sinf(state.angle_v);
  direction[1] = cosf(state.angle_v);
  direction[2] = cosf(state.angle_h) * sinf(state.angle_v);
}

static void camera_sound_state(float pos[3], float velocity[3], float* h, float* v) {
  pos[0] = state.x;
  pos[1] = state.y;
  pos[2] = state.z;
  memcpy(velocity, state.velocity, sizeof(state.velocity));
  *h = state.angle_h;
  *v = state.angle_v;
}

// The followed player; an id out of the table's range becomes 0.
static const struct player* camera_followed() {
  // The id may have been stored unchecked by camera_follow or camera_restore, so the range is
  // enforced here, before it indexes the table.
  if (state.follow_id < 0 || state.follow_id >= PLAYERS_MAX)
    state.follow_id = 0;
  return &players[state.follow_id];
}

// Takes an id already within the table. For a local player on a playing team, only connected
// players of that team pass, and the local player itself can be one of them.
static bool camera_visible(int id) {
  const struct player* p = &players[id];
  uint8_t own = players[local_player.id].team;
  // A demo's viewer may watch anyone in the game.
  if (demo_playing)
    return p->connected && p->team != TEAM_SPECTATOR;
  return p->connected && ((own == TEAM_SPECTATOR && p->team != TEAM_SPECTATOR) || p->team == own);
}

// Moves the follow id forward to a player the local player may watch; keeps it if none is.
static void camera_find_followed() {
  // Called for its side effect: it brings the id into range before camera_visible uses it as an
  // index.
  camera_followed();
  // The bound is a whole number of laps round the table, so a search without success ends on the
  // id it began with.
  for (int tries = 0; tries < 2 * PLAYERS_MAX && !camera_visible(state.follow_id); tries++)
    state.follow_id = (state.follow_id + 1) % PLAYERS_MAX;
}

// Moves at least once even if the current player may be watched. With one candidate the search
// comes back round to it.
void camera_follow_step(int step) {
  camera_followed();
  for (int tries = 0; tries < 2 * PLAYERS_MAX; tries++) {
    // Adding PLAYERS_MAX keeps the remainder from going negative: from id 0 a step of -1 gives
    // PLAYERS_MAX - 1.
    state.follow_id = (state.follow_id + step + PLAYERS_MAX) % PLAYERS_MAX;
    if (camera_visible(state.follow_id))
      break;
  }
}

// Measures from the camera, not from the followed player, and leaves the current one out so that a
// call switches to somebody else. Unlike camera_follow_step it passes over the dead; without a
// candidate the id stays.
void camera_follow_nearest() {
  int current = camera_followed() - players, best = -1;
  float best_distance = FLT_MAX;
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (id == current || !p->alive || !camera_visible(id))
      continue;
    float dx = p->pos[0] - state.x, dy = p->pos[1] - state.y, dz = p->pos[2] - state.z;
    // Squared distances order the same way as distances, so no root is needed.
    float d = dx * dx + dy * dy + dz * dz;
    if (d < best_distance) {
      best_distance = d;
      best = id;
    }
  }
  if (best >= 0)
    state.follow_id = best;
}

static void camera_set(const float* pos, float dy) {
  state.x = pos[0];
  state.y = pos[1] + dy;
  state.z = pos[2];
}

// Looks through the player's eyes, moving with it; the held item is drawn at the height kept
// here, which lags a little behind a jump or a fall.
static void camera_through_eyes(const struct player* p) {
  camera_set(p->visual_pos, eye_height(p));
  memcpy(state.velocity, p->velocity, sizeof(state.velocity));
  state.first_person_height = p->visual_pos[1] - 0.4F * p->velocity[1];
}

// Keeps the vertical angle within [0.005, 3.14] and wraps the horizontal one into [0, 6.283).
static void camera_clamp_angles() {
  // At either end the view would be parallel to the up vector (0, 1, 0) given to matrix_look_at,
  // which then could not tell which way is sideways.
  if (state.angle_v < 0.005F)
    state.angle_v = 0.005F;
  if (state.angle_v > 3.14F)
    state.angle_v = 3.14F;
  // Takes off whole turns in one go, however many there are: -0.5 has floorf(-0.08) = -1, so one
  // turn is added and it becomes about 5.78.
  if (state.angle_h >= ANGLE_TWO_PI || state.angle_h < 0.0F)
    state.angle_h -= ANGLE_TWO_PI * floorf(state.angle_h / ANGLE_TWO_PI);
  if (state.angle_h >= ANGLE_TWO_PI)
    state.angle_h = 0.0F; // rounding just below a whole turn
}

void camera_set_mode(int mode) {
  state.mode = mode;
}

void camera_place(float x, float y, float z) {
  state.x = x;
  state.y = y;
  state.z = z;
}

void camera_set_angles(float h, float v) {
  state.angle_h = h;
  state.angle_v = v;
  camera_clamp_angles();
}

void camera_turn(float dh, float dv) {
  state.angle_h += dh;
  state.angle_v += dv;
  camera_clamp_angles();
}

// Stores the id as given; camera_followed corrects one that is out of range when it is next read.
void camera_follow(int id) {
  state.follow_id = id;
}

void camera_set_eyes(bool eyes) {
  state.eyes = eyes;
}

// In follow mode a distance of 0 starts the camera at the player, from where camera_update_follow
// lets it back away gradually.
void camera_set_distance(float distance) {
  state.distance = distance;
}

struct camera_state camera_save() {
  return state;
}

// Replaces the whole state, mode and followed id included, without clamping the angles again.
void camera_restore(const struct camera_state* saved) {
  state = *saved;
}

// Sizes the box from its min corner, so min must already hold a value. Call it before
// camera_box_set_center, which derives the half sizes from the present corners.
void camera_box_set_size(struct camera_box* b, float x, float y, float z) {
  b->max[0] = b->min[0] + x;
  b->max[1] = b->min[1] + y;
  b->max[2] = b->min[2] + z;
}

void camera_box_set_center(struct camera_box* b, float x, float y, float z) {
  const float center[3] = {x, y, z};
  for (int k = 0; k < 3; k++) {
    float half = (b->max[k] - b->min[k]) * 0.5F;
    b->min[k] = center[k] - half;
    b->max[k] = center[k] + half;
  }
}

// Touching counts as a hit, since the comparisons below skip a cell only when there is a gap.
// Cells outside the map are not looked at and so never stop a box.
bool camera_box_hits_map(const struct camera_box* b) {
  static const int sizes[3] = {map_size_x, map_size_y, map_size_z};
  int lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    // The limits are clamped as floats, before the conversion to int, so that a very distant box
    // cannot overflow it. The margin of one cell takes in neighbours that merely touch: for a box
    // from 1.0 to 1.8 the range is 0 to 3, cell 0 is tested because it ends at 1.0, and cells 2
    // and 3 are skipped below.
    float from = fmaxf(floorf(b->min[k]) - 1.0F, 0.0F);
    float to = fminf(ceilf(b->max[k]) + 1.0F, (float)(sizes[k] - 1));
    if (!(from <= to)) // outside the map, or not a number
      return false;
    lo[k] = (int)from;
    hi[k] = (int)to;
  }
  for (int x = lo[0]; x <= hi[0]; x++) {
    if (x > b->max[0] || x + 1 < b->min[0])
      continue;
    for (int y = lo[1]; y <= hi[1]; y++) {
      if (y > b->max[1] || y + 1 < b->min[1])
        continue;
      for (int z = lo[2]; z <= hi[2]; z++) {
        if (z > b->max[2] || z + 1 < b->min[2])
          continue;
        if (!map_isair(x, y, z))
          return true;
      }
    }
  }
  return false;
}

// Clips the ray against the three pairs of planes and returns the distance to the entry point in
// world units, whatever the direction's length. A miss gives -1; an origin inside the box also
// gives a negative result, as the entry then lies behind it.
float camera_ray_box_distance(const struct camera_box* b, const float origin[3],
                              const float direction[3]) {
  float length = length3(direction);
  if (length == 0.0F)
    return -1.0F;
  float near = -FLT_MAX, far = FLT_MAX;
  for (int k = 0; k < 3; k++) {
    if (direction[k] == 0.0F) {
      // Parallel to this pair of planes: between them or never.
      if (origin[k] < b->min[k] || origin[k] > b->max[k])
        return -1.0F;
      continue;
    }
    // The parameters at which the ray crosses the two planes, in multiples of the direction. From
    // x = 0 with direction (2, 0, 0), a box from 4 to 5 gives 2 and 2.5, and the entry distance is
    // 2 * 2 = 4.
    float t1 = (b->min[k] - origin[k]) / direction[k];
    float t2 = (b->max[k] - origin[k]) / direction[k];
    // A negative direction meets the max plane first.
    if (t1 > t2) {
      float swap = t1;
      t1 = t2;
      t2 = swap;
    }
    near = fmaxf(near, t1);
    far = fminf(far, t2);
  }
  // The ray is inside all the pairs at once only between near and far; a negative far puts the
  // whole box behind the origin.
  if (far < near || far < 0.0F)
    return -1.0F;
  return near * length;
}

// The height has no upper limit here, so a ray may start above the map and come down into it.
static bool ray_cell_outside(const int* c) {
  return c[0] < 0 || c[0] >= map_size_x || c[1] < 0 || c[2] < 0 || c[2] >= map_size_z;
}

static bool ray_cell_solid(const int* c) {
  return !map_isair(c[0], c[1], c[2]);
}

// Mode 1 finds the first solid cell and, in previous, the cell the ray came from. Other modes find
// the last air cell before a solid one and leave previous unwritten. On false neither output is
// written.
bool camera_ray_cast(int mode, const float origin[3], const float direction[3], int cell[3],
                     int previous[3]) {
  // Far outside anything the walk could reach (or not a number): no cell.
  for (int k = 0; k < 3; k++)
    if (!(fabsf(origin[k]) < 1e6F && fabsf(direction[k]) < 1e6F))
      return false;

  int c[3], end[3], step[3];
  float next[3], delta[3];
  int remaining = 0;
  for (int k = 0; k < 3; k++) {
    c[k] = (int)floorf(origin[k]);
    // The walk ends 128 direction lengths away. With the limits above, the coordinate stays near
    // 1.3e8 at most, which an int can hold.
    end[k] = (int)floorf(origin[k] + 128.0F * direction[k]);
    // A step crosses one boundary on one axis, so the sum of the cell differences over the axes is
    // the number of steps to the end cell.
    remaining += end[k] > c[k] ? end[k] - c[k] : c[k] - end[k];
    if (direction[k] > 0.0F) {
      step[k] = 1;
      next[k] = ((float)c[k] + 1.0F - origin[k]) / direction[k];
      delta[k] = 1.0F / direction[k];
    } else if (direction[k] < 0.0F) {
      step[k] = -1;
      // next is the ray parameter at the first boundary and delta the gap between boundaries. From
      // 2.25 with direction -0.5 the cell is 2, the boundary at 2.0 comes at 0.5, and later ones
      // follow every 2.
      next[k] = (origin[k] - (float)c[k]) / -direction[k];
      delta[k] = -1.0F / direction[k];
    } else {
      step[k] = 0;
      // An axis the ray does not move along gets a boundary too far away to be chosen.
      next[k] = FLT_MAX;
      delta[k] = 0.0F;
    }
  }

  if (ray_cell_outside(c))
    return false;
  bool solid = ray_cell_solid(c);
  // Starting inside a block, mode 1 reports that block as both cells. The other modes walk on,
  // since they need an air cell first.
  if (mode == 1 && solid) {
    memcpy(cell, c, sizeof(c));
    if (previous)
      memcpy(previous, c, sizeof(c));
    return true;
  }

  // One neighbouring cell at a time, across the nearest cell boundary along the ray.
  for (; remaining > 0; remaining--) {
    // On a tie x goes before y and y before z, so a ray through an edge still enters one neighbour
    // at a time.
    int axis = next[0] <= next[1] && next[0] <= next[2] ? 0 : next[1] <= next[2] ? 1 : 2;
    int before[3] = {c[0], c[1], c[2]};
    bool before_air = !solid;
    c[axis] += step[axis];
    next[axis] += delta[axis];
    if (ray_cell_outside(c))
      return false;
    solid = ray_cell_solid(c);
    if (!solid)
      continue;
    if (mode == 1) {
      memcpy(cell, c, sizeof(c));
      if (previous)
        memcpy(previous, before, sizeof(before));
      return true;
    }
    // Out of a solid cell into another there is no air cell to report, so the walk goes on.
    if (before_air) {
      memcpy(cell, before, sizeof(before));
      return true;
    }
  }
  return false;
}

// Casts from the camera's own position, which need not be the local player's eyes.
bool camera_pick_block(int mode, int cell[3]) {
  const float origin[3] = {state.x, state.y, state.z};
  float direction[3];
  camera_view_direction(direction);
  return camera_ray_cast(mode, origin, direction, cell, nullptr);
}

static void hit_clear(struct camera_hit* result) {
  memset(result, 0, sizeof(*result));
  result->kind = HIT_NOTHING;
  // The largest float lets the first player hit win the comparison in camera_hit_test when no
  // block was found.
  result->distance = FLT_MAX;
  result->player_id = -1;
}

// Finds the block first, then lets a player replace it only if nearer, so a wall hides whoever
// stands behind it. The range is compared with horizontal distances, so height differences do not
// use it up.
void camera_hit_test(struct camera_hit* result, int skip_id, const float origin[3],
                     const float direction[3], float range) {
  hit_clear(result);
  int cell[3], previous[3];
  if (camera_ray_cast(1, origin, direction, cell, previous)) {
    // Measured to the cell's low corner; the distance to the face the ray meets is worked out
    // separately below.
    float dx = (float)cell[0] - origin[0], dz = (float)cell[2] - origin[2];
    if (sqrtf(dx * dx + dz * dz) <= range) {
      struct camera_box block = {
          {(float)cell[0], (float)cell[1], (float)cell[2]},
          {(float)cell[0] + 1.0F, (float)cell[1] + 1.0F, (float)cell[2] + 1.0F}};
      float distance = camera_ray_box_distance(&block, origin, direction);
      if (distance >= 0.0F) {
        result->kind = HIT_BLOCK;
        result->distance = distance;
        for (int k = 0; k < 3; k++) {
          result->pos[k] = (float)cell[k];
          result->previous[k] = previous[k];
        }
      }
    }
  }

  // Players near the ray, posed exactly as they are drawn.
  float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] +
                       direction[2] * direction[2]);
  // Written as a negation so that a length that is not a number is turned away too.
  if (!(length > 0.0F))
    return;
  struct ray ray;
  for (int k = 0; k < 3; k++) {
    ray.origin[k] = origin[k];
    ray.direction[k] = direction[k];
  }
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (id == skip_id || !p->connected || !p->alive)
      continue;
    float to[3] = {p->pos[0] - origin[0], p->pos[1] - origin[1], p->pos[2] - origin[2]};
    if (sqrtf(to[0] * to[0] + to[2] * to[2]) >= range)
      continue;
    float distance = sqrtf(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    if (distance > 0.0F) {
      float cosine = (to[0] * direction[0] + to[1] * direction[1] + to[2] * direction[2]) /
                     (distance * length);
      // Skips players whose pos is more than about 45 degrees off the ray before the costlier
      // posed test. The clamp is needed because rounding can push the cosine just past 1, where
      // acosf has no result. A player exactly at the origin has no angle and goes straight to the
      // posed test.
      if (acosf(fminf(fmaxf(cosine, -1.0F), 1.0F)) > 0.785375F)
        continue;
    }
    struct player_hit hit;
    player_render(p, id, &ray, false, &hit);
    int part;
    float d;
    if (player_hit_part(&hit, &part, &d) && d < result->distance) {
      result->kind = HIT_PLAYER;
      result->distance = d;
      // For a player, pos is the player's position and not the point hit. previous keeps what the
      // block test left and has a meaning only for HIT_BLOCK.
      memcpy(result->pos, p->pos, sizeof(result->pos));
      result->player_id = id;
      result->body_part = part;
    }
  }
}

void camera_hit_test_from_player(struct camera_hit* result, int id, float range) {
  // An id outside the table still gives a cleared result, so the caller can read it without a
  // check.
  if (id < 0 || id >= PLAYERS_MAX) {
    hit_clear(result);
    return;
  }
  const struct player* p = &players[id];
  const float origin[3] = {p->visual_pos[0], p->visual_pos[1] + eye_height(p), p->visual_pos[2]};
  float direction[3];
  // The local player aims where the camera's angles point; for the others the orientation in the
  // table is used.
  if (id == local_player.id)
    camera_view_direction(direction);
  else
    memcpy(direction, p->orientation, sizeof(direction));
  camera_hit_test(result, id, origin, direction, range);
}

float camera_fov() {
  // Stays null unless the view is through a player's eyes, so aiming narrows only such a view.
  const struct player* p = nullptr;
  if (state.mode == CAMERA_FIRST_PERSON)
    p = &players[local_player.id];
  else if ((state.mode == CAMERA_FREE || state.mode == CAMERA_FOLLOW) && state.eyes)
    p = camera_followed();
  if (p && p->held_tool == TOOL_GUN && (p->weapon_input & PLAYER_INPUT_SECONDARY) &&
      !(p->input_keys & PLAYER_KEY_SPRINT) && p->alive)
    return AIM_FOV;
  return settings.camera_fov;
}

// Throws the camera away from (x, y, z) at 3 units a second: from 2 units straight above that
// point the velocity is (0, 3, 0). The id is kept for the follow mode that takes over once the
// camera comes to rest.
void camera_start_falling(int id, float x, float y, float z) {
  state.mode = CAMERA_FALLING;
  state.follow_id = id;
  state.distance = 0.0F;
  float away[3] = {state.x - x, state.y - y, state.z - z};
  float length = length3(away);
  // From the very point of the blow there is no direction to fly off in.
  for (int k = 0; k < 3; k++)
    state.velocity[k] = length > 0.0F ? away[k] / length * 3.0F : 0.0F;
}

// The followed player's point: its pos, one higher while it lies dead.
static void camera_follow_point(const struct player* p, float point[3]) {
  point[0] = p->pos[0];
  point[1] = p->pos[1] + (p->alive ? 0.0F : 1.0F);
  point[2] = p->pos[2];
}

// The free camera's box at (x, y, z) stays in the map and out of its blocks. A box already in
// blocks (built around it) may move anywhere its centre is in the air, to get out.
static bool camera_free_clear(float x, float y, float z, bool stuck) {
  if (x < 0.0F || x > (float)map_size_x || y < 0.0F || z < 0.0F || z > (float)map_size_z)
    return false;
  // The height is tested first so that the map is not asked about a cell above its top.
  if (stuck)
    return y >= (float)map_size_y || map_isair(map_int(x), map_int(y), map_int(z));
  struct camera_box b = {};
  camera_box_set_size(&b, CAMERA_BOX, CAMERA_BOX, CAMERA_BOX);
  camera_box_set_center(&b, x, y, z);
  return !camera_box_hits_map(&b);
}

// One leg of the flight, a share of the step's velocity v, each axis on its own so the camera
// slides along what stops it; moved gathers the distance flown, open the axes still free.
static void camera_free_leg(const float* v, float share, float* moved, bool* open) {
  float at[3] = {state.x + moved[0], state.y + moved[1], state.z + moved[2]};
  // Judged afresh for each leg, so as soon as the box is out of the blocks the strict test applies
  // again.
  bool stuck = !camera_free_clear(at[0], at[1], at[2], false);
  for (int k = 0; k < 3; k++) {
    if (!open[k])
      continue;
    float to[3] = {at[0], at[1], at[2]};
    to[k] += v[k] * share;
    if (!camera_free_clear(to[0], to[1], to[2], stuck)) {
      // The axis stays closed for the remaining legs of this step as well.
      open[k] = false;
      continue;
    }
    moved[k] += v[k] * share;
    // The next axis is tried from the place already reached; testing each from the old place could
    // let a diagonal move end inside a block.
    at[k] = to[k];
  }
}

static void camera_update_free(float t) {
  float view[3];
  camera_view_direction(view);
  float d[3] = {0.0F, 0.0F, 0.0F};
  // Of two opposite keys the first one tested wins, here forward.
  if (window_key_state(BIND_MOVE_FORWARD))
    for (int k = 0; k < 3; k++)
      d[k] += view[k];
  else if (window_key_state(BIND_MOVE_BACKWARD))
    for (int k = 0; k < 3; k++)
      d[k] -= view[k];
  if (window_key_state(BIND_MOVE_LEFT)) {
    // A quarter turn from the view's heading, without its pitch, so moving sideways keeps the
    // height.
    d[0] += sinf(state.angle_h + 1.57F);
    d[2] += cosf(state.angle_h + 1.57F);
  } else if (window_key_state(BIND_MOVE_RIGHT)) {
    d[0] += sinf(state.angle_h - 1.57F);
    d[2] += cosf(state.angle_h - 1.57F);
  }
  if (window_key_state(BIND_JUMP))
    d[1] += 1.0F;
  else if (window_key_state(BIND_CROUCH))
    d[1] -= 1.0F;

  float length = length3(d);
  // Normalised so that several keys together fly no faster than one. In this mode the velocity is
  // the distance for one step, not for a second. Without a key the old value stays and fades
  // below.
  if (length > 0.0F)
    for (int k = 0; k < 3; k++)
      state.velocity[k] = d[k] / length * CAMERA_FREE_SPEED * t;
  // The factor is a share per second: steps that add up to one second multiply to 0.0025, however
  // the second is divided.
  float decay = powf(0.0025F, t);
  for (float& v : state.velocity)
    if (fabsf(v) < 1.0F)
      v *= decay;

  // The flight goes in short legs so that a long frame cannot carry the box over a block.
  float* v = state.velocity;
  float longest = fmaxf(fmaxf(fabsf(v[0]), fabsf(v[1])), fabsf(v[2]));
  // A longest component of 0.6 gives ceilf(2.4) = 3 legs of 0.2. The cap limits the work of one
  // step and keeps the conversion to int in range.
  int legs = longest > CAMERA_FREE_LEG ? (int)fminf(ceilf(longest / CAMERA_FREE_LEG), 1024.0F) : 1;
  float moved[3] = {0.0F, 0.0F, 0.0F};
  bool open[3] = {true, true, true};
  for (int leg = 0; leg < legs; leg++)
    camera_free_leg(v, 1.0F / (float)legs, moved, open);
  // A blocked axis loses its speed, so it does not go on pushing in the next step.
  for (int k = 0; k < 3; k++)
    if (!open[k])
      v[k] = 0.0F;

  // Through a living player's eyes the flight worked out above is dropped and the player sets
  // position and velocity; if the player is dead, the flight applies.
  if (state.eyes) {
    camera_find_followed();
    const struct player* p = camera_followed();
    if (p->alive) {
      camera_through_eyes(p);
      return;
    }
  }
  state.x += moved[0];
  state.y += moved[1];
  state.z += moved[2];
}

static void camera_update_follow(float t) {
  // Must come before the player is read, as it may change whom the camera follows.
  camera_find_followed();
  const struct player* p = camera_followed();
  float point[3], view[3];
  camera_follow_point(p, point);
  camera_view_direction(view);

  // How far behind the player the view is clear, and if not at all, how far in front.
  struct camera_box cube = {};
  camera_box_set_size(&cube, 0.4F, 0.4F, 0.4F);
  float behind = -1.0F, ahead = -1.0F;
  for (int k = 0; k < 100 && behind < 0.0F; k++) {
    float s = (float)k * 0.05F;
    camera_box_set_center(&cube, point[0] - s * view[0], point[1] - s * view[1],
                          point[2] - s * view[2]);
    if (camera_box_hits_map(&cube))
      behind = fmaxf(s - 0.1F, 0.0F);
  }
  float d = 5.0F;
  if (behind == 0.0F) {
    for (int k = 0; k < 100 && ahead < 0.0F; k++) {
      float s = (float)k * 0.05F;
      camera_box_set_center(&cube, point[0] + s * view[0], point[1] + s * view[1],
                            point[2] + s * view[2]);
      if (!camera_box_hits_map(&cube))
        ahead = fmaxf(s - 0.1F, 0.0F);
    }
    // A negative distance puts the camera in front of the player, at 5 units if no clear place is
    // found there.
    d = -(ahead < 0.0F ? 5.0F : ahead);
  } else if (behind > 0.0F) {
    d = behind;
  }
  // Backs away at most 8 units a second, closes in at once.
  if (!(d < state.distance))
    d = fminf(d, state.distance + 8.0F * t);
  // Kept even when the eyes are used below, so the distance is up to date when the view goes back
  // outside.
  state.distance = d;

  memcpy(state.velocity, p->velocity, sizeof(state.velocity));
  if (state.eyes && p->alive) {
    camera_through_eyes(p);
    return;
  }
  state.x = point[0] - d * view[0];
  state.y = point[1] - d * view[1];
  state.z = point[2] - d * view[2];
}

// Tries the next place with a box: if free the camera moves there, if not it stays for this step
// and bounces at half speed. Below 0.05 units a second it has settled and follow mode takes over.
static void camera_update_falling(float t) {
  float* v = state.velocity;
  float pull = CAMERA_GRAVITY * t;
  v[1] -= pull;
  struct camera_box b = {};
  camera_box_set_size(&b, CAMERA_BOX, CAMERA_BOX, CAMERA_BOX);
  camera_box_set_center(&b, state.x + v[0] * t, state.y + v[1] * t, state.z + v[2] * t);
  if (!camera_box_hits_map(&b)) {
    v[1] -= pull;
    state.x += v[0] * t;
    state.y += v[1] * t;
    state.z += v[2] * t;
    return;
  }
  // The bounce reverses the speed the camera came with, without this step's pull: a camera at
  // rest would otherwise keep bouncing on the pull alone and never settle.
  v[0] *= 0.5F;
  // Coming down at -4 with a pull of 0.5, v[1] is -4.5 here; adding the pull back gives -4, and
  // the bounce leaves at 2.
  v[1] = -0.5F * (v[1] + pull);
  v[2] *= 0.5F;
  if (length3(v) < 0.05F)
    state.mode = CAMERA_FOLLOW;
}

void camera_update(float t) {
  // Hands the sound code the function that copies out the camera's position, velocity and angles.
  sound_camera_state = camera_sound_state;
  switch (state.mode) {
  case CAMERA_OVERVIEW:
    state.x = 256.0F;
    state.y = 79.0F;
    state.z = 256.0F;
    state.velocity[0] = state.velocity[1] = state.velocity[2] = 0.0F;
    break;
  case CAMERA_FIRST_PERSON: {
    // Runs before the player is read, so that its changes to the player already show in this
    // step's view.
    player_control_local(t);
    const struct player* p = &players[local_player.id];
    camera_through_eyes(p);
    break;
  }
  case CAMERA_FREE:
    camera_update_free(t);
    break;
  case CAMERA_FOLLOW:
    camera_update_follow(t);
    break;
  case CAMERA_FALLING:
    camera_update_falling(t);
    break;
  default:
    break;
  }
}

// Looks from the camera along a direction.
static void camera_look_along(const float* direction) {
  matrix_look_at(state.x, state.y, state.z, state.x + direction[0], state.y + direction[1],
                 state.z + direction[2], 0.0, 1.0, 0.0);
}

// Looks from the camera along the player's smoothed facing.
static void camera_look_through(const struct player* p) {
  float facing[3];
  // A copy, because it is scaled to unit length in place.
  memcpy(facing, p->orientation_smooth, sizeof(facing));
  float length = length3(facing);
  if (length > 0.0F)
    for (float& f : facing)
      f /= length;
  camera_look_along(facing);
}

// Rebuilds the view matrix from the state alone; a mode without a case of its own looks along the
// camera's angles.
void camera_apply() {
  matrix_select(matrix_view);
  matrix_identity();
  float view[3];
  camera_view_direction(view);
  switch (state.mode) {
  case CAMERA_OVERVIEW:
    // Looks straight down by a rotation, since with up as (0, 1, 0) a look-at would have no
    // sideways direction.
    matrix_rotate(90.0F, 1.0F, 0.0F, 0.0F);
    matrix_translate(-state.x, -state.y, -state.z);
    break;
  case CAMERA_FREE:
    if (state.eyes && camera_followed()->alive)
      camera_look_through(camera_followed());
    else
      camera_look_along(view);
    break;
  case CAMERA_FOLLOW: {
    const struct player* p = camera_followed();
    if (state.eyes && p->alive) {
      camera_look_through(p);
      break;
    }
    float point[3];
    camera_follow_point(p, point);
    // Right at the player there is nothing to look at from the camera: look along the view.
    if (state.distance == 0.0F) {
      matrix_look_at(point[0], point[1], point[2], point[0] + view[0], point[1] + view[1],
                     point[2] + view[2], 0.0, 1.0, 0.0);
      break;
    }
    // Uses the player's point and the stored distance rather than the camera's position. With a
    // negative distance the eye is in front of the player, looking back at it.
    matrix_look_at(point[0] - state.distance * view[0], point[1] - state.distance * view[1],
                   point[2] - state.distance * view[2], point[0], point[1], point[2], 0.0, 1.0,
                   0.0);
    break;
  }
  case CAMERA_FALLING:
    // While falling the view follows the local player's orientation, not the camera's own angles.
    camera_look_along(players[local_player.id].orientation);
    break;
  case CAMERA_FIRST_PERSON:
  default:
    camera_look_along(view);
    break;
  }
}
