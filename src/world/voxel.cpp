#include "world/voxel.h"

#include "core/log.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Lists grow and shrink by this many entries, and shrink only once more than 1023 entries are
// free, so that edits back and forth across a step never reallocate.
const int32_t list_step = 512;
const int32_t list_shrink_slack = 1023;

const int32_t neighbours[6][3] = {{0, 1, 0},  {0, -1, 0}, {1, 0, 0},
                                  {-1, 0, 0}, {0, 0, 1},  {0, 0, -1}};

bool inside(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  return x >= 0 && y >= 0 && z >= 0 && x < map->width && y < map->height && z < map->depth;
}

size_t bit_index(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  return (size_t)z + (size_t)map->depth * ((size_t)x + (size_t)map->width * (size_t)y);
}

bool bit_get(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  size_t i = bit_index(map, x, y, z);
  return map->solids[i >> 5] >> (i & 31) & 1;
}

void bit_set(struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  size_t i = bit_index(map, x, y, z);
  map->solids[i >> 5] |= 1u << (i & 31);
}

void bit_clear(struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  size_t i = bit_index(map, x, y, z);
  map->solids[i >> 5] &= ~(1u << (i & 31));
}

// Clears bits begin ... end - 1.
void bits_clear(uint32_t* words, size_t begin, size_t end) {
  while (begin < end) {
    uint32_t bit = (uint32_t)(begin & 31);
    size_t count = end - begin < 32 - bit ? end - begin : 32 - bit;
    uint32_t mask = count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1) << bit;
    words[begin >> 5] &= ~mask;
    begin += count;
  }
}

uint32_t key_of(int32_t x, int32_t y, int32_t z) {
  return (uint32_t)y << 20 | (uint32_t)x << 8 | (uint32_t)z;
}

int32_t groups_per_row(const struct voxel_map* map) {
  return (map->width + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE;
}

int32_t group_count(const struct voxel_map* map) {
  return groups_per_row(map) * ((map->height + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE);
}

struct voxel_chunk* chunk_of(struct voxel_map* map, int32_t x, int32_t y) {
  return map->chunks + x / VOXEL_CHUNK_SIZE + groups_per_row(map) * (y / VOXEL_CHUNK_SIZE);
}

const struct voxel_chunk* chunk_of(const struct voxel_map* map, int32_t x, int32_t y) {
  return map->chunks + x / VOXEL_CHUNK_SIZE + groups_per_row(map) * (y / VOXEL_CHUNK_SIZE);
}

void chunk_resize(struct voxel_chunk* chunk, int32_t capacity) {
  chunk->blocks =
      (struct voxel_block*)realloc(chunk->blocks, sizeof(struct voxel_block) * (size_t)capacity);
  CHECK_ALLOCATION_ERROR(chunk->blocks);
  chunk->capacity = capacity;
}

// Index of the first entry whose key is not below the key.
int32_t chunk_search(const struct voxel_chunk* chunk, uint32_t key) {
  int32_t low = 0, high = chunk->length;
  while (high > low) {
    int32_t mid = (low + high) / 2;
    if (key <= chunk->blocks[mid].position)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

uint32_t read_color(const uint8_t* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

// Lists end up with the capacity that growing by list_step from the start would have given.
void chunks_trim(struct voxel_map* map) {
  int32_t count = group_count(map);
  for (int32_t i = 0; i < count; i++) {
    struct voxel_chunk* chunk = &map->chunks[i];
    int32_t steps = (chunk->length + list_step - 1) / list_step;
    int32_t capacity = steps > 1 ? steps * list_step : list_step;
    if (capacity != chunk->capacity)
      chunk_resize(chunk, capacity);
  }
}

// Columns arrive row by row, so each group's entries come in ascending key order and are
// appended as they come. A column adds at most depth entries; lists double ahead of that and
// are trimmed at the end, which copies far less than growing step by step. With the usual
// depth of 64 (depth64) a column's air gathers in a mask and its two words are written once;
// other depths clear their air in a bitmap that starts all solid.
template <bool depth64>
int parse(struct voxel_map* map, const uint8_t* __restrict data, size_t length, size_t* used) {
  const int32_t width = map->width, height = map->height;
  const int32_t depth = depth64 ? 64 : map->depth;
  uint32_t* __restrict solids = map->solids;
  const size_t word_count = ((size_t)width * (size_t)height * (size_t)depth + 31) / 32;
  if (!depth64)
    memset(solids, 0xFF, sizeof(uint32_t) * word_count);
  size_t off = 0;
  for (int32_t y = 0; y < height; y++) {
    struct voxel_chunk* chunk = chunk_of(map, 0, y);
    size_t column_bit = (size_t)depth * (size_t)width * (size_t)y;
    for (int32_t x0 = 0; x0 < width; x0 += VOXEL_CHUNK_SIZE, chunk++) {
      struct voxel_block* out = chunk->blocks + chunk->length;
      struct voxel_block* end = chunk->blocks + chunk->capacity;
      // The group's columns in this row, counted by their position key.
      const uint32_t key_end =
          key_of(x0 + VOXEL_CHUNK_SIZE < width ? x0 + VOXEL_CHUNK_SIZE : width, y, 0);
      for (uint32_t column_key = key_of(x0, y, 0); column_key != key_end;
           column_key += 1u << 8, column_bit += (size_t)depth) {
        if (end - out < depth) {
          chunk->length = (int32_t)(out - chunk->blocks);
          chunk_resize(chunk, chunk->capacity * 2);
          out = chunk->blocks + chunk->length;
          end = chunk->blocks + chunk->capacity;
        }
        uint64_t air = 0;
        // Every z above this one has been made air or given a colour already. Air and colours
        // must come strictly downward, so the list stays sorted and no entry sits on air.
        int32_t next_z = 0;
        bool ok = false;
        // Every span but the last clears air or carries colours, so a column has at most
        // depth + 1 of them; more is no map, and it bounds the size of a whole one.
        for (int32_t spans = 0; spans <= depth; spans++) {
          if (off + 3 >= length)
            break;
          const uint8_t* span = data + off;
          const int32_t n = span[0], s = span[1], e = span[2], a = span[3];
          const int32_t top = e - s + 1;
          // A span whose top colours overrun its length, run backwards, reach below the
          // depth or come back up the column fails the parse, like a span cut short.
          if (top < 0)
            break;
          const size_t size = n ? 4 * (size_t)n : 4 * (size_t)top + 4;
          if (off + size > length || (n != 0 && top > n - 1))
            break;
          int32_t after_air = next_z;
          if (a < s) {
            if (a < next_z)
              break;
            after_air = s;
          }
          if (top > 0 && (s < after_air || e >= depth))
            break;

          if (a < s && a < depth) {
            const int32_t stop = s < depth ? s : depth;
            if (depth64)
              air |= (stop == 64 ? ~0ull : (1ull << stop) - 1) & ~0ull << a;
            else
              bits_clear(solids, column_bit + (size_t)a, column_bit + (size_t)stop);
          }
          next_z = after_air;
          for (int32_t i = 0; i < top; i++) {
            out[i].position = column_key | (uint32_t)(s + i);
            out[i].color = read_color(span + 4 + 4 * i);
          }
          if (top > 0) {
            out += top;
            next_z = e + 1;
          }
          if (n == 0) {
            off += size;
            ok = true;
            break;
          }

          const size_t next = off + size;
          if (next + 3 >= length)
            break;
          // The bottom colours belong to the blocks directly above the next span's air.
          const int32_t next_air = data[next + 3];
          const int32_t bottom = n - 1 - top;
          if (bottom > 0) {
            if (next_air - bottom < next_z || next_air > depth)
              break;
            const uint8_t* colors = span + 4 + 4 * top;
            for (int32_t i = 0; i < bottom; i++) {
              out[i].position = column_key | (uint32_t)(next_air - bottom + i);
              out[i].color = read_color(colors + 4 * i);
            }
            out += bottom;
            next_z = next_air;
          }
          off = next;
        }
        if (depth64) {
          solids[column_bit / 32] = ~(uint32_t)air;
          solids[column_bit / 32 + 1] = ~(uint32_t)(air >> 32);
        }
        if (!ok) {
          chunk->length = (int32_t)(out - chunk->blocks);
          // The columns after this one stay solid.
          if (depth64) {
            size_t rest = column_bit / 32 + 2;
            memset(solids + rest, 0xFF, sizeof(uint32_t) * (word_count - rest));
          }
          chunks_trim(map);
          *used = off;
          return 0;
        }
      }
      chunk->length = (int32_t)(out - chunk->blocks);
    }
  }
  chunks_trim(map);
  *used = off;
  return 1;
}

} // namespace

int voxel_map_create(struct voxel_map* map, int32_t width, int32_t height, int32_t depth,
                     const uint8_t* data, size_t length, size_t* used) {
  size_t parsed = 0;
  if (!used)
    used = &parsed;
  *used = 0;
  map->width = width;
  map->height = height;
  map->depth = depth;
  int32_t groups = group_count(map);
  map->chunks = (struct voxel_chunk*)malloc(sizeof(struct voxel_chunk) * (size_t)groups);
  CHECK_ALLOCATION_ERROR(map->chunks);
  for (int32_t i = 0; i < groups; i++) {
    map->chunks[i].blocks = nullptr;
    map->chunks[i].length = 0;
    chunk_resize(&map->chunks[i], list_step);
  }
  size_t words = ((size_t)width * (size_t)height * (size_t)depth + 31) / 32;
  map->solids = (uint32_t*)malloc(sizeof(uint32_t) * words);
  CHECK_ALLOCATION_ERROR(map->solids);

  if (data)
    return depth == 64 ? parse<true>(map, data, length, used)
                       : parse<false>(map, data, length, used);
  memset(map->solids, 0, sizeof(uint32_t) * words);

  // The empty world: a floor in the lowest layer. Every floor block has air above it, and the
  // columns come in key order, so each one is simply appended in the default colour.
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      bit_set(map, x, y, depth - 1);
      struct voxel_chunk* chunk = chunk_of(map, x, y);
      chunk->blocks[chunk->length].position = key_of(x, y, depth - 1);
      chunk->blocks[chunk->length].color = VOXEL_DEFAULT_COLOR;
      chunk->length++;
    }
  }
  return 1;
}

void voxel_map_free(struct voxel_map* map) {
  if (map->chunks) {
    int32_t groups = group_count(map);
    for (int32_t i = 0; i < groups; i++)
      free(map->chunks[i].blocks);
  }
  free(map->chunks);
  free(map->solids);
  map->chunks = nullptr;
  map->solids = nullptr;
}

int voxel_map_is_solid(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  if (x < 0 || y < 0 || x >= map->width || y >= map->height || z >= map->depth)
    return 1;
  if (z < 0)
    return 0;
  return bit_get(map, x, y, z);
}

int voxel_map_is_exposed(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  for (const auto& d : neighbours) {
    if (!voxel_map_is_solid(map, x + d[0], y + d[1], z + d[2]))
      return 1;
  }
  return 0;
}

uint32_t voxel_map_get_color(const struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  if (!inside(map, x, y, z) || !bit_get(map, x, y, z))
    return 0;
  const struct voxel_chunk* chunk = chunk_of(map, x, y);
  uint32_t key = key_of(x, y, z);
  int32_t i = chunk_search(chunk, key);
  if (i < chunk->length && chunk->blocks[i].position == key)
    return chunk->blocks[i].color;
  return VOXEL_DEFAULT_COLOR;
}

void voxel_chunk_put(struct voxel_map* map, int32_t x, int32_t y, int32_t z, uint32_t color) {
  if (!inside(map, x, y, z))
    return;
  if (bit_get(map, x, y, z) && !voxel_map_is_exposed(map, x, y, z))
    return;
  struct voxel_chunk* chunk = chunk_of(map, x, y);
  uint32_t key = key_of(x, y, z);
  int32_t i = chunk_search(chunk, key);
  if (i < chunk->length && chunk->blocks[i].position == key) {
    chunk->blocks[i].color = color;
    return;
  }
  if (chunk->length == chunk->capacity)
    chunk_resize(chunk, chunk->capacity + list_step);
  memmove(chunk->blocks + i + 1, chunk->blocks + i,
          sizeof(struct voxel_block) * (size_t)(chunk->length - i));
  chunk->blocks[i].position = key;
  chunk->blocks[i].color = color;
  chunk->length++;
}

void voxel_chunk_remove(struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  if (!inside(map, x, y, z) || !bit_get(map, x, y, z))
    return;
  struct voxel_chunk* chunk = chunk_of(map, x, y);
  uint32_t key = key_of(x, y, z);
  int32_t i = chunk_search(chunk, key);
  if (i >= chunk->length || chunk->blocks[i].position != key)
    return;
  memmove(chunk->blocks + i, chunk->blocks + i + 1,
          sizeof(struct voxel_block) * (size_t)(chunk->length - i - 1));
  chunk->length--;
  if (chunk->length < chunk->capacity - list_shrink_slack)
    chunk_resize(chunk, chunk->capacity - list_step);
}

void voxel_map_set_block(struct voxel_map* map, int32_t x, int32_t y, int32_t z, uint32_t color) {
  if (!inside(map, x, y, z))
    return;
  voxel_chunk_put(map, x, y, z, color);
  bit_set(map, x, y, z);
  // The block itself is not looked at again: placed into a fully enclosed cell it keeps its
  // entry although it is hidden.
  for (const auto& d : neighbours) {
    int32_t nx = x + d[0], ny = y + d[1], nz = z + d[2];
    if (voxel_map_is_solid(map, nx, ny, nz) && !voxel_map_is_exposed(map, nx, ny, nz))
      voxel_chunk_remove(map, nx, ny, nz);
  }
}

void voxel_map_set_air(struct voxel_map* map, int32_t x, int32_t y, int32_t z) {
  if (!inside(map, x, y, z))
    return;
  bool hidden[6];
  for (int i = 0; i < 6; i++) {
    int32_t nx = x + neighbours[i][0], ny = y + neighbours[i][1], nz = z + neighbours[i][2];
    hidden[i] = voxel_map_is_solid(map, nx, ny, nz) && !voxel_map_is_exposed(map, nx, ny, nz);
  }
  voxel_chunk_remove(map, x, y, z);
  bit_clear(map, x, y, z);
  // Blocks uncovered by this show the default colour.
  for (int i = 0; i < 6; i++) {
    int32_t nx = x + neighbours[i][0], ny = y + neighbours[i][1], nz = z + neighbours[i][2];
    if (hidden[i] && voxel_map_is_exposed(map, nx, ny, nz))
      voxel_chunk_put(map, nx, ny, nz, VOXEL_DEFAULT_COLOR);
  }
}
