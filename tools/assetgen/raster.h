// raster: small drawing helpers for the generated images.
//
// Images are 8-bit RGBA, top row first. Shapes use continuous pixel coordinates: pixel (i, j)
// covers [i, i + 1) x [j, j + 1), its centre is (i + 0.5, j + 0.5). Every shape is given as a
// signed distance (negative inside) and antialiased over one pixel, so edges on whole pixel
// boundaries come out exact and curves come out smooth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct color {
  uint8_t r, g, b, a;
};

struct image {
  int width, height;
  // Drawing past an edge wraps to the opposite one (for tiling images) instead of clipping.
  bool wrap;
  std::vector<uint8_t> pixels;
};

struct point {
  float x, y;
};

// 0xRRGGBB with the given alpha.
color rgb(uint32_t hex, uint8_t alpha = 255);
// The colour scaled towards black (f < 1) or towards white (f > 1), alpha kept.
color shade(color c, float f);
color mix(color a, color b, float t);

image image_make(int width, int height, color fill = {0, 0, 0, 0});
color image_get(const image& img, int x, int y);
// Blends c over the pixel with coverage 0 to 1 (source over, straight alpha).
void raster_blend(image& img, int x, int y, color c, float coverage);

// Paints the pixels of the box [x0, x1) x [y0, y1) where sdf(x, y) is below +0.5, each with
// paint(x, y) (the colour at the pixel centre), weighted by its coverage.
template <typename Sdf, typename Paint>
void raster_draw(image& img, float x0, float y0, float x1, float y1, Sdf sdf, Paint paint) {
  int ix0 = (int)std::floor(x0) - 1, iy0 = (int)std::floor(y0) - 1;
  int ix1 = (int)std::ceil(x1) + 1, iy1 = (int)std::ceil(y1) + 1;
  if (!img.wrap) {
    ix0 = std::max(ix0, 0);
    iy0 = std::max(iy0, 0);
    ix1 = std::min(ix1, img.width);
    iy1 = std::min(iy1, img.height);
  }
  for (int y = iy0; y < iy1; y++)
    for (int x = ix0; x < ix1; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float coverage = std::clamp(0.5f - sdf(px, py), 0.0f, 1.0f);
      if (coverage > 0)
        raster_blend(img, x, y, paint(px, py), coverage);
    }
}

template <typename Sdf>
void raster_draw(image& img, float x0, float y0, float x1, float y1, Sdf sdf, color c) {
  raster_draw(img, x0, y0, x1, y1, sdf, [c](float, float) { return c; });
}

// Signed distances of the basic shapes.
float sdf_rect(float px, float py, float x, float y, float w, float h);
float sdf_disc(float px, float py, float cx, float cy, float r);
// Close to the true distance for ellipses that are not too flat.
float sdf_ellipse(float px, float py, float cx, float cy, float rx, float ry);
// A segment of the given thickness with round caps.
float sdf_line(float px, float py, point a, point b, float thickness);
// Even-odd filled polygon.
float sdf_polygon(float px, float py, const std::vector<point>& pts);

void raster_rect(image& img, float x, float y, float w, float h, color c);
void raster_disc(image& img, float cx, float cy, float r, color c);
void raster_ring(image& img, float cx, float cy, float r_inner, float r_outer, color c);
void raster_line(image& img, point a, point b, float thickness, color c);
void raster_polygon(image& img, const std::vector<point>& pts, color c);
// A star of n points around (cx, cy); the first point is at angle -90 degrees (up) + rotation.
std::vector<point> star_points(float cx, float cy, float r_outer, float r_inner, int n,
                               float rotation = 0);
// The three visible faces of a cube seen from above at the usual 2:1 angle: a diamond top
// of width w and height w / 2 whose lower corner is (cx, cy), and two sides of height h below.
void raster_iso_cube(image& img, float cx, float cy, float w, float h, color top, color left,
                     color right);

// Draws the image's shapes over a dark rim: every transparent pixel within radius of an
// opaque one gets the outline colour, fading over the last pixel.
void raster_outline(image& img, float radius, color c);
// Copies src over dst with its top-left corner at (x, y).
void raster_composite(image& dst, const image& src, int x, int y);

// The built-in 5 x 7 pixel font (upper-case letters, digits, a few signs): whether the
// glyph's pixel at column 0-4, row 0-6 is set. Unknown characters are blank.
bool glyph_bit(char c, int column, int row);
// Draws text with the pixel font, each font pixel a scale x scale square; 6 * scale per glyph.
void raster_text(image& img, float x, float y, float scale, const std::string& text, color c);
