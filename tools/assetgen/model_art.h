// model_art: the canvas the voxel models are drawn on, its drawing operations, and the
// table of the game's models.
#pragma once

#include "render/model_names.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The canvas spans [-ART_HALF, ART_HALF) on each axis: x to the model's left, y forward, z up.
constexpr int ART_SIZE = 96;
constexpr int ART_HALF = ART_SIZE / 2;

// Colours are 0xRRGGBB; black is the team colour.
constexpr uint32_t ART_TEAM = 0x000000;

struct art_canvas {
  // 0 empty, otherwise ART_FILLED | colour.
  std::vector<uint32_t> cells;
};
constexpr uint32_t ART_FILLED = 0x1000000;

struct art_model {
  art_canvas canvas;
  // The point the model is placed and turned by, in canvas units.
  float pivot_x, pivot_y, pivot_z;
};

typedef void (*art_draw)(art_model& m);

// What draws each model of the game, in the order of model_names.
extern const art_draw art_models[MODEL_COUNT];

// A blank canvas with the pivot at the origin.
art_model art_new();

inline bool art_inside(int x, int y, int z) {
  return x >= -ART_HALF && y >= -ART_HALF && z >= -ART_HALF && x < ART_HALF && y < ART_HALF &&
         z < ART_HALF;
}

inline size_t art_index(int x, int y, int z) {
  return ((size_t)(x + ART_HALF) * ART_SIZE + (size_t)(y + ART_HALF)) * ART_SIZE +
         (size_t)(z + ART_HALF);
}

void art_set(art_canvas& c, int x, int y, int z, uint32_t color);
void art_clear(art_canvas& c, int x, int y, int z);
bool art_filled(const art_canvas& c, int x, int y, int z);
// The cell's colour; 0 for an empty one.
uint32_t art_get(const art_canvas& c, int x, int y, int z);

// A colour brightened or darkened by up to ±amount (0 to 1), fixed per cell, so surfaces get
// a grain without any randomness between runs. Team black stays black.
uint32_t art_vary(uint32_t color, int x, int y, int z, float amount);
// The colour scaled by f per channel (clamped); a result of black becomes 0x010101 so that
// shading never turns a part into a team part.
uint32_t art_scale(uint32_t color, float f);

// Fills the cells of the box [x0, x1) × [y0, y1) × [z0, z1).
void art_box(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color);
// Empties the cells of the box.
void art_carve(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1);
// Recolours the filled cells of the box.
void art_paint(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color);

// For each cell of the box whose centre satisfies inside(x, y, z), sets (fill) or, when only
// filled cells are to change (paint), recolours it with color(cell x, y, z).
template <typename Inside, typename Color>
void art_shape(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, Inside inside,
               Color color, bool paint_only = false) {
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++)
      for (int z = z0; z < z1; z++)
        if (art_inside(x, y, z) && inside(x + 0.5f, y + 0.5f, z + 0.5f) &&
            (!paint_only || art_filled(c, x, y, z)))
          art_set(c, x, y, z, color(x, y, z));
}

// A rod of radius r between two points, with round ends.
void art_capsule(art_canvas& c, float ax, float ay, float az, float bx, float by, float bz, float r,
                 uint32_t color);
// A solid ellipsoid with the given centre and radii.
void art_ellipsoid(art_canvas& c, float cx, float cy, float cz, float rx, float ry, float rz,
                   uint32_t color);

// The model drawings.
void art_playerdead(art_model& m);
void art_playerhead(art_model& m);
void art_playertorso(art_model& m);
void art_playertorsoc(art_model& m);
void art_playerarms(art_model& m);
void art_playerleg(art_model& m);
void art_playerlegc(art_model& m);
void art_intel(art_model& m);
void art_cp(art_model& m);
void art_semi(art_model& m);
void art_smg(art_model& m);
void art_shotgun(art_model& m);
void art_spade(art_model& m);
void art_block(art_model& m);
void art_grenade(art_model& m);
void art_semitracer(art_model& m);
void art_smgtracer(art_model& m);
void art_shotguntracer(art_model& m);
void art_semicasing(art_model& m);
void art_smgcasing(art_model& m);
void art_shotguncasing(art_model& m);
