#include "game/map_debris.h"

#include "reset_fixture.h"

#include "gl_window.h"
#include "render/matrix.h"
#include "world/map.h"
#include "world/map_collapse.h"
#include "world_load.h"

#include <gtest/gtest.h>

namespace {

// A red block at (100, 5, 100) broken off its support, seen from +z through a window that
// shows exactly its +z face.
struct DebrisRenderTest : ResetTest {
  GlWindow gl;
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_TRUE(gl.open(16, 16));
    world_empty();
    map_set(100, 5, 100, 0x0000FF);
    map_set(100, 4, 100, 0x808080);
    map_set(100, 4, 100, -1);
    map_check_collapse(100, 4, 100);
    map_collapse_wait();
    map_debris_update(0);
    GlWindow::ortho(100, 101, 5, 6, -200, 200);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Without culling the back face would blend in too, unless the depth pass hides it.
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    hashtable_remove_if(&map_debris_table, nullptr, [](const void*, void* value, void*) {
      struct map_debris* d = (struct map_debris*)value;
      hashtable_destroy(&d->blocks);
      if (d->uploaded)
        gl_buffer_destroy(&d->buffer);
      else
        tesselator_free(&d->mesh);
      return true;
    });
    gl.close();
    ResetTest::TearDown();
  }
};

TEST_F(DebrisRenderTest, DrawsTheNearestFacesOnceTranslucent) {
  ASSERT_EQ(map_debris_table.count, 1);
  int32_t id = map_debris_next_id - 1;
  struct map_debris* d = (struct map_debris*)hashtable_find(&map_debris_table, &id);
  ASSERT_NE(d, nullptr);

  map_debris_render();
  // The +z face: red 255 * 0.6 = 153, at alpha 204 over black: 153 * 0.8 = 122.
  unsigned p = GlWindow::pixel(8, 8);
  EXPECT_NEAR((int)(p >> 16), 122, 2);
  EXPECT_EQ(p & 0xFFFF, 0u);
  EXPECT_EQ(d->uploaded, 1);
  EXPECT_EQ(d->mesh.vertices, nullptr) << "the mesh is freed once on the GPU side";
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

  // Drawn again from the buffer; moved half a block to the right, half the window is empty.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  d->position[0] += 0.5F;
  map_debris_render();
  EXPECT_EQ(GlWindow::pixel(2, 8), 0u);
  EXPECT_NEAR((int)(GlWindow::pixel(13, 8) >> 16), 122, 2);
}

} // namespace
