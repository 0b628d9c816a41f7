// The world pass on a generated map from a fixed camera, against golden images.
#include "game/session.h"
#include "main_display.h"

#include "core/file.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "platform/clock.h"
#include "platform/texture.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/model.h"
#include "test_reset.h"
#include "world/map.h"
#include "world_load.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One size for the window, the settings and the golden images. Changing it means writing the
// golden images anew.
const int W = 160, H = 120;

std::vector<uint8_t> read_frame() {
  return gl_read_frame(W, H);
}

// Compares with the golden image, or writes it when CORVANE_WRITE_GOLDEN is set.
void expect_matches_golden(const std::vector<uint8_t>& frame, const char* name) {
  std::string path = std::string(TEST_FIXTURES_DIR) + "/" + name;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = W;
  image.height = H;
  image.format = PNG_FORMAT_RGBA;
  // In this mode nothing is compared: the frame becomes the new golden image and the function
  // returns.
  if (getenv("CORVANE_WRITE_GOLDEN")) {
    // GL rows run bottom-up; the image's top-down.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, frame.data(), -(png_int_32)(W * 4),
                                        nullptr));
    return;
  }
  png_image golden = {};
  golden.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&golden, path.c_str())) << path;
  golden.format = PNG_FORMAT_RGBA;
  // The golden image must be W x H, because the row stride is fixed at W * 4 and the loop below
  // indexes it by the frame's size. The negative stride stores its rows bottom-up.
  std::vector<uint8_t> expected(PNG_IMAGE_SIZE(golden));
  ASSERT_TRUE(
      png_image_finish_read(&golden, nullptr, expected.data(), -(png_int_32)(W * 4), nullptr));
  // Both are read bottom-up, in GL's row order.
  int off = 0;
  for (size_t k = 0; k < frame.size(); k++)
    off += abs((int)frame[k] - (int)expected[k]) > 24;
  // A frame has 160 * 120 * 4 = 76800 channel values, so fewer than 768 of them may be off. This
  // leaves room for small differences between drivers while a missing object still fails.
  EXPECT_LT(off, (int)frame.size() / 100) << "channels off by more than 24 against " << name;
}

// The game screen without its overlay and its items in front of the world: the world alone.
struct hud_screen world_only;

struct WorldTest : testing::Test {
  GlWindow gl;
  char saved[4096];
  void SetUp() override {
    // The mesh workers first: the reset then keeps the chunk table they work for.
    static bool ready = (map_init(), chunk_init(), true);
    (void)ready;
    test_reset();
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    ASSERT_TRUE(gl.open(W, H));
    settings.window_width = W;
    settings.window_height = H;
    texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
    texture_gradient_create();

    world_forget_meshes();
    ASSERT_GE(world_load("maps/hills.vxl"), 0) << "the hills did not load";
    world_only = hud_game;
    world_only.draw_overlay = nullptr;
    world_only.draw_scene = nullptr;
    hud_active = &world_only;
    camera_place(200, 50, 180);
    camera_set_angles(0.6F, 1.9F);
  }
  void TearDown() override {
    texture_release(&texture_gradient);
    texture_release(&texture_minimap);
    gl.close();
    EXPECT_EQ(chdir(saved), 0);
    test_reset();
  }
};

TEST_F(WorldTest, BothFogVariantsAndACameraInsideABlock) {
  settings.smooth_fog = 0;
  display();
  expect_matches_golden(read_frame(), "world_fog_texture.png");

  // The smooth fog has meshes of its own, as applying the setting makes them.
  settings.smooth_fog = 1;
  ASSERT_GE(world_load("maps/hills.vxl"), 0);
  display();
  expect_matches_golden(read_frame(), "world_fog_smooth.png");

  // Under the hills only the clear colour shows.
  camera_place(256.5F, camera.y, 256.5F);
  int y = 1;
  while (y < 63 && map_isair(256, y, 256))
    y++;
  ASSERT_EQ(map_isair(256, y, 256), 0);
  camera_place(camera.x, (float)y + 0.5F, camera.z);
  display();
  std::vector<uint8_t> frame = read_frame();
  int other = 0;
  for (size_t k = 0; k < frame.size(); k += 4)
    other += (frame[k] << 16 | frame[k + 1] << 8 | frame[k + 2]) != 0x80E8FF;
  EXPECT_EQ(other, 0);
}

// The world's point seen at each pixel, from the depth buffer and the world pass's camera:
// x and z per pixel, NAN where only the sky shows.
std::vector<float> world_points() {
  std::vector<float> depth((size_t)W * H);
  glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  const float n = 0.1F, f = settings.render_distance + 64;
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_perspective(camera_fov(), (float)W / (float)H, n, f);
  const float p0 = matrix_projection[0], p5 = matrix_projection[5];
  matrix_select(matrix_view);
  matrix_identity();
  camera_apply();
  const float* v = matrix_view;
  std::vector<float> points((size_t)W * H * 2, NAN);
  for (int py = 0; py < H; py++)
    for (int px = 0; px < W; px++) {
      float d = depth[(size_t)py * W + px];
      if (d >= 1)
        continue;
      // Back from the window to the eye, then through the view's rotation and translation.
      float ze = -2 * n * f / ((f + n) - (2 * d - 1) * (f - n));
      float xe = (2 * ((float)px + 0.5F) / W - 1) * -ze / p0;
      float ye = (2 * ((float)py + 0.5F) / H - 1) * -ze / p5;
      float e[3] = {xe - v[12], ye - v[13], ze - v[14]};
      float* w = &points[((size_t)py * W + px) * 2];
      w[0] = v[0] * e[0] + v[1] * e[1] + v[2] * e[2];
      w[1] = v[8] * e[0] + v[9] * e[1] + v[10] * e[2];
    }
  matrix_select(matrix_model);
  return points;
}

// Shown once over black fog and once over white, a pixel differs by the fog's share of it,
// whatever the surface's colour: that share grows with the distance along the ground and is
// whole from the render distance on.
TEST_F(WorldTest, TheFogGrowsWithTheDistanceAlongTheGround) {
  settings.smooth_fog = 0;
  // The world alone: the game's objects are lit by the fog's colour. Every chunk in view is
  // drawn, as the culling would otherwise learn of the new view a frame late.
  test_match([&](auto& mr) { mr.mode = MODE_NONE; });
  settings.occlusion_culling = 0;
  const float distance = settings.render_distance;
  struct {
    float x, y, z, h, v;
  } views[] = {{200, 50, 180, 0.6F, 1.9F}, {256, 45, 256, 2.2F, 1.62F}};
  for (const auto& view : views) {
    camera_place(view.x, view.y, view.z);
    camera_set_angles(view.h, view.v);
    fog_color[0] = fog_color[1] = fog_color[2] = 0;
    display();
    std::vector<uint8_t> black = read_frame();
    fog_color[0] = fog_color[1] = fog_color[2] = 1;
    display();
    std::vector<uint8_t> white = read_frame();
    std::vector<float> points = world_points();
    int seen = 0, near = 0, whole = 0, off = 0, worst = 0;
    for (size_t k = 0; k < (size_t)W * H; k++) {
      if (std::isnan(points[k * 2]))
        continue;
      float r = hypotf(points[k * 2] - camera.x, points[k * 2 + 1] - camera.z);
      float share = std::min(r / distance, 1.0F) * 255;
      seen++;
      near += share < 128;
      whole += share == 255;
      for (int c = 0; c < 3; c++) {
        int error = abs(white[k * 4 + c] - black[k * 4 + c] - (int)lroundf(share));
        worst = std::max(worst, error);
        off += error > 3;
      }
    }
    // Both ends of the ramp are in view.
    EXPECT_GT(near, W * H / 10);
    EXPECT_GT(whole, W * H / 50);
    EXPECT_EQ(off, 0) << "of " << seen << " pixels, worst by " << worst << " grey levels";
  }
}

// Counts the pixels that are clearly red and clearly white.
void count_outline(const std::vector<uint8_t>& frame, int* red, int* white) {
  *red = *white = 0;
  for (size_t k = 0; k < frame.size(); k += 4) {
    // The clear colour 0x80E8FF has a red of 128, which is too low for either test, so open sky
    // adds to neither count.
    int r = frame[k], g = frame[k + 1], b = frame[k + 2];
    *red += r > 180 && g < 80 && b < 80;
    *white += r > 200 && g > 200 && b > 200;
  }
}

TEST_F(WorldTest, BlockOutlineIsWhiteOnlyWhileBlocksAreInHand) {
  settings.smooth_fog = 0;
  int y = 63;
  while (y > 0 && map_isair(256, y - 1, 256))
    y--;
  camera_set_mode(CAMERA_FIRST_PERSON);
  camera_place(256.5F, (float)y + 2.5F, 256.5F);
  camera_set_angles(0, 2.8F);
  int cell[3];
  ASSERT_TRUE(camera_pick_block(0, cell));
  struct player* local = test_player_slot(local_player.id);
  player_reset(local);
  local->tool_use_time = clock_now() + 100; // no building during the test

  int red0, white0, red, white;
  local->held_tool = TOOL_GUN;
  session_update(clock_now());
  display();
  count_outline(read_frame(), &red0, &white0);

  local->held_tool = TOOL_BLOCK;
  test_local([&](auto& lp) { lp.blocks = 0; });
  session_update(clock_now());
  display();
  count_outline(read_frame(), &red, &white);
  EXPECT_GT(red, red0 + 40) << "red with no blocks";
  EXPECT_LE(white, white0 + 2);

  test_local([&](auto& lp) { lp.blocks = 1; });
  session_update(clock_now());
  display();
  count_outline(read_frame(), &red, &white);
  EXPECT_GT(white, white0 + 40) << "white with a block in hand";
  EXPECT_LE(red, red0 + 2);
}

TEST_F(WorldTest, FirstPersonGunHiddenWhileAiming) {
  static bool loaded = (model_load_all(), true);
  (void)loaded;
  camera_set_mode(CAMERA_FIRST_PERSON);
  camera_set_angles(camera.angle_h, 1.5F);
  struct player* local = test_player_slot(local_player.id);
  player_reset(local);
  local->alive = local->connected = 1;
  local->held_tool = TOOL_GUN;
  local->tool_use_time = local->tool_switch_time = clock_now() - 10;
  local->visual_pos[0] = camera.x;
  local->visual_pos[1] = camera.y - 1.1F;
  local->visual_pos[2] = camera.z;
  struct camera_state view = camera;
  view.first_person_height = local->visual_pos[1];
  camera_restore(&view);
  camera_view_direction(local->orientation_smooth);

  world_only.show_first_person = 0;
  display();
  std::vector<uint8_t> without = read_frame(), without_aiming;
  world_only.show_first_person = 1;
  display(); // builds the gun's model
  display();
  std::vector<uint8_t> with_gun = read_frame();
  // Aiming narrows the view: compare with the same view without the first-person item.
  local->weapon_input = PLAYER_INPUT_SECONDARY;
  display();
  std::vector<uint8_t> aiming = read_frame();
  world_only.show_first_person = 0;
  display();
  without_aiming = read_frame();

  auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t k = 0; k < a.size(); k += 4)
      n += abs(a[k] - b[k]) + abs(a[k + 1] - b[k + 1]) + abs(a[k + 2] - b[k + 2]) > 30;
    return n;
  };
  EXPECT_GT(differing(without, with_gun), 100) << "the gun shows in front of the world";
  EXPECT_EQ(differing(without_aiming, aiming), 0) << "no gun while aiming";
}

TEST_F(WorldTest, TheIntelShowsUntilItIsCarried) {
  static bool loaded = (model_load_all(), true);
  (void)loaded;
  // Against the sky: the camera high above the hills, looking along +z at the intel.
  camera_place(256.5F, 62, 250);
  camera_set_angles(0, 1.5707964F);
  test_match([&](auto& mr) {
    mr = {};
    mr.mode = MODE_INTEL;
  });
  const float wire[3] = {256.5F, 254, 64 - 62};
  test_match([&](auto& mr) {
    memcpy(mr.intel.team_1_intel, wire, sizeof(wire));
    mr.placed = 1;
  });
  auto frame = [] {
    display();
    display(); // the first draw of a model builds it
    return read_frame();
  };
  std::vector<uint8_t> shown = frame();
  test_match([&](auto& mr) { mr.intel.intel_held = 1; });
  std::vector<uint8_t> carried = frame();
  int differing = 0;
  for (size_t k = 0; k < shown.size(); k += 4)
    differing += abs(shown[k] - carried[k]) + abs(shown[k + 1] - carried[k + 1]) > 40;
  EXPECT_GT(differing, 50) << "the intel in front of the camera";
  // Not placed, it is not drawn either.
  test_match([&](auto& mr) {
    mr.intel.intel_held = 0;
    mr.placed = 0;
  });
  EXPECT_TRUE(frame() == carried) << "an intel the server has not placed";
}

// The menu screens draw over the clear colour alone, whatever world is loaded.
TEST_F(WorldTest, TheMenusHideTheWorld) {
  display();
  std::vector<uint8_t> game = read_frame();
  auto sky = [](const std::vector<uint8_t>& frame) {
    int n = 0;
    for (size_t k = 0; k < frame.size(); k += 4)
      n += (frame[k] << 16 | frame[k + 1] << 8 | frame[k + 2]) == 0x80E8FF;
    return n;
  };
  // Proves first that the loaded world fills more than a quarter of the 19200 pixels. Without
  // this, an empty frame would let the menu checks pass.
  ASSERT_GT(W * H - sky(game), W * H / 4) << "the game screen shows the hills";
  for (struct hud_screen* menu : {&hud_servers, &hud_demos, &hud_settings, &hud_controls}) {
    // A copy without callbacks leaves only what display() draws by itself for that screen, so a
    // single pixel of the world would break the count.
    struct hud_screen bare = *menu;
    bare.draw_overlay = nullptr;
    bare.draw_scene = nullptr;
    hud_active = &bare;
    display();
    EXPECT_EQ(sky(read_frame()), W * H) << (menu == &hud_servers ? "servers" : "another tab");
  }
}

} // namespace
