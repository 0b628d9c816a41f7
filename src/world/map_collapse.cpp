#include "world/map_collapse.h"

#include "core/heap.h"
#include "core/log.h"
#include "world/map.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

struct bqueue& map_collapse_queue = *new bqueue();
struct bqueue& map_collapse_groups = *new bqueue();
// Set once the thread that takes the requests runs.
static std::atomic<bool> map_collapse_started{false};

// Requests queued and not yet finished by the collapse thread, so that a caller can wait for
// the thread to be idle. Never destroyed, like the queues.
static std::mutex& map_collapse_mutex = *new std::mutex();
static std::condition_variable& map_collapse_idle = *new std::condition_variable();
static int map_collapse_pending = 0; // guarded by map_collapse_mutex

void map_collapse_init() {
  if (map_collapse_started)
    return;
  if (!bqueue_init(&map_collapse_queue, 3 * sizeof(int32_t), 16) ||
      !bqueue_init(&map_collapse_groups, sizeof(struct map_collapse_group), 16))
    log_alloc_failure(__func__, __LINE__);
  std::thread(map_collapse_thread).detach();
  map_collapse_started = true;
}

static int map_solid(int x, int y, int z) {
  return !map_isair(x, y, z);
}

void map_check_collapse(int x, int y, int z) {
  if (!map_collapse_started)
    return;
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

// Walks from the block toward the ground, lowest blocks first. Returns 1 with the visited
// table filled (key -> colour) when the group never reached the ground; the caller then owns
// the table. Returns 0, with nothing left to free, for grounded groups.
static int map_collapse_search(int x, int y, int z, struct hashtable* visited) {
  struct heap heap;
  heap_init(&heap);
  if (!hashtable_init(visited, 4, 4, 256))
    log_alloc_failure(__func__, __LINE__);
  visited->hash = hashtable_hash_u32;
  visited->compare = hashtable_equal_u32;
  heap_push(&heap, map_position_key(x, y, z));
  while (!heap_empty(&heap)) {
    uint32_t key = heap_pop(&heap);
    // A block can be pushed by several neighbours before its turn; once is enough.
    if (hashtable_contains(visited, &key) == 1)
      continue;
    int bx = map_key_x(key), by = map_key_y(key), bz = map_key_z(key);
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

struct group_sum {
  float sum[3];
};

static bool group_remove_block(const void* key, void*, void* user) {
  uint32_t k = *(const uint32_t*)key;
  int x = map_key_x(k), y = map_key_y(k), z = map_key_z(k);
  map_set(x, y, z, -1);
  float* sum = ((struct group_sum*)user)->sum;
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
} group_sides[6] = {{FACE_NEG_Y, 0, -1, 0, 0.5F}, {FACE_POS_Y, 0, 1, 0, 1.0F},
                    {FACE_NEG_Z, 0, 0, -1, 0.7F}, {FACE_POS_Z, 0, 0, 1, 0.6F},
                    {FACE_NEG_X, -1, 0, 0, 0.9F}, {FACE_POS_X, 1, 0, 0, 0.8F}};

static bool group_mesh_block(const void* key, void* value, void* user) {
  struct map_collapse_group* group = (struct map_collapse_group*)user;
  uint32_t k = *(const uint32_t*)key, color = *(const uint32_t*)value;
  int x = map_key_x(k), y = map_key_y(k), z = map_key_z(k);
  float px = (float)x - group->pivot[0], py = (float)y - group->pivot[1],
        pz = (float)z - group->pivot[2];
  for (const auto& s : group_sides) {
    int nx = x + s.dx, ny = y + s.dy, nz = z + s.dz;
    // Positions beyond the map's range cannot be in the group (and have no key).
    if (nx >= 0 && nx < map_size_x && ny >= 0 && ny < map_size_y && nz >= 0 && nz < map_size_z) {
      uint32_t n = map_position_key(nx, ny, nz);
      if (hashtable_contains(&group->blocks, &n) == 1)
        continue;
    }
    // The single-precision factor times the channel, exactly, then truncated: 10 * 0.7F is 6.
    uint32_t r = (uint32_t)((double)(color & 0xFF) * (double)s.factor);
    uint32_t g = (uint32_t)((double)(color >> 8 & 0xFF) * (double)s.factor);
    uint32_t b = (uint32_t)((double)(color >> 16 & 0xFF) * (double)s.factor);
    tesselator_set_color(&group->mesh, r | g << 8 | b << 16 | 0xCCU << 24);
    tesselator_add_cube_face_float(&group->mesh, s.face, px, py, pz, 1.0F);
  }
  return true;
}

// Removes the floating group from the world and queues it, meshed; takes over the table.
static void map_collapse_drop(struct hashtable* blocks) {
  struct group_sum sum = {{0, 0, 0}};
  hashtable_for_each(blocks, &sum, group_remove_block);
  struct map_collapse_group g = {};
  g.blocks = *blocks;
  g.block_count = blocks->count;
  for (int k = 0; k < 3; k++)
    g.pivot[k] = sum.sum[k] / (float)g.block_count + 0.5F;
  g.spin = rand() & 3;
  tesselator_create(&g.mesh, VERTEX_FLOAT, false);
  hashtable_for_each(&g.blocks, &g, group_mesh_block);
  bqueue_put(&map_collapse_groups, &g);
}

void map_collapse_thread() {
  for (;;) {
    int32_t request[3];
    bqueue_take(&map_collapse_queue, request);
    int x = request[0], y = request[1], z = request[2];
    // The two lowest layers are ground; a column beyond the sides is solid down to the bottom,
    // so its search would always end grounded.
    bool outside = x < 0 || x >= map_size_x || z < 0 || z >= map_size_z || y >= map_size_y;
    struct hashtable blocks;
    if (y >= 2 && !outside && map_solid(x, y, z) && map_collapse_search(x, y, z, &blocks))
      map_collapse_drop(&blocks);
    std::lock_guard<std::mutex> lock(map_collapse_mutex);
    if (--map_collapse_pending <= 0) {
      map_collapse_pending = 0;
      map_collapse_idle.notify_all();
    }
  }
}
