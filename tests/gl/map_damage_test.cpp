#include "render/map_damage.h"

#include "reset_fixture.h"

#include "gl_window.h"
#include "platform/clock.h"
#include "platform/tesselator.h"
#include "render/matrix.h"
#include "world/map.h"

#include <gtest/gtest.h>

namespace {

// Looking down -z at the +z face of the floor block at the origin, which fills the window.
struct DamageOverlayTest : ResetTest {
  GlWindow gl;
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_TRUE(gl.open(16, 16));
    GlWindow::ortho(0, 1, 0, 1, -10, 10);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The world's face, drawn first in white.
    struct tesselator face;
    tesselator_create(&face, VERTEX_SHORT, false);
    tesselator_set_color(&face, 0xFFFFFFFF);
    tesselator_add_cube_face(&face, FACE_POS_Z, 0, 0, 0);
    tesselator_draw(&face, true);
    tesselator_free(&face);
  }
  void TearDown() override {
    gl.close();
    ResetTest::TearDown();
  }
};

TEST_F(DamageOverlayTest, DarkensDamagedFacesAndForgetsStaleDamage) {
  map_set(0, 0, 1, -1); // the face looks at air, as the faces the world shows do
  map_damage(0, 0, 0, 100);
  map_damage(5, 0, 5, 20);
  map_damage(9, 30, 9, 20); // on air: dropped at the next pass
  uint32_t stale = map_position_key(5, 0, 5);
  ((struct map_damage_entry*)hashtable_find(&map_damage_table, &stale))->time = clock_now() - 11.0F;

  map_damage_render();
  // Full damage is black at alpha 191 over the white face: 255 * (1 - 191 / 255) = 64.
  unsigned p = GlWindow::pixel(8, 8);
  EXPECT_NEAR((int)(p >> 16), 64, 2);
  EXPECT_NEAR((int)(p & 0xFF), 64, 2);
  EXPECT_EQ(map_damage_get(0, 0, 0), 100);
  EXPECT_EQ(map_damage_get(5, 0, 5), 0) << "more than 10 s old";
  EXPECT_EQ(map_damage_get(9, 30, 9), 0) << "no longer a block";
  EXPECT_EQ(map_damage_table.count, 1);
  GLint depth_func;
  glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
  EXPECT_EQ(depth_func, GL_LEQUAL);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

} // namespace
