/*
 * Checks texture helpers through plain memory and return values, with no state shared between the
 * tests. The palette, gradient and resample tests allocate a buffer of four bytes per pixel,
 * stored row by row, let the helper fill it and read single bytes back. The flag test follows a
 * code to its index and an index to its atlas position.
 */
#include "platform/texture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(TexturePalette, CellsFollowTheHueRowsAndBrightnessSteps) {
  struct {
    int column, row;
    // Red sits in the lowest byte, then green, then blue. Row 0 is grey in steps of 32: column 4
    // gives 15 + 4 * 32 = 143.
    uint32_t color;
  } cases[] = {
      {0, 1, 31},
      {7, 1, 255 + 223 * 256 + 223 * 65536},
      {4, 0, 143 + 143 * 256 + 143 * 65536},
      {0, 0, 15 + 15 * 256 + 15 * 65536},
      {3, 6, 223 * 65536},
      {5, 4, 95 + 255 * 256 + 95 * 65536},
      {2, 2, 159 + 79 * 256},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texture_palette_color(c.column, c.row), c.color) << c.column << "," << c.row;

  std::vector<uint8_t> pixels(64 * 64 * 4);
  texture_palette_pixels(pixels.data());
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &pixels[(y * 64 + x) * 4];
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  };
  // Cell (7, 1): columns 56 ... 61 and rows 8 ... 13 coloured, the last two of each clear.
  EXPECT_EQ(pixel(56, 8), 0xFF000000u | texture_palette_color(7, 1));
  EXPECT_EQ(pixel(61, 13), 0xFF000000u | texture_palette_color(7, 1));
  EXPECT_EQ(pixel(62, 8), 0u);
  EXPECT_EQ(pixel(56, 14), 0u);
}

TEST(TextureGradient, BlackInTheCentreWhiteFromRadius256) {
  std::vector<uint8_t> pixels(512 * 512 * 4);
  texture_gradient_pixels(pixels.data());
  // Row i and column j count from the centre, so both run from -256 to 255. Only the first channel
  // is read.
  auto grey = [&](int i, int j) { return pixels[((i + 256) * 512 + (j + 256)) * 4]; };
  EXPECT_EQ(grey(0, 0), 0);
  EXPECT_EQ(grey(0, 100), 99); // 100 * 510 / 512 = 99.6
  EXPECT_EQ(grey(30, 40), 49); // r = 50
  EXPECT_EQ(grey(-256, 0), 255);
  // The radius is about 283, which would scale to 281 and not fit a byte, so the result must stop
  // at 255.
  EXPECT_EQ(grey(-200, -200), 255);
  EXPECT_EQ(pixels[((0 + 256) * 512 + 256) * 4 + 3], 255);
}

TEST(TextureResample, BilinearWeightsAndTheEdge) {
  // A 2 x 1 image of a black and a white pixel, stretched to 4 x 1.
  const uint8_t source[8] = {0, 0, 0, 0, 200, 100, 40, 255};
  uint8_t target[16];
  texture_resample(source, 2, 1, target, 4, 1);
  // Columns sample at 0, 0.5, 1 and 1.5 of the source; past the last pixel stands the last.
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(target[4], 100);
  EXPECT_EQ(target[5], 50);
  // The fourth channel is blended like the others, and 127.5 is cut, not rounded.
  EXPECT_EQ(target[7], 127);
  EXPECT_EQ(target[8], 200);
  EXPECT_EQ(target[12], 200);

  // 3 x 3 to 2 x 2 picks (0, 0), (1.5, 0), (0, 1.5), (1.5, 1.5).
  uint8_t square[36];
  for (int k = 0; k < 9; k++)
    for (int c = 0; c < 4; c++)
      square[k * 4 + c] = (uint8_t)(k * 10);
  uint8_t small[16];
  texture_resample(square, 3, 3, small, 2, 2);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[4], 15);  // between 10 and 20
  EXPECT_EQ(small[8], 45);  // between rows 1 and 2: 30 and 60
  EXPECT_EQ(small[12], 60); // (40 + 50 + 70 + 80) / 4
}

TEST(TextureFlags, LookupIsExactAndCellsFollowTheAtlas) {
  EXPECT_EQ(texture_flag_lookup("DE"), 56);
  EXPECT_EQ(texture_flag_lookup("AD"), 0);
  EXPECT_EQ(texture_flag_lookup("ZW"), 250);
  EXPECT_EQ(texture_flag_lookup("LAN"), 126);
  // Case matters, and a failed lookup gives -1, not a valid index.
  EXPECT_EQ(texture_flag_lookup("de"), -1);
  EXPECT_EQ(texture_flag_lookup("XX"), -1);
  EXPECT_EQ(texture_flag_lookup(""), -1);
  EXPECT_EQ(texture_flag_lookup(nullptr), -1);
  float u, v;
  // The atlas has 14 cells per row: 56 = 4 * 14 + 0, so column 0 of row 4.
  texture_flag_cell(56, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.0F);
  EXPECT_FLOAT_EQ(v, 4 * 0.046875F);
  texture_flag_cell(15, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.0703125F);
  EXPECT_FLOAT_EQ(v, 0.046875F);
  // The failed lookup's -1 has a cell of its own, at row 20: 20 * 0.046875 = 0.9375.
  texture_flag_cell(-1, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.0F);
  EXPECT_FLOAT_EQ(v, 0.9375F);
}

} // namespace
