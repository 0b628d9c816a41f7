/*
 * Keeps the bullets in flight in one shared array, which tracer_init must set up first. tracer_add
 * casts the tracer's own ray once and stores the hit; tracers_update then moves each tracer until
 * that distance or its time is used up. The world and map drawing walk the same array with
 * callbacks that return false, so they remove nothing.
 */
#include "game/tracer.h"
#include "core/angle.h"

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "render/model.h"

#include <cmath>

struct locked_array tracers;

void tracer_init() {
  locked_array_init(&tracers, sizeof(struct tracer), 256);
}

void tracer_add(int weapon, float x, float y, float z, float vx, float vy, float vz) {
  struct tracer t = {};
  const float point[3] = {x, y, z}, velocity[3] = {vx, vy, vz};
  for (int k = 0; k < 3; k++) {
    // A shot's velocity is about 8 units long, so the tracer starts about 2 units ahead of the
    // eye.
    t.start[k] = t.pos[k] = point[k] + 0.25F * velocity[k];
    t.velocity[k] = velocity[k];
  }
  float length = sqrtf(vx * vx + vy * vy + vz * vz);
  // A zero velocity keeps this direction along x and avoids a division by zero.
  float direction[3] = {1, 0, 0};
  if (length > 0)
    for (int k = 0; k < 3; k++)
      direction[k] = velocity[k] / length;
  camera_hit_test(&t.hit, -1, t.start, direction, 128);
  t.weapon = weapon;
  t.created = clock_now();
  locked_array_add(&tracers, &t);
}

static bool tracer_step(void* item, void* user) {
  struct tracer* t = (struct tracer*)item;
  float step = *(const float*)user;
  bool hit = t->hit.kind != HIT_NOTHING;
  float flown = 0;
  for (int k = 0; k < 3; k++)
    flown += (t->pos[k] - t->start[k]) * (t->pos[k] - t->start[k]);
  // Squared distances are compared, which needs no root. A speed of 8 * 32 = 256 units a second
  // covers the ray's 128 units in the half second allowed.
  if ((hit && flown > t->hit.distance * t->hit.distance) || clock_now() - t->created > 0.5F) {
    if (hit)
      sound_play(SOUND_IN_WORLD, &sound_impact, t->pos[0], t->pos[1], t->pos[2]);
    return true;
  }
  for (int k = 0; k < 3; k++)
    t->pos[k] += t->velocity[k] * 32.0F * step;
  return false;
}

void tracers_update(float t) {
  locked_array_update(&tracers, &t, tracer_step);
}

static bool tracer_draw(void* item, void*) {
  const struct tracer* t = (const struct tracer*)item;
  static struct kv6_model* models[3] = {&model_semitracer, &model_smgtracer, &model_shotguntracer};
  matrix_push();
  matrix_translate(t->pos[0], t->pos[1], t->pos[2]);
  matrix_face(t->velocity[0], t->velocity[1], t->velocity[2]);
  matrix_rotate(90.0F, 0, 1, 0);
  matrix_upload_modelview();
  model_draw(models[t->weapon >= 0 && t->weapon < 3 ? t->weapon : 0], -1);
  matrix_pop();
  return false;
}

void tracers_render() {
  matrix_select(matrix_model);
  locked_array_update(&tracers, nullptr, tracer_draw);
  // The last tracer's matrix is still uploaded after the pop, so the restored one is sent for
  // whatever is drawn next.
  matrix_upload_modelview();
}

struct tracer_map_view {
  bool big;
  float scale, offset_x, offset_y;
};

static bool tracer_draw_map(void* item, void* user) {
  const struct tracer* t = (const struct tracer*)item;
  const struct tracer_map_view* v = (const struct tracer_map_view*)user;
  float x = t->pos[0], z = t->pos[2], size = 15 * v->scale;
  float angle = -atan2f(t->velocity[2], t->velocity[0]) - ANGLE_HALF_PI;
  if (v->big) {
    texture_draw_rotated(&texture_tracer, v->scale * x + v->offset_x, v->offset_y - v->scale * z,
                         size, size, angle);
  } else if (x - v->offset_x > 0 && x - v->offset_x < 128 && z - v->offset_y > 0 &&
             z - v->offset_y < 128) {
    // With scale 1 and a window 800 wide, a tracer 64 units from the corner on both axes lands at
    // 800 - 143 + 64 = 721 and 585 - 64 = 521.
    texture_draw_rotated(&texture_tracer,
                         (float)settings.window_width - 143 * v->scale +
                             v->scale * (x - v->offset_x),
                         v->scale * (585 - (z - v->offset_y)), size, size, angle);
  }
  return false;
}

void tracers_render_map(bool big, float scale, float offset_x, float offset_y) {
  struct tracer_map_view view = {big, scale, offset_x, offset_y};
  locked_array_update(&tracers, &view, tracer_draw_map);
}
