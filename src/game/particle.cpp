/*
 * Simulates short-lived debris cubes and cartridge casings kept in one shared list.
 * particle_create and particle_casing add items, particles_update walks the list with
 * particle_move, and particles_render walks it again with particle_draw. A callback that returns
 * true has its item dropped, so drawing returns false throughout. Cubes are gathered into one mesh
 * and drawn together after the walk, while casings are drawn as models during it. particle_init
 * has to run first, since it sets up both the list and the mesh.
 */
#include "game/particle.h"

#include "core/settings.h"
#include "game/camera.h"
#include "game/player.h"
#include "platform/clock.h"
#include "platform/tesselator.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/map.h"

#include <cmath>
#include <cstdlib>

struct locked_array particles;

// The cubes of one frame, drawn at once.
static struct tesselator particle_mesh;

void particle_init() {
  locked_array_init(&particles, sizeof(struct particle), 256);
  tesselator_create(&particle_mesh, VERTEX_FLOAT, false);
}

// A uniform draw from 0 to 1.
static float particle_random() {
  return (float)rand() / (float)RAND_MAX;
}

// A burst shares one creation time, so its cubes age in step. The direction is a random point of a
// cube scaled to unit length; a vertical of 0 keeps the burst flat. With sizes 0.1 to 0.3, a draw
// of 0.5 gives an edge of 0.2.
void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical,
                     int count, float min_size, float max_size) {
  float now = clock_now();
  for (int k = 0; k < count; k++) {
    float d[3];
    for (float& c : d)
      c = particle_random() * 2.0F - 1.0F;
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero vector has no direction: such a cube skips the division and starts at rest.
    if (length > 0)
      for (float& c : d)
        c /= length;
    struct particle p = {};
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = z;
    p.velocity[0] = d[0] * speed;
    p.velocity[1] = d[1] * speed * vertical;
    p.velocity[2] = d[2] * speed;
    p.kind = PARTICLE_CUBE;
    p.size = min_size + particle_random() * (max_size - min_size);
    p.created = now;
    p.color = color;
    locked_array_add(&particles, &p);
  }
}

void particle_casing(const struct player* shooter) {
  struct particle p = {};
  for (int k = 0; k < 3; k++) {
    // gun_tip holds a position in its first three floats and a direction in the last three, which
    // is scaled into the velocity.
    p.pos[k] = shooter->gun_tip[k];
    p.velocity[k] = shooter->gun_tip[3 + k] * 3.5F;
    p.facing[k] = shooter->orientation[k];
  }
  p.kind = shooter->weapon;
  p.size = 0.1F;
  p.created = clock_now();
  p.color = 0xFFFF;
  locked_array_add(&particles, &p);
}

// Falls linearly to 0 at an age of 2 s. A casing of 0.1 passes 0.01, where particle_move drops it,
// after 1.8 s.
static float particle_current_size(const struct particle* p, float now) {
  return p->size * (1.0F - (now - p->created) * 0.5F);
}

static bool particle_air(float x, float y, float z) {
  return map_isair(map_floor(x), map_floor(y), map_floor(z));
}

struct particle_step {
  float t;
  float now;
};

static bool particle_move(void* item, void* user) {
  struct particle* p = (struct particle*)item;
  const struct particle_step* step = (const struct particle_step*)user;
  float t = step->t;
  if (particle_current_size(p, step->now) < 0.01F)
    return true;

  float* pos = p->pos;
  float* v = p->velocity;
  // Gravity is left out when a block lies within this frame's fall below the underside, so a
  // resting particle is not set bouncing again.
  if (particle_air(pos[0], pos[1] - 32.0F * t * t - p->size / 2.0F, pos[2]) && pos[1] != 0.0F)
    v[1] -= 32.0F * t;

  bool bounced = false;
  float dx = v[0] * t, dy = v[1] * t, dz = v[2] * t;
  // The axes are tried in turn. A blocked one reverses its speed at 60% and cancels its part of
  // the move, so the later tests start from the place really reached.
  if (!particle_air(pos[0] + dx, pos[1], pos[2])) {
    v[0] *= -0.6F;
    dx = 0;
    bounced = true;
  }
  if (!particle_air(pos[0] + dx, pos[1] + dy, pos[2])) {
    v[1] *= -0.6F;
    dy = 0;
    bounced = true;
    if (!particle_air(pos[0] + dx, pos[1], pos[2] + dz)) {
      v[2] *= -0.6F;
      dz = 0;
    }
  } else if (!particle_air(pos[0] + dx, pos[1] + dy, pos[2] + dz)) {
    v[2] *= -0.6F;
    dz = 0;
    bounced = true;
  }

  // After a bounce the particle loses most of its speed and comes to rest below 1 block/s.
  float friction = powf(bounced ? 0.1F : 0.4F, t);
  for (int k = 0; k < 3; k++) {
    v[k] *= friction;
    if (bounced && fabsf(v[k]) < 1.0F)
      v[k] = 0;
  }
  pos[0] += dx;
  pos[1] += dy;
  pos[2] += dz;
  return false;
}

void particles_update(float t) {
  struct particle_step step = {t, clock_now()};
  locked_array_update(&particles, &step, particle_move);
}

static struct kv6_model* const particle_casing_models[3] = {&model_semicasing, &model_smgcasing,
                                                            &model_shotguncasing};

static bool particle_draw(void* item, void* user) {
  const struct particle* p = (const struct particle*)item;
  float now = *(const float*)user;
  float dx = p->pos[0] - camera.x, dz = p->pos[2] - camera.z;
  float range = settings.render_distance;
  // The distance is horizontal only; height does not count.
  if (dx * dx + dz * dz > range * range)
    return false;

  if (p->kind == PARTICLE_CUBE) {
    float h = particle_current_size(p, now) / 2.0F;
    tesselator_set_color(&particle_mesh, p->color | 0xFF000000u);
    for (int face = FACE_NEG_X; face <= FACE_POS_Z; face++)
      tesselator_add_cube_face_float(&particle_mesh, face, p->pos[0] - h, p->pos[1] - h,
                                     p->pos[2] - h, 2.0F * h);
    return false;
  }
  // There are three casing models, and a larger kind would index past the table.
  if (p->kind >= 3)
    return false;
  // Casings level out within half a second.
  float level = fmaxf(1.0F - 2.0F * (now - p->created), 0.0F);
  matrix_select(matrix_model);
  matrix_push();
  matrix_translate(p->pos[0], p->pos[1], p->pos[2]);
  matrix_face(p->facing[0], p->facing[1] * level, p->facing[2]);
  matrix_rotate(90, 0, 1, 0);
  matrix_upload_modelview();
  model_draw(particle_casing_models[p->kind], TEAM_SPECTATOR);
  matrix_pop();
  return false;
}

void particles_render() {
  float now = clock_now();
  tesselator_clear(&particle_mesh);
  locked_array_update(&particles, &now, particle_draw);
  // Casings upload matrices of their own during the walk, so the plain one goes up again before
  // the cubes, whose vertices are in world coordinates.
  matrix_select(matrix_model);
  matrix_upload_modelview();
  if (particle_mesh.quad_count > 0)
    tesselator_draw(&particle_mesh, true);
}
