// Models drawn in both styles on real GL: what the first draw does, team colours, the tint and
// the faces a voxel shows.
#include "render/model.h"

#include "reset_fixture.h"

#include "gl_window.h"

#include "core/settings.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "platform/texture.h"
#include "render/matrix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int W = 64, H = 64;
const unsigned CLEAR = 0x336699;

// One model of one voxel of edge 4, centred on its origin.
struct kv6_model one_voxel(uint32_t color, uint8_t faces, uint8_t normal) {
  std::vector<uint8_t> b(32 + 8 + 4 + 2, 0);
  memcpy(b.data(), "Kvxl", 4);
  b[4] = b[8] = b[12] = 1;
  const float half = 0.5F;
  for (int k = 0; k < 3; k++)
    memcpy(&b[16 + 4 * k], &half, 4);
  b[28] = 1;
  for (int k = 0; k < 4; k++)
    b[32 + k] = (uint8_t)(color >> (8 * k));
  b[38] = faces;
  b[39] = normal;
  b[40] = 1; // per-x count
  b[44] = 1; // per-column count
  struct kv6_model m = {};
  EXPECT_EQ(kv6_load(&m, b.data(), b.size()), 1);
  m.scale = 4;
  return m;
}

enum Style { CUBES, POINTS, POINTS_GL1 };
const char* const style_names[] = {"cubes", "points", "points without buffer objects"};

// One window for the suite: the point program lives in the context it was built in.
struct ModelGl : ResetTest {
  static GlWindow gl;
  static bool buffers_usable;

  static void SetUpTestSuite() {
    ASSERT_TRUE(gl.open(W, H));
    buffers_usable = gl_buffers_usable;
    uint8_t* zero = (uint8_t*)calloc(1, 4);
    texture_upload_pixels(&texture_zero, 1, 1, zero, true);
  }
  static void TearDownTestSuite() {
    texture_release(&texture_zero);
    gl.close();
  }
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_NE(gl.window, nullptr);
    settings_defaults(&settings);
    settings.window_width = W;
    settings.window_height = H;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // Lit colour = vertex colour: ambient light only, full strength.
    const float none[4] = {0, 0, 0, 1}, full[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, full);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
  }
  void TearDown() override {
    gl_buffers_usable = buffers_usable;
    settings_defaults(&settings);
    ResetTest::TearDown();
  }

  static void use_style(Style style) {
    settings.voxlap_models = style != CUBES;
    gl_buffers_usable = style == POINTS_GL1 ? false : buffers_usable;
  }
  // The model at distance from the eye, turned about x by angle degrees. Cubes show their top
  // at 90; points at -45 turn the downward normal of index 255 onto the shader's light.
  static void place(float distance, float angle) {
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(70, (float)W / H, 0.1F, 100);
    matrix_upload_projection();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_select(matrix_model);
    matrix_identity();
    matrix_translate(0, 0, -distance);
    matrix_rotate(angle, 1, 0, 0);
    matrix_upload_modelview();
  }
  static float facing_angle(Style style) {
    return style == CUBES ? 90 : -45;
  }
  static void clear() {
    glClearColor(0.2F, 0.4F, 0.6F, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Clears and draws; a cube-style model is built first.
  static void show(struct kv6_model* m, int team) {
    if (!settings.voxlap_models && !m->uploaded)
      model_draw(m, team);
    clear();
    model_draw(m, team);
  }
  static unsigned centre() {
    return GlWindow::pixel(W / 2, H / 2);
  }
};
GlWindow ModelGl::gl;
bool ModelGl::buffers_usable = false;

// Each channel within 2 of the expected 0xRRGGBB.
::testing::AssertionResult near_color(unsigned got, unsigned want) {
  for (int shift : {0, 8, 16})
    if (abs((int)(got >> shift & 0xFF) - (int)(want >> shift & 0xFF)) > 2)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  return ::testing::AssertionSuccess();
}

TEST_F(ModelGl, CubesDrawFromTheSecondCallPointsAtOnce) {
  struct kv6_model m = one_voxel(0xC86432, 0x3F, 255);
  for (Style style : {CUBES, POINTS, POINTS_GL1}) {
    use_style(style);
    place(10, facing_angle(style));
    clear();
    model_draw(&m, 255);
    EXPECT_EQ(m.uploaded, 1) << style_names[style];
    if (style == CUBES) {
      EXPECT_EQ(centre(), CLEAR) << "the first cube-style draw only builds";
      model_draw(&m, 255);
    }
    EXPECT_TRUE(near_color(centre(), 0xC86432)) << style_names[style];
    // As a settings save does: the next draw builds in the style then current.
    model_release(&m);
    EXPECT_EQ(m.uploaded, 0);
  }
  free(m.voxels);
}

TEST_F(ModelGl, TeamVoxelsTakeTheTeamColourAtThreeQuarters) {
  const uint8_t colors[2][3] = {{200, 120, 40}, {60, 180, 240}};
  memcpy(model_team_colors, colors, sizeof(colors));
  const struct {
    int team;
    unsigned color;
  } teams[] = {{0, 0x965A1E}, {1, 0x2D87B4}, {255, 0x000000}, {2, 0x000000}};
  struct kv6_model m = one_voxel(0x000000, 0x3F, 255);
  for (Style style : {CUBES, POINTS, POINTS_GL1}) {
    use_style(style);
    place(10, facing_angle(style));
    for (const auto& t : teams) {
      show(&m, t.team);
      EXPECT_TRUE(near_color(centre(), t.color)) << style_names[style] << ", team " << t.team;
    }
    model_release(&m);
  }
  free(m.voxels);
}

TEST_F(ModelGl, TintedModelsShowOnlyTheTint) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(RUN_DIR), 0);
  model_load_all();
  ASSERT_EQ(chdir(saved), 0);
  struct kv6_model coloured = one_voxel(0x30C0F0, 0x3F, 255);
  const uint8_t red[3] = {255, 0, 0};
  const struct {
    const char* name;
    struct kv6_model* model;
    float distance;
  } models[] = {{"the block", &model_block, 2}, {"a blue voxel", &coloured, 10}};
  for (const auto& c : models)
    for (Style style : {CUBES, POINTS, POINTS_GL1}) {
      use_style(style);
      model_set_tint(c.model, red);
      place(c.distance, facing_angle(style));
      show(c.model, 255);
      unsigned got = centre();
      EXPECT_GE(got >> 16, 0x60u) << c.name << ", " << style_names[style] << std::hex << got;
      EXPECT_EQ(got & 0xFFFF, 0u) << c.name << ", " << style_names[style] << std::hex << got;
      model_release(c.model);
    }
  free(coloured.voxels);
}

TEST_F(ModelGl, TopAndBottomBitsGiveTwoFaces) {
  struct kv6_model m = one_voxel(0xC86432, 0x30, 255);
  use_style(CUBES);
  place(10, 90);
  model_draw(&m, 255);
  EXPECT_EQ(m.buffers[0].size, 8u) << "two quads";
  EXPECT_EQ(m.buffers[1].size, 0u);
  const struct {
    float angle;
    unsigned color;
  } views[] = {{90, 0xC86432}, {-90, 0x783C1E}};
  for (const auto& v : views) {
    place(10, v.angle);
    show(&m, 255);
    EXPECT_TRUE(near_color(centre(), v.color)) << "turned by " << v.angle;
  }
  model_release(&m);
  free(m.voxels);
}

bool drop_all(void*, void*) {
  return true;
}

// Pixels that are not the clear colour, and the lowest row among them.
int drawn_pixels(int* lowest_row) {
  std::vector<uint8_t> rgba((size_t)W * H * 4);
  glFinish();
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int n = 0;
  *lowest_row = H;
  for (int i = 0; i < W * H; i++)
    if ((unsigned)(rgba[i * 4] << 16 | rgba[i * 4 + 1] << 8 | rgba[i * 4 + 2]) != CLEAR) {
      n++;
      *lowest_row = std::min(*lowest_row, i / W);
    }
  return n;
}

// The frame's view, as its hook gives it: a narrower field of view makes larger points, and
// the shader fades points far from the eye into the fog while the fog is on.
TEST_F(ModelGl, PointsTakeTheFramesViewFromItsHook) {
  static struct model_view given;
  void (*saved)(struct model_view*) = model_view_state;
  struct kv6_model m = one_voxel(0xC86432, 0x3F, 255);
  for (Style style : {POINTS, POINTS_GL1}) {
    use_style(style);
    place(10, facing_angle(style));
    int lowest = 0, pixels[2];
    for (int k = 0; k < 2; k++) {
      given = {{0, 0, -10}, k ? 35.0F : 70.0F, {0, 0, 0}, false};
      model_view_state = [](struct model_view* view) { *view = given; };
      show(&m, 255);
      pixels[k] = drawn_pixels(&lowest);
    }
    EXPECT_GT(pixels[1], pixels[0] * 3) << style_names[style] << ": twice the focal length";
    model_release(&m);
  }
  use_style(POINTS);
  const struct {
    float eye_x;
    bool fog_on;
    unsigned color;
  } fogs[] = {{0, true, 0xC86432}, {200, false, 0xC86432}, {200, true, 0x00FF00}};
  for (const auto& f : fogs) {
    given = {{f.eye_x, 0, -10}, 70, {0, 1, 0}, f.fog_on};
    show(&m, 255);
    EXPECT_TRUE(near_color(centre(), f.color)) << "eye at x " << f.eye_x << ", fog " << f.fog_on;
  }
  model_view_state = saved;
  model_release(&m);
  free(m.voxels);
}

// The scene lies at negative coordinates, where the model light needs no map.
TEST_F(ModelGl, ParticlesAndGrenadesInTheWorld) {
  if (!particles.data)
    particle_init();
  if (!grenades.data)
    grenade_init();
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(RUN_DIR), 0);
  model_release_all();
  model_load_all();
  ASSERT_EQ(chdir(saved), 0);
  camera_place(0, 0, 0);
  use_style(CUBES);
  place(0, 0);

  // A red cube of edge 1 five blocks ahead, drawn only within the render distance.
  const struct {
    float render_distance;
    unsigned color;
  } ranges[] = {{128, 0xFF0000}, {6, 0xFF0000}, {4, CLEAR}};
  for (const auto& r : ranges) {
    settings.render_distance = r.render_distance;
    locked_array_update(&particles, nullptr, drop_all);
    particle_create(0x0000FF, 0, 0, -5, 0, 1, 1, 1, 1);
    clear();
    particles_render();
    EXPECT_TRUE(near_color(centre(), r.color)) << "render distance " << r.render_distance;
  }
  locked_array_update(&particles, nullptr, drop_all);
  settings.render_distance = 128;

  // A grenade lying still three blocks ahead at eye height sits on that point: everything drawn
  // is at or above the middle row.
  struct grenade g = {};
  g.fuse = 100;
  g.pos[2] = -3;
  grenade_add(&g);
  grenades_render(); // builds
  clear();
  grenades_render();
  int lowest = H;
  EXPECT_GT(drawn_pixels(&lowest), 10);
  EXPECT_GE(lowest, H / 2 - 1);
  locked_array_update(&grenades, nullptr, drop_all);
  model_release_all();
}

} // namespace
