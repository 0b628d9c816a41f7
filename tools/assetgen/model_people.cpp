// The player figure (drawn at 0.1 units per voxel) and the dead body.
//
// The parts are posed by the player renderer, and their sizes and pivots follow from it:
// - the head's pivot is the bottom centre of its neck, at the torso's pivot; the camera sits
//   0.25 above it, so the eyes are the third row of voxels;
// - the torso hangs 9 voxels down from its pivot at its top centre; the legs hang from pivots
//   at their top centres, placed the torso's height below the torso's pivot and (torso width −
//   leg width) / 2 to either side, so legs 3 wide under a torso 8 wide meet its outer edges;
// - the ground lies 2.1 below the torso's pivot standing (the body's height above its
//   position, 0.85, plus 1.25 from the position down to the feet), so a leg is 21 − 9 = 12
//   voxels long;
// - crouched, the torso's pivot is 1.15 above the ground and the hips sit 0.6 × 9 voxels
//   below it and 0.75 × 9 behind, so the crouched torso leans forward with its hips back and
//   the crouched leg (a thigh forward and a shin down) reaches 6 voxels below its hip;
// - the arms' pivot is 2 voxels below the torso's top (1 when crouched) on its centre line, and
//   the held item's pivot 3.4 voxels to the right and 10 forward of it; the hands close on the
//   grips of the guns placed there;
// - the dead body lies with its pivot 3.25 voxels above the ground: the body's box rests on
//   the ground 0.075 below its position and the body is drawn 0.25 above it.
#include "model_art.h"

#include <algorithm>

namespace {

constexpr uint32_t SKIN = 0xE0A47A;
constexpr uint32_t SKIN_SHADE = 0xB97E58;
constexpr uint32_t EYE = 0x1B1E26;
constexpr uint32_t TROUSERS = 0x58593F;
constexpr uint32_t TROUSERS_SHADE = 0x47482F;
constexpr uint32_t BOOT = 0x33261B;
constexpr uint32_t SOLE = 0x1E1712;
constexpr uint32_t BELT = 0x5E3C1F;
constexpr uint32_t BUCKLE = 0xC8A448;
constexpr uint32_t STRAP = 0x6E5E3C;
constexpr uint32_t BLOOD = 0x7A1010;

uint32_t fabric(uint32_t color, int x, int y, int z) {
  return art_vary(color, x, y, z, 0.05f);
}

// The head with its neck's bottom centre at (0, oy, base), looking along +y; or, lying, on
// its back with the back of the head at z = base, looking up, the crown towards -y from oy.
void draw_head(art_canvas& c, int oy, int base, bool lying) {
  // Cells in head axes: (x across, f forward, u up), mapped onto the canvas.
  auto put = [&](int x, int f, int u, uint32_t color) {
    if (lying)
      art_set(c, x, oy - u, base + f + 3, color);
    else
      art_set(c, x, oy + f, base + u, color);
  };
  for (int x = -3; x < 3; x++)
    for (int f = -3; f < 3; f++)
      for (int u = 0; u < 6; u++) {
        bool edge_x = x == -3 || x == 2, edge_f = f == -3 || f == 2;
        if (u == 5 && edge_x && edge_f)
          continue; // rounded crown
        bool helmet = u >= 4 || (f == -3 && u >= 1) || (edge_x && u == 3 && f <= 0);
        uint32_t color = helmet ? ART_TEAM : SKIN;
        if (!helmet && f == -3)
          color = SKIN_SHADE; // the neck, in the helmet's shadow
        put(x, f, u, color);
      }
  put(-2, 2, 2, EYE);
  put(1, 2, 2, EYE);
  put(-1, 2, 1, SKIN_SHADE);
  put(0, 2, 1, SKIN_SHADE);
  put(-3, 0, 2, SKIN_SHADE);
  put(2, 0, 2, SKIN_SHADE);
}

// The torso as a slab 8 wide and 4 deep along the axis from t (top, y and z) to b (bottom):
// shirt in the team colour, webbing straps front and back, a belt and the top of the
// trousers at the bottom end.
void draw_torso(art_canvas& c, float ty, float tz, float by, float bz, int z_min, int z_max) {
  float ay = by - ty, az = bz - tz;
  float len = std::sqrt(ay * ay + az * az);
  ay /= len, az /= len;
  // Across the slab, towards the front.
  float ny = -az, nz = ay;
  if (ny < 0)
    ny = -ny, nz = -nz;
  auto along = [&](float y, float z) { return (y - ty) * ay + (z - tz) * az; };
  auto across = [&](float y, float z) { return (y - ty) * ny + (z - tz) * nz; };
  art_shape(
      c, -4, -20, z_min, 4, 20, z_max,
      [&](float, float y, float z) {
        float u = along(y, z), v = across(y, z);
        return u >= -0.01f && u <= len + 0.01f && v >= -2.0f && v <= 2.0f;
      },
      [&](int x, int y, int z) {
        float u = along(y + 0.5f, z + 0.5f), v = across(y + 0.5f, z + 0.5f);
        if (u > len - 1.0f)
          return fabric(TROUSERS, x, y, z);
        if (u > len - 2.0f)
          return (v > 1.0f && (x == -1 || x == 0)) ? BUCKLE : BELT;
        if ((x == -3 || x == 2) && (std::fabs(v) > 1.0f || u < 1.0f))
          return STRAP;
        if (u < 1.0f && v > 1.0f && (x == -1 || x == 0))
          return SKIN; // the neck of the shirt
        return ART_TEAM;
      });
}

// A leg 3 wide, x in [-1, 2): trousers down to the boot, cargo pockets on the sides.
uint32_t leg_color(int x, int y, int z, int boot_top) {
  if (z < boot_top)
    return z == boot_top - 3 ? SOLE : BOOT;
  return fabric(TROUSERS, x, y, z);
}

} // namespace

void art_playerhead(art_model& m) {
  draw_head(m.canvas, 0, 0, false);
}

void art_playertorso(art_model& m) {
  // Rows z = -1 (shoulders) down to -9 (hips); pivot at the top centre.
  draw_torso(m.canvas, 0.0f, 0.0f, 0.0f, -9.0f, -9, 0);
}

void art_playertorsoc(art_model& m) {
  // Leaning forward: the shoulders above the pivot, the hips 5.4 below and 6.75 behind it.
  draw_torso(m.canvas, 0.5f, 0.0f, -6.75f, -7.7f, -9, 0);
}

void art_playerarms(art_model& m) {
  art_canvas& c = m.canvas;
  // Right arm (at -x) bent down to the grip, left arm reaching across to the fore-end.
  art_capsule(c, -5.0f, 0.0f, 1.0f, -5.4f, 3.0f, -2.4f, 1.15f, ART_TEAM);
  art_capsule(c, -5.4f, 3.0f, -2.4f, -3.6f, 7.0f, -2.0f, 1.05f, ART_TEAM);
  art_capsule(c, 5.0f, 0.0f, 1.0f, 4.0f, 5.0f, -2.8f, 1.15f, ART_TEAM);
  art_capsule(c, 4.0f, 5.0f, -2.8f, -1.5f, 10.8f, -1.0f, 1.05f, ART_TEAM);
  art_box(c, -5, 7, -3, -2, 9, -1, SKIN);
  art_box(c, -3, 11, -2, -1, 13, 0, SKIN);
}

void art_playerleg(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_x = 0.5f;
  art_shape(
      c, -1, -2, -12, 2, 2, 0, [](float, float, float) { return true; },
      [](int x, int y, int z) { return leg_color(x, y, z, -9); });
  art_box(c, -1, 2, -12, 2, 3, -10, BOOT); // toe
  art_paint(c, -1, 2, -12, 2, 3, -11, SOLE);
  art_paint(c, -1, -1, -6, 2, 1, -4, TROUSERS_SHADE); // pockets
  art_paint(c, 0, -1, -6, 1, 1, -4, TROUSERS);
}

void art_playerlegc(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_x = 0.5f;
  // Thigh forward from the hip, shin down from the knee.
  art_shape(
      c, -1, -1, -3, 2, 5, 0, [](float, float, float) { return true; },
      [](int x, int y, int z) { return fabric(TROUSERS, x, y, z); });
  art_shape(
      c, -1, 2, -6, 2, 5, -3, [](float, float, float) { return true; },
      [](int x, int y, int z) { return leg_color(x, y, z, -4); });
  art_box(c, -1, 5, -6, 2, 6, -5, BOOT);
  art_paint(c, -1, 2, -6, 2, 6, -5, SOLE);
}

void art_playerdead(art_model& m) {
  art_canvas& c = m.canvas;
  // Lying on its back along y, the head at -y, the ground at z = -3; the pivot 3.25 above it,
  // halfway between the crown and the boots.
  m.pivot_y = -1.5f;
  m.pivot_z = 0.25f;
  draw_head(c, -10, -3, true);
  // Torso: 4 thick, from the shoulders at y = -9 to the hips at y = 0.
  art_shape(
      c, -4, -9, -3, 4, 0, 1, [](float, float, float) { return true; },
      [](int x, int y, int z) {
        if (y == -1)
          return fabric(TROUSERS, x, y, z);
        if (y == -2)
          return (z == 0 && (x == -1 || x == 0)) ? BUCKLE : BELT;
        if (x == -3 || x == 2)
          return STRAP;
        return ART_TEAM;
      });
  art_set(c, -1, -9, 0, SKIN);
  art_set(c, 0, -9, 0, SKIN);
  // Legs, a little apart, boots pointing up.
  for (int side = 0; side < 2; side++) {
    int x0 = side ? 1 : -4;
    float spread = side ? 0.18f : -0.18f;
    art_shape(
        c, x0 - 3, 0, -3, x0 + 6, 12, 1,
        [&](float x, float y, float) {
          float cx = x0 + 1.5f + spread * y;
          return std::fabs(x - cx) <= 1.5f;
        },
        [](int x, int y, int z) { return y >= 9 ? BOOT : fabric(TROUSERS, x, y, z); });
    art_shape(
        c, x0 - 3, 9, 1, x0 + 6, 12, 3,
        [&](float x, float y, float) {
          float cx = x0 + 1.5f + spread * y;
          return std::fabs(x - cx) <= 1.5f;
        },
        [](int, int, int z) { return z == 2 ? SOLE : BOOT; });
  }
  // Arms flung out from the shoulders, hands open.
  art_capsule(c, -5.0f, -7.5f, -1.5f, -10.5f, -2.0f, -1.9f, 1.1f, ART_TEAM);
  art_capsule(c, 5.0f, -7.5f, -1.5f, 10.0f, -11.5f, -1.9f, 1.1f, ART_TEAM);
  art_box(c, -13, -2, -3, -11, 0, -1, SKIN);
  art_box(c, 10, -14, -3, 12, -12, -1, SKIN);
  // A stain on the shirt.
  art_paint(c, -2, -6, 0, 1, -4, 1, BLOOD);
  art_paint(c, -1, -7, 0, 0, -6, 1, BLOOD);
}
