// The game's images: HUD icons, scopes, map markers, the splash, the UI images and the flag
// atlas. The HUD tints most of them with the current colour, so icons are drawn in white and
// greys on a dark rim that keeps them readable over any scene.
#include "assetgen.h"
#include "flags.h"
#include "raster.h"

#include <cstdio>
#include <cstring>

namespace {

const color white = rgb(0xffffff);
const color rim = rgb(0x141414, 235);

// Hash of integers to 0..1, for the variations of tiled and scattered blocks.
float hash01(uint32_t a, uint32_t b, uint32_t seed) {
  uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return (h & 0xffffff) / (float)0x1000000;
}

// The shape in its colour with a darker band along its lower right edge, for a raised look.
template <typename Sdf>
void draw_raised(image& img, float x0, float y0, float x1, float y1, Sdf sdf, color c,
                 float depth) {
  raster_draw(img, x0, y0, x1, y1, sdf, shade(c, 0.7f));
  raster_draw(
      img, x0, y0, x1, y1,
      [&](float x, float y) { return std::max(sdf(x, y), sdf(x + depth, y + depth)); }, c);
}

float sdf_round_rect(float px, float py, float x, float y, float w, float h, float r) {
  float dx = std::max(std::fabs(px - (x + w / 2)) - (w / 2 - r), 0.0f);
  float dy = std::max(std::fabs(py - (y + h / 2)) - (h / 2 - r), 0.0f);
  return std::hypot(dx, dy) - r;
}

void draw_raised_rect(image& img, float x, float y, float w, float h, float r, color c,
                      float depth) {
  draw_raised(
      img, x, y, x + w, y + h,
      [=](float px, float py) { return sdf_round_rect(px, py, x, y, w, h, r); }, c, depth);
}

// HUD icons: 64 x 64, drawn at 32 x 32 scaled by the window height.

image make_health() {
  image img = image_make(64, 64);
  auto cross = [](float px, float py) {
    return std::min(sdf_round_rect(px, py, 23, 7, 18, 50, 3),
                    sdf_round_rect(px, py, 7, 23, 50, 18, 3));
  };
  draw_raised(img, 7, 7, 57, 57, cross, white, 4);
  raster_outline(img, 3, rim);
  return img;
}

image make_block() {
  image img = image_make(64, 64);
  raster_iso_cube(img, 32, 32, 52, 26, white, rgb(0xc4c4c4), rgb(0x8c8c8c));
  // Bevels along the front edges of the top face.
  raster_line(img, {7, 19}, {32, 31.5f}, 1.5f, rgb(0xe6e6e6));
  raster_line(img, {32, 31.5f}, {57, 19}, 1.5f, rgb(0xb0b0b0));
  raster_outline(img, 3, rim);
  return img;
}

image make_grenade() {
  image img = image_make(64, 64);
  auto body = [](float px, float py) { return sdf_ellipse(px, py, 30, 40, 16, 19); };
  raster_draw(img, 14, 21, 46, 59, body, rgb(0xd8d8d8));
  // The grooves of the segmented body.
  raster_draw(
      img, 14, 21, 46, 59,
      [&](float px, float py) {
        float gx = std::fabs(std::fmod(px - 30 + 80, 8.0f) - 4) - 0.9f;
        float gy = std::fabs(std::fmod(py - 40 + 80, 8.0f) - 4) - 0.9f;
        return std::max(body(px, py) + 2.5f, std::min(gx, gy));
      },
      rgb(0x8a8a8a));
  raster_disc(img, 23, 32, 3, rgb(0xffffff, 150));
  raster_rect(img, 24, 13, 12, 9, rgb(0xb4b4b4));
  raster_rect(img, 24, 13, 12, 2.5f, white);
  // The lever along the right side and the pin's ring on the left.
  raster_line(img, {33, 14}, {46, 18}, 3.5f, white);
  raster_line(img, {46, 18}, {45, 34}, 3.5f, white);
  raster_ring(img, 17, 14, 3.5f, 6.5f, rgb(0xe0e0e0));
  raster_line(img, {21, 16}, {25, 17}, 2, rgb(0xe0e0e0));
  raster_outline(img, 3, rim);
  return img;
}

image make_semiammo() {
  image img = image_make(64, 64);
  // A long rifle round with a bottle-necked case.
  raster_polygon(img, {{24, 31}, {40, 31}, {36, 24}, {28, 24}}, white);
  raster_rect(img, 28, 19, 8, 6, white);
  draw_raised_rect(img, 24, 30, 16, 24, 1, white, 2.5f);
  raster_rect(img, 23, 54, 18, 4, rgb(0xb8b8b8));
  std::vector<point> tip = {{28.4f, 20}, {28.7f, 13}, {30, 8},    {32, 4},
                            {34, 8},     {35.3f, 13}, {35.6f, 20}};
  raster_polygon(img, tip, rgb(0x9c9c9c));
  raster_line(img, {30.2f, 11}, {30, 18}, 1.2f, rgb(0xcfcfcf));
  raster_outline(img, 3, rim);
  return img;
}

image make_smgammo() {
  image img = image_make(64, 64);
  // Three short pistol rounds side by side.
  for (int i = 0; i < 3; i++) {
    float cx = 18 + 14 * i;
    draw_raised_rect(img, cx - 5.5f, 31, 11, 21, 1, white, 2);
    raster_rect(img, cx - 6.5f, 50, 13, 4, rgb(0xb8b8b8));
    raster_draw(
        img, cx - 5, 19, cx + 5, 32,
        [=](float px, float py) {
          return std::min(sdf_disc(px, py, cx, 25.5f, 4.8f),
                          sdf_rect(px, py, cx - 4.8f, 25.5f, 9.6f, 6));
        },
        rgb(0x9c9c9c));
    raster_line(img, {cx - 2.3f, 24}, {cx - 2.3f, 29}, 1.2f, rgb(0xcfcfcf));
  }
  raster_outline(img, 3, rim);
  return img;
}

image make_shotgunammo() {
  image img = image_make(64, 64);
  // A fat shell: a ribbed hull and a metal head.
  draw_raised_rect(img, 22, 8, 20, 38, 2, rgb(0xe4e4e4), 3);
  for (int i = 0; i < 5; i++)
    raster_line(img, {24, 13.0f + 7 * i}, {38, 13.0f + 7 * i}, 1, rgb(0xbdbdbd));
  raster_line(img, {26, 8.5f}, {38, 8.5f}, 1.5f, rgb(0xa0a0a0));
  draw_raised_rect(img, 21, 44, 22, 11, 1, white, 2.5f);
  raster_rect(img, 20, 54, 24, 3, rgb(0xa8a8a8));
  raster_outline(img, 3, rim);
  return img;
}

// Scopes: 512 x 512, drawn over the full window height. The first and last columns are the
// opaque surround that fills the strips beside the image.

const int SCOPE_SIZE = 512;
const float SCOPE_C = SCOPE_SIZE / 2.0f;

image scope_base(float radius) {
  image img = image_make(SCOPE_SIZE, SCOPE_SIZE);
  // The lens darkens towards its rim, then the tube and the opaque surround.
  raster_draw(
      img, 0, 0, SCOPE_SIZE, SCOPE_SIZE,
      [=](float px, float py) { return sdf_disc(px, py, SCOPE_C, SCOPE_C, radius); },
      [=](float px, float py) {
        float t =
            std::clamp((std::hypot(px - SCOPE_C, py - SCOPE_C) - radius * 0.72f) / (radius * 0.28f),
                       0.0f, 1.0f);
        return color{0, 0, 0, (uint8_t)(t * t * 210)};
      });
  raster_draw(
      img, 0, 0, SCOPE_SIZE, SCOPE_SIZE,
      [=](float px, float py) { return -sdf_disc(px, py, SCOPE_C, SCOPE_C, radius); },
      rgb(0x000000));
  raster_ring(img, SCOPE_C, SCOPE_C, radius - 1, radius + 5, rgb(0x262626));
  return img;
}

void scope_bar(image& img, float x, float y, float w, float h, color c) {
  raster_rect(img, SCOPE_C + x, SCOPE_C + y, w, h, c);
}

image make_semi() {
  // A rifle scope with a duplex reticle: heavy posts that thin out towards the centre.
  image img = scope_base(236);
  color k = rgb(0x000000);
  scope_bar(img, -1.5f, -236, 3, 472, k);
  scope_bar(img, -236, -1.5f, 472, 3, k);
  scope_bar(img, -5, 70, 10, 166, k);
  scope_bar(img, -5, -236, 10, 166, k);
  scope_bar(img, 70, -5, 166, 10, k);
  scope_bar(img, -236, -5, 166, 10, k);
  for (int i = -3; i <= 3; i++)
    if (i) {
      raster_disc(img, SCOPE_C + 18 * i, SCOPE_C, 3.2f, k);
      raster_disc(img, SCOPE_C, SCOPE_C + 18 * i, 3.2f, k);
    }
  return img;
}

image make_smg() {
  // A reflex sight: a lit ring and dot with a faint glow on clear glass.
  image img = scope_base(244);
  color glow = rgb(0xff3018, 60), lit = rgb(0xff4a2a);
  raster_ring(img, SCOPE_C, SCOPE_C, 50, 62, glow);
  raster_ring(img, SCOPE_C, SCOPE_C, 54, 58, lit);
  raster_disc(img, SCOPE_C, SCOPE_C, 7, glow);
  raster_disc(img, SCOPE_C, SCOPE_C, 3.5f, lit);
  for (int i = 0; i < 4; i++) {
    float a = (float)M_PI / 2 * i;
    point p0 = {SCOPE_C + 64 * std::cos(a), SCOPE_C + 64 * std::sin(a)};
    point p1 = {SCOPE_C + 80 * std::cos(a), SCOPE_C + 80 * std::sin(a)};
    raster_line(img, p0, p1, 4, lit);
  }
  // The frame of the sight window.
  raster_ring(img, SCOPE_C, SCOPE_C, 238, 248, rgb(0x3a3a3a));
  return img;
}

image make_shotgun() {
  // A ghost ring: a wide open ring with four short ticks and a bead in the middle.
  image img = scope_base(232);
  color k = rgb(0x0a0a0a);
  raster_ring(img, SCOPE_C, SCOPE_C, 104, 112, k);
  for (int i = 0; i < 4; i++) {
    float a = (float)M_PI / 2 * i + (float)M_PI / 4;
    point p0 = {SCOPE_C + 86 * std::cos(a), SCOPE_C + 86 * std::sin(a)};
    point p1 = {SCOPE_C + 112 * std::cos(a), SCOPE_C + 112 * std::sin(a)};
    raster_line(img, p0, p1, 6, k);
  }
  raster_disc(img, SCOPE_C, SCOPE_C, 6, k);
  raster_disc(img, SCOPE_C, SCOPE_C, 3, rgb(0xf0f0f0));
  return img;
}

image make_white() {
  return image_make(4, 4, white);
}

image make_target() {
  // The crosshair, drawn unscaled: four arms around a small dot, centred between pixels 7
  // and 8 like the screen's centre.
  image img = image_make(16, 16);
  raster_rect(img, 7, 1, 2, 4, white);
  raster_rect(img, 7, 11, 2, 4, white);
  raster_rect(img, 1, 7, 4, 2, white);
  raster_rect(img, 11, 7, 4, 2, white);
  raster_rect(img, 7, 7, 2, 2, white);
  raster_outline(img, 1, rgb(0x000000, 170));
  return img;
}

image make_indicator() {
  // A red arc at the top, towards the damage when the image is turned.
  image img = image_make(200, 200);
  const float c = 100, r0 = 74, r1 = 92, spread = 0.8f;
  raster_draw(
      img, 0, 0, 200, 200,
      [=](float px, float py) {
        float r = std::hypot(px - c, py - c);
        return std::fabs(r - (r0 + r1) / 2) - (r1 - r0) / 2;
      },
      [=](float px, float py) {
        float a = std::clamp(1 - std::fabs(std::atan2(px - c, c - py)) / spread, 0.0f, 1.0f);
        float r = std::clamp((std::hypot(px - c, py - c) - r0) / (r1 - r0), 0.0f, 1.0f);
        float fade = a * a * (3 - 2 * a) * (0.55f + 0.45f * r);
        return color{255, 36, 24, (uint8_t)(fade * 235)};
      });
  raster_polygon(img, {{c, 2}, {c + 10, 10}, {c - 10, 10}}, rgb(0xff2418, 235));
  return img;
}

// Map markers: 16 x 16, drawn 12 x 12 scaled, tinted with the team colour. Those that turn
// point up.

image make_player() {
  image img = image_make(16, 16);
  raster_polygon(img, {{8, 1.5f}, {13.5f, 14}, {8, 10.5f}, {2.5f, 14}}, white);
  raster_outline(img, 1, rgb(0x000000, 200));
  return img;
}

image make_medical() {
  image img = image_make(16, 16);
  raster_rect(img, 6, 2, 4, 12, white);
  raster_rect(img, 2, 6, 12, 4, white);
  raster_outline(img, 1, rgb(0x000000, 150));
  return img;
}

image make_intel() {
  // A briefcase.
  image img = image_make(16, 16);
  raster_ring(img, 8, 5, 1.6f, 3.2f, white);
  raster_draw(
      img, 1.5f, 5, 14.5f, 14,
      [](float px, float py) { return sdf_round_rect(px, py, 1.5f, 5.5f, 13, 8.5f, 1.5f); }, white);
  raster_rect(img, 1.5f, 8.5f, 13, 1, rgb(0x9a9a9a));
  raster_rect(img, 7, 8, 2, 2, rgb(0x6a6a6a));
  raster_outline(img, 1, rgb(0x000000, 200));
  return img;
}

image make_command() {
  // A pennant on a pole.
  image img = image_make(16, 16);
  raster_rect(img, 3, 1.5f, 1.5f, 13, white);
  raster_polygon(img, {{4.5f, 2}, {13.5f, 5}, {4.5f, 8.5f}}, white);
  raster_rect(img, 1.5f, 13.5f, 5, 1.5f, white);
  raster_outline(img, 1, rgb(0x000000, 200));
  return img;
}

image make_tracer() {
  // A bullet's streak: a bright head at the top and a fading tail.
  image img = image_make(16, 16);
  raster_draw(
      img, 5, 1, 11, 15,
      [](float px, float py) {
        return sdf_line(px, py, {8, 2.5f}, {8, 14}, 3);
      },
      [](float, float py) {
        float t = std::clamp((py - 2) / 12, 0.0f, 1.0f);
        return color{255, (uint8_t)(250 - 90 * t), (uint8_t)(200 - 180 * t),
                     (uint8_t)(255 * (1 - t * 0.85f))};
      });
  raster_disc(img, 8, 3, 1.6f, white);
  return img;
}

// The splash: the game's name in extruded blocks under a little island of voxels.

void splash_island(image& img) {
  const float w = 34, cx = 256, cy = 40;
  const int n = 6;
  // Column heights of the island, tallest in the middle.
  static const int heights[n][n] = {{1, 1, 2, 2, 1, 0}, {1, 2, 3, 3, 2, 1}, {2, 3, 4, 3, 2, 1},
                                    {1, 3, 3, 3, 2, 1}, {1, 2, 2, 2, 1, 1}, {0, 1, 1, 1, 1, 0}};
  for (int sum = 0; sum <= 2 * (n - 1); sum++)
    for (int i = 0; i < n; i++) {
      int j = sum - i;
      if (j < 0 || j >= n)
        continue;
      int top = heights[i][j];
      for (int k = 0; k <= top; k++) {
        float x = cx + (i - j) * w / 2, y = cy + (i + j) * w / 4 + (4 - k) * w / 2 + 20;
        bool water = top == 0, surface = k == top;
        float v = 0.92f + 0.16f * hash01(i, j, 7);
        color top_c = water ? rgb(0x3a8fd8) : surface ? rgb(0x5cb847) : rgb(0x8a6a45);
        color side_c = water ? rgb(0x2a6fb0) : rgb(0x7a5a38);
        top_c = shade(top_c, v);
        raster_iso_cube(img, x, y, w, w / 2, top_c, shade(side_c, 1.0f), shade(side_c, 0.7f));
        if (surface && !water)
          raster_polygon(img,
                         {{x - w / 2, y - w / 4},
                          {x, y},
                          {x + w / 2, y - w / 4},
                          {x + w / 2, y - w / 4 + 4},
                          {x, y + 4},
                          {x - w / 2, y - w / 4 + 4}},
                         shade(rgb(0x4a9a3a), v));
      }
    }
}

// Text of the pixel font drawn as blocks with a front face, a top and a side.
void splash_blocks(image& img, float x0, float y0, float cell, float depth, const char* text,
                   color front_top, color front_bottom) {
  int len = (int)strlen(text);
  for (int pass = 0; pass < 2; pass++)
    for (int row = 0; row < 7; row++)
      for (int g = 0; g < len; g++)
        for (int col = 0; col < 5; col++) {
          if (!glyph_bit(text[g], col, row))
            continue;
          float x = x0 + (g * 6 + col) * cell, y = y0 + row * cell;
          color front = mix(front_top, front_bottom, row / 6.0f);
          if (pass == 0) {
            raster_polygon(
                img, {{x, y}, {x + depth, y - depth}, {x + cell + depth, y - depth}, {x + cell, y}},
                shade(front, 1.35f));
            raster_polygon(img,
                           {{x + cell, y},
                            {x + cell + depth, y - depth},
                            {x + cell + depth, y + cell - depth},
                            {x + cell, y + cell}},
                           shade(front, 0.55f));
          } else {
            raster_rect(img, x, y, cell, cell, front);
            raster_rect(img, x, y, cell, 1.5f, shade(front, 1.2f));
          }
        }
}

image make_splash() {
  image img = image_make(512, 384);
  splash_island(img);
  splash_blocks(img, 50, 242, 10, 5, "CORVANE", rgb(0xffd84a), rgb(0xf0641e));
  raster_text(img, 178, 330, 2, "VOXEL WARFARE", rgb(0xe8e8e8));
  raster_outline(img, 3, rgb(0x101010, 220));
  return img;
}

// UI images.

image make_wait() {
  // A ring of dots fading round, as a spinner.
  image img = image_make(64, 64);
  for (int i = 0; i < 8; i++) {
    float a = (float)M_PI * 2 * i / 8 - (float)M_PI / 2;
    raster_disc(img, 32 + 21 * std::cos(a), 32 + 21 * std::sin(a), 5.5f,
                rgb(0xffffff, (uint8_t)(255 - 25 * i)));
  }
  return img;
}

image make_join() {
  // An arrow pointing right, into the game.
  image img = image_make(32, 32);
  raster_draw(
      img, 3, 5, 29, 27,
      [](float px, float py) {
        return std::min(sdf_round_rect(px, py, 3, 12.5f, 15, 7, 1.5f),
                        sdf_polygon(px, py, {{15, 5}, {28, 16}, {15, 27}}));
      },
      white);
  return img;
}

image make_reload() {
  // A circular arrow.
  image img = image_make(32, 32);
  const float c = 16, r = 10, t = 3.5f, gap = 0.9f;
  raster_draw(
      img, 0, 0, 32, 32,
      [=](float px, float py) {
        float ring = std::fabs(std::hypot(px - c, py - c) - r) - t / 2;
        float a = std::atan2(py - c, px - c); // 0 to the right, growing clockwise
        float cut = gap - std::fabs(std::remainder(a + (float)M_PI / 2, 2 * (float)M_PI));
        return std::max(ring, cut * r);
      },
      white);
  float a = -(float)M_PI / 2 - gap;
  point tip = {c + r * std::cos(a), c + r * std::sin(a)};
  raster_polygon(img, {{tip.x - 6, tip.y - 6}, {tip.x + 4, tip.y + 0.5f}, {tip.x - 6, tip.y + 6}},
                 white);
  return img;
}

image make_bg() {
  // A seamless tile of blocks seen from above: grass tops over earth, with scattered stone
  // and water. Six cubes across and four rows of two down the 512 pixels.
  image img = image_make(512, 512, rgb(0x2a2a2a));
  img.wrap = true;
  const float w = 512.0f / 6, h = w / 2;
  for (int row = 0; row < 8; row++)
    for (int i = 0; i < 6; i++) {
      float cx = i * w + (row % 2) * w / 2, cy = row * 64.0f;
      float v = hash01(i, row, 3), pick = hash01(i, row, 11);
      color top = rgb(0x5aa845), left = rgb(0x8b6a47), right = rgb(0x6a4e33);
      if (pick < 0.12f) {
        top = rgb(0x9a9a9a);
        left = rgb(0x7c7c7c);
        right = rgb(0x5e5e5e);
      } else if (pick < 0.2f) {
        top = rgb(0x3d8fd0);
        left = rgb(0x2e6fa6);
        right = rgb(0x24587f);
      }
      float f = 0.9f + 0.14f * v;
      raster_iso_cube(img, cx, cy, w, h, shade(top, f), shade(left, f), shade(right, f));
      // Dark seams along the top's far edges keep neighbouring blocks apart.
      raster_line(img, {cx - w / 2, cy - w / 4}, {cx, cy - w / 2}, 1.2f, rgb(0x000000, 90));
      raster_line(img, {cx, cy - w / 2}, {cx + w / 2, cy - w / 4}, 1.2f, rgb(0x000000, 90));
      raster_line(img, {cx, cy}, {cx, cy + h}, 1.2f, rgb(0x000000, 60));
    }
  img.wrap = false;
  return img;
}

image make_input() {
  // A text field with a caret.
  image img = image_make(32, 32);
  raster_draw(
      img, 1, 6, 31, 26,
      [](float px, float py) { return sdf_round_rect(px, py, 1.5f, 6.5f, 29, 19, 3); },
      rgb(0xd0d0d0));
  raster_draw(
      img, 3, 8, 29, 24,
      [](float px, float py) { return sdf_round_rect(px, py, 3.5f, 8.5f, 25, 15, 1.5f); },
      rgb(0x1e1e1e, 230));
  raster_rect(img, 8, 11, 2, 10, white);
  return img;
}

void draw_box(image& img) {
  raster_draw(
      img, 2, 2, 30, 30,
      [](float px, float py) { return sdf_round_rect(px, py, 2.5f, 2.5f, 27, 27, 4); },
      rgb(0xd8d8d8));
  raster_draw(
      img, 5, 5, 27, 27,
      [](float px, float py) { return sdf_round_rect(px, py, 5.5f, 5.5f, 21, 21, 2); },
      rgb(0x1a1a1a, 200));
}

image make_box_empty() {
  image img = image_make(32, 32);
  draw_box(img);
  return img;
}

image make_box_check() {
  image img = image_make(32, 32);
  draw_box(img);
  raster_line(img, {9, 16.5f}, {14, 21.5f}, 4, white);
  raster_line(img, {14, 21.5f}, {23.5f, 10}, 4, white);
  return img;
}

image make_collapsed() {
  image img = image_make(32, 32);
  raster_polygon(img, {{11, 7}, {23, 16}, {11, 25}}, white);
  return img;
}

image make_expanded() {
  image img = image_make(32, 32);
  raster_polygon(img, {{7, 11}, {25, 11}, {16, 23}}, white);
  return img;
}

// The five-pointed star of a favourite server, point up, filling a 32 x 32 image.
std::vector<point> star_points() {
  std::vector<point> pts;
  for (int k = 0; k < 10; k++) {
    float r = k % 2 ? 6.2f : 14.5f, a = 3.14159265f * (float)k / 5.0f;
    pts.push_back({16 + r * std::sin(a), 17 - r * std::cos(a)});
  }
  return pts;
}

image make_star() {
  image img = image_make(32, 32);
  std::vector<point> star = star_points();
  raster_draw(
      img, 0, 0, 32, 32, [&](float px, float py) { return sdf_polygon(px, py, star); }, white);
  return img;
}

image make_star_empty() {
  // The same star as an outline.
  image img = image_make(32, 32);
  std::vector<point> star = star_points();
  raster_draw(
      img, 0, 0, 32, 32,
      [&](float px, float py) { return std::fabs(sdf_polygon(px, py, star) + 1.0f) - 1.0f; },
      white);
  return img;
}

image make_alert() {
  // A warning sign.
  image img = image_make(64, 64);
  std::vector<point> sign = {{32, 5}, {61, 57}, {3, 57}};
  raster_draw(
      img, 0, 0, 64, 64, [&](float px, float py) { return sdf_polygon(px, py, sign) - 2.5f; },
      rgb(0x2a2000));
  raster_draw(
      img, 0, 0, 64, 64, [&](float px, float py) { return sdf_polygon(px, py, sign) + 1.0f; },
      rgb(0xffc21a));
  raster_draw(
      img, 28, 20, 36, 44,
      [](float px, float py) {
        return sdf_line(px, py, {32, 23}, {32, 40}, 6);
      },
      rgb(0x1a1400));
  raster_disc(img, 32, 48.5f, 3.5f, rgb(0x1a1400));
  return img;
}

image make_flags() {
  image atlas;
  if (!flags_atlas(atlas))
    return image{0, 0, false, {}};
  return atlas;
}

struct image_file {
  const char* path;
  image (*make)();
};

const image_file image_files[] = {
    {"png/splash.png", make_splash},
    {"png/health.png", make_health},
    {"png/block.png", make_block},
    {"png/grenade.png", make_grenade},
    {"png/semiammo.png", make_semiammo},
    {"png/smgammo.png", make_smgammo},
    {"png/shotgunammo.png", make_shotgunammo},
    {"png/semi.png", make_semi},
    {"png/smg.png", make_smg},
    {"png/shotgun.png", make_shotgun},
    {"png/white.png", make_white},
    {"png/target.png", make_target},
    {"png/indicator.png", make_indicator},
    {"png/player.png", make_player},
    {"png/medical.png", make_medical},
    {"png/intel.png", make_intel},
    {"png/command.png", make_command},
    {"png/tracer.png", make_tracer},
    {"png/ui/wait.png", make_wait},
    {"png/ui/join.png", make_join},
    {"png/ui/reload.png", make_reload},
    {"png/ui/bg.png", make_bg},
    {"png/ui/input.png", make_input},
    {"png/ui/box_empty.png", make_box_empty},
    {"png/ui/box_check.png", make_box_check},
    {"png/ui/collapsed.png", make_collapsed},
    {"png/ui/expanded.png", make_expanded},
    {"png/ui/flags.png", make_flags},
    {"png/ui/alert.png", make_alert},
    {"png/ui/star.png", make_star},
    {"png/ui/star_empty.png", make_star_empty},
};

} // namespace

bool assetgen_images(const std::string& out_dir) {
  bool ok = true;
  for (const image_file& f : image_files) {
    image img = f.make();
    if (!img.width) {
      fprintf(stderr, "assetgen: could not draw %s\n", f.path);
      ok = false;
      continue;
    }
    ok = assetgen_write_png(out_dir + "/" + f.path, img.width, img.height, img.pixels) && ok;
  }
  return ok;
}
