// The game's door to the block world: game coordinates, the map lock, notice of edited blocks,
// block damage, block lines, the sunlight factor and the copies the mesh workers read.
#pragma once

#include "core/hashtable.h"
#include "world/voxel.h"

#include <cstddef>
#include <cstdint>
#include <shared_mutex>

// Game coordinates: x and z horizontal, y up.
constexpr int map_size_x = 512;
constexpr int map_size_y = 64;
constexpr int map_size_z = 512;

extern struct voxel_map map_data;
// The world's sky and fog colour, which the server sets; also the lighting's ambient (red,
// green, blue, alpha).
extern float fog_color[4];
// Sets fog_color's red, green and blue from the server's blue, green, red bytes.
void map_set_fog_color(const uint8_t bgr[3]);
// Guards map_data; held for one store call at a time. Never destroyed: threads that outlive
// main may still take it at exit.
extern std::shared_mutex& map_lock;
extern struct hashtable map_damage_table; // game position key -> map_damage_entry
// Told of every position whose chunk's faces an edit may have changed: the block, those across
// a chunk border or corner from it, and across the world's wrapped edges. Set by the chunk
// mesher; called by whichever thread edits, outside the map lock. Unset, edits tell no one.
extern void (*map_on_block_change)(int x, int y, int z);

struct map_damage_entry {
  int32_t damage;
  float time; // clock_now of the last hit
};

// A block of a line, in the server's coordinates (x, y horizontal, z down).
struct map_position {
  int x, y, z;
};

void map_init();
// Replaces the world with the VXL bytes (none: a flat floor); 0 when they are not one whole
// map, read to its last byte: the world is then left as it was. The caller rebuilds the
// chunks.
int map_load(const uint8_t* data, size_t length);
// Air under the outside rules: above the top is air, below and beyond the sides solid.
int map_isair(int x, int y, int z);
// Red in the low byte; 0 for air and outside the map.
uint32_t map_get(int x, int y, int z);
// Colour -1 makes the position air. Positions outside the map are ignored.
void map_set(int x, int y, int z, int32_t color);
// Copies of one column group's colour list and of the whole solid bitmap; the caller frees.
struct voxel_block* map_copy_blocks(int chunk_x, int chunk_z, int* count);
uint32_t* map_copy_solids();

// A rectangle of the world's solid columns, wrapped around at its sides: column (x0 + c, z0 + r)
// is columns[r * width + c], whose bit 63 - y is set when (x, y, z) is solid.
struct map_columns {
  int32_t x0, z0, width, rows;
  uint64_t* columns;
};
// Fills the rectangle the window names from a whole solid bitmap, as map_copy_solids gives it.
void map_columns_fill(struct map_columns* window, const uint32_t* solids);
// Under one read lock: the colour list of a column group (as map_copy_blocks gives it, which the
// caller frees) and the columns of the window. Returns the generation of the world copied.
uint32_t map_copy_chunk(int chunk_x, int chunk_z, int* count, struct voxel_block** blocks,
                        struct map_columns* window);
// A CRC-32 of the world as stored, taken under the read lock: the solid bitmap and every
// column group's colour entries (positions and all four colour bytes). Any edit changes it;
// worlds that differ only in entries of hidden blocks differ too.
uint32_t map_digest();
// Counts the worlds put in place by map_init and map_load: a copy of an older generation is of a
// world that is gone.
uint32_t map_generation();

// Adds damage to a block and returns its damage afterwards (at most 100 after the first hit).
int map_damage(int x, int y, int z, int amount);
int map_damage_get(int x, int y, int z);

// The blocks of the line from start toward end (server coordinates), at most 64; out may be
// null to count only.
int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, struct map_position* out);
// The share of sunlight reaching the position, 37/127 to 1.
float map_sunblock(int x, int y, int z);
// 0 only for objects still at the origin corner (x <= 0 and z <= 0).
int map_object_visible(float x, float y, float z);

// The one way a float becomes a block coordinate: its integer part, as a cast gives it, for
// every float. NaN and values beyond MAP_INT_LIMIT either way give +-MAP_INT_LIMIT (NaN the
// positive), far outside every side of the map, so that no index or "63 - y" can overflow.
constexpr int MAP_INT_LIMIT = 1 << 20;
int map_int(float v);
// The same of its floor.
int map_floor(float v);

// The damage table's key of a game position, and the position of a key.
uint32_t map_position_key(int x, int y, int z);
inline int map_key_x(uint32_t key) {
  return (int)(key >> 8 & 0xFFF);
}
inline int map_key_y(uint32_t key) {
  return (int)(key & 0xFF);
}
inline int map_key_z(uint32_t key) {
  return (int)(key >> 20);
}
