/*
 * Exercises the tesselator's growable quad storage through its plain C calls. A test creates a
 * tesselator with a vertex type and a choice of normals, appends quads, then reads the raw arrays
 * back and compares them with values recomputed from the quad's index. Colour and normal set
 * beforehand are state that later plain adds copy to all four vertices, while the coloured adds
 * bring their own. Storage can move when it grows, so the arrays are read through the struct's
 * current pointers after the adds.
 */
#include "platform/tesselator.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The four corners of a unit quad at height k, so that every quad is different.
void quad_coords(int k, int16_t* out) {
  // Four x, y, z triples going round the quad. Only every third value gets k added, so k = 5 gives
  // (0,0,5), (1,0,5), (1,1,5), (0,1,5), and a quad stored in the wrong slot shows up in the
  // comparison.
  const int16_t corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  for (int i = 0; i < 12; i++)
    out[i] = (int16_t)(corners[i] + (i % 3 == 2 ? k : 0));
}

TEST(Tesselator, StartsWithRoomFor128QuadsAndDoublesKeepingTheQuads) {
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, false);
  EXPECT_EQ(t.quad_count, 0u);
  EXPECT_EQ(t.quad_space, 128);
  EXPECT_EQ(t.normals, nullptr);
  ASSERT_NE(t.vertices, nullptr);
  ASSERT_NE(t.colors, nullptr);

  // One quad more than the initial room, so the last pass forces exactly one growth.
  for (int k = 0; k < 129; k++) {
    tesselator_set_color(&t, 0xFF000000u | (uint32_t)k);
    int16_t coords[12];
    quad_coords(k, coords);
    tesselator_add_quad(&t, coords);
    // Growth waits for a quad that does not fit: after k = 127 the 128 slots are full but the room
    // is still 128, and k = 128 doubles it.
    EXPECT_EQ(t.quad_space, k < 128 ? 128 : 256) << k;
  }
  ASSERT_EQ(t.quad_count, 129u);
  EXPECT_EQ(t.normals, nullptr);
  const int16_t* vertices = (const int16_t*)t.vertices;
  // Quads 0 to 127 were written before the growth and 128 after it, so this covers both the copied
  // contents and the new half.
  for (int k = 0; k < 129; k++) {
    int16_t coords[12];
    quad_coords(k, coords);
    EXPECT_EQ(memcmp(vertices + k * 12, coords, sizeof(coords)), 0) << "quad " << k;
    for (int v = 0; v < 4; v++) {
      // Four bytes per vertex and four vertices per quad: vertex 2 of quad 5 starts at byte (5 * 4
      // + 2) * 4 = 88.
      const uint8_t* color = t.colors + (k * 4 + v) * 4;
      EXPECT_EQ(color[0], k) << "quad " << k;
      EXPECT_EQ(color[3], 0xFF) << "quad " << k;
    }
  }

  // Clearing starts again in the same storage.
  void* storage = t.vertices;
  tesselator_clear(&t);
  EXPECT_EQ(t.quad_count, 0u);
  EXPECT_EQ(t.quad_space, 256);
  EXPECT_EQ(t.vertices, storage);

  tesselator_free(&t);
  EXPECT_EQ(t.vertices, nullptr);
  EXPECT_EQ(t.colors, nullptr);
  EXPECT_EQ(t.normals, nullptr);
}

// Texture coordinates, made on first use, grow with the other arrays; fitting gives back the
// room beyond the quads and keeps every array's contents.
TEST(Tesselator, TexcoordsGrowWithTheQuadsAndFittingKeepsThem) {
  struct tesselator t;
  tesselator_create(&t, VERTEX_SHORT, true);
  EXPECT_EQ(t.texcoords, nullptr);
  for (int k = 0; k < 200; k++) {
    int16_t coords[12];
    quad_coords(k, coords);
    const uint32_t colors[4] = {(uint32_t)k, (uint32_t)k + 1, (uint32_t)k + 2, (uint32_t)k + 3};
    // Only the first component is set, the rest are zero. Past 127 the cast wraps, so k = 200 is
    // stored as -56, and the check below applies the same cast.
    const int8_t normals[12] = {(int8_t)k};
    tesselator_add_quad_colored(&t, coords, colors, normals);
    // Asked for again on every pass, because the growth at k = 128 may move the array and leave an
    // earlier pointer dangling. Each quad has 8 values, two per vertex.
    int16_t* uv = tesselator_texcoords(&t);
    for (int c = 0; c < 8; c++)
      uv[k * 8 + c] = (int16_t)(k * 8 + c);
  }
  EXPECT_EQ(t.quad_space, 256);
  tesselator_fit(&t);
  EXPECT_EQ(t.quad_space, 200);
  for (int k = 0; k < 200; k++) {
    int16_t coords[12];
    quad_coords(k, coords);
    ASSERT_EQ(memcmp((const int16_t*)t.vertices + k * 12, coords, sizeof(coords)), 0) << k;
    ASSERT_EQ(((const uint32_t*)t.colors)[k * 4 + 3], (uint32_t)k + 3) << k;
    ASSERT_EQ(t.normals[k * 12], (int8_t)k) << k;
    for (int c = 0; c < 8; c++)
      ASSERT_EQ(t.texcoords[k * 8 + c], k * 8 + c) << k;
  }
  // Full after fitting: the next quad doubles the room again.
  int16_t coords[12];
  quad_coords(200, coords);
  tesselator_add_quad(&t, coords);
  // Doubling starts from the fitted room, 200 * 2, not from the 256 held before fitting.
  EXPECT_EQ(t.quad_space, 400);
  EXPECT_EQ(t.quad_count, 201u);
  t.texcoords[200 * 8 + 7] = 7; // the grown array has room for it
  tesselator_free(&t);
  EXPECT_EQ(t.texcoords, nullptr);
}

TEST(Tesselator, FloatQuadsWithNormalsGrowAllThreeArrays) {
  struct tesselator t;
  tesselator_create(&t, VERTEX_FLOAT, true);
  ASSERT_NE(t.normals, nullptr);
  // 300 quads pass through two growths, 128 to 256 to 512.
  for (int k = 0; k < 300; k++) {
    tesselator_set_normal(&t, (int8_t)k, (int8_t)-k, 1);
    // The multiplication repeats the low byte in all four channels: k = 258 gives 2 and so
    // 0x02020202. Any channel can then be checked against (uint8_t)k.
    tesselator_set_color(&t, (uint32_t)(k & 0xFF) * 0x01010101u);
    // Sixteenths are exact in a float at this size, so the read-back can compare for equality: the
    // last value of quad 299 is 299.6875.
    float coords[12];
    for (int i = 0; i < 12; i++)
      coords[i] = (float)k + (float)i / 16;
    tesselator_add_quad_float(&t, coords);
  }
  EXPECT_EQ(t.quad_space, 512);
  const float* vertices = (const float*)t.vertices;
  for (int k = 0; k < 300; k++) {
    EXPECT_EQ(vertices[k * 12 + 11], (float)k + 11.0F / 16) << k;
    for (int v = 0; v < 4; v++) {
      const int8_t* normal = t.normals + (k * 4 + v) * 3;
      EXPECT_EQ(normal[0], (int8_t)k) << k;
      EXPECT_EQ(normal[1], (int8_t)-k) << k;
      EXPECT_EQ(normal[2], 1) << k;
      EXPECT_EQ(t.colors[(k * 4 + v) * 4 + 2], (uint8_t)k) << k;
    }
  }
  tesselator_free(&t);
}

TEST(Tesselator, ColoursAreRedGreenBlueAlphaBytesAndPerVertexValuesLand) {
  const uint32_t colors[4] = {0x44332211u, 0x88776655u, 0xCCBBAA99u, 0x00FFEEDDu};
  const int8_t normals[12] = {1, 2, 3, -4, -5, -6, 7, 8, 9, -10, -11, -12};
  // The same colours as bytes in memory, lowest byte first. The first four also serve the quad
  // drawn with the set colour, since that equals colors[0].
  const uint8_t expected_colors[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                       0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  int16_t coords[12];
  quad_coords(0, coords);

  struct tesselator with;
  tesselator_create(&with, VERTEX_SHORT, true);
  tesselator_set_color(&with, 0x44332211u);
  tesselator_set_normal(&with, -1, 0, 127);
  tesselator_add_quad(&with, coords);
  tesselator_add_quad_colored(&with, coords, colors, normals);
  ASSERT_EQ(with.quad_count, 2u);
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(memcmp(with.colors + v * 4, expected_colors, 4), 0) << "vertex " << v;
    const int8_t normal[3] = {-1, 0, 127};
    EXPECT_EQ(memcmp(with.normals + v * 3, normal, 3), 0) << "vertex " << v;
  }
  // The second quad starts after four vertices of the first: 4 * 4 colour bytes, and 4 * 3 normal
  // bytes on the next line. Its own values must win over the colour and normal still set.
  EXPECT_EQ(memcmp(with.colors + 16, expected_colors, 16), 0);
  EXPECT_EQ(memcmp(with.normals + 12, normals, 12), 0);
  tesselator_free(&with);

  // Without normals the given ones are ignored and the float twin stores the same colours.
  struct tesselator without;
  tesselator_create(&without, VERTEX_FLOAT, false);
  float float_coords[12] = {};
  tesselator_add_quad_colored_float(&without, float_coords, colors, normals);
  ASSERT_EQ(without.quad_count, 1u);
  EXPECT_EQ(without.normals, nullptr);
  EXPECT_EQ(memcmp(without.colors, expected_colors, 16), 0);
  tesselator_free(&without);
}

TEST(Tesselator, CubeFacesHaveTheirCornersInOrderAndFaceOutward) {
  // Corners of the cube at (1, 2, 3) with edge s, per face, in the order of the vertices.
  struct {
    int face;
    int outward[3];
    int corners[4][3]; // 0 for the minimum, 1 for the maximum, per axis
  } cases[] = {
      {FACE_NEG_X, {-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
      {FACE_POS_X, {1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
      {FACE_NEG_Y, {0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
      {FACE_POS_Y, {0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
      {FACE_NEG_Z, {0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
      {FACE_POS_Z, {0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
  };
  const float base[3] = {1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    struct tesselator shorts, floats;
    tesselator_create(&shorts, VERTEX_SHORT, false);
    tesselator_create(&floats, VERTEX_FLOAT, false);
    tesselator_set_color(&shorts, 0x01020304u);
    tesselator_add_cube_face(&shorts, c.face, 1, 2, 3);
    // The float version takes an edge length, here 0.5, while the short version yields a unit
    // cube. The corner table's 0 and 1 are scaled accordingly in the checks.
    tesselator_add_cube_face_float(&floats, c.face, 1, 2, 3, 0.5F);
    ASSERT_EQ(shorts.quad_count, 1u);
    ASSERT_EQ(floats.quad_count, 1u);
    const int16_t* s = (const int16_t*)shorts.vertices;
    const float* f = (const float*)floats.vertices;
    for (int v = 0; v < 4; v++)
      for (int axis = 0; axis < 3; axis++) {
        EXPECT_EQ(s[v * 3 + axis], base[axis] + (float)c.corners[v][axis]);
        EXPECT_EQ(f[v * 3 + axis], base[axis] + 0.5F * (float)c.corners[v][axis]);
      }
    // Byte 12 is the fourth vertex, so the set colour has to reach the end of the face, again
    // lowest byte first.
    EXPECT_EQ(memcmp(shorts.colors + 12, "\x04\x03\x02\x01", 4), 0);

    // Counter-clockwise seen from outside: (v1 - v0) x (v2 - v0) points outward.
    float a[3], b[3];
    for (int axis = 0; axis < 3; axis++) {
      a[axis] = f[3 + axis] - f[axis];
      b[axis] = f[6 + axis] - f[axis];
    }
    // For FACE_NEG_X, a = (0, 0, 0.5) and b = (0, 0.5, 0.5) give (-0.25, 0, 0). Only the signs are
    // compared with outward, as the length depends on the edge.
    const float normal[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
    for (int axis = 0; axis < 3; axis++)
      EXPECT_EQ(normal[axis] > 0 ? 1 : normal[axis] < 0 ? -1 : 0, c.outward[axis]);
    tesselator_free(&shorts);
    tesselator_free(&floats);
  }
}

TEST(Tesselator, UnknownFacesAndAddsOfTheOtherVertexTypeAddNothing) {
  struct tesselator shorts, floats;
  tesselator_create(&shorts, VERTEX_SHORT, true);
  tesselator_create(&floats, VERTEX_FLOAT, true);
  // Values on both sides of the valid faces, tried on both vertex types with the matching call, so
  // only the face can be the cause of rejection.
  for (int face : {-1, 6, 100}) {
    tesselator_add_cube_face(&shorts, face, 0, 0, 0);
    tesselator_add_cube_face_float(&floats, face, 0, 0, 0, 1);
  }
  const int16_t short_coords[12] = {};
  const float float_coords[12] = {};
  const uint32_t colors[4] = {};
  const int8_t normals[12] = {};
  // A float quad is twice the size of a short one: written into short storage it would overrun.
  for (int k = 0; k < 128; k++) {
    // Each tesselator gets three mismatched adds per pass, 384 in all, well beyond the initial 128
    // quads. Both have normals, so the coloured calls are tried with every per-vertex array
    // present.
    tesselator_add_quad_float(&shorts, float_coords);
    tesselator_add_quad_colored_float(&shorts, float_coords, colors, normals);
    tesselator_add_cube_face_float(&shorts, FACE_POS_Y, 0, 0, 0, 1);
    tesselator_add_quad(&floats, short_coords);
    tesselator_add_quad_colored(&floats, short_coords, colors, normals);
    tesselator_add_cube_face(&floats, FACE_POS_Y, 0, 0, 0);
  }
  // One count per tesselator covers both kinds of refusal, because nothing valid was added to
  // either.
  EXPECT_EQ(shorts.quad_count, 0u);
  EXPECT_EQ(floats.quad_count, 0u);
  tesselator_free(&shorts);
  tesselator_free(&floats);
}

} // namespace
