#include "world/voxel.h"

#include "core/log.h"
#include "world/vxl_spans.h"

#include <cstdlib>

namespace {

// The solid mask of column (x, y), depth <= 64: bit z is layer z.
uint64_t column_of(const struct voxel_map* map, int32_t x, int32_t y) {
  const size_t first = (size_t)map->depth * ((size_t)x + (size_t)map->width * (size_t)y);
  const uint32_t* w = map->solids + first / 32;
  const unsigned shift = (unsigned)(first & 31);
  if (map->depth == 64)
    return (uint64_t)w[0] | (uint64_t)w[1] << 32;
  // The words the column's bits touch, all inside the bitmap.
  const unsigned words = (shift + (unsigned)map->depth + 31) / 32;
  uint64_t low = w[0];
  if (words > 1)
    low |= (uint64_t)w[1] << 32;
  uint64_t bits = low >> shift;
  if (words > 2)
    bits |= (uint64_t)w[2] << (64 - shift);
  return bits & vxl_column_bits(map->depth);
}

} // namespace

uint8_t* voxel_map_encode(const struct voxel_map* map, size_t* size) {
  *size = 0;
  if (map->depth < 1 || map->depth > 64)
    return nullptr;
  const int32_t width = map->width, height = map->height, depth = map->depth;
  const size_t column_max = vxl_column_max_size(depth);
  // Room for a few colours a column to start with; grows by doubling.
  size_t capacity = (size_t)width * (size_t)height * 12 + column_max;
  uint8_t* out = (uint8_t*)malloc(capacity);
  CHECK_ALLOCATION_ERROR(out);
  size_t length = 0;

  // Each group's list is sorted by y, then x, then z, so the columns come out in its order:
  // one cursor per group of the current row of groups walks its list once.
  const int32_t per_row = (width + VOXEL_CHUNK_SIZE - 1) / VOXEL_CHUNK_SIZE;
  const struct voxel_block** cursors =
      (const struct voxel_block**)malloc(sizeof(struct voxel_block*) * (size_t)per_row);
  CHECK_ALLOCATION_ERROR(cursors);
  auto column_at = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= width || y >= height ? ~0ull : column_of(map, x, y);
  };
  for (int32_t y = 0; y < height; y++) {
    const struct voxel_chunk* row = map->chunks + per_row * (y / VOXEL_CHUNK_SIZE);
    if (y % VOXEL_CHUNK_SIZE == 0) {
      for (int32_t g = 0; g < per_row; g++)
        cursors[g] = row[g].blocks;
    }
    for (int32_t x = 0; x < width; x++) {
      if (capacity - length < column_max) {
        capacity *= 2;
        out = (uint8_t*)realloc(out, capacity);
        CHECK_ALLOCATION_ERROR(out);
      }
      const struct voxel_block*& cursor = cursors[x / VOXEL_CHUNK_SIZE];
      const struct voxel_block* end =
          row[x / VOXEL_CHUNK_SIZE].blocks + row[x / VOXEL_CHUNK_SIZE].length;
      const uint32_t column_key = (uint32_t)y << 20 | (uint32_t)x << 8;
      // Entries of hidden blocks or of air are passed over.
      auto color = [&](int z) {
        const uint32_t key = column_key | (uint32_t)z;
        while (cursor != end && cursor->position < key)
          cursor++;
        return cursor != end && cursor->position == key ? cursor->color : VOXEL_DEFAULT_COLOR;
      };
      uint64_t solid = column_at(x, y);
      uint64_t exposed = vxl_exposed(solid, column_at(x - 1, y), column_at(x + 1, y),
                                     column_at(x, y - 1), column_at(x, y + 1), depth);
      length = (size_t)(vxl_spans_write(out + length, solid, exposed, depth, color) - out);
    }
  }
  free(cursors);
  *size = length;
  return out;
}
