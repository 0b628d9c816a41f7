#include "voxel.h"

#include "log.h"

#include <cstdlib>
#include <cstring>

namespace {

// Lists grow and shrink by this many entries; they shrink only once twice that many less one
// are free, so that single edits back and forth never reallocate.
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

// Writes count colours for z = first ... first + count - 1 at out; the caller has made room.
struct voxel_block* append_colors(struct voxel_block* out, uint32_t column_key, int32_t first,
                                  int32_t count, const uint8_t* colors) {
  for (int32_t i = 0; i < count; i++) {
    out[i].position = column_key | (uint32_t)(first + i);
    out[i].color = read_color(colors + 4 * i);
  }
  return out + count;
}

// Clears z = first ... end - 1 of the column whose z = 0 is bit column_bit, end <= depth.
void clear_air(uint32_t* solids, size_t column_bit, int32_t depth, int32_t first, int32_t end) {
  if (depth != 64) {
    bits_clear(solids, column_bit + (size_t)first, column_bit + (size_t)end);
    return;
  }
  // The usual size: each column is two whole words.
  uint64_t mask = (end == 64 ? ~0ull : (1ull << end) - 1) & (~0ull << first);
  uint32_t* words = solids + column_bit / 32;
  words[0] &= ~(uint32_t)mask;
  words[1] &= ~(uint32_t)(mask >> 32);
}

// Parses the spans of one column starting at *offset: clears its air and writes its colours
// at *out, moving both on. False when the column does not fit in the buffer or makes no sense.
bool parse_column(uint32_t* solids, int32_t depth, uint32_t column_key, size_t column_bit,
                  const uint8_t* __restrict data, size_t length, size_t* offset,
                  struct voxel_block** out) {
  size_t off = *offset;
  struct voxel_block* entries = *out;
  // Every z above this one has been made air or given a colour already. Air and colours must
  // come strictly downward, so the list stays sorted and no entry sits on air.
  int32_t next_z = 0;
  bool ok = false;
  for (;;) {
    if (off + 3 >= length)
      break;
    const uint8_t* span = data + off;
    int32_t n = span[0], s = span[1], e = span[2], a = span[3];
    int32_t top = e - s + 1;
    // A span whose top colours overrun its length, run backwards, reach below the depth or
    // come back up the column fails the parse, like a span cut short.
    if (top < 0)
      break;
    size_t size = n ? 4 * (size_t)n : 4 * (size_t)top + 4;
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

    if (a < s && a < depth)
      clear_air(solids, column_bit, depth, a, s < depth ? s : depth);
    next_z = after_air;
    if (top > 0) {
      entries = append_colors(entries, column_key, s, top, span + 4);
      next_z = e + 1;
    }
    if (n == 0) {
      off += size;
      ok = true;
      break;
    }

    size_t next = off + size;
    if (next + 3 >= length)
      break;
    // The bottom colours belong to the blocks directly above the next span's air.
    int32_t next_air = data[next + 3];
    int32_t bottom = n - 1 - top;
    if (bottom > 0) {
      if (next_air - bottom < next_z || next_air > depth)
        break;
      entries = append_colors(entries, column_key, next_air - bottom, bottom, span + 4 + 4 * top);
      next_z = next_air;
    }
    off = next;
  }
  *offset = off;
  *out = entries;
  return ok;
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
// appended as they come. A column adds at most depth entries; lists double ahead of that
// and are trimmed at the end, which copies far less than growing step by step.
int parse(struct voxel_map* map, const uint8_t* data, size_t length) {
  uint32_t* solids = map->solids;
  const int32_t width = map->width, height = map->height, depth = map->depth;
  size_t offset = 0;
  int ok = 1;
  for (int32_t y = 0; y < height && ok; y++) {
    struct voxel_chunk* row = chunk_of(map, 0, y);
    for (int32_t x = 0; x < width; x++) {
      struct voxel_chunk* chunk = row + x / VOXEL_CHUNK_SIZE;
      if (chunk->capacity - chunk->length < depth)
        chunk_resize(chunk, chunk->capacity * 2);
      struct voxel_block* out = chunk->blocks + chunk->length;
      size_t column_bit = (size_t)depth * ((size_t)x + (size_t)width * (size_t)y);
      bool column_ok =
          parse_column(solids, depth, key_of(x, y, 0), column_bit, data, length, &offset, &out);
      chunk->length = (int32_t)(out - chunk->blocks);
      if (!column_ok) {
        ok = 0;
        break;
      }
    }
  }
  chunks_trim(map);
  return ok;
}

} // namespace

int voxel_map_create(struct voxel_map* map, int32_t width, int32_t height, int32_t depth,
                     const uint8_t* data, size_t length) {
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
    memset(map->solids, 0xFF, sizeof(uint32_t) * words);
  else
    memset(map->solids, 0, sizeof(uint32_t) * words);
  if (data)
    return parse(map, data, length);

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
