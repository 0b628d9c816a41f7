/*
 * Builds a block world from a kind and a seed and encodes it as VXL columns. Each column is a
 * 64-bit mask whose bit z is the block at depth z; z grows downwards, so the lowest set bit is the
 * surface. Generation shapes the ground in terrain, copies it to columns and adds trees to the
 * copy, with their colours kept in objects. Encoding reads columns, and the colour of a ground
 * block is worked out on demand from terrain, so the ground must be final by then.
 */
#include "vxlgen.h"

#include "world/vxl_spans.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const int W = VXLGEN_WIDTH, H = VXLGEN_HEIGHT, D = VXLGEN_DEPTH;
// The lowest layer is the water level; caves and tunnels stop above it.
const int WATER_Z = D - 1;
// With D = 64 the water layer is z 63 and carving ends at z 60, so layers 61 to 63 stay as they
// were.
const int CARVE_MAX_Z = D - 4;

// The index is the kind number, both when a name is looked up and when a kind is named.
const char* const kind_names[VXLGEN_KIND_COUNT] = {"flat", "hills", "islands", "water"};

// ---- Randomness: a hash for noise lattices and per-block variation, a generator for shapes.

uint32_t mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Depends on its arguments alone, not on earlier calls, so neighbouring noise cells agree on the
// corners they share. Unsigned arithmetic wraps, which makes negative coordinates valid input.
uint32_t hash(uint32_t seed, int x, int y, int z) {
  return mix(seed * 0x9E3779B1u + (uint32_t)x * 0x85EBCA77u + (uint32_t)y * 0xC2B2AE3Du +
             (uint32_t)z * 0x27D4EB2Fu);
}

// In [0, 1).
float unit(uint32_t h) {
  // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and rounding
  // cannot reach 1.
  return (float)(h >> 8) * (1.0f / 16777216.0f);
}

// The output depends on how many draws came before, so adding, removing or reordering a draw
// changes the shapes drawn after it for the same seed.
struct rng {
  uint64_t state;
};

uint64_t rng_next(struct rng* r) {
  uint64_t z = (r->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// In [low, high).
float rng_range(struct rng* r, float low, float high) {
  return low + (high - low) * (float)(rng_next(r) >> 40) * (1.0f / 16777216.0f);
}

// Both ends are included: low 2 and high 4 give a span of 3, so 2, 3 or 4. high must not be below
// low; one below would make the divisor zero.
int rng_int(struct rng* r, int low, int high) {
  return low + (int)(rng_next(r) % (uint64_t)(high - low + 1));
}

// Runs from 0 to 1 with zero slope at both ends, so the noise shows no creases where lattice cells
// meet.
float smooth(float t) {
  return t * t * (3 - 2 * t);
}

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

float clampf(float v, float low, float high) {
  return v < low ? low : v > high ? high : v;
}

// Value noise in [-1, 1].
int floor_int(float v) {
  // The cast cuts towards zero, so -1.5 becomes -1 and needs one less, while -2.0 is already
  // right.
  int i = (int)v;
  return v < (float)i ? i - 1 : i;
}

// Blends the hashed values of the four lattice corners round the point; at whole coordinates the
// result is the corner's own value.
float noise2(uint32_t seed, float x, float y) {
  int x0 = floor_int(x), y0 = floor_int(y);
  float tx = smooth(x - (float)x0), ty = smooth(y - (float)y0);
  float a = unit(hash(seed, x0, y0, 0)), b = unit(hash(seed, x0 + 1, y0, 0));
  float c = unit(hash(seed, x0, y0 + 1, 0)), d = unit(hash(seed, x0 + 1, y0 + 1, 0));
  return lerp(lerp(a, b, tx), lerp(c, d, tx), ty) * 2 - 1;
}

// Value noise in [-1, 1] over a precomputed lattice, for fields sampled many times.
struct lattice3 {
  int nx, ny, nz;
  // Stored with x running fastest, then y, then z; lattice3_sample steps through it with strides
  // of 1, nx and nx * ny.
  std::vector<float> values;
};

// Covers coordinates 0 ... n - 2 (in lattice units) along each axis.
struct lattice3 lattice3_make(uint32_t seed, int nx, int ny, int nz) {
  struct lattice3 l = {nx, ny, nz, std::vector<float>((size_t)nx * ny * nz)};
  for (int z = 0; z < nz; z++)
    for (int y = 0; y < ny; y++)
      for (int x = 0; x < nx; x++)
        l.values[(size_t)x + (size_t)nx * ((size_t)y + (size_t)ny * z)] =
            unit(hash(seed, x, y, z)) * 2 - 1;
  return l;
}

// Truncation stands in for floor here, so coordinates must not be negative. The sample also reads
// the next point along each axis, so x0 + 1 must be below nx, and likewise for y and z.
float lattice3_sample(const struct lattice3* l, float x, float y, float z) {
  int x0 = (int)x, y0 = (int)y, z0 = (int)z;
  float tx = smooth(x - (float)x0), ty = smooth(y - (float)y0), tz = smooth(z - (float)z0);
  const float* p = &l->values[(size_t)x0 + (size_t)l->nx * ((size_t)y0 + (size_t)l->ny * z0)];
  size_t dy = (size_t)l->nx, dz = (size_t)l->nx * l->ny;
  float a = lerp(lerp(p[0], p[1], tx), lerp(p[dy], p[dy + 1], tx), ty);
  float b = lerp(lerp(p[dz], p[dz + 1], tx), lerp(p[dz + dy], p[dz + dy + 1], tx), ty);
  return lerp(a, b, tz);
}

// Fractal sum of octaves, roughly in [-1, 1].
float fbm2(uint32_t seed, float x, float y, int octaves) {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; i++) {
    sum += amplitude * noise2(seed + (uint32_t)i * 101u, x, y);
    total += amplitude;
    amplitude *= 0.5f;
    // A factor slightly off 2 keeps the lattice points of successive octaves from lining up.
    x *= 2.03f;
    y *= 2.03f;
  }
  // Three octaves add up to a total of 1.75; dividing by it brings the sum back to the range of a
  // single noise.
  return sum / total;
}

// The same fractal sum over every column of the map, from one lattice per octave.
struct field2 {
  std::vector<struct lattice3> octaves;
  std::vector<float> frequencies;
  float total;
};

struct field2 field2_make(uint32_t seed, float period, int octaves) {
  struct field2 f = {{}, {}, 0};
  float frequency = 1 / period, amplitude = 1;
  for (int i = 0; i < octaves; i++) {
    // For period 24 the first octave has 21 + 3 = 24 points, and the largest coordinate, 511 / 24
    // = 21.3, reads points 21 and 22.
    int nx = (int)((float)W * frequency) + 3, ny = (int)((float)H * frequency) + 3;
    // Two layers in z, because the sampler reads z + 1 even when z is 0.
    f.octaves.push_back(lattice3_make(seed + (uint32_t)i * 101u, nx, ny, 2));
    f.frequencies.push_back(frequency);
    f.total += amplitude;
    amplitude *= 0.5f;
    frequency *= 2.03f;
  }
  return f;
}

// The amplitudes must halve just as in field2_make, which added them up in total; otherwise the
// result is scaled wrongly.
float field2_sample(const struct field2* f, int x, int y) {
  float sum = 0, amplitude = 1;
  for (size_t i = 0; i < f->octaves.size(); i++) {
    float k = f->frequencies[i];
    sum += amplitude * lattice3_sample(&f->octaves[i], (float)x * k, (float)y * k, 0);
    amplitude *= 0.5f;
  }
  return sum / f->total;
}

// ---- Colours.

struct rgb {
  float r, g, b;
};

rgb rgb_mix(rgb a, rgb b, float t) {
  return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

rgb rgb_scale(rgb c, float f) {
  return {c.r * f, c.g * f, c.b * f};
}

// Blue is the low byte, then green, red and a fixed 0x80 on top: WATER packs to 0x802E5C8A. Adding
// 0.5 makes the cast round to nearest, and the clamp keeps a channel from spilling into the next.
uint32_t pack(rgb c) {
  auto byte = [](float v) { return (uint32_t)clampf(v + 0.5f, 0, 255); };
  return byte(c.b) | byte(c.g) << 8 | byte(c.r) << 16 | 0x80u << 24;
}

const rgb WATER = {46, 92, 138}, WATER_LIGHT = {64, 118, 160};
const rgb GRASS = {86, 140, 52}, GRASS_LIGHT = {116, 160, 62}, GRASS_DARK = {62, 112, 44};
const rgb GRASS_DRY = {140, 150, 80}, SNOW = {236, 238, 242};
const rgb SAND = {214, 196, 138}, DIRT = {123, 86, 53}, CAVE_FLOOR = {92, 76, 60};
const rgb ROCK = {128, 126, 124}, ROCK_WARM = {140, 122, 102}, ROCK_DARK = {92, 90, 94};
const rgb BARK = {96, 66, 40}, LEAVES = {52, 110, 42}, LEAVES_LIGHT = {84, 136, 50};
const rgb FLOWERS[3] = {{232, 208, 58}, {240, 240, 232}, {200, 58, 58}};

// ---- World access.

size_t column_index(int x, int y) {
  return (size_t)x + (size_t)W * (size_t)y;
}

uint32_t key_of(int x, int y, int z) {
  // z takes the low 8 bits, x the next 12 and y the rest, so blocks inside the map have distinct
  // keys. Callers check the bounds first, as a negative coordinate would spill over the other
  // fields.
  return (uint32_t)y << 20 | (uint32_t)x << 8 | (uint32_t)z;
}

uint64_t bit(int z) {
  return 1ull << z;
}

// Bits first ... last inclusive, clipped to the column.
uint64_t bits(int first, int last) {
  if (first < 0)
    first = 0;
  if (last > D - 1)
    last = D - 1;
  // Carving asks for an empty range when a sphere passes between block centres or lies wholly
  // below the limit.
  if (first > last)
    return 0;
  // Shifting a 64-bit value by 64 is undefined, so a run ending at 63 takes the full mask. For
  // bits(2, 4) high is 0b11111 and the result 0b11100.
  uint64_t high = last == 63 ? ~0ull : bit(last + 1) - 1;
  return high & ~(bit(first) - 1);
}

// z of the highest ground block of a column, D when it has none.
int surface_of(const struct vxlgen_world* world, int x, int y) {
  // Positions outside the map read the nearest edge column, so the ground seems to run on level
  // past the edge.
  if (x < 0)
    x = 0;
  if (y < 0)
    y = 0;
  if (x >= W)
    x = W - 1;
  if (y >= H)
    y = H - 1;
  // The lowest set bit is the highest block, and an empty mask gives 64, which equals D.
  return std::countr_zero(world->terrain[column_index(x, y)]);
}

// z of the highest ground block at or below from, D when none.
int ground_from(const struct vxlgen_world* world, int x, int y, int from) {
  x = x < 0 ? 0 : x >= W ? W - 1 : x;
  y = y < 0 ? 0 : y >= H ? H - 1 : y;
  // Clears the bits above from, those with a smaller z: with from 10, bits 0 to 9 go and a block
  // at 10 still counts.
  uint64_t column = world->terrain[column_index(x, y)] & (from > 0 ? ~(bit(from) - 1) : ~0ull);
  return column ? std::countr_zero(column) : D;
}

// Call this once the ground is finished and before planting, because it overwrites the columns
// that hold the trees.
void fill_columns(struct vxlgen_world* world) {
  world->columns = world->terrain;
}

// Patches of lighter and darker grass, ripples on the water.
void fill_tints(struct vxlgen_world* world) {
  world->grass_tint.resize((size_t)W * H);
  world->water_tint.resize((size_t)W * H);
  struct field2 patches = field2_make(world->seed + 91, 24, 3);
  struct field2 ripples = field2_make(world->seed + 77, 7, 2);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      float patch = 0.5f + 0.5f * field2_sample(&patches, x, y);
      float wave = 0.5f + 0.5f * field2_sample(&ripples, x, y);
      // Maps noise from [-1, 1] to a byte; noise 0 gives 0.5 and is stored as 128.
      world->grass_tint[column_index(x, y)] = (uint8_t)clampf(patch * 255 + 0.5f, 0, 255);
      world->water_tint[column_index(x, y)] = (uint8_t)clampf(wave * 255 + 0.5f, 0, 255);
    }
  }
}

void carve_sphere(struct vxlgen_world* world, float cx, float cy, float cz, float radius) {
  int r = (int)std::ceil(radius);
  for (int y = (int)cy - r; y <= (int)cy + r; y++) {
    for (int x = (int)cx - r; x <= (int)cx + r; x++) {
      if (x < 0 || y < 0 || x >= W || y >= H)
        continue;
      float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
      // Distances run to block centres, hence the 0.5 above. left is the square of half the chord
      // that the sphere cuts from this column.
      float left = radius * radius - dx * dx - dy * dy;
      if (left <= 0)
        continue;
      float half = std::sqrt(left);
      // Picks the blocks whose centre lies on the chord: with cz 20 and half 2, z runs from 18 to
      // 21.
      int z0 = (int)std::ceil(cz - half - 0.5f), z1 = (int)std::floor(cz + half - 0.5f);
      world->terrain[column_index(x, y)] &= ~bits(z0, z1 < CARVE_MAX_Z ? z1 : CARVE_MAX_Z);
    }
  }
}

// A cave that wanders through the ground as a chain of spheres.
void carve_worm(struct vxlgen_world* world, struct rng* r) {
  float x = rng_range(r, 0, W), y = rng_range(r, 0, H);
  // The surface is read from ground that earlier worms have already cut. Under low ground the
  // start may lie below the carving limit; the first step clamps z back into range.
  float z = (float)surface_of(world, (int)x, (int)y) + rng_range(r, 6, 16);
  float yaw = rng_range(r, 0, 6.2831853f), pitch = 0;
  float radius = rng_range(r, 1.8f, 3.2f);
  int steps = rng_int(r, 120, 320);
  for (int i = 0; i < steps; i++) {
    carve_sphere(world, x, y, z, radius + 0.6f * std::sin((float)i * 0.21f));
    yaw += rng_range(r, -0.35f, 0.35f);
    pitch = clampf(pitch + rng_range(r, -0.12f, 0.12f), -0.35f, 0.35f);
    x += std::cos(yaw);
    y += std::sin(yaw);
    z = clampf(z + pitch, 16, (float)CARVE_MAX_Z - 1);
    // The margin of 8 lets a worm stray past the edge and turn back; carve_sphere skips what lies
    // outside.
    if (x < -8 || y < -8 || x > W + 8 || y > H + 8)
      break;
  }
}

// A straight tunnel through the hills along one axis, with a flat floor.
void carve_tunnel(struct vxlgen_world* world, struct rng* r, bool along_x) {
  float across = rng_range(r, 40, (float)W - 40);
  int floor_z = rng_int(r, 48, CARVE_MAX_Z);
  float phase = rng_range(r, 0, 6.2831853f);
  // W bounds both the length and the position across for either direction, which relies on a
  // square map.
  for (int t = 0; t < W; t++) {
    float offset = across + 10 * std::sin((float)t / 70.0f + phase);
    for (int w = -2; w <= 2; w++) {
      int a = (int)offset + w;
      int x = along_x ? t : a, y = along_x ? a : t;
      if (x < 0 || y < 0 || x >= W || y >= H)
        continue;
      // An arched cross-section: four high in the middle, three at the walls.
      int top = floor_z - (w == -2 || w == 2 ? 2 : 3);
      // With floor_z 50 the three middle columns lose z 47 to 50 and the two outer ones z 48 to
      // 50.
      world->terrain[column_index(x, y)] &= ~bits(top, floor_z);
    }
  }
}

// Writes to columns and objects but not to terrain, so a tree does not count as ground when the
// next one is placed or the ground is coloured.
void place_tree(struct vxlgen_world* world, int x, int y, int ground, uint32_t seed) {
  int trunk = 4 + (int)(hash(seed, x, y, 1) % 3);
  // The trunk is 4 to 6 blocks tall. The crown reaches at most 4 above top, so the limit of 6
  // keeps it inside the map.
  int top = ground - trunk;
  if (top < 6)
    return;
  for (int z = top; z < ground; z++) {
    world->columns[column_index(x, y)] |= bit(z);
    world->objects[key_of(x, y, z)] =
        pack(rgb_scale(BARK, 0.9f + 0.2f * unit(hash(seed, x, y, z))));
  }
  float radius = 2.2f + unit(hash(seed, x, y, 2)) * 1.2f;
  int r = (int)std::ceil(radius);
  for (int dz = -r; dz <= 1; dz++) {
    for (int dy = -r; dy <= r; dy++) {
      for (int dx = -r; dx <= r; dx++) {
        int bx = x + dx, by = y + dy, bz = top + dz;
        if (bx < 0 || by < 0 || bx >= W || by >= H || bz < 0)
          continue;
        // Height counts 1.4 times, which flattens the crown: with radius 3 it reaches 3 sideways
        // but 2 up, as 9 * 1.4 exceeds 9.
        float d = (float)(dx * dx + dy * dy) + (float)(dz * dz) * 1.4f;
        if (d > radius * radius || (dx == 0 && dy == 0 && dz >= 0))
          continue;
        uint64_t* column = &world->columns[column_index(bx, by)];
        // Ground and other trees keep their blocks and colours where crowns overlap them.
        if (*column & bit(bz))
          continue;
        *column |= bit(bz);
        float shade = unit(hash(seed, bx, by, bz));
        // dz is negative upwards, so leaves two above the trunk's top block are scaled by 1.1 and
        // those one below it by 0.95.
        world->objects[key_of(bx, by, bz)] =
            pack(rgb_scale(rgb_mix(LEAVES, LEAVES_LIGHT, shade), 1.0f - 0.05f * (float)dz));
      }
    }
  }
}

// Trees on open grass, about one per cell of a jittered grid.
void plant_trees(struct vxlgen_world* world, int cell, float chance) {
  uint32_t seed = world->seed ^ 0x7EE5u;
  for (int cy = 0; cy < H / cell; cy++) {
    for (int cx = 0; cx < W / cell; cx++) {
      if (unit(hash(seed, cx, cy, 0)) >= chance)
        continue;
      // With cell 20 the offset is 3 to 16, which leaves 3 blocks free on each side. cell must be
      // greater than 6, or the modulus breaks down.
      int x = cx * cell + 3 + (int)(hash(seed, cx, cy, 1) % (uint32_t)(cell - 6));
      int y = cy * cell + 3 + (int)(hash(seed, cx, cy, 2) % (uint32_t)(cell - 6));
      int ground = surface_of(world, x, y);
      // Rules out ground at z 60 and deeper, where beaches and water are, and peaks above z 22.
      if (ground >= WATER_Z - 3 || ground < 22)
        continue;
      // Only on level ground open to the sky.
      bool level = true;
      for (int d = -2; d <= 2 && level; d++)
        level = std::abs(surface_of(world, x + d, y) - ground) <= 1 &&
                std::abs(surface_of(world, x, y + d) - ground) <= 1;
      if (level)
        place_tree(world, x, y, ground, seed);
    }
  }
}

// ---- The kinds.

void generate_water(struct vxlgen_world* world) {
  for (auto& column : world->terrain)
    column = bit(WATER_Z);
}

// The ground fills z 50 to 63, the water layer included, which is why ground_color makes an
// exception for this kind.
void generate_flat(struct vxlgen_world* world) {
  for (auto& column : world->terrain)
    column = bits(50, D - 1);
}

// Takes a height per column from 2-D noise, reshapes the ground near it with 3-D noise, then cuts
// caves and tunnels. Trees come last because they need the carved surface.
void generate_hills(struct vxlgen_world* world) {
  uint32_t seed = world->seed;
  std::vector<int> height((size_t)W * H);
  struct field2 bases = field2_make(seed, 150, 5);
  struct field2 ridges = field2_make(seed + 7, 95, 4);
  struct field2 hilly = field2_make(seed + 13, 260, 2);
  struct field2 ruggedness = field2_make(seed + 21, 110, 2);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      float base = field2_sample(&bases, x, y);
      // Folding the noise at zero gives crests of height 1 where it changes sign; squaring below
      // makes them sharper.
      float ridge = 1 - std::fabs(field2_sample(&ridges, x, y));
      float hilliness = clampf(0.5f + field2_sample(&hilly, x, y), 0, 1);
      float elevation = 1.3f * base + hilliness * 1.1f * ridge * ridge - 0.3f;
      // Higher ground has a smaller z: elevation 0 gives z 50 and 1 gives z 14, while anything
      // below about -0.36 ends at the water level.
      height[column_index(x, y)] = (int)clampf(50.0f - 36.0f * elevation, 12, (float)WATER_Z);
    }
  }
  // The sizes belong to the divisors used when sampling: 512 / 13 + 2 gives 41 points, and x 511
  // lands at 39.3, which needs points 39 and 40. Change both together.
  struct lattice3 coarse = lattice3_make(seed + 31, W / 13 + 2, H / 13 + 2, D / 6 + 2);
  struct lattice3 fine = lattice3_make(seed + 37, W / 5 + 2, H / 5 + 2, D / 3 + 2);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      int h = height[column_index(x, y)];
      uint64_t column = bits(h, D - 1);
      // Overhangs and hollows: a band around the surface reshaped by 3-D noise, where the
      // hills are rugged.
      float rugged = clampf(field2_sample(&ruggedness, x, y) * 2.2f, 0, 1);
      if (rugged > 0 && h < WATER_Z - 3) {
        for (int z = h - 7; z <= h + 6; z++) {
          if (z < 2 || z > CARVE_MAX_Z)
            continue;
          float n =
              0.7f * lattice3_sample(&coarse, (float)x / 13.0f, (float)y / 13.0f, (float)z / 6.0f) +
              0.3f * lattice3_sample(&fine, (float)x / 5.0f, (float)y / 5.0f, (float)z / 3.0f);
          // z - h is negative above the planned surface, so strong noise adds blocks there and
          // weak noise removes them below. At rugged 1, a block 4 above h needs n of at least 0.5.
          bool solid = (float)(z - h) + 8.0f * rugged * n >= 0;
          column = solid ? column | bit(z) : column & ~bit(z);
        }
      }
      world->terrain[column_index(x, y)] = column;
    }
  }
  // Worms and tunnels share this generator, so a change to the worms moves the tunnels too.
  struct rng r = {((uint64_t)seed << 32) ^ 0xCA7E5ull};
  for (int i = 0; i < 36; i++)
    carve_worm(world, &r);
  for (int i = 0; i < 4; i++)
    carve_tunnel(world, &r, i % 2 == 0);
  fill_columns(world);
  plant_trees(world, 20, 0.45f);
}

void generate_islands(struct vxlgen_world* world) {
  uint32_t seed = world->seed;
  generate_water(world);
  struct rng r = {((uint64_t)seed << 32) ^ 0x15A1Dull};
  for (int i = 0; i < 34; i++) {
    bool low = i < 6; // a few islands standing in the water, to land on
    float cx = rng_range(&r, 20, (float)W - 20), cy = rng_range(&r, 20, (float)H - 20);
    float radius = low ? rng_range(&r, 18, 40) : rng_range(&r, 8, 34);
    // top is the level of the rim; the hump rises above it and the body hangs below.
    int top = low ? WATER_Z - rng_int(&r, 2, 4) : rng_int(&r, 12, 40);
    float thickness = low ? 8 : clampf(radius * rng_range(&r, 0.6f, 1.0f), 6, 30);
    uint32_t shape = (uint32_t)rng_next(&r);
    // The edge noise stretches the radius by at most 1.35, so 1.4 covers the widest outline.
    int reach = (int)(radius * 1.4f) + 1;
    for (int y = (int)cy - reach; y <= (int)cy + reach; y++) {
      for (int x = (int)cx - reach; x <= (int)cx + reach; x++) {
        if (x < 0 || y < 0 || x >= W || y >= H)
          continue;
        float dx = (float)x - cx, dy = (float)y - cy;
        float edge = radius * (1 + 0.35f * fbm2(shape, (float)x / 14.0f, (float)y / 14.0f, 3));
        float d = std::sqrt(dx * dx + dy * dy) / edge;
        if (d >= 1)
          continue;
        // Hump and depth both shrink to nothing as d nears 1, which leaves a rim one block thick.
        float hump = (1 - d * d) * (low ? 2.5f : 5.0f) *
                     (0.6f + 0.4f * noise2(shape + 1, (float)x / 9.0f, (float)y / 9.0f));
        int z0 = top - (int)hump;
        int z1 = top + (int)(thickness * std::pow(1 - d * d, 0.8f) *
                             (0.75f + 0.25f * noise2(shape + 2, (float)x / 5.0f, (float)y / 5.0f)));
        if (z0 < 1)
          z0 = 1;
        // Merging with OR lets islands overlap and leaves the water layer whole.
        world->terrain[column_index(x, y)] |= bits(z0, z1 > WATER_Z ? WATER_Z : z1);
      }
    }
  }
  fill_columns(world);
  plant_trees(world, 16, 0.5f);
}

// ---- Colours of the ground from its shape.

rgb jitter(rgb c, uint32_t seed, int x, int y, int z, float amount) {
  // One factor scales all three channels, so brightness varies but hue does not; amount 0.05 gives
  // 0.95 to 1.05.
  return rgb_scale(c, 1 + amount * (unit(hash(seed, x, y, z)) * 2 - 1));
}

// The block at z must be ground, since the run is measured from it. Terrain holds no trees, so
// they neither shade the ground nor count as cover. The cases are tested in order: water, cramped
// spaces, the top block, the soil under it, then rock.
rgb ground_color(const struct vxlgen_world* world, int x, int y, int z) {
  uint32_t seed = world->seed;
  uint64_t column = world->terrain[column_index(x, y)];
  if (z == WATER_Z && world->kind != VXLGEN_FLAT) {
    float wave = (float)world->water_tint[column_index(x, y)] / 255.0f;
    return jitter(rgb_mix(WATER, WATER_LIGHT, wave * wave), seed, x, y, z, 0.02f);
  }
  // The top of this block's run of ground, and how much air is over that (all of it when the
  // run is open to the sky).
  uint64_t air_above = ~column & (bit(z) - 1);
  // Take ground at z 10 to 12 and 30 to 63, and z 32. The nearest air above is z 29, so run_top is
  // 30 and below_top 2. The cover ends at z 12, which leaves a headroom of 17. A run that reaches
  // z 0 gets run_top 0.
  int run_top = air_above ? 64 - std::countl_zero(air_above) : 0;
  int below_top = z - run_top;
  uint64_t cover = column & (bit(run_top) - 1);
  int headroom = cover ? run_top - (64 - std::countl_zero(cover)) : D;

  // Rock in layers that run level through the hills, darker deeper down.
  float band = unit(hash(seed + 5, 0, 0, z / 3));
  // The band ignores x and y and changes every 3 blocks of z, so a layer keeps its tint right
  // across the map.
  rgb rock = rgb_mix(ROCK, ROCK_WARM, band * 0.8f);
  rock = rgb_mix(rock, ROCK_DARK, clampf((float)below_top / 30.0f, 0, 0.7f));
  rock = jitter(rock, seed, x, y, z, 0.05f);
  // Caves and the ground close under overhangs get no grass; ground further below an island
  // or an overhang does, in its shade.
  if (headroom < 6)
    return below_top == 0 ? jitter(CAVE_FLOOR, seed, x, y, z, 0.08f) : rock;
  float shade = headroom == D ? 1.0f : 0.8f;

  // Slope against the neighbours' ground near this height, so that an island overhead does
  // not count.
  int steep = 0;
  for (int d = -1; d <= 1; d += 2) {
    // The search starts 6 above this surface. A taller cliff next to it is met there and counts as
    // 6, while a neighbour without ground gives 64 - run_top.
    steep = std::max(steep, std::abs(ground_from(world, x + d, y, run_top - 6) - run_top));
    steep = std::max(steep, std::abs(ground_from(world, x, y + d, run_top - 6) - run_top));
  }
  bool beach = run_top >= WATER_Z - 3 && world->kind != VXLGEN_FLAT;
  if (below_top == 0) {
    if (beach)
      return rgb_scale(jitter(SAND, seed, x, y, z, 0.04f), shade);
    if (steep >= 4)
      return rock;
    if (run_top < 19 && world->kind == VXLGEN_HILLS)
      return jitter(SNOW, seed, x, y, z, 0.02f);
    float patch = (float)world->grass_tint[column_index(x, y)] / 255.0f;
    rgb grass = patch < 0.5f ? rgb_mix(GRASS_DARK, GRASS, patch * 2)
                             : rgb_mix(GRASS, GRASS_LIGHT, patch * 2 - 1);
    // Grass begins to dry above z 34 and is fully dry at z 20, just below the snow.
    if (world->kind == VXLGEN_HILLS)
      grass = rgb_mix(grass, GRASS_DRY, clampf((34.0f - (float)run_top) / 14.0f, 0, 1));
    // About 4 in 997 of these blocks become flowers. The colour uses higher bits of the hash than
    // a plain remainder would favour.
    uint32_t flower = hash(seed + 3, x, y, z);
    if (flower % 997 < 4)
      return rgb_scale(FLOWERS[(flower >> 16) % 3], shade);
    return rgb_scale(jitter(grass, seed, x, y, z, 0.06f), shade);
  }
  // Up to three blocks under the surface are soil, but steep sides show bare rock.
  if (below_top <= 3 && steep < 4)
    return jitter(beach ? SAND : DIRT, seed, x, y, z, 0.07f);
  return rock;
}

} // namespace

const char* vxlgen_kind_name(int kind) {
  return kind >= 0 && kind < VXLGEN_KIND_COUNT ? kind_names[kind] : nullptr;
}

int vxlgen_kind_from_name(const char* name) {
  for (int k = 0; k < VXLGEN_KIND_COUNT; k++) {
    if (!strcmp(name, kind_names[k]))
      return k;
  }
  return -1;
}

// A world can be used again, as old ground and objects are dropped here. Kind and seed are stored
// first because the tints and generators read them.
void vxlgen_generate(struct vxlgen_world* world, int kind, uint32_t seed) {
  world->kind = kind;
  world->seed = seed;
  world->terrain.assign((size_t)W * H, 0);
  world->objects.clear();
  fill_tints(world);
  switch (kind) {
  case VXLGEN_FLAT:
    generate_flat(world);
    break;
  case VXLGEN_HILLS:
    generate_hills(world);
    // Returns at once: this kind has already copied its ground and planted trees, and the copy at
    // the end would wipe them from columns.
    return;
  case VXLGEN_ISLANDS:
    generate_islands(world);
    return;
  default:
    generate_water(world);
    break;
  }
  fill_columns(world);
}

bool vxlgen_is_solid(const struct vxlgen_world* world, int x, int y, int z) {
  // Solid beyond the sides and the floor but open above z 0, so an outer wall is not exposed by
  // the map's edge while a block at z 0 is.
  if (x < 0 || y < 0 || x >= W || y >= H || z >= D)
    return true;
  if (z < 0)
    return false;
  return world->columns[column_index(x, y)] >> z & 1;
}

bool vxlgen_is_exposed(const struct vxlgen_world* world, int x, int y, int z) {
  return !vxlgen_is_solid(world, x, y + 1, z) || !vxlgen_is_solid(world, x, y - 1, z) ||
         !vxlgen_is_solid(world, x + 1, y, z) || !vxlgen_is_solid(world, x - 1, y, z) ||
         !vxlgen_is_solid(world, x, y, z + 1) || !vxlgen_is_solid(world, x, y, z - 1);
}

uint32_t vxlgen_color(const struct vxlgen_world* world, int x, int y, int z) {
  // Tree blocks are missing from terrain, so they must be found here and not reach ground_color.
  auto object = world->objects.find(key_of(x, y, z));
  if (object != world->objects.end())
    return object->second;
  return pack(ground_color(world, x, y, z));
}

std::vector<uint8_t> vxlgen_encode(const struct vxlgen_world* world) {
  std::vector<uint8_t> out;
  out.reserve((size_t)W * H * 16);
  // Beyond the sides is solid.
  auto column_at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= W || y >= H ? ~0ull : world->columns[column_index(x, y)];
  };
  uint8_t spans[vxl_column_max_size(D)];
  // Columns follow each other row by row with no index between them, so their order alone gives
  // their position.
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      uint64_t solid = column_at(x, y);
      uint64_t exposed = vxl_exposed(solid, column_at(x - 1, y), column_at(x + 1, y),
                                     column_at(x, y - 1), column_at(x, y + 1), D);
      uint8_t* end = vxl_spans_write(spans, solid, exposed, D,
                                     [&](int z) { return vxlgen_color(world, x, y, z); });
      out.insert(out.end(), spans, end);
    }
  }
  return out;
}

bool vxlgen_write(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "vxlgen: could not open %s for writing\n", path);
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and the result counts because buffered bytes may
  // fail only when flushed.
  ok = fclose(f) == 0 && ok;
  if (!ok)
    fprintf(stderr, "vxlgen: could not write %s\n", path);
  return ok;
}
