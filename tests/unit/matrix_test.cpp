#include "render/matrix.h"

#include "reset_fixture.h"
#include "stream_text.h"

#include "core/log.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

void expect_matrix(const float* actual, const float* expected, const char* what) {
  for (int k = 0; k < 16; k++)
    EXPECT_NEAR(actual[k], expected[k], 1e-5F) << what << ", element " << k;
}

// The matrices are the renderer's shared state.
using Matrix = ResetTest;

TEST_F(Matrix, OperationsGiveHandComputedValues) {
  struct {
    const char* name;
    void (*apply)();
    float expected[16]; // column by column
  } cases[] = {
      {"translate",
       [] { matrix_translate(1, 2, 3); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
      // Right multiplication: the translation is scaled by the transform given before it.
      {"scale3 then translate",
       [] {
         matrix_scale3(2, 3, 4);
         matrix_translate(1, 1, 1);
       },
       {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}},
      {"scale", [] { matrix_scale(2); }, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
      // multiply is the one left multiplication: S * T keeps the scaled translation.
      {"multiply from the left",
       [] {
         matrix_translate(1, 0, 0);
         const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
         matrix_multiply(scale);
       },
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1}},
      {"rotate 90 about z",
       [] { matrix_rotate(90, 0, 0, 1); },
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"rotate about an axis of length 2",
       [] { matrix_rotate(90, 0, 2, 0); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"rotate about no axis",
       [] { matrix_rotate(90, 0, 0, 0); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"translate then rotate",
       [] {
         matrix_translate(5, 0, 0);
         matrix_rotate(180, 1, 0, 0);
       },
       {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 5, 0, 0, 1}},
      {"face +X", [] { matrix_face(3, 0, 0); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"face +Z turns -90 degrees about +Y",
       [] { matrix_face(0, 0, 1); },
       {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
      {"face +Y pitches 90 degrees about +Z",
       [] { matrix_face(0, 5, 0); },
       {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"face nowhere",
       [] { matrix_face(0, 0, 0); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"ortho",
       [] { matrix_ortho(0, 800, 600, 0, -1, 1); },
       {2.0F / 800, 0, 0, 0, 0, -2.0F / 600, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1}},
      {"perspective",
       [] { matrix_perspective(90, 2, 1, 3); },
       {0.5F, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
      {"look along -Z",
       [] { matrix_look_at(1, 2, 3, 1, 2, -7, 0, 5, 0); },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
      // Looking along +X: world +X becomes -Z of the eye, world +Z its +X.
      {"look along +X",
       [] { matrix_look_at(0, 0, 0, 4, 0, 0, 0, 1, 0); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"look along +X from elsewhere",
       [] { matrix_look_at(10, 20, 30, 14, 20, 30, 0, 1, 0); },
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -30, -20, 10, 1}},
  };
  matrix_select(matrix_model);
  for (const auto& c : cases) {
    matrix_identity();
    c.apply();
    expect_matrix(matrix_model, c.expected, c.name);
  }
}

TEST_F(Matrix, OperationsActOnTheSelectedMatrixOnly) {
  matrix_select(matrix_view);
  matrix_identity();
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_translate(7, 8, 9);
  EXPECT_EQ(matrix_current, matrix_projection);
  EXPECT_EQ(matrix_projection[12], 7);
  EXPECT_EQ(matrix_view[12], 0);
  matrix_select(matrix_view);
  matrix_load(matrix_projection);
  EXPECT_EQ(memcmp(matrix_view, matrix_projection, sizeof(matrix_view)), 0);
}

TEST_F(Matrix, TransformDividesByTheResultingW) {
  matrix_select(matrix_model);
  struct {
    const char* name;
    void (*apply)();
    float in[4], out[4];
  } cases[] = {
      {"affine",
       [] {
         matrix_translate(1, 2, 3);
         matrix_scale(2);
       },
       {1, 1, 1, 1},
       {3, 4, 5, 1}},
      {"perspective", [] { matrix_perspective(90, 1, 1, 3); }, {1, 0, -2, 1}, {0.5F, 0, 0.5F, 2}},
      {"another point", [] { matrix_translate(1, 2, 3); }, {0, 0, 1, 1}, {1, 2, 4, 1}},
  };
  for (const auto& c : cases) {
    matrix_identity();
    c.apply();
    float v[4];
    memcpy(v, c.in, sizeof(v));
    matrix_transform(v);
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(v[k], c.out[k], 1e-5F) << c.name << ", component " << k;
  }
}

struct MatrixStack : ResetTest {
  FILE* file = nullptr;
  void SetUp() override {
    ResetTest::SetUp();
    file = tmpfile();
    ASSERT_NE(file, nullptr);
    log_set_file(file);
    log_set_quiet(true);
  }
  void TearDown() override {
    ResetTest::TearDown();
    fclose(file);
  }
  std::string logged() {
    return stream_text(file);
  }
};

TEST_F(MatrixStack, HoldsEightAndRefusesTheNinth) {
  matrix_select(matrix_model);
  matrix_identity();
  for (int k = 1; k <= 9; k++) {
    matrix_model[0] = (float)k;
    matrix_push();
  }
  EXPECT_TRUE(std::regex_search(logged(), std::regex("ERROR [^ ]+: Matrix stack overflow!")))
      << logged();

  // The ninth push left the stack as it was: the pops restore 8 down to 1.
  for (int k = 8; k >= 1; k--) {
    matrix_pop();
    EXPECT_EQ(matrix_model[0], (float)k);
  }
  EXPECT_EQ(logged().find("underflow"), std::string::npos);

  matrix_model[0] = 42;
  matrix_pop();
  EXPECT_EQ(matrix_model[0], 42) << "a pop of the empty stack changes nothing";
  EXPECT_NE(logged().find("Matrix stack underflow!"), std::string::npos) << logged();
}

TEST_F(MatrixStack, PopWritesIntoWhicheverMatrixIsSelected) {
  matrix_select(matrix_model);
  matrix_identity();
  matrix_translate(3, 4, 5);
  matrix_push();
  matrix_select(matrix_view);
  matrix_identity();
  matrix_pop();
  EXPECT_EQ(memcmp(matrix_view, matrix_model, sizeof(matrix_view)), 0);
  EXPECT_EQ(matrix_view[13], 4);
  EXPECT_EQ(logged(), "");
}

// A camera at (10, 20, 30) looking along +X with a 90 degree field of view, aspect 2,
// near 1, far 100: at a depth d ahead the view spans 2d to each side and d up and down.
struct Frustum : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(90, 2, 1, 100);
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(10, 20, 30, 11, 20, 30, 0, 1, 0);
    matrix_select(matrix_model);
    matrix_identity();
    frustum_update();
  }
};

TEST_F(Frustum, PointsInsideAndOutside) {
  struct {
    float x, y, z;
    bool inside;
  } cases[] = {
      {20, 20, 30, true},     // straight ahead
      {20, 20, 49, true},     // within the wide horizontal span
      {20, 20, 51, false},    // beyond it
      {20, 20, 11, true},     // the other side
      {20, 20, 9, false},     //
      {20, 29, 30, true},     // within the narrower vertical span
      {20, 31, 30, false},    //
      {20, 9, 30, false},     //
      {10.5F, 20, 30, false}, // nearer than the near plane
      {109, 20, 30, true},    // just before the far plane
      {111, 20, 30, false},   // beyond it
      {0, 20, 30, false},     // behind the camera
  };
  for (const auto& c : cases)
    EXPECT_EQ(frustum_point(c.x, c.y, c.z), c.inside) << c.x << ", " << c.y << ", " << c.z;
}

TEST_F(Frustum, BoxesInsidePartlyAndOutside) {
  struct {
    float x, y, z, s, e;
    int expected;
  } cases[] = {
      {20, 20, 30, 1, 1, 2},            // wholly inside
      {20, 20, 50, 1, 1, 1},            // across the side plane
      {20, 20, 60, 1, 1, 0},            // wholly beside the view
      {0, 20, 30, 1, 1, 0},             // behind the camera
      {11, 20, 30, 1, 1, 1},            // from beside the eye across the near plane
      {150, 20, 30, 1, 1, 0},           // beyond the far plane
      {50, 20, 30, 200, 200, 1},        // larger than the whole view
      {21, 29.5F, 30, 0.25F, 0.25F, 2}, // the top extent is e...
      {21, 29.5F, 30, 0.25F, 2, 1},     // ...and reaching over the top plane
      {21, 11.5F, 30, 0.5F, 0.5F, 2},   // the bottom extent is s...
      {21, 11.5F, 30, 2.5F, 0.5F, 1},   // ...and reaching under the bottom plane
      {20, 5, 30, 1, 1.5F, 0},          // wholly under the view
  };
  for (const auto& c : cases)
    EXPECT_EQ(frustum_box(c.x, c.y, c.z, c.s, c.e), c.expected)
        << c.x << ", " << c.y << ", " << c.z << " s " << c.s << " e " << c.e;
}

TEST_F(Frustum, TheModelMatrixTakesPartAndPlanesStayUntilTheNextUpdate) {
  // The eye itself is outside; moved 10 ahead by the model matrix, it is in view.
  EXPECT_FALSE(frustum_point(10, 20, 30));
  matrix_translate(10, 0, 0);
  EXPECT_FALSE(frustum_point(10, 20, 30)) << "planes change only with frustum_update";
  frustum_update();
  EXPECT_TRUE(frustum_point(10, 20, 30));
  EXPECT_EQ(frustum_box(10, 20, 30, 1, 1), 2);
  EXPECT_EQ(matrix_current, matrix_model);
  EXPECT_EQ(matrix_model[12], 10) << "the update leaves the current matrix alone";
}

} // namespace
