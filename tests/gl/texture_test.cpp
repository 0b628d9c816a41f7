/*
 * Draws textures and text into a small window, then checks pixels read back from it, along with
 * sizes, pointers, log lines and text widths. The fixture enters the run directory before a test
 * loads anything, because images are named by relative paths. Text tests call font_init, then
 * font_select, then measure or draw, since the face is selected state and not an argument. The
 * test without power-of-two freedom stays outside the fixture: it needs a process whose GL
 * extensions were restricted before its context existed.
 */
#include "platform/texture.h"

#include "reset_fixture.h"

#include "gl_window.h"
#include "platform/font.h"
#include "render/matrix.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A 64 x 64 window in the run directory, with window pixels as coordinates, y up.
struct TextureTest : ResetTest {
  GlWindow gl;
  char saved[4096];
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    ASSERT_TRUE(gl.open(64, 64));
    GlWindow::ortho(0, 64, 0, 64, -1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    // Runs before the window closes, while the context that owns any font textures still exists.
    font_reset();
    gl.close();
    // The working directory belongs to the whole process, so later tests would inherit the run
    // directory.
    ASSERT_EQ(chdir(saved), 0);
    ResetTest::TearDown();
  }
};

TEST_F(TextureTest, PngLoadsAndDrawsTopRowFirst) {
  struct texture t = {};
  texture_load_png(&t, "png/ui/bg.png");
  ASSERT_NE(t.texture_id, 0u);
  EXPECT_EQ(t.width, 512);
  EXPECT_EQ(t.height, 512);
  // Each window pixel shows the texel under its centre (nearest filtering): 512 / 64 = 8
  // texels a pixel, the image's top rows at the rectangle's top.
  texture_draw(&t, 0, 64, 64, 64);
  // Packs a texel as 0xRRGGBB, the form GlWindow::pixel returns, and drops alpha. Column 4 of row
  // 4 starts at byte (4 * 512 + 4) * 4 = 8208.
  auto texel = [&](int column, int row) {
    const uint8_t* p = t.pixels + (row * 512 + column) * 4;
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  };
  // Samples 8 rows by 10 columns. GL rows count upwards, hence 63 - y: for y = 63 the window's
  // bottom row must show texel row 63 * 8 + 4 = 508.
  for (int y = 0; y < 64; y += 9)
    for (int x = 0; x < 64; x += 7)
      ASSERT_EQ(GlWindow::pixel(x, 63 - y), texel(x * 8 + 4, y * 8 + 4)) << x << "," << y;
  texture_release(&t);
  EXPECT_EQ(t.texture_id, 0u);
  EXPECT_EQ(t.pixels, nullptr);
}

TEST_F(TextureTest, UndecodableImageStaysUnloadedWithAWarning) {
  std::string path = std::string(P_tmpdir) + "/corvane-not-a.png";
  FILE* f = fopen(path.c_str(), "wb");
  // The first four bytes match the PNG signature and the rest do not, so the file opens but cannot
  // be decoded.
  fputs("\x89PNG but not really", f);
  fclose(f);
  struct texture t = {};
  testing::internal::CaptureStderr();
  texture_load_png(&t, path.c_str());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.texture_id, 0u);
  EXPECT_EQ(t.pixels, nullptr);
  EXPECT_NE(log.find("WARN "), std::string::npos) << log;
  EXPECT_NE(log.find(": Could not load texture " + path + " ("), std::string::npos) << log;
}

TEST_F(TextureTest, GeneratedTexturesAreBuiltWithTheImages) {
  texture_init();
  EXPECT_NE(texture_splash.texture_id, 0u);
  EXPECT_NE(texture_ui_alert.texture_id, 0u);
  EXPECT_EQ(texture_color_palette.width, 64);
  EXPECT_EQ(texture_minimap.width, 512);
  EXPECT_EQ(texture_minimap.pixels, nullptr);
  EXPECT_EQ(texture_gradient.height, 512);
  EXPECT_EQ(texture_zero.width, 1);
  // The palette drawn over the window: cell (0, 1) is dark red at its top-left corner.
  texture_draw(&texture_color_palette, 0, 64, 64, 64);
  // Window row 54 is row 9 from the top, which lies in the second row of 8-pixel cells.
  EXPECT_EQ(GlWindow::pixel(2, 64 - 8 - 2), 0x1F0000u);
}

// Without non-power-of-two textures (Mesa told to hide them, in a child process).
TEST(TextureNoNpot, ImagesGrowToPowersOfTwo) {
  // The override must be in the environment before a context is created, so the parent returns
  // here and the child runs the body. The last argument must follow any renaming of this test.
  if (gl_rerun_with("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two",
                    "TextureNoNpot.ImagesGrowToPowersOfTwo"))
    return;
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  struct texture t = {};
  uint8_t* pixels = (uint8_t*)calloc(100 * 60, 4);
  testing::internal::CaptureStderr();
  texture_upload_pixels(&t, 100, 60, pixels, true);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.width, 128);
  EXPECT_EQ(t.height, 64);
  // The match stops before the limit's value, which is not fixed here.
  EXPECT_NE(log.find("texture original: 100:60 now: 128:64 limit: "), std::string::npos) << log;
  texture_release(&t);
  gl.close();
}

TEST_F(TextureTest, NonPowerOfTwoImagesKeepTheirSize) {
  struct texture t = {};
  uint8_t* pixels = (uint8_t*)calloc(100 * 60, 4);
  texture_upload_pixels(&t, 100, 60, pixels, true);
  EXPECT_EQ(t.width, 100);
  EXPECT_EQ(t.height, 60);
  texture_release(&t);
}

TEST_F(TextureTest, FontsBakeOncePerFaceAndSize) {
  font_init();
  font_select(FONT_FIXEDSYS);
  struct font* a = font_find(16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(font_find(16), a);
  EXPECT_FLOAT_EQ(a->size, 16);
  font_select(FONT_TERMINAL);
  struct font* b = font_find(16);
  ASSERT_NE(b, nullptr);
  // 16 * 1.5 = 24: the size asked for differs from the size stored.
  EXPECT_FLOAT_EQ(b->size, 24) << "the terminal face is baked half as large again";
  EXPECT_NE(a, b);
  // No face has this number, so the lookup gives null and the width is 0, without even the
  // padding.
  font_select(7);
  EXPECT_EQ(font_find(16), nullptr);
  EXPECT_EQ(font_text_width(16, "abc"), 0);
  font_select(FONT_FIXEDSYS);
}

TEST_F(TextureTest, TextWidthTakesTheLongestLineAndSkipsBytesWithoutGlyphs) {
  font_init();
  font_select(FONT_FIXEDSYS);
  // A width is the sum of the advances plus an eighth of the size, here 2.5. Taking that off
  // leaves the advance of one M.
  float one = font_text_width(20, "M") - 20 * 0.125F;
  ASSERT_GT(one, 0);
  EXPECT_FLOAT_EQ(font_text_width(20, "MMM"), 3 * one + 2.5F);
  // The lines hold 2, 4 and 1 glyphs; the longest counts, and the padding is added once.
  EXPECT_FLOAT_EQ(font_text_width(20, "MM\nMMMM\nM"), 4 * one + 2.5F);
  EXPECT_FLOAT_EQ(font_text_width(20, "M\x01\x1e\x80\xff"
                                      "M"),
                  2 * one + 2.5F);
  EXPECT_FLOAT_EQ(font_text_width(20, ""), 2.5F);
}

TEST_F(TextureTest, TextDrawsInTheCurrentColourAndNewlinesGoDownOneSize) {
  font_init();
  font_select(FONT_FIXEDSYS);
  glColor4f(1, 1, 0, 1);
  font_draw(2, 62, 16, "#");
  auto lit_rows = [](int x0, int x1) {
    int top = -1, bottom = -1;
    // Scans downwards, so the first lit row is the top and the last one found stays as the bottom.
    // Both remain -1 if nothing is lit.
    for (int y = 63; y >= 0; y--)
      for (int x = x0; x < x1; x++)
        if (GlWindow::pixel(x, y) & 0xFF0000) {
          if (top < 0)
            top = y;
          bottom = y;
        }
    return std::make_pair(top, bottom);
  };
  auto first = lit_rows(0, 16);
  // Needed before the next check, which -1 would pass.
  ASSERT_GE(first.first, 0) << "something was drawn";
  EXPECT_LE(first.first, 62) << "nothing above the line's top";
  EXPECT_EQ(GlWindow::pixel(40, 40), 0u) << "nothing far from the text";
  // Without this the first glyph would still be found as the top row.
  glClear(GL_COLOR_BUFFER_BIT);
  font_draw(2, 62, 16, "\n#");
  auto second = lit_rows(0, 16);
  EXPECT_EQ(second.first, first.first - 16);
  EXPECT_EQ(second.second, first.second - 16);
  // Yellow: red and green, no blue.
  glClear(GL_COLOR_BUFFER_BIT);
  font_draw(2, 62, 16, "#");
  unsigned brightest = 0;
  // The maximum of packed colours ranks red first, then green, then blue.
  for (int y = 40; y < 64; y++)
    for (int x = 0; x < 16; x++)
      brightest = std::max(brightest, GlWindow::pixel(x, y));
  EXPECT_EQ(brightest & 0xFF, 0u);
  EXPECT_GT(brightest >> 16, 200u);
}

TEST_F(TextureTest, LongTextIsDrawnInBatches) {
  font_init();
  font_select(FONT_FIXEDSYS);
  std::string text(1000, '.');
  text += "#";
  glColor4f(1, 1, 1, 1);
  // The last glyph sits far to the right; put it at the window by starting far left.
  float width = font_text_width(8, text.c_str()) - 8 * 0.125F;
  // At size 8 the padding is 1, which the final - 1 takes off the width of "#". The advances then
  // put the left edge of "#" at x = 40, inside the columns counted below.
  font_draw(40 - width + font_text_width(8, "#") - 1, 40, 8, text.c_str());
  int lit = 0;
  for (int y = 20; y < 44; y++)
    for (int x = 30; x < 50; x++)
      lit += GlWindow::pixel(x, y) != 0;
  EXPECT_GT(lit, 0) << "the glyph after the first batches was drawn";
}

} // namespace
