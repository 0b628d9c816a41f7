// The block world in memory: a solid bitmap and, per 16 x 16 column group, a sorted list of the
// colours of the blocks that can be seen; parsed from VXL column data. One thread at a time.
//
// Coordinates: x and y horizontal, z downward (z = 0 is the top layer, depth - 1 the lowest).
#pragma once

#include <cstddef>
#include <cstdint>

enum { VOXEL_CHUNK_SIZE = 16 };

// Colour of a solid block without an entry, and of hidden blocks when they become exposed.
const uint32_t VOXEL_DEFAULT_COLOR = 0x674028;

// 8 bytes; the chunk mesher reads arrays of these directly.
struct voxel_block {
  uint32_t position; // y << 20 | x << 8 | z
  uint32_t color;    // blue bits 0-7, green 8-15, red 16-23; bits 24-31 as delivered
};

// The colour entries of one column group, sorted ascending by position.
struct voxel_chunk {
  struct voxel_block* blocks;
  int32_t capacity; // entries allocated, a multiple of 512
  int32_t length;   // entries in use
};

struct voxel_map {
  int32_t width;  // x
  int32_t height; // y
  int32_t depth;  // z, vertical
  // Group of column (x, y): x / 16 + ((width + 15) / 16) * (y / 16).
  struct voxel_chunk* chunks;
  // Bit i = z + depth * (x + width * y) is bit i % 32 of word i / 32; 1 is solid.
  uint32_t* solids;
};

// Sizes up to 4096 (width, height) and 256 (depth). Without data builds a one-block floor in
// the lowest layer; otherwise parses length bytes of VXL columns. 0 when the data ended early
// or a span did not fit or made no sense: columns before it are complete, later ones solid
// without entries. used, when given, receives the bytes the columns took: a whole map uses
// all of its data.
int voxel_map_create(struct voxel_map* map, int32_t width, int32_t height, int32_t depth,
                     const uint8_t* data, size_t length, size_t* used = nullptr);
// The largest VXL data a map of these sizes can have: per column at most depth colours and
// depth + 1 span headers, four bytes each.
constexpr size_t voxel_map_max_size(int32_t width, int32_t height, int32_t depth) {
  return (size_t)width * (size_t)height * 4 * (2 * (size_t)depth + 1);
}
void voxel_map_free(struct voxel_map* map);
// The map as VXL column data that voxel_map_create parses back to the same blocks: a malloc'ed
// buffer (the caller frees) of *size bytes, with a colour for exactly the exposed blocks, as
// voxel_map_get_color gives it. Null and *size 0 for maps deeper than 64 layers.
uint8_t* voxel_map_encode(const struct voxel_map* map, size_t* size);

// Beyond the sides and below the bottom is solid, above the top is air.
int voxel_map_is_solid(const struct voxel_map* map, int32_t x, int32_t y, int32_t z);
// 1 if one of the six face-neighbours is air.
int voxel_map_is_exposed(const struct voxel_map* map, int32_t x, int32_t y, int32_t z);
// 0 for air and outside the map; VOXEL_DEFAULT_COLOR for a solid block without an entry.
uint32_t voxel_map_get_color(const struct voxel_map* map, int32_t x, int32_t y, int32_t z);
// Both keep the entries of the block and its neighbours in step; ignored outside the map.
void voxel_map_set_block(struct voxel_map* map, int32_t x, int32_t y, int32_t z, uint32_t color);
void voxel_map_set_air(struct voxel_map* map, int32_t x, int32_t y, int32_t z);

// Inserts or recolours the entry of an air or exposed position; nothing for hidden blocks.
void voxel_chunk_put(struct voxel_map* map, int32_t x, int32_t y, int32_t z, uint32_t color);
// Removes the entry of a solid position, if it has one.
void voxel_chunk_remove(struct voxel_map* map, int32_t x, int32_t y, int32_t z);
