/*
 * Checks the GL layer by drawing small quads, points and lines into a hidden window and reading
 * pixels, GL state and draw counts back. Geometry goes from a tesselator into a gl_buffer, which
 * is either a buffer object or a display list as settings.force_displaylist says when it is
 * created, and many tests run the same steps for both kinds. The fixture gives each of its tests a
 * fresh context with a pixel-sized projection; the old version test opens its own window in a
 * child process. The shader tests add a log file to the fixture, so that messages can be checked
 * along with the programs.
 */
#include "platform/glx.h"

#include "stream_text.h"

#include "gl_window.h"

#include "core/log.h"
#include "core/settings.h"
#include "platform/tesselator.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "test_reset.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

const int W = 32, H = 32;

// A hidden 32 x 32 window with GL entry points loaded, the version checked, and the matrices
// mapping one unit to one pixel with the origin at the lower left.
struct GlxTest : testing::Test {
  GlWindow gl;
  void SetUp() override {
    test_reset();
    ASSERT_TRUE(gl.open(W, H));

    // The depth range of -1 to 1 keeps the shapes drawn at z = 0 in view.
    GlWindow::ortho(0, W, 0, H, -1, 1);
    clear();
  }
  void TearDown() override {
    gl.close();
    test_reset();
  }
  void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  unsigned pixel(int x, int y) {
    return GlWindow::pixel(x, y);
  }
};

// A tesselator of the given type holding the quad from (x0, y0) to (x1, y1) in the colour.
void quad(struct tesselator* t, int x0, int y0, int x1, int y1, uint32_t abgr) {
  // Red is the low byte here but the high one in what pixel() returns: 0xFF0000FF is drawn as red
  // and reads back as 0xFF0000.
  tesselator_set_color(t, abgr);
  tesselator_set_normal(t, 0, 0, 127);
  // The call must match the type the tesselator was created with. Either way the twelve numbers
  // are four corners of x, y and z, counterclockwise from the lower left.
  if (t->vertex_type == VERTEX_SHORT) {
    const int16_t c[12] = {(int16_t)x0, (int16_t)y0, 0, (int16_t)x1, (int16_t)y0, 0,
                           (int16_t)x1, (int16_t)y1, 0, (int16_t)x0, (int16_t)y1, 0};
    tesselator_add_quad(t, c);
  } else {
    const float c[12] = {(float)x0, (float)y0, 0, (float)x1, (float)y0, 0,
                         (float)x1, (float)y1, 0, (float)x0, (float)y1, 0};
    tesselator_add_quad_float(t, c);
  }
}

TEST_F(GlxTest, VersionCheckFindsBufferObjectsInThisGl) {
  const char* version = (const char*)glGetString(GL_VERSION);
  ASSERT_NE(version, nullptr);
  // atoi stops at the first character that is no digit, so a version that starts with "4.5" gives
  // 4.
  ASSERT_GE(atoi(version), 2) << "Mesa offers at least GL 2 here: " << version;
  // SetUp has already run the check through gl.open; clearing the flag shows that the call below
  // sets it again.
  gl_buffers_usable = false;
  gl_check_version();
  EXPECT_TRUE(gl_buffers_usable) << version;
}

// Each case uploads two quads, 8 vertices, and draws them twice, which makes 2 draws and 16
// vertices. The lower right quarter is covered by neither quad and must stay black.
TEST_F(GlxTest, QuadDrawnThroughABufferShowsItsColourInEachMode) {
  struct {
    const char* name;
    int force_displaylist;
    int vertex_type;
    bool has_normal;
  } cases[] = {
      {"buffer object, short", 0, VERTEX_SHORT, false},
      {"buffer object, float with normals", 0, VERTEX_FLOAT, true},
      {"display list, short", 1, VERTEX_SHORT, false},
      {"display list, float with normals", 1, VERTEX_FLOAT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.force_displaylist = c.force_displaylist;
    clear();
    struct tesselator t;
    tesselator_create(&t, c.vertex_type, c.has_normal);
    quad(&t, 0, 0, 16, 32, 0xFF0000FFu);   // red on the left
    quad(&t, 16, 16, 32, 32, 0xFF00FF00u); // green at the upper right
    struct gl_buffer buffer;
    gl_buffer_create(&buffer, true, c.has_normal);
    if (c.force_displaylist) {
      EXPECT_TRUE(glIsList(buffer.list));
      EXPECT_EQ(buffer.vbo, 0u);
    } else {
      EXPECT_NE(buffer.vbo, 0u);
      EXPECT_EQ(buffer.list, 0u);
    }
    tesselator_upload(&t, &buffer);
    // Freed before the first draw: the buffer holds its own copy of the vertices by then.
    tesselator_free(&t);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.capacity, 8u);

    // Discards what was counted earlier, so that the next take holds just the two draws below.
    gl_draw_counts_take();
    gl_buffer_draw(&buffer, c.vertex_type);
    gl_buffer_draw(&buffer, c.vertex_type);
    struct gl_draw_counts drawn = gl_draw_counts_take();
    EXPECT_EQ(drawn.draws, 2u);
    EXPECT_EQ(drawn.vertices, 16u);
    EXPECT_EQ(drawn.quad_vertices, 16u);
    drawn = gl_draw_counts_take();
    EXPECT_EQ(drawn.draws + drawn.vertices + drawn.quad_vertices, 0u) << "taken counts start over";
    EXPECT_EQ(pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(pixel(8, 24), 0xFF0000u);
    EXPECT_EQ(pixel(24, 24), 0x00FF00u);
    EXPECT_EQ(pixel(24, 8), 0x000000u);
    // Asked after the upload, because GL does not count a generated name as a buffer until it has
    // been bound.
    if (!c.force_displaylist) {
      EXPECT_TRUE(glIsBuffer(buffer.vbo));
    }
    // An array left enabled would make a later draw read through a stale pointer.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    gl_buffer_destroy(&buffer);
  }
}

// The GL is flushed once the vertices drawn since the last flush reach gl_flush_vertices,
// whatever draw brought them, and the frame is drawn as without.
TEST_F(GlxTest, TheGlIsFlushedEachTimeTheVerticesReachTheirCount) {
  // The count starts over from zero at a flush and carries no remainder. With 20 vertices a flush,
  // five buffers of 8 reach 24 at the third and flush once; the last two add up to 16. Had the
  // surplus 4 been kept, the fifth would have flushed again. With 10, one buffer and one line make
  // 8 + 2 and flush, which shows that both kinds of draw share the count. A count of 0 turns
  // flushing off.
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, false);
  quad(&t, 0, 0, 16, 32, 0xFF0000FFu);
  quad(&t, 16, 16, 32, 32, 0xFF00FF00u);
  struct gl_buffer buffer;
  gl_buffer_create(&buffer, true, false);
  tesselator_upload(&t, &buffer);
  tesselator_free(&t);
  // Two points of two shorts each, in the lower left corner, away from the pixels checked below.
  const short line[4] = {0, 0, 1, 1};
  struct {
    uint32_t every;
    int buffers, lines; // 8 vertices, then 2 each
    uint64_t flushes;
  } cases[] = {
      {0, 5, 0, 0},  {20, 5, 0, 1}, {8, 5, 0, 5}, {16, 6, 0, 3},
      {10, 1, 1, 1}, {10, 1, 0, 0}, {6, 0, 9, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.every << " vertices a flush, " << c.buffers << " buffers, "
                                    << c.lines << " lines");
    gl_flush_vertices = c.every;
    clear();
    gl_draw_counts_take();
    for (int k = 0; k < c.buffers; k++)
      gl_buffer_draw(&buffer, VERTEX_SHORT);
    // Enabled after the buffers are drawn, since gl_buffer_draw leaves the vertex array disabled.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, line);
    for (int k = 0; k < c.lines; k++)
      gl_draw_arrays(GL_LINES, 0, 2);
    glDisableClientState(GL_VERTEX_ARRAY);
    struct gl_draw_counts drawn = gl_draw_counts_take();
    EXPECT_EQ(drawn.flushes, c.flushes);
    EXPECT_EQ(drawn.vertices, (uint64_t)(8 * c.buffers + 2 * c.lines));
    // The last case draws lines alone, so there are no quads to look for.
    if (c.buffers > 0) {
      EXPECT_EQ(pixel(8, 24), 0xFF0000u);
      EXPECT_EQ(pixel(24, 24), 0x00FF00u);
      EXPECT_EQ(pixel(24, 8), 0x000000u);
    }
  }
  gl_buffer_destroy(&buffer);
}

// A part is flushed only once the part before it is drawn: a heavy first part is complete
// when the light second one is flushed, so the rasteriser never holds more than two.
TEST_F(GlxTest, APartIsFlushedOnceThePartBeforeItIsDrawn) {
  // GLEW leaves the pointer null when the GL has no fences, and the test could not tell when a
  // part is done.
  if (!glFenceSync)
    GTEST_SKIP() << "no fences in this GL";
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, false);
  // Sixteen quads on top of each other, with red rising from 0 to 15 * 16 = 0xF0. The last one is
  // what the pixel check at the end finds.
  for (int k = 0; k < 16; k++)
    quad(&t, 0, 0, W, H, 0xFF000000u | (uint32_t)(k * 16));
  struct gl_buffer buffer;
  gl_buffer_create(&buffer, true, false);
  tesselator_upload(&t, &buffer);
  tesselator_free(&t);
  const int heavy = 1500; // draws of 16 window-sized quads
  // One buffer is 16 quads or 64 vertices, so 1500 draws come to 96000 vertices and the last of
  // them brings the first flush.
  gl_flush_vertices = (uint32_t)(heavy * 64);
  // Two coordinates for each vertex, all zero: lines without length, which reach the flush count
  // in one call and cost the rasteriser next to nothing.
  std::vector<short> light((size_t)gl_flush_vertices * 2, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    gl_draw_counts_take();
    for (int k = 0; k < heavy; k++)
      gl_buffer_draw(&buffer, VERTEX_SHORT);
    // Signalled once everything before it, the first part, is drawn.
    GLsync first = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Needed in each round, as the buffer draws before it switch the array off.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, light.data());
    gl_draw_arrays(GL_LINES, 0, (int)gl_flush_vertices);
    // A timeout of 0 asks without waiting. The heavy part can only be found complete here if the
    // flush inside gl_draw_arrays waited for it.
    EXPECT_EQ(glClientWaitSync(first, 0, 0), (GLenum)GL_ALREADY_SIGNALED);
    glDeleteSync(first);
    struct gl_draw_counts drawn = gl_draw_counts_take();
    EXPECT_EQ(drawn.flushes, 2u);
    // The very first flush has no part before it to wait for. From the second round on, the heavy
    // flush waits for the light part of the round before, and the light flush for the heavy one.
    EXPECT_EQ(drawn.waited, round == 0 ? 1u : 2u);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(pixel(8, 8), 0xF00000u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  gl_buffer_destroy(&buffer);
}

// A buffer made before force_displaylist changes is still uploaded, drawn and freed as the
// kind it was made as.
TEST_F(GlxTest, ABufferKeepsItsKindWhenTheModeChanges) {
  for (int made_as : {0, 1}) {
    SCOPED_TRACE(made_as ? "display list" : "buffer object");
    settings.force_displaylist = made_as;
    struct gl_buffer buffer;
    gl_buffer_create(&buffer, true, false);
    // Copied now, so that GL can be asked about the names after the buffer is destroyed.
    const uint32_t list = buffer.list, vbo = buffer.vbo;
    // From here on the setting names the other kind. Upload, draw and destroy have to go by the
    // buffer itself, or they would use a name that was not made.
    settings.force_displaylist = !made_as;
    clear();
    struct tesselator t;
    tesselator_create(&t, VERTEX_SHORT, false);
    quad(&t, 0, 0, 16, 32, 0xFF0000FFu);
    tesselator_upload(&t, &buffer);
    tesselator_free(&t);
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(pixel(24, 24), 0x000000u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    gl_buffer_destroy(&buffer);
    if (made_as)
      EXPECT_FALSE(glIsList(list)) << "freed";
    else
      EXPECT_FALSE(glIsBuffer(vbo)) << "freed";
  }
  settings.force_displaylist = 0;
}

TEST_F(GlxTest, PointsAndBuffersWithoutColourUseTheCurrentColour) {
  for (int force : {0, 1}) {
    SCOPED_TRACE(force ? "display list" : "buffer object");
    settings.force_displaylist = force;
    clear();
    // Points sit on pixel centres, so a size of 3 covers one pixel to either side: the one at 8.5
    // fills 7 to 9.
    const float points[6] = {8.5F, 8.5F, 0, 24.5F, 24.5F, 0};
    // Bytes in the order red, green, blue, alpha: an opaque blue point, then a yellow one.
    const uint8_t colors[8] = {0, 0, 255, 255, 255, 255, 0, 255};
    struct gl_buffer colored, plain;
    gl_buffer_create(&colored, true, false);
    gl_buffer_create(&plain, false, false);
    gl_buffer_update(&colored, 2, VERTEX_FLOAT_POINTS, colors, points, nullptr);
    const float plain_point[3] = {24.5F, 8.5F, 0};
    gl_buffer_update(&plain, 1, VERTEX_FLOAT_POINTS, nullptr, plain_point, nullptr);
    glPointSize(3);
    gl_buffer_draw(&colored, VERTEX_FLOAT_POINTS);
    // Set after the coloured draw, because drawing with a colour array leaves the current colour
    // undefined. It also comes after the upload: a display list has to take the colour current
    // when it is called, not when it was made.
    glColor3ub(0, 255, 255);
    gl_buffer_draw(&plain, VERTEX_FLOAT_POINTS);
    // White and size 1 are GL's defaults, put back for the next pass.
    glColor3ub(255, 255, 255);
    glPointSize(1);
    EXPECT_EQ(pixel(8, 8), 0x0000FFu);
    EXPECT_EQ(pixel(9, 9), 0x0000FFu) << "a point of size 3";
    EXPECT_EQ(pixel(24, 24), 0xFFFF00u);
    EXPECT_EQ(pixel(24, 8), 0x00FFFFu);
    EXPECT_EQ(pixel(16, 16), 0x000000u);
    gl_buffer_destroy(&colored);
    gl_buffer_destroy(&plain);
  }
}

// Texture coordinates (int16, scaled by the texture matrix) reach texture unit 0 from a buffer
// object and from a display list alike, times the vertex colours; a later upload without them
// draws untextured.
TEST_F(GlxTest, TexturedUploadsTakeTheirTexels) {
  // 2 x 2 texels: red, green in the lower row; blue, white above.
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  int rows = 0;
  uint32_t texture = texture_upload_texels(0, 2, 2, (const uint8_t*)texels, &rows);
  ASSERT_NE(texture, 0u);
  ASSERT_EQ(rows, 2);
  for (int force : {0, 1}) {
    SCOPED_TRACE(force ? "display list" : "buffer object");
    settings.force_displaylist = force;
    struct tesselator t;
    tesselator_create(&t, VERTEX_SHORT, false);
    quad(&t, 0, 0, 32, 32, 0xFFFFFFFFu);
    // In half texels: the whole texture over the quad.
    const int16_t uv[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    // Filled in once the quad is there: one pair for each of its four corners, in the order quad()
    // adds them.
    memcpy(tesselator_texcoords(&t), uv, sizeof(uv));
    struct gl_buffer buffer;
    gl_buffer_create(&buffer, true, false);
    tesselator_upload(&t, &buffer);
    EXPECT_TRUE(buffer.has_texcoord);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Maps the half texels to the range 0 to 1: a coordinate of 4 becomes 4 * 0.25 = 1, the far
    // edge of the 2 x 2 texture.
    glScalef(0.25F, 0.25F, 1);
    clear();
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(pixel(24, 8), 0x00FF00u);
    EXPECT_EQ(pixel(8, 24), 0x0000FFu);
    EXPECT_EQ(pixel(24, 24), 0xFFFFFFu);

    // Without coordinates every fragment takes the texel of the current one, (0, 0): red.
    tesselator_free(&t);
    // Created anew, so that the tesselator has no coordinates, while the buffer stays the same and
    // must forget those of its first upload.
    tesselator_create(&t, VERTEX_SHORT, false);
    quad(&t, 0, 0, 32, 32, 0xFF808080u);
    tesselator_upload(&t, &buffer);
    EXPECT_FALSE(buffer.has_texcoord);
    // The texture matrix scales this to 0.025, still inside the lower left texel. Red times the
    // grey 0x80 gives the 0x800000 expected below.
    glTexCoord2f(0.1F, 0.1F);
    clear();
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(24, 24), 0x800000u);
    // Must come before the switch to GL_MODELVIEW: it resets the matrix of the selected mode, and
    // the projection set up by the fixture relies on an untouched modelview.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    gl_buffer_destroy(&buffer);
    tesselator_free(&t);
  }
  glDeleteTextures(1, &texture);
}

// Uploads 8, then 4, then 16, then 0 vertices to one buffer. Its size follows the last upload,
// while the capacity stays at 8 for the smaller one and grows to 16 when that is no longer enough.
TEST_F(GlxTest, SmallerSecondUploadReusesTheStorage) {
  for (int force : {0, 1}) {
    SCOPED_TRACE(force ? "display list" : "buffer object");
    settings.force_displaylist = force;
    struct tesselator t;
    tesselator_create(&t, VERTEX_SHORT, true);
    quad(&t, 0, 0, 16, 16, 0xFF0000FFu);
    quad(&t, 16, 16, 32, 32, 0xFF0000FFu);
    struct gl_buffer buffer;
    gl_buffer_create(&buffer, true, true);
    tesselator_upload(&t, &buffer);

    tesselator_clear(&t);
    quad(&t, 16, 0, 32, 16, 0xFFFF0000u); // one blue quad, lower right
    tesselator_upload(&t, &buffer);
    EXPECT_EQ(buffer.size, 4u);
    EXPECT_EQ(buffer.capacity, 8u);

    if (!force) {
      // 8 vertices of 6 position, 4 colour and 3 normal bytes; this upload's colours follow
      // its 4 positions, and its normals follow those.
      glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
      GLint bytes = 0;
      glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
      // Still the 104 bytes of the first upload, although the second needs 52.
      EXPECT_EQ(bytes, 8 * 13);
      std::vector<uint8_t> stored(4 * 13);
      glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)stored.size(), stored.data());
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      // For 4 vertices the positions take bytes 0 to 23, the colours 24 to 39 and the normals 40
      // to 51.
      EXPECT_EQ(memcmp(stored.data(), t.vertices, 24), 0);
      EXPECT_EQ(memcmp(stored.data() + 24, t.colors, 16), 0);
      EXPECT_EQ(memcmp(stored.data() + 40, t.normals, 12), 0);
    }

    clear();
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(24, 8), 0x0000FFu);
    EXPECT_EQ(pixel(8, 8), 0x000000u) << "the first upload is gone";
    EXPECT_EQ(pixel(24, 24), 0x000000u);

    // A larger upload grows the storage again.
    for (int k = 0; k < 3; k++)
      quad(&t, 0, 16, 16, 32, 0xFF00FF00u);
    // The tesselator was not cleared since the blue quad, so it now holds that one and three green
    // ones, 16 vertices. This is why the blue quad still shows below.
    tesselator_upload(&t, &buffer);
    EXPECT_EQ(buffer.capacity, 16u);
    clear();
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(24, 8), 0x0000FFu);
    EXPECT_EQ(pixel(8, 24), 0x00FF00u);

    // An empty mesh leaves a buffer that draws nothing.
    tesselator_clear(&t);
    tesselator_upload(&t, &buffer);
    EXPECT_EQ(buffer.size, 0u);
    clear();
    gl_buffer_draw(&buffer, VERTEX_SHORT);
    EXPECT_EQ(pixel(24, 8), 0x000000u);
    EXPECT_EQ(pixel(8, 24), 0x000000u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    tesselator_free(&t);
    gl_buffer_destroy(&buffer);
  }
}

// Here no gl_buffer is involved: the vertices are read from the tesselator at each draw, so it
// must not be freed before the last one.
TEST_F(GlxTest, TesselatorDrawsFromMemoryWithOrWithoutItsColours) {
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, false);
  quad(&t, 0, 0, 16, 32, 0xFF0000FFu);
  tesselator_draw(&t, true);
  EXPECT_EQ(pixel(8, 16), 0xFF0000u);
  // The second draw covers the same red quad. It turns green only if the tesselator's own colours
  // are left out.
  glColor3ub(0, 255, 0);
  tesselator_draw(&t, false);
  glColor3ub(255, 255, 255);
  EXPECT_EQ(pixel(8, 16), 0x00FF00u);
  EXPECT_EQ(pixel(24, 16), 0x000000u);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  tesselator_free(&t);
}

TEST_F(GlxTest, MatrixUploadsLoadViewTimesModelAndTheProjection) {
  // A translation in the view and a scale in the model tell the order of the product: view * model
  // leaves the x translation, element 12 of a column-major matrix, at 1, while model * view would
  // make it 2.
  matrix_select(matrix_view);
  matrix_identity();
  matrix_translate(1, 0, 0);
  matrix_select(matrix_model);
  matrix_identity();
  matrix_scale(2);
  matrix_upload_modelview();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  float loaded[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
  EXPECT_EQ(loaded[0], 2);
  EXPECT_EQ(loaded[12], 1) << "view * model keeps the view's translation unscaled";

  matrix_upload_projection();
  // Each upload leaves its own matrix mode selected, which matters to code that calls
  // glLoadIdentity or the like afterwards.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  glGetFloatv(GL_PROJECTION_MATRIX, loaded);
  EXPECT_EQ(memcmp(loaded, matrix_projection, sizeof(loaded)), 0);
}

// The GL version in a fresh process whose Mesa reports GL 1.5.
TEST(GlxOldVersion, DisplayListsForAVersionOneGl) {
  // In the parent this is true once the child has run, and the test ends. The child has the
  // variable set, gets false and goes on to the checks.
  if (gl_rerun_with("MESA_GL_VERSION_OVERRIDE", "1.5",
                    "GlxOldVersion.DisplayListsForAVersionOneGl"))
    return;

  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(W, H, "glx old version", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwMakeContextCurrent(window);
  glewExperimental = GL_TRUE;
  ASSERT_EQ(glewInit(), (GLenum)GLEW_OK);
  const char* version = (const char*)glGetString(GL_VERSION);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(strncmp(version, "1.5", 3), 0) << version;

  // Set to the opposite of what is expected, so that false can only come from the check.
  gl_buffers_usable = true;
  gl_check_version();
  EXPECT_FALSE(gl_buffers_usable);
  // The setting does not ask for display lists, so the list below is due to the version alone.
  settings.force_displaylist = 0;
  struct gl_buffer buffer;
  gl_buffer_create(&buffer, true, false);
  EXPECT_TRUE(glIsList(buffer.list)) << "display lists whatever the setting says";
  EXPECT_EQ(buffer.vbo, 0u);
  gl_buffer_destroy(&buffer);
  glfwDestroyWindow(window);
  glfwTerminate();
}

// Ignores the colour of the vertices and writes green, so a green pixel proves that this stage
// ran; the quad of draw_with is red.
const char* vertex_source = "#version 120\n"
                            "void main() {\n"
                            "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                            "  gl_FrontColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
                            "}\n";
// Passes on the colour it is given, so that what the vertex stage wrote stays visible.
const char* fragment_source = "#version 120\n"
                              "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.0); }\n";
// Takes no input colour, so magenta proves the fragment stage ran whatever came before it.
const char* magenta_source = "#version 120\n"
                             "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n";

// Draws a full-window quad with the program and returns the colour in the middle.
unsigned draw_with(GLuint program, GlxTest* test) {
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, false);
  quad(&t, 0, 0, W, H, 0xFF0000FFu);
  test->clear();
  glUseProgram(program);
  tesselator_draw(&t, true);
  // Back to the fixed pipeline; otherwise later draws would still go through this program.
  glUseProgram(0);
  tesselator_free(&t);
  return test->pixel(W / 2, H / 2);
}

GLint program_value(GLuint program, GLenum name) {
  // A value that is neither a link status nor a count of shaders, so a query that writes nothing
  // shows up in the comparison.
  GLint value = -1;
  glGetProgramiv(program, name, &value);
  return value;
}

// Sends the log to a temporary file for the length of a test, where logged() reads it back. The
// window and the matrices come from the base fixture, whose SetUp runs first and whose TearDown
// runs last.
struct GlxShader : GlxTest {
  FILE* file = nullptr;
  void SetUp() override {
    GlxTest::SetUp();
    file = tmpfile();
    ASSERT_NE(file, nullptr);
    log_set_file(file);
    log_set_quiet(true);
  }
  void TearDown() override {
    log_set_quiet(false);
    // The log lets go of the file before it is closed, so that nothing can be written to a closed
    // stream.
    log_set_file(nullptr);
    if (file)
      fclose(file);
    GlxTest::TearDown();
  }
  std::string logged() {
    return stream_text(file);
  }
};

TEST_F(GlxShader, ProgramsLinkFromEitherOrBothStages) {
  GLuint both = gl_shader_create(vertex_source, fragment_source);
  ASSERT_NE(both, 0u);
  EXPECT_EQ(program_value(both, GL_LINK_STATUS), GL_TRUE);
  EXPECT_EQ(program_value(both, GL_ATTACHED_SHADERS), 2);
  EXPECT_EQ(draw_with(both, this), 0x00FF00u) << "the vertex stage's colour";

  // A null source leaves that stage out of the program, and the fixed pipeline does its work: one
  // shader is attached and the quad is still placed by the matrices.
  GLuint fragment_only = gl_shader_create(nullptr, magenta_source);
  ASSERT_NE(fragment_only, 0u);
  EXPECT_EQ(program_value(fragment_only, GL_LINK_STATUS), GL_TRUE);
  EXPECT_EQ(program_value(fragment_only, GL_ATTACHED_SHADERS), 1);
  EXPECT_EQ(draw_with(fragment_only, this), 0xFF00FFu);

  GLuint vertex_only = gl_shader_create(vertex_source, nullptr);
  EXPECT_EQ(program_value(vertex_only, GL_ATTACHED_SHADERS), 1);
  EXPECT_EQ(program_value(vertex_only, GL_LINK_STATUS), GL_TRUE);

  // Programs that link leave no message behind.
  EXPECT_EQ(logged(), "");
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  glDeleteProgram(both);
  glDeleteProgram(fragment_only);
  glDeleteProgram(vertex_only);
}

TEST_F(GlxShader, BrokenSourceFailsToLinkAndIsLogged) {
  GLuint program = gl_shader_create(vertex_source, "#version 120\nvoid main() { nonsense; }\n");
  // A failed build still gives a program name that has to be deleted; the link status is what
  // tells it from a good one.
  ASSERT_NE(program, 0u);
  EXPECT_EQ(program_value(program, GL_LINK_STATUS), GL_FALSE);
  std::string text = logged();
  EXPECT_TRUE(
      std::regex_search(text, std::regex("ERROR +[^ ]+: Could not compile the fragment shader: ")))
      << text;
  EXPECT_NE(text.find("Could not link the shader program"), std::string::npos) << text;
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  // The fixed-function pipeline still draws.
  EXPECT_EQ(draw_with(0, this), 0xFF0000u);
  glDeleteProgram(program);
}

TEST_F(GlxShader, NoShaderEntryPointsGiveNoProgram) {
  // GLEW's entry points are function pointers, so clearing one makes this GL look as if it had no
  // shaders. The pointer is put back before the checks, for the tests that follow in this process.
  PFNGLCREATESHADERPROC create_shader = glCreateShader;
  glCreateShader = nullptr;
  GLuint program = gl_shader_create(vertex_source, fragment_source);
  glCreateShader = create_shader;
  // Unlike broken source, which yields a program that is not linked, missing entry points yield 0
  // and there is nothing to delete.
  EXPECT_EQ(program, 0u);
  EXPECT_NE(logged().find("No shader support in this GL"), std::string::npos) << logged();
}

} // namespace
