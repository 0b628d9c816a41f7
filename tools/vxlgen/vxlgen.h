// vxlgen: deterministic 512 x 512 x 64 maps in the VXL column format, for play, tests and
// benchmarks. Coordinates as in the map store: x and y horizontal, z downward (0 is the top).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

enum { VXLGEN_WIDTH = 512, VXLGEN_HEIGHT = 512, VXLGEN_DEPTH = 64 };

enum vxlgen_kind { VXLGEN_FLAT, VXLGEN_HILLS, VXLGEN_ISLANDS, VXLGEN_WATER, VXLGEN_KIND_COUNT };

// The world a generator means.
struct vxlgen_world {
  int kind;
  uint32_t seed;
  // One word per column, x + VXLGEN_WIDTH * y; bit z set means solid.
  std::vector<uint64_t> columns;
  // The ground alone, without trees; it decides the ground's colours.
  std::vector<uint64_t> terrain;
  // Colours of the blocks of trees, by y << 20 | x << 8 | z.
  std::unordered_map<uint32_t, uint32_t> objects;
  // Per column, 0 ... 255: patches of light and dark grass, ripples on the water.
  std::vector<uint8_t> grass_tint;
  std::vector<uint8_t> water_tint;
};

// "flat", "hills", "islands", "water"; nullptr for an unknown kind.
const char* vxlgen_kind_name(int kind);
// The kind of that name, or -1.
int vxlgen_kind_from_name(const char* name);

void vxlgen_generate(struct vxlgen_world* world, int kind, uint32_t seed);

// The map store's outside rules: the sides and the bottom are solid, above the top is air.
bool vxlgen_is_solid(const struct vxlgen_world* world, int x, int y, int z);
bool vxlgen_is_exposed(const struct vxlgen_world* world, int x, int y, int z);
// Colour of a solid block inside the map as the file stores it: blue in bits 0-7, green 8-15,
// red 16-23, 0x80 in bits 24-31.
uint32_t vxlgen_color(const struct vxlgen_world* world, int x, int y, int z);

// The VXL bytes: every column with its air, and a colour for exactly the exposed blocks.
std::vector<uint8_t> vxlgen_encode(const struct vxlgen_world* world);
// false after printing what failed.
bool vxlgen_write(const char* path, const std::vector<uint8_t>& bytes);
