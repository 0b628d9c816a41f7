// Occlusion culling of the chunks in the world pass: the same picture with and without it, a
// chunk behind a wall skipped until the wall goes, and every chunk drawn without GL queries.
#include "render/chunk.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/camera.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "main_display.h"
#include "platform/texture.h"
#include "world/map.h"
#include "world_load.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int W = 320, H = 240;

std::vector<uint8_t> read_frame() {
  return gl_read_frame(W, H);
}

int differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t k = 0; k < a.size(); k += 4)
    n += memcmp(&a[k], &b[k], 3) != 0;
  return n;
}

// The game screen without its overlay and its items in front of the world: the world alone.
struct hud_screen world_only;

// The world pass as the game sets it up, with the mesh workers.
struct CullingTest : testing::Test {
  GlWindow gl;
  char saved[4096];
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    ASSERT_TRUE(gl.open(W, H));
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    settings_defaults(&settings);
    settings.window_width = W;
    settings.window_height = H;
    static bool ready = (map_init(), chunk_init(), true);
    (void)ready;
    chunk_forget_queries();
    texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
    uint8_t* gradient = (uint8_t*)malloc(512 * 512 * 4);
    texture_gradient_pixels(gradient);
    texture_upload_pixels(&texture_gradient, 512, 512, gradient, true);
    world_only = hud_game;
    world_only.draw_overlay = nullptr;
    world_only.draw_scene = nullptr;
    world_only.show_first_person = 0;
    hud_active = &world_only;
    camera_set_mode(CAMERA_FREE);
  }
  void TearDown() override {
    texture_release(&texture_gradient);
    texture_release(&texture_minimap);
    hud_active = nullptr;
    settings_defaults(&settings);
    gl.close();
    ASSERT_EQ(chdir(saved), 0);
  }
  // Frames with the setting as given, each finished as by the game's buffer swap under this
  // GL; the picture of the last.
  std::vector<uint8_t> frames(int culling, int count) {
    settings.occlusion_culling = culling;
    for (int k = 0; k < count; k++) {
      display();
      glFinish();
    }
    return read_frame();
  }
  // The camera 1.5 above the ground at (x, z), looking level at the heading.
  static void stand(float x, float z, float heading) {
    int y = 63;
    while (y > 0 && map_isair((int)x, y - 1, (int)z))
      y--;
    camera_place(x, (float)y + 1.5F, z);
    camera_set_angles(heading, 1.65F);
  }
};

TEST_F(CullingTest, ARealMapLooksTheSameWithAndWithoutCulling) {
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (!file_exists(path.c_str()))
    GTEST_SKIP() << "the shared map fixtures are absent";
  ASSERT_GE(world_load(path.c_str()), 0);
  struct {
    float x, y, z, heading, pitch; // y 0: standing on the ground
    bool skips;                    // hills or houses hide some chunks in view
  } views[] = {
      {256, 0, 256, 0.40F, 1.65F, true}, {256, 0, 256, 1.97F, 1.65F, true},
      {256, 0, 256, 5.11F, 1.65F, true}, {256, 120, 256, 0.8F, 2.6F, false},
      {256, 90, 256, 2.3F, 2.2F, false},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(testing::Message() << "heading " << v.heading << ", height " << v.y);
    stand(v.x, v.z, v.heading);
    if (v.y > 0)
      camera_place(camera.x, v.y, camera.z);
    camera_set_angles(camera.angle_h, v.pitch);
    std::vector<uint8_t> all = frames(0, 1);
    struct chunk_draw_counts without = chunk_drawn_count;
    // The first frame with culling draws every chunk and asks about it; the next skip.
    std::vector<uint8_t> culled = frames(1, 3);
    EXPECT_EQ(differing_pixels(all, culled), 0);
    EXPECT_EQ(chunk_drawn_count.listed, without.listed);
    if (v.skips) {
      EXPECT_LT(chunk_drawn_count.drawn, without.drawn * 3 / 4);
      EXPECT_LT(chunk_drawn_count.quads, without.quads * 3 / 4);
    }
  }
}

TEST_F(CullingTest, AChunkBehindAWallIsSkippedUntilTheWallGoes) {
  ASSERT_GE(world_load("maps/flat.vxl"), 0);
  stand(256.5F, 200.5F, 0); // looking along +z
  // Over flat ground only the farthest chunks, thinner than a pixel, may show nothing.
  std::vector<uint8_t> open_view = frames(1, 3);
  struct chunk_draw_counts open = chunk_drawn_count;
  ASSERT_GT(open.listed, 40);
  EXPECT_GT(open.drawn, open.listed - 10);
  EXPECT_EQ(differing_pixels(open_view, frames(0, 1)), 0);

  // A wall 4.5 blocks ahead from the ground to the top, wider than the view, inside the chunk
  // row z = 12 and covering chunk columns 13 ... 18 without touching their borders.
  const int ground = (int)(camera.y - 1.5F), wall_z = 205, x0 = 212, x1 = 299;
  auto build = [&](int32_t color) {
    for (int x = x0; x <= x1; x++)
      for (int y = ground; y < 64; y++)
        map_set(x, y, wall_z, color);
    chunk_queue_updates();
    const int chunks_touched = x1 / 16 - x0 / 16 + 1;
    auto start = std::chrono::steady_clock::now();
    for (int adopted = 0; adopted < chunks_touched;) {
      adopted += chunk_update();
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
      std::this_thread::yield();
    }
  };
  build(0x2020C0);
  // Every shown chunk is asked about again within a few frames.
  std::vector<uint8_t> walled = frames(1, 12);
  struct chunk_draw_counts behind = chunk_drawn_count;
  EXPECT_EQ(behind.listed, open.listed);
  // Only the chunks of the wall's row and the one the camera stands in can show.
  EXPECT_LE(behind.drawn, 8);
  EXPECT_EQ(differing_pixels(walled, frames(0, 1)), 0);
  frames(1, 12);

  build(-1);
  // The first frame with the open meshes still skips what was behind; the next draws it.
  frames(1, 1);
  EXPECT_LE(chunk_drawn_count.drawn, behind.drawn);
  std::vector<uint8_t> reopened = frames(1, 1);
  EXPECT_GE(chunk_drawn_count.drawn, open.drawn);
  EXPECT_EQ(differing_pixels(reopened, frames(0, 1)), 0);
}

// Sets the blocks of a box (inclusive) and waits until the chunks they touch are adopted.
void build_box(int x0, int y0, int z0, int x1, int y1, int z1, int32_t color) {
  for (int x = x0; x <= x1; x++)
    for (int y = y0; y <= y1; y++)
      for (int z = z0; z <= z1; z++)
        map_set(x, y, z, color);
  chunk_queue_updates();
  const int chunks_touched = (x1 / 16 - x0 / 16 + 1) * (z1 / 16 - z0 / 16 + 1);
  auto start = std::chrono::steady_clock::now();
  for (int adopted = 0; adopted < chunks_touched;) {
    adopted += chunk_update();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::this_thread::yield();
  }
}

TEST_F(CullingTest, OnlyTheSectionsAboveALowWallShowAndABlockBuiltBehindItShowsAtOnce) {
  ASSERT_GE(world_load("maps/flat.vxl"), 0);
  stand(256.5F, 200.5F, 0); // looking along +z
  const int ground = (int)(camera.y - 1.5F);
  ASSERT_LE(ground + 2, CHUNK_SECTION_HEIGHT) << "the ground and the wall in the lowest section";
  // A wall two blocks high 4.5 blocks ahead, wider than the view, in chunk row z = 12: it
  // hides the ground behind it. A slab floats over the chunks of row 14 in columns 15 to 17, in
  // the second section, high enough to be seen over the wall.
  build_box(212, ground, 205, 299, ground + 1, 205, 0x2020C0);
  build_box(240, 28, 230, 287, 28, 231, 0xC02020);
  frames(1, 12);
  struct chunk_draw_counts behind = chunk_drawn_count;
  EXPECT_GE(behind.drawn, 3) << "the slab's chunks";
  // The slab's chunks draw its section and not their ground's; the others have one section.
  EXPECT_EQ(behind.sections, behind.drawn);
  std::vector<uint8_t> culled = read_frame();
  struct chunk_draw_counts all_counts = (frames(0, 1), chunk_drawn_count);
  EXPECT_EQ(differing_pixels(culled, read_frame()), 0);
  EXPECT_GT(all_counts.sections, behind.sections + 20);
  frames(1, 12);

  // A pillar from the hidden ground up over the wall's line of sight, in the slab's middle
  // chunk: its faces start in the hidden section, and show in the first frame that has them.
  build_box(262, ground, 226, 263, 27, 227, 0x20C020);
  std::vector<uint8_t> first = frames(1, 1);
  EXPECT_GT(chunk_drawn_count.sections, behind.sections);
  EXPECT_EQ(differing_pixels(first, frames(0, 1)), 0);
}

// The query helpers answer whether a square drawn after another shows: behind it, nothing;
// in front, something.
void expect_queries_answer() {
  ASSERT_TRUE(gl_queries_usable);
  GlWindow::ortho(0, 16, 0, 16, -10, 10);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  auto square = [](float z) {
    const float quad[] = {2, 2, z, 14, 2, z, 14, 14, z, 2, 14, z};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
  };
  square(0); // eye space looks down -z: depth grows with -z
  uint32_t ids[2];
  gl_query_create(ids, 2);
  gl_query_begin(ids[0]);
  square(-5);
  gl_query_end();
  gl_query_begin(ids[1]);
  square(5);
  gl_query_end();
  EXPECT_EQ(gl_query_result(ids[0], true), 0);
  EXPECT_GT(gl_query_result(ids[1], true), 0);
  glFinish();
  EXPECT_GT(gl_query_result(ids[1], false), 0) << "finished, so there without waiting";
  gl_query_destroy(ids, 2);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(CullingQueries, AnswerWhetherSamplesPass) {
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  expect_queries_answer();
  gl.close();
}

// GL 1.5 without the yes-or-no query: the samples are counted.
TEST(CullingQueries, AnswerByCountingUnderGlOnePointFive) {
  const char* name = "CullingQueries.AnswerByCountingUnderGlOnePointFive";
  if (gl_rerun_with("MESA_GL_VERSION_OVERRIDE", "1.5", name) ||
      gl_rerun_with("MESA_EXTENSION_OVERRIDE", "-GL_ARB_occlusion_query2", name))
    return;
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  expect_queries_answer();
  gl.close();
}

// A mesh of one top face per column of the chunk's 16 x 16, at height 3.
struct chunk_result flat_result(struct chunk* c) {
  struct chunk_result r = {};
  r.x = c->x;
  r.z = c->z;
  r.max_y = 4;
  tesselator_create(&r.mesh, VERTEX_SHORT, false);
  for (int q = 0; q < 256; q++)
    tesselator_add_cube_face(&r.mesh, FACE_POS_Y, c->x * 16 + q % 16, 3, c->z * 16 + q / 16);
  // All of it in the run of top faces of the lowest section, whose box is the layer they lie in.
  for (int k = 0; k <= CHUNK_RUNS; k++)
    r.runs.first[k] = k <= chunk_run(4, 0) ? 0 : 256;
  const int16_t layer[6] = {(int16_t)(c->x * 16),      4, (int16_t)(c->z * 16),
                            (int16_t)(c->x * 16 + 16), 4, (int16_t)(c->z * 16 + 16)};
  const int16_t none[6] = {1, 1, 1, 0, 0, 0};
  for (int s = 0; s < CHUNK_SECTIONS; s++)
    memcpy(r.runs.box[s], s == 0 ? layer : none, sizeof(layer));
  r.minimap_tile = (uint8_t*)calloc(16 * 16, 4);
  return r;
}

// A process whose GL has no occlusion queries: culling on, every chunk in view is still drawn,
// and the log says why once.
TEST(CullingWithoutQueries, EveryChunkInViewIsDrawn) {
  const char* name = "CullingWithoutQueries.EveryChunkInViewIsDrawn";
  if (gl_rerun_with("MESA_GL_VERSION_OVERRIDE", "1.4", name) ||
      gl_rerun_with("MESA_EXTENSION_OVERRIDE", "-GL_ARB_occlusion_query -GL_ARB_occlusion_query2",
                    name))
    return;
  GlWindow gl;
  ASSERT_TRUE(gl.open(64, 64));
  EXPECT_FALSE(gl_queries_usable);
  chunk_prepare();
  texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
  for (int z = 10; z < 14; z++) {
    for (int x = 10; x < 14; x++) {
      struct chunk_result r = flat_result(&chunks[z][x]);
      bqueue_put(&chunk_result_queue, &r);
    }
  }
  chunk_update();
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  settings_defaults(&settings);
  ASSERT_EQ(settings.occlusion_culling, 1) << "on by default";
  // A view that holds the whole world.
  GlWindow::ortho(-4000, 4000, -4000, 4000, -4000, 4000);
  frustum_update();
  while (glGetError() != GL_NO_ERROR) {
  }
  for (int frame = 0; frame < 3; frame++) {
    chunk_draw_visible(190, 50, 190);
    EXPECT_EQ(chunk_drawn_count.listed, 16);
    EXPECT_EQ(chunk_drawn_count.drawn, 16) << "frame " << frame;
    EXPECT_EQ(chunk_drawn_count.quads, 16 * 256);
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  log_set_file(nullptr);
  rewind(log);
  char line[512];
  int told = 0;
  while (fgets(line, sizeof(line), log))
    told += strstr(line, "INFO") && strstr(line, "No occlusion queries") != nullptr;
  fclose(log);
  EXPECT_EQ(told, 1);
  texture_release(&texture_minimap);
  gl.close();
}

} // namespace
