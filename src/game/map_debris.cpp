/*
 * Turns groups of blocks that have come loose into falling, tumbling pieces. Each update first
 * takes the waiting groups from map_collapse_groups into a table keyed by a running id, then steps
 * each piece against the world until it bounces too weakly and bursts into particles. A piece owns
 * its block table and its mesh, which the first draw replaces with a GPU buffer. The block
 * callbacks rely on the model matrix that debris_move has set, so they must run before its pop.
 */
#include "game/map_debris.h"

#include "core/log.h"
#include "game/particle.h"
#include "platform/sound.h"
#include "render/matrix.h"
#include "world/map.h"
#include "world/map_collapse.h"

#include <GL/gl.h>
#include <cstdint>

struct hashtable map_debris_table;
int32_t map_debris_next_id = 0;

void map_debris_init() {
  // Later calls do nothing, so the table and its live pieces survive a repeated init.
  static bool started = false;
  if (started)
    return;
  started = true;
  if (!hashtable_init(&map_debris_table, 4, sizeof(struct map_debris), 32))
    log_alloc_failure(__func__, __LINE__);
  map_debris_table.hash = hashtable_hash_u32;
  map_debris_table.compare = hashtable_equal_u32;
  map_collapse_init();
}

// Moving debris: the step's time and whether a block of the group hit the world.
struct debris_step {
  struct map_debris* debris;
  float dt;
};

// Stops the walk (returns false) at the first block that would move into a solid position.
static bool debris_block_clear(const void* key, void*, void* user) {
  const struct debris_step* s = (const struct debris_step*)user;
  const struct map_debris* d = s->debris;
  uint32_t k = *(const uint32_t*)key;
  const float block[3] = {(float)map_key_x(k), (float)map_key_y(k), (float)map_key_z(k)};
  float v[4];
  // Measures the block's centre from the pivot, with this step's movement added. Leaving the
  // movement out, block 12 with pivot 10 gives 2.5, which a piece still at position 10 puts at
  // 12.5, the block's old centre.
  for (int a = 0; a < 3; a++)
    v[a] = block[a] + d->velocity[a] * s->dt * 32.0F - d->pivot[a] + 0.5F;
  v[3] = 1.0F;
  matrix_transform(v);
  return map_isair(map_int(v[0]), map_int(v[1]), map_int(v[2]));
}

// Called for each block of a landed piece; the table's value is the block's colour, and the matrix
// gives its place in the turned piece.
static bool debris_block_burst(const void* key, void* value, void* user) {
  const struct map_debris* d = (const struct map_debris*)user;
  uint32_t k = *(const uint32_t*)key;
  const float block[3] = {(float)map_key_x(k), (float)map_key_y(k), (float)map_key_z(k)};
  float v[4];
  for (int a = 0; a < 3; a++)
    v[a] = block[a] - d->pivot[a] + 0.5F;
  v[3] = 1.0F;
  matrix_transform(v);
  particle_create(*(const uint32_t*)value, v[0], v[1], v[2], 2.5F, 1.0F, 2, 0.25F, 0.4F);
  return true;
}

static void debris_turn(struct map_debris* d, float dt) {
  // The two low bits of spin choose the direction about each axis: 0 turns both backward, 1 only x
  // forward, 2 only y forward, 3 both forward.
  d->rotation_x += (d->spin & 1) ? dt * 75.0F : -dt * 75.0F;
  d->rotation_y += (d->spin & 2) ? dt * 75.0F : -dt * 75.0F;
}

// One step of one piece of debris; true once it has landed and been freed.
static bool debris_move(const void*, void* value, void* user) {
  struct map_debris* d = (struct map_debris*)value;
  float dt = *(const float*)user;
  d->velocity[1] -= dt;

  matrix_select(matrix_model);
  matrix_push();
  matrix_identity();
  matrix_translate(d->position[0], d->position[1], d->position[2]);
  matrix_rotate(d->rotation_x, 1, 0, 0);
  matrix_rotate(d->rotation_y, 0, 1, 0);
  struct debris_step step = {d, dt};
  // The walk gives true when a callback stopped it, which here means that a block was in the way.
  bool hit = hashtable_for_each(&d->blocks, &step, debris_block_clear);
  if (!hit) {
    for (int a = 0; a < 3; a++)
      d->position[a] += d->velocity[a] * dt * 32.0F;
    matrix_pop();
    debris_turn(d, dt);
    return false;
  }

  // The piece stays where it was and loses 15% of its speed, with the vertical part reversed: -0.4
  // becomes 0.34. The next spin value changes how it tumbles after the bounce.
  d->velocity[0] *= 0.85F;
  d->spin = (d->spin + 1) & 3;
  d->velocity[1] *= -0.85F;
  d->velocity[2] *= 0.85F;
  sound_play(SOUND_IN_WORLD, &sound_bounce, d->position[0], d->position[1], d->position[2]);
  // An impact slower than about 0.118 leaves less than 0.1 and ends the piece. A group with no
  // room to fall therefore bursts on its first step, having gained only dt of speed.
  if (d->velocity[1] > -0.1F && d->velocity[1] < 0.1F) {
    // The burst reads the block table, so it comes before the table is destroyed.
    hashtable_for_each(&d->blocks, d, debris_block_burst);
    hashtable_destroy(&d->blocks);
    // A piece holds either the buffer or the mesh, depending on whether it has been drawn yet.
    if (d->uploaded)
      gl_buffer_destroy(&d->buffer);
    else
      tesselator_free(&d->mesh);
    matrix_pop();
    return true;
  }
  matrix_pop();
  debris_turn(d, dt);
  return false;
}

void map_debris_update(float dt) {
  // The count is read once, so groups queued during the loop wait for the next update.
  for (int n = bqueue_size(&map_collapse_groups); n > 0; n--) {
    struct map_collapse_group g;
    bqueue_take(&map_collapse_groups, &g);
    struct map_debris d = {};
    // The block table and the mesh pass to the piece without a deep copy; debris_move frees them
    // when it lands.
    d.blocks = g.blocks;
    d.block_count = g.block_count;
    d.spin = g.spin;
    d.mesh = g.mesh;
    // The pivot stays fixed as the origin of the block coordinates, while the position moves from
    // it.
    for (int k = 0; k < 3; k++)
      d.position[k] = d.pivot[k] = g.pivot[k];
    sound_play(SOUND_IN_WORLD, &sound_debris, d.position[0], d.position[1], d.position[2]);
    if (hashtable_insert(&map_debris_table, &map_debris_next_id, &d) < 0)
      log_alloc_failure(__func__, __LINE__);
    // Ids start over after the last: those of long ago have landed.
    map_debris_next_id = map_debris_next_id == INT32_MAX ? 0 : map_debris_next_id + 1;
  }
  // Pieces added above take their first step in this same update.
  hashtable_remove_if(&map_debris_table, &dt, debris_move);
}

static bool debris_draw(const void*, void* value, void*) {
  struct map_debris* d = (struct map_debris*)value;
  // Each piece starts from identity, so none inherits the turn of the one before; the push and pop
  // around the walk keep the caller's matrix.
  matrix_identity();
  matrix_translate(d->position[0], d->position[1], d->position[2]);
  matrix_rotate(d->rotation_x, 1, 0, 0);
  matrix_rotate(d->rotation_y, 0, 1, 0);
  matrix_upload_modelview();
  if (!d->uploaded) {
    gl_buffer_create(&d->buffer, true, false);
    tesselator_upload(&d->mesh, &d->buffer);
    // The mesh is no longer needed once uploaded, and the flag tells debris_move to destroy the
    // buffer instead.
    tesselator_free(&d->mesh);
    d->uploaded = 1;
  }
  // Depth first, so that the group's hidden back faces do not show through its front.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  gl_buffer_draw(&d->buffer, VERTEX_FLOAT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_buffer_draw(&d->buffer, VERTEX_FLOAT);
  return true;
}

void map_debris_render() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  matrix_select(matrix_model);
  matrix_push();
  hashtable_for_each(&map_debris_table, nullptr, debris_draw);
  matrix_pop();
  glDisable(GL_BLEND);
}
