/*
 * Keeps the live grenades in one locked array and walks it once for a step and once for a frame.
 * grenade_add stamps its copy with the clock, and grenade_step later compares that stamp with the
 * fuse, then either bursts the grenade or moves it. The step works in server axes and stores its
 * result back in client axes, which the drawing and the sounds use. The callbacks answer true for
 * a grenade that is finished and false for one that stays.
 */
#include "game/grenade.h"

#include "game/particle.h"
#include "game/player.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/map.h"

#include <cmath>

struct locked_array grenades;

void grenade_init() {
  locked_array_init(&grenades, sizeof(struct grenade), 32);
}

void grenade_add(const struct grenade* g) {
  struct grenade copy = *g;
  copy.created = clock_now();
  locked_array_add(&grenades, &copy);
}

static void grenade_explode(const struct grenade* g) {
  float x = g->pos[0], y = g->pos[1], z = g->pos[2];
  bool water = y < 1.0F;
  sound_play(SOUND_IN_WORLD, water ? &sound_waterexplode : &sound_explode, x, y, z);
  // Below y 1 the burst takes the colour of the column's bottom block, elsewhere a plain grey.
  uint32_t color = water ? map_get(map_int(x), 0, map_int(z)) : 0x505050;
  particle_create(color, x, y + 1.5F, z, 20.0F, 1.5F, 64, 0.1F, 0.5F);
}

// The map test of a cell in server axes (Z down), the map repeating beyond its sides.
static bool grenade_clip(int x, int y, int z) {
  // One size is added or taken, so a cell may lie at most one map beyond a side: on a map 512
  // wide, -1 becomes 511 and 512 becomes 0.
  if (x < 0)
    x += map_size_x;
  else if (x >= map_size_x)
    x -= map_size_x;
  if (y < 0)
    y += map_size_z;
  else if (y >= map_size_z)
    y -= map_size_z;
  return physics_clip((float)x, (float)y, (float)z);
}

static bool grenade_step(void* item, void* user) {
  struct grenade* g = (struct grenade*)item;
  float t = *(const float*)user;
  if (clock_now() - g->created > g->fuse) {
    grenade_explode(g);
    return true;
  }

  // Server axes: X = x, Y = z, Z = 63 - y, Z down.
  float pos[3] = {g->pos[0], g->pos[2], protocol_flip_z(g->pos[1])};
  float v[3] = {g->velocity[0], g->velocity[2], -g->velocity[1]};
  // Down is positive here, so gravity adds. A velocity of 1 covers 32 blocks a second, about 0.53
  // in a step of 1/60.
  v[2] += t;
  float next[3];
  int old_cell[3], new_cell[3];
  for (int k = 0; k < 3; k++) {
    next[k] = pos[k] + v[k] * t * 32.0F;
    old_cell[k] = map_int(pos[k]);
    new_cell[k] = map_int(next[k]);
  }

  // Above the map's top there is nothing to hit. When the way is blocked the position stays, and
  // only the velocity changes.
  if (next[2] < 0.0F || !grenade_clip(new_cell[0], new_cell[1], new_cell[2])) {
    for (int k = 0; k < 3; k++)
      pos[k] = next[k];
  } else {
    bool moved_x = new_cell[0] != old_cell[0], moved_y = new_cell[1] != old_cell[1],
         moved_z = new_cell[2] != old_cell[2];
    // One axis at most is turned, Z tried first: it must have changed cell, and either alone or
    // with the cell free once that axis is put back. Going from (10, 10, 40) to a solid (11, 10,
    // 41), a free (11, 10, 40) means a floor was hit, so Z turns.
    if (moved_z && ((!moved_x && !moved_y) || pos[2] < 0.0F ||
                    !grenade_clip(new_cell[0], new_cell[1], old_cell[2])))
      v[2] = -v[2];
    else if (moved_x &&
             ((!moved_y && !moved_z) || !grenade_clip(old_cell[0], new_cell[1], new_cell[2])))
      v[0] = -v[0];
    else if (moved_y &&
             ((!moved_x && !moved_z) || !grenade_clip(new_cell[0], old_cell[1], new_cell[2])))
      v[1] = -v[1];
    // Tested before the damping, so that a grenade at rest, which gravity pushes into the floor at
    // each step, makes no noise.
    if (fabsf(v[0]) > 0.1F || fabsf(v[1]) > 0.1F || fabsf(v[2]) > 0.1F)
      sound_play(SOUND_IN_WORLD, &sound_grenadebounce, g->pos[0], g->pos[1], g->pos[2]);
    for (float& c : v)
      c *= 0.36F;
  }

  g->pos[0] = pos[0];
  g->pos[1] = protocol_flip_z(pos[2]);
  g->pos[2] = pos[1];
  g->velocity[0] = v[0];
  g->velocity[1] = -v[2];
  g->velocity[2] = v[1];
  return false;
}

void grenades_update(float t) {
  locked_array_update(&grenades, &t, grenade_step);
}

static bool grenade_draw(void* item, void* user) {
  const struct grenade* g = (const struct grenade*)item;
  float now = *(const float*)user;
  const struct kv6_model* m = &model_grenade;
  matrix_select(matrix_model);
  matrix_push();
  // The model's bottom rests on the grenade's position.
  matrix_translate(g->pos[0], g->pos[1] + m->pivot_z * m->scale, g->pos[2]);
  const float* v = g->velocity;
  if (fabsf(v[0]) > 0.05F || fabsf(v[1]) > 0.05F || fabsf(v[2]) > 0.05F)
    matrix_rotate(-720.0F * now, -v[2], 0, v[0]);
  matrix_upload_modelview();
  model_set_light(map_int(g->pos[0]), map_int(g->pos[1]), map_int(g->pos[2]));
  model_draw(&model_grenade, 0);
  matrix_pop();
  return false;
}

void grenades_render() {
  float now = clock_now();
  locked_array_update(&grenades, &now, grenade_draw);
  // The last grenade's matrix is still uploaded, so the restored one is sent again for what is
  // drawn next.
  matrix_select(matrix_model);
  matrix_upload_modelview();
}
