/*
 * Stores coloured voxels in a flat cell array and offers the operations the model drawings build
 * on. Single-cell reads and writes check bounds here, so shapes may run over the canvas edge and
 * are simply clipped. Boxes loop over those primitives, while rods and ellipsoids hand a distance
 * test and a bounding box to art_shape. Later writes replace earlier ones, so the order of drawing
 * calls matters.
 */
#include "model_art.h"

#include <algorithm>

const art_draw art_models[MODEL_COUNT] = {
    art_playerdead,    art_playerhead, art_playertorso,   art_playertorsoc, art_playerarms,
    art_playerleg,     art_playerlegc, art_intel,         art_cp,           art_semi,
    art_smg,           art_shotgun,    art_spade,         art_block,        art_grenade,
    art_semitracer,    art_smgtracer,  art_shotguntracer, art_semicasing,   art_smgcasing,
    art_shotguncasing,
};

art_model art_new() {
  art_model m = {};
  // The cells must be allocated before any drawing, since the bounds checks test coordinates and
  // not the vector's length.
  m.canvas.cells.assign((size_t)ART_SIZE * ART_SIZE * ART_SIZE, 0);
  return m;
}

void art_set(art_canvas& c, int x, int y, int z, uint32_t color) {
  // The filled flag sits above the colour bits, so a black team cell is stored as 0x1000000 and
  // still differs from an empty 0.
  if (art_inside(x, y, z))
    c.cells[art_index(x, y, z)] = ART_FILLED | (color & 0xFFFFFF);
}

void art_clear(art_canvas& c, int x, int y, int z) {
  if (art_inside(x, y, z))
    c.cells[art_index(x, y, z)] = 0;
}

bool art_filled(const art_canvas& c, int x, int y, int z) {
  return art_inside(x, y, z) && c.cells[art_index(x, y, z)] != 0;
}

// Team black also reads as 0 here; use art_filled to tell it from an empty cell.
uint32_t art_get(const art_canvas& c, int x, int y, int z) {
  return art_inside(x, y, z) ? c.cells[art_index(x, y, z)] & 0xFFFFFF : 0;
}

uint32_t art_scale(uint32_t color, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float v = (float)(color >> shift & 0xFF) * f;
    // Clamping keeps a channel from spilling into its neighbour: 0x804020 scaled by 1.5 gives
    // 0xC06030, and scaled by 3 its red 384 stops at 255.
    out |= (uint32_t)std::clamp((int)std::lround(v), 0, 255) << shift;
  }
  return out ? out : 0x010101;
}

uint32_t art_vary(uint32_t color, int x, int y, int z, float amount) {
  // Must return early, because art_scale would turn black into 0x010101.
  if (color == ART_TEAM)
    return color;
  uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (uint32_t)z * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // Maps the low 16 hash bits to -1 to 1, so an amount of 0.09 scales by 0.91 to 1.09.
  float t = (float)(h & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  return art_scale(color, 1.0f + amount * t);
}

void art_box(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color) {
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++)
      for (int z = z0; z < z1; z++)
        art_set(c, x, y, z, color);
}

void art_carve(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1) {
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++)
      for (int z = z0; z < z1; z++)
        art_clear(c, x, y, z);
}

void art_paint(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color) {
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++)
      for (int z = z0; z < z1; z++)
        if (art_filled(c, x, y, z))
          art_set(c, x, y, z, color);
}

void art_capsule(art_canvas& c, float ax, float ay, float az, float bx, float by, float bz, float r,
                 uint32_t color) {
  float dx = bx - ax, dy = by - ay, dz = bz - az;
  float len2 = dx * dx + dy * dy + dz * dz;
  auto inside = [&](float x, float y, float z) {
    // Coinciding end points would divide by zero; t = 0 makes the rod a sphere.
    float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy + (z - az) * dz) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float ex = x - (ax + t * dx), ey = y - (ay + t * dy), ez = z - (az + t * dz);
    return ex * ex + ey * ey + ez * ez <= r * r;
  };
  art_shape(c, (int)std::floor(std::min(ax, bx) - r) - 1, (int)std::floor(std::min(ay, by) - r) - 1,
            (int)std::floor(std::min(az, bz) - r) - 1, (int)std::ceil(std::max(ax, bx) + r) + 1,
            (int)std::ceil(std::max(ay, by) + r) + 1, (int)std::ceil(std::max(az, bz) + r) + 1,
            inside, [color](int, int, int) { return color; });
}

void art_ellipsoid(art_canvas& c, float cx, float cy, float cz, float rx, float ry, float rz,
                   uint32_t color) {
  auto inside = [&](float x, float y, float z) {
    float u = (x - cx) / rx, v = (y - cy) / ry, w = (z - cz) / rz;
    return u * u + v * v + w * w <= 1.0f;
  };
  art_shape(c, (int)std::floor(cx - rx) - 1, (int)std::floor(cy - ry) - 1,
            (int)std::floor(cz - rz) - 1, (int)std::ceil(cx + rx) + 1, (int)std::ceil(cy + ry) + 1,
            (int)std::ceil(cz + rz) + 1, inside, [color](int, int, int) { return color; });
}
