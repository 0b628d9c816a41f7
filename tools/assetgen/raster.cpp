/*
 * Paints antialiased shapes and text into RGBA buffers in memory. A shape call works out a
 * bounding box and hands it to raster_draw with a signed distance function; raster_draw turns the
 * distance at a pixel centre into coverage, and raster_blend mixes the colour into the pixel with
 * that weight. Text is built from small rectangles looked up in a bitmap font. Later calls land on
 * top of earlier ones, so drawing order decides what shows.
 */
#include "raster.h"

color rgb(uint32_t hex, uint8_t alpha) {
  return {(uint8_t)(hex >> 16), (uint8_t)(hex >> 8), (uint8_t)hex, alpha};
}

// Clamps before rounding, so an overshooting value sticks at 0 or 255 instead of wrapping in the
// 8-bit cast: 260 gives 255, not 4.
static uint8_t channel(float v) {
  return (uint8_t)std::lround(std::clamp(v, 0.0f, 255.0f));
}

color shade(color c, float f) {
  if (f <= 1)
    return {channel(c.r * f), channel(c.g * f), channel(c.b * f), c.a};
  // f = 1.5 moves a channel of 200 half of the way to 255: 227.5, rounded to 228. From f = 2
  // upwards the result is white.
  float t = std::min(f - 1, 1.0f);
  return {channel(c.r + (255 - c.r) * t), channel(c.g + (255 - c.g) * t),
          channel(c.b + (255 - c.b) * t), c.a};
}

color mix(color a, color b, float t) {
  return {channel(a.r + (b.r - a.r) * t), channel(a.g + (b.g - a.g) * t),
          channel(a.b + (b.b - a.b) * t), channel(a.a + (b.a - a.a) * t)};
}

image image_make(int width, int height, color fill) {
  image img = {width, height, false, std::vector<uint8_t>((size_t)width * height * 4)};
  for (size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = fill.r;
    img.pixels[i + 1] = fill.g;
    img.pixels[i + 2] = fill.b;
    img.pixels[i + 3] = fill.a;
  }
  return img;
}

// Reads without a bounds check and ignores wrap, so x and y must already lie inside the image.
color image_get(const image& img, int x, int y) {
  const uint8_t* p = &img.pixels[((size_t)y * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void raster_blend(image& img, int x, int y, color c, float coverage) {
  if (img.wrap) {
    // % keeps the sign of x in C++, so a second round is needed: with width 16, x = -1 gives -1,
    // then 15.
    x = ((x % img.width) + img.width) % img.width;
    y = ((y % img.height) + img.height) % img.height;
  } else if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
    return;
  }
  uint8_t* p = &img.pixels[((size_t)y * img.width + x) * 4];
  float sa = c.a / 255.0f * coverage, da = p[3] / 255.0f;
  float oa = sa + da * (1 - sa);
  if (oa <= 0)
    return;
  const uint8_t src[3] = {c.r, c.g, c.b};
  // Stored colours are not multiplied by alpha, hence the division by oa. Half coverage of an
  // opaque 200 gives 150 over an opaque 100, but stays 200 over an empty pixel.
  for (int i = 0; i < 3; i++)
    p[i] = channel((src[i] * sa + p[i] * da * (1 - sa)) / oa);
  p[3] = channel(oa * 255);
}

float sdf_rect(float px, float py, float x, float y, float w, float h) {
  return std::max(std::max(x - px, px - (x + w)), std::max(y - py, py - (y + h)));
}

float sdf_disc(float px, float py, float cx, float cy, float r) {
  return std::hypot(px - cx, py - cy) - r;
}

float sdf_ellipse(float px, float py, float cx, float cy, float rx, float ry) {
  // Measures where the ellipse is a unit circle, then scales back by the smaller radius. Zero on
  // the outline, but short along the long axis: with rx 4 and ry 2, a point 6 right of the centre
  // gets 1, not 2.
  return (std::hypot((px - cx) / rx, (py - cy) / ry) - 1) * std::min(rx, ry);
}

float sdf_line(float px, float py, point a, point b, float thickness) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  // Clamping t to the segment's ends makes the round caps; equal end points leave t at 0 and give
  // a disc.
  float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)) - thickness / 2;
}

float sdf_polygon(float px, float py, const std::vector<point>& pts) {
  float best = 1e30f;
  bool inside = false;
  // j starts at the last point, so the closing edge is included and pts need not repeat its first
  // point.
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    point a = pts[j], b = pts[i];
    float ex = b.x - a.x, ey = b.y - a.y, wx = px - a.x, wy = py - a.y;
    float len2 = ex * ex + ey * ey;
    float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0;
    best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
    // A ray to the right flips inside at each edge it crosses. The first condition counts a vertex
    // the outline passes through once, and rules out horizontal edges before the division by ey.
    if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * ex / ey)
      inside = !inside;
  }
  return inside ? -best : best;
}

void raster_rect(image& img, float x, float y, float w, float h, color c) {
  raster_draw(
      img, x, y, x + w, y + h, [=](float px, float py) { return sdf_rect(px, py, x, y, w, h); }, c);
}

void raster_disc(image& img, float cx, float cy, float r, color c) {
  raster_draw(
      img, cx - r, cy - r, cx + r, cy + r,
      [=](float px, float py) { return sdf_disc(px, py, cx, cy, r); }, c);
}

void raster_ring(image& img, float cx, float cy, float r_inner, float r_outer, color c) {
  // Radii 4 and 6 give mid 5 and half 1, so a point 4.5 from the centre gets 0.5 - 1 = -0.5,
  // inside the band.
  float mid = (r_inner + r_outer) / 2, half = (r_outer - r_inner) / 2;
  raster_draw(
      img, cx - r_outer, cy - r_outer, cx + r_outer, cy + r_outer,
      [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - mid) - half; }, c);
}

void raster_line(image& img, point a, point b, float thickness, color c) {
  float r = thickness / 2;
  raster_draw(
      img, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
      std::max(a.y, b.y) + r, [=](float px, float py) { return sdf_line(px, py, a, b, thickness); },
      c);
}

void raster_polygon(image& img, const std::vector<point>& pts, color c) {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (point p : pts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  raster_draw(
      img, x0, y0, x1, y1, [&pts](float px, float py) { return sdf_polygon(px, py, pts); }, c);
}

std::vector<point> star_points(float cx, float cy, float r_outer, float r_inner, int n,
                               float rotation) {
  std::vector<point> pts;
  for (int i = 0; i < 2 * n; i++) {
    // Outer and inner points alternate, pi / n apart: n = 5 gives 10 points at 36 degree steps. y
    // grows downwards, so -pi / 2 is up.
    float a = rotation - (float)M_PI / 2 + (float)M_PI * i / n;
    float r = i % 2 ? r_inner : r_outer;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

void raster_iso_cube(image& img, float cx, float cy, float w, float h, color top, color left,
                     color right) {
  float hw = w / 2, q = w / 4;
  // The silhouette in the left colour first, so the shared edges of the faces leave no seam.
  raster_polygon(img,
                 {{cx, cy - 2 * q},
                  {cx + hw, cy - q},
                  {cx + hw, cy - q + h},
                  {cx, cy + h},
                  {cx - hw, cy - q + h},
                  {cx - hw, cy - q}},
                 left);
  // The left face is what these two leave showing of the silhouette. Without that base, two faces
  // each covering half an edge pixel would reach just 75%.
  raster_polygon(img, {{cx, cy}, {cx + hw, cy - q}, {cx + hw, cy - q + h}, {cx, cy + h}}, right);
  raster_polygon(img, {{cx, cy}, {cx - hw, cy - q}, {cx, cy - 2 * q}, {cx + hw, cy - q}}, top);
}

void raster_outline(image& img, float radius, color c) {
  image rim = image_make(img.width, img.height);
  int reach = (int)std::ceil(radius + 0.5f);
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      float coverage = 0;
      for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++) {
          int sx = x + dx, sy = y + dy;
          // Neighbours past an edge count as empty even in a wrapping image, since image_get can't
          // take them.
          if (sx < 0 || sy < 0 || sx >= img.width || sy >= img.height)
            continue;
          float a = image_get(img, sx, sy).a / 255.0f;
          // With radius 2, an opaque neighbour counts 1 at distance 1, 0.5 at distance 2 and 0
          // from 2.5 on. The strongest one wins; they are not added up.
          float near = std::clamp(radius + 0.5f - std::hypot((float)dx, (float)dy), 0.0f, 1.0f);
          coverage = std::max(coverage, a * near);
        }
      if (coverage > 0)
        raster_blend(rim, x, y, c, coverage);
    }
  // The picture goes over the rim, and just the pixels move back, so img keeps its size and wrap.
  raster_composite(rim, img, 0, 0);
  img.pixels = std::move(rim.pixels);
}

void raster_composite(image& dst, const image& src, int x, int y) {
  for (int j = 0; j < src.height; j++)
    for (int i = 0; i < src.width; i++) {
      color c = image_get(src, i, j);
      if (c.a)
        raster_blend(dst, x + i, y + j, c, 1);
    }
}

// Rows of 5 bits, the leftmost column in bit 4.
struct glyph {
  char c;
  uint8_t rows[7];
};

// Searched by character, so the order is free. Lower case and space have no row and come out
// blank.
static const glyph font_glyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

bool glyph_bit(char c, int column, int row) {
  if (column < 0 || column > 4 || row < 0 || row > 6)
    return false;
  for (const glyph& g : font_glyphs)
    if (g.c == c)
      return (g.rows[row] >> (4 - column)) & 1;
  return false;
}

void raster_text(image& img, float x, float y, float scale, const std::string& text, color c) {
  // Six columns per character leave one blank between glyphs: at scale 2 the second starts at x +
  // 12. A newline is just a blank cell.
  for (size_t i = 0; i < text.size(); i++)
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 5; col++)
        if (glyph_bit(text[i], col, row))
          raster_rect(img, x + (6 * i + col) * scale, y + row * scale, scale, scale, c);
}
