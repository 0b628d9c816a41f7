#include "world/map_debris.h"

#include "core/heap.h"
#include "core/log.h"
#include "game/particle.h"
#include "platform/sound.h"
#include "render/matrix.h"
#include "world/map.h"

#include <GL/gl.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

struct hashtable map_debris_table;
struct bqueue& map_collapse_queue = *new bqueue();
struct bqueue& map_debris_queue = *new bqueue();
int32_t map_debris_next_id = 0;

// Requests queued and not yet finished by the collapse thread, so that a caller can wait for
// the thread to be idle. Never destroyed, like the queues.
static std::mutex& map_collapse_mutex = *new std::mutex();
static std::condition_variable& map_collapse_idle = *new std::condition_variable();
static int map_collapse_pending = 0; // guarded by map_collapse_mutex

void map_debris_init() {
  static bool started = false;
  if (started)
    return;
  started = true;
  if (hashtable_init(&map_debris_table, 4, sizeof(struct map_debris), 32) != 0)
    log_alloc_failure(__func__, __LINE__);
  map_debris_table.hash = hashtable_hash_u32;
  map_debris_table.compare = hashtable_equal_u32;
  if (!bqueue_init(&map_collapse_queue, 3 * sizeof(int32_t), 16) ||
      !bqueue_init(&map_debris_queue, sizeof(struct map_debris), 16))
    log_alloc_failure(__func__, __LINE__);
  std::thread(map_collapse_thread).detach();
}

static int map_solid(int x, int y, int z) {
  return !map_isair(x, y, z);
}

void map_check_collapse(int x, int y, int z) {
  const int neighbours[6][3] = {{x + 1, y, z}, {x - 1, y, z}, {x, y, z + 1},
                                {x, y, z - 1}, {x, y - 1, z}, {x, y + 1, z}};
  for (const auto& n : neighbours) {
    if (!map_solid(n[0], n[1], n[2]))
      continue;
    {
      std::lock_guard<std::mutex> lock(map_collapse_mutex);
      map_collapse_pending++;
    }
    const int32_t request[3] = {n[0], n[1], n[2]};
    bqueue_put(&map_collapse_queue, request);
  }
}

void map_collapse_wait() {
  std::unique_lock<std::mutex> lock(map_collapse_mutex);
  map_collapse_idle.wait(lock, [] { return map_collapse_pending == 0; });
}

static int key_x(uint32_t key) {
  return (int)(key >> 8 & 0xFFF);
}
static int key_y(uint32_t key) {
  return (int)(key & 0xFF);
}
static int key_z(uint32_t key) {
  return (int)(key >> 20);
}

// Walks from the block toward the ground, lowest blocks first. Returns 1 with the visited
// table filled (key -> colour) when the group never reached the ground; the caller then owns
// the table. Returns 0, with nothing left to free, for grounded groups.
static int map_collapse_search(int x, int y, int z, struct hashtable* visited) {
  struct heap heap;
  heap_init(&heap);
  if (hashtable_init(visited, 4, 4, 256) != 0)
    log_alloc_failure(__func__, __LINE__);
  visited->hash = hashtable_hash_u32;
  visited->compare = hashtable_equal_u32;
  heap_push(&heap, map_position_key(x, y, z));
  while (!heap_empty(&heap)) {
    uint32_t key = heap_pop(&heap);
    // A block can be pushed by several neighbours before its turn; once is enough.
    if (hashtable_contains(visited, &key) == 1)
      continue;
    int bx = key_x(key), by = key_y(key), bz = key_z(key);
    uint32_t color = map_get(bx, by, bz);
    if (hashtable_insert(visited, &key, &color) < 0)
      log_alloc_failure(__func__, __LINE__);
    struct {
      bool exists;
      int x, y, z;
    } next[6] = {{by > 0, bx, by - 1, bz},
                 {by < map_size_y - 1, bx, by + 1, bz},
                 {bx < map_size_x - 1, bx + 1, by, bz},
                 {bx > 0, bx - 1, by, bz},
                 {bz < map_size_z - 1, bx, by, bz + 1},
                 {bz > 0, bx, by, bz - 1}};
    for (int k = 0; k < 6; k++) {
      if (!next[k].exists || !map_solid(next[k].x, next[k].y, next[k].z))
        continue;
      uint32_t n = map_position_key(next[k].x, next[k].y, next[k].z);
      if (hashtable_contains(visited, &n) == 1)
        continue;
      if (k == 0 && by <= 2) {
        heap_destroy(&heap);
        hashtable_destroy(visited);
        return 0;
      }
      heap_push(&heap, n);
    }
  }
  heap_destroy(&heap);
  return 1;
}

struct debris_sum {
  float sum[3];
};

static bool debris_remove_block(const void* key, void*, void* user) {
  uint32_t k = *(const uint32_t*)key;
  int x = key_x(k), y = key_y(k), z = key_z(k);
  map_set(x, y, z, -1);
  float* sum = ((struct debris_sum*)user)->sum;
  sum[0] += (float)x;
  sum[1] += (float)y;
  sum[2] += (float)z;
  return true;
}

// Channel factors of each side, so that the group looks lit from above.
static const struct {
  int face;
  int dx, dy, dz;
  float factor;
} debris_sides[6] = {{FACE_NEG_Y, 0, -1, 0, 0.5F}, {FACE_POS_Y, 0, 1, 0, 1.0F},
                     {FACE_NEG_Z, 0, 0, -1, 0.7F}, {FACE_POS_Z, 0, 0, 1, 0.6F},
                     {FACE_NEG_X, -1, 0, 0, 0.9F}, {FACE_POS_X, 1, 0, 0, 0.8F}};

static bool debris_mesh_block(const void* key, void* value, void* user) {
  struct map_debris* d = (struct map_debris*)user;
  uint32_t k = *(const uint32_t*)key, color = *(const uint32_t*)value;
  int x = key_x(k), y = key_y(k), z = key_z(k);
  float px = (float)x - d->pivot[0], py = (float)y - d->pivot[1], pz = (float)z - d->pivot[2];
  for (const auto& s : debris_sides) {
    int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
    // Positions beyond the map's range cannot be in the group (and have no key).
    if (nx >= 0 && nx < map_size_x && ny >= 0 && ny < map_size_y && nz >= 0 && nz < map_size_z) {
      uint32_t n = map_position_key(nx, ny, nz);
      if (hashtable_contains(&d->blocks, &n) == 1)
        continue;
    }
    // The single-precision factor times the channel, exactly, then truncated: 10 * 0.7F is 6.
    uint32_t r = (uint32_t)((double)(color & 0xFF) * (double)s.factor);
    uint32_t g = (uint32_t)((double)(color >> 8 & 0xFF) * (double)s.factor);
    uint32_t b = (uint32_t)((double)(color >> 16 & 0xFF) * (double)s.factor);
    tesselator_set_color(&d->mesh, r | g << 8 | b << 16 | 0xCCU << 24);
    tesselator_add_cube_face_float(&d->mesh, s.face, px, py, pz, 1.0F);
  }
  return true;
}

// Removes the floating group from the world and queues it as debris; takes over the table.
static void map_collapse_drop(struct hashtable* group) {
  struct debris_sum sum = {{0, 0, 0}};
  hashtable_for_each(group, &sum, debris_remove_block);
  struct map_debris d = {};
  d.blocks = *group;
  d.block_count = group->count;
  for (int k = 0; k < 3; k++) {
    float centre = sum.sum[k] / (float)d.block_count + 0.5F;
    d.position[k] = centre;
    d.pivot[k] = centre;
  }
  d.spin = rand() & 3;
  tesselator_create(&d.mesh, VERTEX_FLOAT, false);
  hashtable_for_each(&d.blocks, &d, debris_mesh_block);
  bqueue_put(&map_debris_queue, &d);
}

void map_collapse_thread() {
  for (;;) {
    int32_t request[3];
    bqueue_take(&map_collapse_queue, request);
    int x = request[0], y = request[1], z = request[2];
    // The two lowest layers are ground; a column beyond the sides is solid down to the bottom,
    // so its search would always end grounded.
    bool outside = x < 0 || x >= map_size_x || z < 0 || z >= map_size_z || y >= map_size_y;
    struct hashtable group;
    if (y >= 2 && !outside && map_solid(x, y, z) && map_collapse_search(x, y, z, &group))
      map_collapse_drop(&group);
    std::lock_guard<std::mutex> lock(map_collapse_mutex);
    if (--map_collapse_pending <= 0) {
      map_collapse_pending = 0;
      map_collapse_idle.notify_all();
    }
  }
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
  const float block[3] = {(float)key_x(k), (float)key_y(k), (float)key_z(k)};
  float v[4];
  for (int a = 0; a < 3; a++)
    v[a] = block[a] + d->velocity[a] * s->dt * 32.0F - d->pivot[a] + 0.5F;
  v[3] = 1.0F;
  matrix_transform(v);
  return !map_solid(map_int(v[0]), map_int(v[1]), map_int(v[2]));
}

static bool debris_block_burst(const void* key, void* value, void* user) {
  const struct map_debris* d = (const struct map_debris*)user;
  uint32_t k = *(const uint32_t*)key;
  const float block[3] = {(float)key_x(k), (float)key_y(k), (float)key_z(k)};
  float v[4];
  for (int a = 0; a < 3; a++)
    v[a] = block[a] - d->pivot[a] + 0.5F;
  v[3] = 1.0F;
  matrix_transform(v);
  particle_create(*(const uint32_t*)value, v[0], v[1], v[2], 2.5F, 1.0F, 2, 0.25F, 0.4F);
  return true;
}

static void debris_turn(struct map_debris* d, float dt) {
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
  bool hit = hashtable_for_each(&d->blocks, &step, debris_block_clear);
  if (!hit) {
    for (int a = 0; a < 3; a++)
      d->position[a] += d->velocity[a] * dt * 32.0F;
    matrix_pop();
    debris_turn(d, dt);
    return false;
  }

  d->velocity[0] *= 0.85F;
  d->spin = (d->spin + 1) & 3;
  d->velocity[1] *= -0.85F;
  d->velocity[2] *= 0.85F;
  sound_play(SOUND_IN_WORLD, &sound_bounce, d->position[0], d->position[1], d->position[2]);
  if (d->velocity[1] > -0.1F && d->velocity[1] < 0.1F) {
    hashtable_for_each(&d->blocks, d, debris_block_burst);
    hashtable_destroy(&d->blocks);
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
  for (int n = bqueue_size(&map_debris_queue); n > 0; n--) {
    struct map_debris d;
    bqueue_take(&map_debris_queue, &d);
    sound_play(SOUND_IN_WORLD, &sound_debris, d.position[0], d.position[1], d.position[2]);
    if (hashtable_insert(&map_debris_table, &map_debris_next_id, &d) < 0)
      log_alloc_failure(__func__, __LINE__);
    map_debris_next_id++;
  }
  hashtable_remove_if(&map_debris_table, &dt, debris_move);
}

static bool debris_draw(const void*, void* value, void*) {
  struct map_debris* d = (struct map_debris*)value;
  matrix_identity();
  matrix_translate(d->position[0], d->position[1], d->position[2]);
  matrix_rotate(d->rotation_x, 1, 0, 0);
  matrix_rotate(d->rotation_y, 0, 1, 0);
  matrix_upload_modelview();
  if (!d->uploaded) {
    gl_buffer_create(&d->buffer, true, false);
    tesselator_upload(&d->mesh, &d->buffer);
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
