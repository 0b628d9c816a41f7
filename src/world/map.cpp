#include "world/map.h"

#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <mutex>

struct voxel_map map_data;
float fog_color[4] = {0.5F, 0.9098F, 1.0F, 1.0F};

void map_set_fog_color(const uint8_t bgr[3]) {
  fog_color[0] = bgr[2] / 255.0F;
  fog_color[1] = bgr[1] / 255.0F;
  fog_color[2] = bgr[0] / 255.0F;
}
std::shared_mutex& map_lock = *new std::shared_mutex();
struct hashtable map_damage_table;
void (*map_on_block_change)(int x, int y, int z) = nullptr;
// Bumped under the write lock whenever map_data is replaced, so that a copy taken under the read
// lock knows which world it is of.
static std::atomic<uint32_t> map_generation_count{0};

static const size_t map_solid_words = ((size_t)map_size_x * map_size_z * map_size_y + 31) / 32;

// Game (x, y, z) is store (x, z, 63 - y); everything below the bottom is one layer below it.
static int store_z(int y) {
  return y < 0 ? map_size_y : map_size_y - 1 - y;
}

int map_int(float v) {
  if (v >= (float)MAP_INT_LIMIT || v != v)
    return MAP_INT_LIMIT;
  if (v <= (float)-MAP_INT_LIMIT)
    return -MAP_INT_LIMIT;
  return (int)v;
}

int map_floor(float v) {
  return map_int(floorf(v));
}

static bool map_inside(int x, int y, int z) {
  return x >= 0 && x < map_size_x && y >= 0 && y < map_size_y && z >= 0 && z < map_size_z;
}

// Swaps the red and blue bytes between the game's order and the store's; drops bits 24-31.
static uint32_t swap_red_blue(uint32_t color) {
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// A second call starts over with an empty world and no damage, freeing what the first made.
void map_init() {
  {
    std::unique_lock<std::shared_mutex> lock(map_lock);
    voxel_map_free(&map_data);
    voxel_map_create(&map_data, map_size_x, map_size_z, map_size_y, nullptr, 0);
    map_generation_count++;
  }
  hashtable_destroy(&map_damage_table);
  if (!hashtable_init(&map_damage_table, 4, sizeof(struct map_damage_entry), 16))
    log_alloc_failure(__func__, __LINE__);
  map_damage_table.hash = hashtable_hash_u32;
  map_damage_table.compare = hashtable_equal_u32;
}

int map_load(const uint8_t* data, size_t length) {
  // The new world is parsed beside the old one, outside the lock, and takes its place only
  // when it is whole.
  struct voxel_map parsed = {};
  size_t used = 0;
  int whole = voxel_map_create(&parsed, map_size_x, map_size_z, map_size_y, data, length, &used);
  if (data && (!whole || used != length)) {
    voxel_map_free(&parsed);
    return 0;
  }
  struct voxel_map old;
  {
    std::unique_lock<std::shared_mutex> lock(map_lock);
    old = map_data;
    map_data = parsed;
    map_generation_count++;
  }
  voxel_map_free(&old);
  return 1;
}

int map_isair(int x, int y, int z) {
  std::shared_lock<std::shared_mutex> lock(map_lock);
  return !voxel_map_is_solid(&map_data, x, z, store_z(y));
}

uint32_t map_get(int x, int y, int z) {
  uint32_t color;
  {
    std::shared_lock<std::shared_mutex> lock(map_lock);
    color = voxel_map_get_color(&map_data, x, z, store_z(y));
  }
  return swap_red_blue(color);
}

void map_set(int x, int y, int z, int32_t color) {
  if (!map_inside(x, y, z))
    return;
  {
    std::unique_lock<std::shared_mutex> lock(map_lock);
    if (color == -1)
      voxel_map_set_air(&map_data, x, z, store_z(y));
    else
      voxel_map_set_block(&map_data, x, z, store_z(y), swap_red_blue((uint32_t)color));
  }

  // The chunk of the block, and those whose faces along a border it can change.
  void (*notify)(int, int, int) = map_on_block_change;
  if (!notify)
    return;
  notify(x, y, z);
  const int last = VOXEL_CHUNK_SIZE - 1;
  bool low_x = x % VOXEL_CHUNK_SIZE == 0 && x > 0;
  bool high_x = x % VOXEL_CHUNK_SIZE == last && x < map_size_x - 1;
  bool low_z = z % VOXEL_CHUNK_SIZE == 0 && z > 0;
  bool high_z = z % VOXEL_CHUNK_SIZE == last && z < map_size_z - 1;
  if (low_x)
    notify(x - 1, y, z);
  if (low_z)
    notify(x, y, z - 1);
  if (high_x)
    notify(x + 1, y, z);
  if (high_z)
    notify(x, y, z + 1);
  // Ambient occlusion also shades across chunk corners.
  if (settings.ambient_occlusion) {
    if (low_x && low_z)
      notify(x - 1, y, z - 1);
    if (high_x && high_z)
      notify(x + 1, y, z + 1);
    if (low_x && high_z)
      notify(x - 1, y, z + 1);
    if (high_x && low_z)
      notify(x + 1, y, z - 1);
  }
  // The world is meshed as if it wrapped around, so the opposite edge changes too.
  if (x == 0)
    notify(map_size_x - 1, y, z);
  if (x == map_size_x - 1)
    notify(0, y, z);
  if (z == 0)
    notify(x, y, map_size_z - 1);
  if (z == map_size_z - 1)
    notify(x, y, 0);
}

uint32_t map_digest() {
  std::shared_lock<std::shared_mutex> lock(map_lock);
  uint32_t crc = libdeflate_crc32(0, map_data.solids, map_solid_words * sizeof(uint32_t));
  const int groups = ((map_size_x + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE) *
                     ((map_size_z + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE);
  // The positions name the blocks, so the lists one after the other tell the groups apart.
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk* group = &map_data.chunks[g];
    crc = libdeflate_crc32(crc, group->blocks, (size_t)group->length * sizeof(struct voxel_block));
  }
  return crc;
}

uint32_t map_generation() {
  return map_generation_count;
}

// The colour list of a column group; the caller holds the lock.
static struct voxel_block* map_copy_group(int chunk_x, int chunk_z, int* count) {
  const int groups_per_row = (map_size_x + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE;
  const struct voxel_chunk* group = &map_data.chunks[chunk_x + groups_per_row * chunk_z];
  size_t bytes = (size_t)group->length * sizeof(struct voxel_block);
  // One byte at least, so that an empty list still gives a buffer to free.
  struct voxel_block* copy = (struct voxel_block*)malloc(bytes ? bytes : 1);
  CHECK_ALLOCATION_ERROR(copy);
  if (bytes)
    memcpy(copy, group->blocks, bytes);
  if (count)
    *count = group->length;
  return copy;
}

struct voxel_block* map_copy_blocks(int chunk_x, int chunk_z, int* count) {
  std::shared_lock<std::shared_mutex> lock(map_lock);
  return map_copy_group(chunk_x, chunk_z, count);
}

uint32_t* map_copy_solids() {
  uint32_t* copy = (uint32_t*)malloc(map_solid_words * sizeof(uint32_t));
  CHECK_ALLOCATION_ERROR(copy);
  std::shared_lock<std::shared_mutex> lock(map_lock);
  memcpy(copy, map_data.solids, map_solid_words * sizeof(uint32_t));
  return copy;
}

void map_columns_fill(struct map_columns* window, const uint32_t* solids) {
  // A column is two words of the bitmap, the top layer in bit 0 of the first (store z = 0).
  static_assert(map_size_y == 64, "a column is one 64-bit word");
  static_assert((map_size_x & (map_size_x - 1)) == 0 && (map_size_z & (map_size_z - 1)) == 0,
                "the sides wrap by masking");
  for (int r = 0; r < window->rows; r++) {
    uint32_t z = (uint32_t)(window->z0 + r) & (map_size_z - 1);
    uint64_t* row = window->columns + (size_t)r * (size_t)window->width;
    for (int c = 0; c < window->width; c++) {
      uint32_t column = z * map_size_x + ((uint32_t)(window->x0 + c) & (map_size_x - 1));
      row[c] = (uint64_t)solids[column * 2] | (uint64_t)solids[column * 2 + 1] << 32;
    }
  }
}

uint32_t map_copy_chunk(int chunk_x, int chunk_z, int* count, struct voxel_block** blocks,
                        struct map_columns* window) {
  std::shared_lock<std::shared_mutex> lock(map_lock);
  *blocks = map_copy_group(chunk_x, chunk_z, count);
  map_columns_fill(window, map_data.solids);
  return map_generation_count;
}

uint32_t map_position_key(int x, int y, int z) {
  return (uint32_t)z << 20 | (uint32_t)x << 8 | (uint32_t)y;
}

int map_damage(int x, int y, int z, int amount) {
  uint32_t key = map_position_key(x, y, z);
  float now = clock_now();
  struct map_damage_entry* entry =
      (struct map_damage_entry*)hashtable_find(&map_damage_table, &key);
  if (entry) {
    entry->damage = entry->damage + amount < 100 ? entry->damage + amount : 100;
    entry->time = now;
    return entry->damage;
  }
  struct map_damage_entry fresh = {amount, now};
  if (hashtable_insert(&map_damage_table, &key, &fresh) < 0)
    log_alloc_failure(__func__, __LINE__);
  return amount;
}

int map_damage_get(int x, int y, int z) {
  uint32_t key = map_position_key(x, y, z);
  const struct map_damage_entry* entry =
      (const struct map_damage_entry*)hashtable_find(&map_damage_table, &key);
  return entry ? entry->damage : 0;
}

int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, struct map_position* out) {
  // 64-bit arithmetic: the end points come from the server and may be anything.
  int64_t pos[3] = {x1, y1, z1};
  const int64_t end[3] = {x2, y2, z2};
  const int64_t limit[3] = {map_size_x, map_size_z, map_size_y}; // x, y horizontal; z down
  int64_t d[3], s[3], inc[3], e[3];
  for (int a = 0; a < 3; a++) {
    d[a] = end[a] - pos[a];
    s[a] = d[a] < 0 ? -1 : 1;
  }
  int64_t ad[3] = {llabs(d[0]), llabs(d[1]), llabs(d[2])};
  int dominant;
  if (ad[0] >= ad[1] && ad[0] >= ad[2])
    dominant = 0;
  else if (ad[1] < ad[2])
    dominant = 2;
  else
    dominant = 1;
  for (int a = 0; a < 3; a++) {
    int64_t half;
    if (a == dominant) {
      inc[a] = 1024;
      half = 512;
    } else if (d[a] != 0) {
      inc[a] = llabs((d[dominant] * 1024) / d[a]);
      half = inc[a] >> 1;
    } else {
      inc[a] = 0x1FFFFF;
      half = 0xFFFFF;
    }
    e[a] = d[a] < 0 ? half : inc[a] - half;
  }

  int count = 0;
  for (;;) {
    if (out)
      out[count] = {(int)pos[0], (int)pos[1], (int)pos[2]};
    count++;
    if (count == 64)
      return 64;
    if (pos[0] == end[0] && pos[1] == end[1] && pos[2] == end[2])
      return count;
    int axis;
    if ((e[0] < e[1] ? e[0] : e[1]) >= e[2])
      axis = 2;
    else if (e[0] < e[1])
      axis = 0;
    else
      axis = 1;
    pos[axis] += s[axis];
    if (pos[axis] < 0 || pos[axis] >= limit[axis])
      return count;
    e[axis] += inc[axis];
  }
}

float map_sunblock(int x, int y, int z) {
  int shade = 127, drop = 18;
  for (int k = 1; k <= 9 && y + k <= map_size_y - 1; k++) {
    if (!map_isair(x, y + k, z - k))
      shade -= drop;
    drop -= 2;
  }
  return (float)shade / 127.0F;
}

int map_object_visible(float x, float y, float z) {
  return !(x <= 0 && z <= 0);
}
