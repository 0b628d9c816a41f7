// Feeds arbitrary bytes to the VXL parser: no crash, no read outside the buffer, and the store
// it leaves keeps its invariants, also after a few edits; its encoding parses back whole to the
// same blocks and exposed colours, and encodes to the same bytes again. The first three bytes
// choose the sizes (width and height 1 to 64, depth 1 to 256), the rest are the column data.
#include "world/voxel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(const struct voxel_map* map) {
  int per_row = (map->width + 15) / 16, groups = per_row * ((map->height + 15) / 16);
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk* c = &map->chunks[g];
    if (c->length < 0 || c->length > c->capacity || c->capacity % 512 != 0)
      abort();
    for (int i = 0; i < c->length; i++) {
      uint32_t key = c->blocks[i].position;
      int x = key >> 8 & 0xFFF, y = key >> 20, z = key & 0xFF;
      if (i > 0 && key <= c->blocks[i - 1].position)
        abort(); // unsorted or twice
      if (x >= map->width || y >= map->height || z >= map->depth)
        abort();
      if (x / 16 + per_row * (y / 16) != g || !voxel_map_is_solid(map, x, y, z))
        abort();
    }
  }
}

// The encoding of a map up to 64 deep parses back whole to the same blocks and encodes to the
// same bytes again.
void check_encoding(const struct voxel_map* map) {
  size_t size = 0;
  uint8_t* bytes = voxel_map_encode(map, &size);
  if (map->depth > 64) {
    if (bytes || size)
      abort();
    return;
  }
  struct voxel_map back;
  size_t used = 0;
  if (!voxel_map_create(&back, map->width, map->height, map->depth, bytes, size, &used) ||
      used != size)
    abort();
  check(&back);
  // The same bitmaps, but for the unused bits of the last word.
  size_t bits = (size_t)map->width * (size_t)map->height * (size_t)map->depth;
  size_t full = bits / 32;
  if (memcmp(back.solids, map->solids, full * sizeof(uint32_t)) != 0)
    abort();
  uint32_t tail = (1u << (bits % 32)) - 1;
  if (bits % 32 && ((back.solids[full] ^ map->solids[full]) & tail))
    abort();
  // With the same blocks, the same bytes mean the same colours of the exposed blocks.
  size_t again_size = 0;
  uint8_t* again = voxel_map_encode(&back, &again_size);
  if (again_size != size || memcmp(again, bytes, size) != 0)
    abort();
  free(again);
  free(bytes);
  voxel_map_free(&back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  int width = 1 + data[0] % 64, height = 1 + data[1] % 64, depth = 1 + data[2];
  // An exactly sized copy, so that reading one byte past the end is caught.
  size_t length = size - 3;
  uint8_t* bytes = (uint8_t*)malloc(length ? length : 1);
  memcpy(bytes, data + 3, length);
  struct voxel_map map;
  voxel_map_create(&map, width, height, depth, bytes, length);
  free(bytes);
  check(&map);

  // Edits driven by the last bytes keep the lists in order too.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const uint8_t* e = data + size - 4 - i;
    int x = e[0] % (width + 2) - 1, y = e[1] % (height + 2) - 1, z = e[2] % (depth + 2) - 1;
    if (e[3] & 1)
      voxel_map_set_air(&map, x, y, z);
    else
      voxel_map_set_block(&map, x, y, z, 0x00102030u * e[3]);
  }
  check(&map);
  check_encoding(&map);
  voxel_map_free(&map);
  return 0;
}
