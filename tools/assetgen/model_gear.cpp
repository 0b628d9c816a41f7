// Weapons, tools, tracers and casings, the intel case and the tent.
//
// Held items (0.05 units per voxel) point along +y. A gun's pivot is its barrel's axis just
// ahead of the trigger guard: the player renderer puts it where the figure's hands close on
// the pistol grip (6 to 3 voxels behind the pivot) and the fore-end (2 to 6 ahead). The same
// renderer ejects casings from 6 voxels behind the pivot, over the grip. Tracers and casings
// also point along +y (the way they fly, or the shooter's facing) and turn about their centre.
// The intel and the tent stand on their pivots at the centre of their base.
#include "model_art.h"

#include <algorithm>

namespace {

constexpr uint32_t WOOD = 0x7B4A24;
constexpr uint32_t WOOD_DARK = 0x5A3418;
constexpr uint32_t METAL = 0x3E4248;
constexpr uint32_t METAL_DARK = 0x2A2C31;
constexpr uint32_t STEEL = 0x60666E;
constexpr uint32_t RUBBER = 0x262524;
constexpr uint32_t POLYMER = 0x2F2C28;
constexpr uint32_t BLADE = 0x8C9298;
constexpr uint32_t EDGE = 0xC4C8CC;
constexpr uint32_t OLIVE = 0x5A6632;
constexpr uint32_t OLIVE_DARK = 0x3E4722;
constexpr uint32_t FUSE = 0x8E8E84;
constexpr uint32_t RING = 0xB8B8AE;
constexpr uint32_t BRASS = 0xCCA441;
constexpr uint32_t BRASS_DARK = 0x9A7A2C;
constexpr uint32_t PRIMER = 0xB3713F;
constexpr uint32_t HULL = 0xAE2020;
constexpr uint32_t HULL_DARK = 0x761414;
constexpr uint32_t HANDLE = 0x2E2E2E;
constexpr uint32_t CORNER = 0xB4B4AA;
constexpr uint32_t LATCH = 0xD2A93C;
constexpr uint32_t SEAM = 0x3A3A3A;
constexpr uint32_t CLOTH_FLOOR = 0x4A3F2E;
constexpr uint32_t CROSS = 0xF0F0EC;

uint32_t grain(uint32_t color, int x, int y, int z) {
  // Wood grain runs along the item: the variation changes across it, barely along it.
  return art_vary(color, x, y / 4, z, 0.09f);
}

auto all = [](float, float, float) { return true; };

void grained_box(art_canvas& c, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t color) {
  art_shape(c, x0, y0, z0, x1, y1, z1, all,
            [color](int x, int y, int z) { return grain(color, x, y, z); });
}

// A gun's parts in three voxel columns x = -1 to 1 (pivot at x 0.5, on the barrel's axis z 0.5).
void gun_pivot(art_model& m) {
  m.pivot_x = 0.5f;
  m.pivot_z = 0.5f;
}

// Pistol grip raked back, and a trigger in its guard.
void grip_and_trigger(art_canvas& c, uint32_t grip) {
  for (int z = -5; z < -1; z++) {
    int back = z < -3 ? 1 : 0;
    grained_box(c, -1, -6 - back, z, 2, -3 - back, z + 1, grip);
  }
  art_box(c, 0, -3, -3, 1, 0, -2, METAL_DARK);
  art_box(c, 0, -1, -2, 1, 0, -1, METAL_DARK);
  art_set(c, 0, -2, -2, STEEL);
}

// A stock from y_front back to its rubber butt plate at y_back: deep at the butt, shallower
// towards the grip, its top level with the top of the receiver.
void stock(art_canvas& c, int y_back, int y_front, uint32_t wood) {
  for (int y = y_back; y < y_front; y++) {
    int from_back = y - y_back;
    int bottom = from_back < 3 ? -4 : from_back < 5 ? -3 : -2;
    grained_box(c, -1, y, bottom, 2, y + 1, 1, wood);
  }
  art_box(c, -1, y_back, -4, 2, y_back + 1, 1, RUBBER);
}

} // namespace

void art_semi(art_model& m) {
  art_canvas& c = m.canvas;
  gun_pivot(m);
  stock(c, -16, -7, WOOD);
  art_box(c, -1, -7, -1, 2, 3, 2, METAL);
  art_box(c, -1, -5, 1, 0, -2, 2, METAL_DARK); // ejection port, right side
  grip_and_trigger(c, WOOD_DARK);
  // Magazine, curving forward.
  art_box(c, -1, 0, -3, 2, 3, -1, METAL_DARK);
  art_box(c, -1, 1, -5, 2, 4, -3, METAL_DARK);
  grained_box(c, -1, 3, -1, 2, 11, 1, WOOD);
  art_box(c, 0, 3, 1, 1, 10, 2, STEEL); // gas tube
  art_box(c, 0, 11, 0, 1, 16, 1, STEEL);
  art_set(c, 0, 15, 0, METAL_DARK);
  art_box(c, 0, 13, 1, 1, 14, 3, METAL_DARK); // front sight
  art_set(c, -1, -5, 2, METAL_DARK);          // rear sight with its notch
  art_set(c, 1, -5, 2, METAL_DARK);
}

void art_smg(art_model& m) {
  art_canvas& c = m.canvas;
  gun_pivot(m);
  // Wire stock.
  art_box(c, -1, -11, -3, 2, -10, 2, RUBBER);
  art_box(c, 0, -10, 1, 1, -5, 2, STEEL);
  art_box(c, 0, -10, -2, 1, -5, -1, STEEL);
  art_box(c, -1, -5, -1, 2, 6, 2, METAL);
  art_box(c, -1, -3, 1, 0, 0, 2, METAL_DARK);
  grip_and_trigger(c, POLYMER);
  art_box(c, -1, 0, -9, 2, 2, -1, METAL_DARK); // long straight magazine
  // Ventilated barrel shroud.
  art_box(c, -1, 6, -1, 2, 11, 2, METAL);
  for (int y = 6; y < 11; y += 2) {
    art_set(c, -1, y, 0, METAL_DARK);
    art_set(c, 1, y, 0, METAL_DARK);
    art_set(c, 0, y, 1, METAL_DARK);
  }
  art_box(c, 0, 11, 0, 1, 13, 1, STEEL);
  art_set(c, 0, 10, 2, METAL_DARK);
  art_set(c, -1, -4, 2, METAL_DARK);
  art_set(c, 1, -4, 2, METAL_DARK);
}

void art_shotgun(art_model& m) {
  art_canvas& c = m.canvas;
  gun_pivot(m);
  stock(c, -16, -6, WOOD);
  art_box(c, -1, -6, -2, 2, 3, 2, METAL);
  art_box(c, -1, -4, 0, 0, -1, 2, METAL_DARK);
  grip_and_trigger(c, WOOD);
  art_box(c, 0, 3, 1, 1, 16, 2, STEEL);       // barrel
  art_box(c, 0, 3, -1, 1, 13, 0, METAL_DARK); // magazine tube
  art_box(c, 0, 12, -1, 1, 13, 2, METAL);     // barrel band
  art_set(c, 0, 15, 2, CORNER);               // bead sight
  // Pump with grooves.
  art_shape(c, -1, 4, -2, 2, 10, 1, all, [](int x, int y, int z) {
    bool groove = (y % 2 == 0) && x != 0 && z == -1;
    return groove ? WOOD_DARK : grain(WOOD, x, y, z);
  });
}

void art_spade(art_model& m) {
  art_canvas& c = m.canvas;
  gun_pivot(m);
  // D grip.
  grained_box(c, -2, -15, -2, 3, -14, -1, WOOD);
  for (int y = -14; y < -12; y++) {
    art_set(c, -2, y, -2, METAL);
    art_set(c, 2, y, -2, METAL);
  }
  art_set(c, -1, -12, -2, METAL);
  art_set(c, 1, -12, -2, METAL);
  art_set(c, 0, -12, -2, METAL);
  grained_box(c, 0, -11, -2, 1, 8, -1, WOOD); // shaft
  art_box(c, -1, 7, -3, 2, 10, -1, METAL);    // socket
  // Blade: a shallow scoop with a pointed, bright edge.
  for (int y = 10; y < 20; y++) {
    int half = y <= 17 ? 3 : y == 18 ? 2 : 1;
    for (int x = -half; x <= half; x++) {
      bool rim = y >= 18 || (y == 17 && (x == -3 || x == 3));
      art_set(c, x, y, -2, rim ? EDGE : BLADE);
    }
    if (y < 17) {
      art_set(c, -3, y, -1, BLADE);
      art_set(c, 3, y, -1, BLADE);
    }
  }
  art_box(c, -3, 10, -1, 4, 11, 0, METAL); // footrest
}

void art_block(art_model& m) {
  // Plain white: the renderer tints the whole model with the player's block colour.
  art_box(m.canvas, -4, -4, -4, 4, 4, 4, 0xFFFFFF);
}

void art_grenade(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_x = 0.5f;
  m.pivot_y = 0.5f;
  m.pivot_z = -0.5f;
  art_ellipsoid(c, 0.5f, 0.5f, -0.5f, 3.6f, 3.6f, 4.1f, OLIVE);
  // Segment grooves on the surface.
  art_shape(
      c, -4, -4, -5, 5, 5, 4,
      [&](float x, float y, float z) {
        float u = (x - 0.5f) / 3.6f, v = (y - 0.5f) / 3.6f, w = (z + 0.5f) / 4.1f;
        return u * u + v * v + w * w > 0.45f;
      },
      [](int x, int y, int z) {
        bool groove = ((z + 8) % 3 == 0) || x == 0 || y == 0;
        return groove ? OLIVE_DARK : art_vary(OLIVE, x, y, z, 0.05f);
      },
      true);
  art_box(c, -1, -1, 3, 2, 2, 5, FUSE);
  art_set(c, 0, 0, 5, FUSE);
  // Lever down the -y side.
  art_box(c, 0, -3, 4, 1, -1, 5, RING);
  for (int z = -1; z < 5; z++)
    art_set(c, 0, -4, z, RING);
  // Pull ring on the +x side.
  for (int x = 2; x < 5; x++) {
    art_set(c, x, 0, 3, RING);
    art_set(c, x, 0, 5, RING);
  }
  art_set(c, 4, 0, 4, RING);
}

namespace {

// A tracer of the given length: 2 × 2 voxels across, white hot at the head (+y), cooling to
// orange and red at the tail.
void tracer(art_model& m, int length) {
  int y0 = -length / 2;
  art_shape(m.canvas, -1, y0, -1, 1, y0 + length, 1, all, [&](int, int y, int) {
    float t = length > 1 ? (float)(y - y0) / (float)(length - 1) : 1.0f;
    if (t > 0.85f)
      return 0xFFFBE0u;
    uint32_t tail = 0xC8461A, head = 0xFFD860;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      float a = (float)(tail >> shift & 0xFF), b = (float)(head >> shift & 0xFF);
      out |= (uint32_t)std::lround(a + (b - a) * t) << shift;
    }
    return out;
  });
}

// Round in cross-section (x, z) with the given radius, centred on the origin.
bool round_section(float x, float z, float r) {
  return x * x + z * z <= r * r;
}

} // namespace

void art_semitracer(art_model& m) {
  tracer(m, 16);
}

void art_smgtracer(art_model& m) {
  tracer(m, 10);
}

void art_shotguntracer(art_model& m) {
  tracer(m, 6);
}

void art_semicasing(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_y = 0.5f;
  // Body, a narrower neck, an extractor groove and the primer in the base.
  art_shape(
      c, -2, -6, -2, 2, 4, 2, [](float x, float, float z) { return round_section(x, z, 2.0f); },
      [](int, int y, int) { return y == -5 ? BRASS_DARK : BRASS; });
  art_box(c, -1, 4, -1, 1, 7, 1, BRASS);
  art_paint(c, -1, -6, -1, 1, -5, 1, PRIMER);
}

void art_smgcasing(art_model& m) {
  art_canvas& c = m.canvas;
  art_shape(
      c, -2, -3, -2, 2, 3, 2, [](float x, float, float z) { return round_section(x, z, 2.0f); },
      [](int, int y, int) { return y == -2 ? BRASS_DARK : BRASS; });
  art_paint(c, -1, -3, -1, 1, -2, 1, PRIMER);
  art_carve(c, -1, 2, -1, 1, 3, 1); // open mouth
}

void art_shotguncasing(art_model& m) {
  art_canvas& c = m.canvas;
  art_shape(
      c, -3, -6, -3, 3, 6, 3, [](float x, float, float z) { return round_section(x, z, 3.0f); },
      [](int x, int y, int z) {
        if (y < -3)
          return y == -6 ? BRASS_DARK : BRASS;
        if (y == 5 && std::abs(2 * x + 1) <= 3 && std::abs(2 * z + 1) <= 3)
          return HULL_DARK; // crimp
        return art_vary(HULL, x, y, z, 0.04f);
      });
  art_paint(c, -1, -6, -1, 1, -5, 1, PRIMER);
}

void art_intel(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_y = 0.5f;
  // A briefcase standing on its edge: the case in the team colour, steel corners, brass
  // latches, a seam round its narrow sides and a handle on top.
  art_box(c, -4, -1, 0, 4, 2, 6, ART_TEAM);
  for (int x : {-4, 3})
    for (int y : {-1, 1})
      for (int z : {0, 5})
        art_set(c, x, y, z, CORNER);
  for (int z = 1; z < 5; z++) {
    art_set(c, -4, 0, z, SEAM);
    art_set(c, 3, 0, z, SEAM);
  }
  art_box(c, -3, 0, 5, 3, 1, 6, SEAM);
  for (int y : {-1, 1}) {
    art_set(c, -2, y, 4, LATCH);
    art_set(c, 1, y, 4, LATCH);
  }
  art_set(c, -2, 0, 6, HANDLE);
  art_set(c, 1, 0, 6, HANDLE);
  art_box(c, -2, 0, 7, 2, 1, 8, HANDLE);
}

void art_cp(art_model& m) {
  art_canvas& c = m.canvas;
  m.pivot_x = 0.5f;
  // A ridge tent: two steep slopes of canvas, two voxels thick, in the team colour, closed at
  // the back, a door at the front, a ground sheet, poles and a ridge pole, and a white cross on
  // each side.
  auto half_width = [](int z) { return 5 - z / 2; };
  for (int z = 0; z < 10; z++) {
    int w = half_width(z);
    for (int x = -w; x <= w; x++)
      for (int y = -6; y < 6; y++) {
        bool shell = std::abs(x) > w - 2;
        bool back = y == -6;
        bool front = y == 5 && !(std::abs(x) <= 1 && z < 6);
        if (shell || back || front)
          art_set(c, x, y, z, ART_TEAM);
      }
  }
  for (int x = -3; x <= 3; x++)
    for (int y = -5; y < 5; y++)
      art_set(c, x, y, 0, art_vary(CLOTH_FLOOR, x, y, 0, 0.06f));
  grained_box(c, 0, -7, 0, 1, -6, 11, WOOD);
  grained_box(c, 0, 6, 0, 1, 7, 11, WOOD);
  grained_box(c, 0, -7, 10, 1, 7, 11, WOOD);
  // The cross, on the outer layer of each slope.
  for (int z = 0; z < 10; z++) {
    int w = half_width(z);
    for (int y = -6; y < 6; y++) {
      bool upright = (y == -1 || y == 0) && z >= 2 && z <= 7;
      bool beam = (z == 4 || z == 5) && y >= -3 && y <= 2;
      if (upright || beam) {
        art_set(c, -w, y, z, CROSS);
        art_set(c, w, y, z, CROSS);
      }
    }
  }
}
