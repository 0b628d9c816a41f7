// Meshes as the world pass shows them: a result of a replaced world is never adopted, and a
// real map looks the same whether its faces are joined into larger quads or not.
#include "world/chunk_mesh.h"

#include "core/file.h"
#include "core/settings.h"
#include "game/camera.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "main_display.h"
#include "platform/texture.h"
#include "render/chunk.h"
#include "world/map.h"
#include "world_load.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(ChunkAdoption, AMeshOfAReplacedWorldIsDropped) {
  GlWindow gl;
  ASSERT_TRUE(gl.open(16, 16));
  static bool ready = (map_init(), chunk_prepare(), true);
  (void)ready;
  texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
  struct chunk* c = &chunks[5][7];

  // A pillar up to y = 40 in the old world, one up to y = 20 in the new one; no chunk marks.
  void (*notify)(int, int, int) = map_on_block_change;
  map_on_block_change = nullptr;
  map_load(nullptr, 0);
  for (int y = 1; y <= 40; y++)
    map_set(7 * 16 + 3, y, 5 * 16 + 3, 0x4080C0);
  struct chunk_result old_world = world_mesh_now(7, 5);
  ASSERT_EQ(old_world.max_y, 41);
  map_load(nullptr, 0);
  for (int y = 1; y <= 20; y++)
    map_set(7 * 16 + 3, y, 5 * 16 + 3, 0x4080C0);
  map_on_block_change = notify;
  struct chunk_result new_world = world_mesh_now(7, 5);
  ASSERT_EQ(new_world.max_y, 21);

  // The old world's mesh arrives last, as from a worker that was slow to finish it.
  uint32_t new_quads = new_world.mesh.quad_count;
  bqueue_put(&chunk_result_queue, &new_world);
  bqueue_put(&chunk_result_queue, &old_world);
  EXPECT_EQ(chunk_update(), 2);
  EXPECT_TRUE(c->created);
  EXPECT_EQ(c->max_y, 21);
  EXPECT_EQ(c->buffer.size, new_quads * 4);

  // Alone, it is dropped as well, and the chunk keeps the mesh it has.
  map_load(nullptr, 0);
  old_world = world_mesh_now(7, 5); // of the bare floor
  ASSERT_EQ(old_world.max_y, 1);
  map_load(nullptr, 0);
  bqueue_put(&chunk_result_queue, &old_world);
  EXPECT_EQ(chunk_update(), 1);
  EXPECT_EQ(c->max_y, 21);
  EXPECT_EQ(c->buffer.size, new_quads * 4);
  texture_release(&texture_minimap);
  gl.close();
}

const int W = 320, H = 240;

std::vector<uint8_t> read_frame() {
  return gl_read_frame(W, H);
}

// The game screen without its overlay and its items in front of the world: the world alone.
struct hud_screen world_only;

struct GreedyImageTest : testing::Test {
  GlWindow gl;
  char saved[4096];
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(RUN_DIR), 0);
    ASSERT_TRUE(gl.open(W, H));
    settings_defaults(&settings);
    settings.window_width = W;
    settings.window_height = H;
    // Meshing alone is compared: culling may show a chunk that comes into view a frame late,
    // and each view's frames follow a jump of the camera.
    settings.occlusion_culling = 0;
    static bool ready = (map_init(), chunk_init(), true);
    (void)ready;
    texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
    uint8_t* gradient = (uint8_t*)malloc(512 * 512 * 4);
    texture_gradient_pixels(gradient);
    texture_upload_pixels(&texture_gradient, 512, 512, gradient, true);
    texture_set_filter(&texture_gradient, TEXTURE_FILTER_LINEAR);
    world_only = hud_game;
    world_only.draw_overlay = nullptr;
    world_only.draw_scene = nullptr;
    hud_active = &world_only;
    camera_set_mode(CAMERA_FREE);
  }
  void TearDown() override {
    if (!gl.window)
      return;
    texture_release(&texture_gradient);
    texture_release(&texture_minimap);
    hud_active = nullptr;
    hashtable_clear(&map_damage_table);
    settings_defaults(&settings);
    gl.close();
    ASSERT_EQ(chdir(saved), 0);
  }
};

// A camera: place and angles.
struct view {
  float x, y, z, angle_h, angle_v;
};
// Views of real-b: over the middle of the map from high up, along the ground, and close to a
// building. Views of the hills, whose every block has a colour of its own: far over them to the
// edge of the render distance, and low over a slope.
const struct {
  const char* name;
  const char* path; // in the run directory, or of the shared fixtures when it starts with /
  std::vector<view> views;
} maps[] = {
    {"real-b",
     "/real-b.vxl",
     {{256, 60, 200, 0.6F, 2.3F}, {180, 40, 300, 2.2F, 2.05F}, {230, 30, 250, 1.2F, 2.0F}}},
    {"hills", "maps/hills.vxl", {{200, 48, 180, 0.6F, 2.2F}, {300, 40, 300, 2.5F, 2.2F}}},
};

std::string map_file(const char* path) {
  return path[0] == '/' ? std::string(SHARED_FIXTURES_DIR) + path : std::string(path);
}

// Each view of a map as it is meshed now, without damage and with the damage overlay on the top
// blocks of the columns around the middle of the view, and the quads drawn.
struct view_frames {
  std::vector<uint8_t> clean, damaged;
  int quads;
};
std::vector<view_frames> frames(const std::string& map_path, const std::vector<view>& views) {
  std::vector<view_frames> out;
  // Buffers made again, in the mode now in force.
  chunk_release_buffers();
  EXPECT_GE(world_load(map_path.c_str()), 0) << map_path << " did not load";
  for (const auto& v : views) {
    camera_place(v.x, v.y, v.z);
    camera_set_angles(v.angle_h, v.angle_v);
    hashtable_clear(&map_damage_table);
    view_frames f;
    display();
    f.clean = read_frame();
    f.quads = chunk_drawn_count.quads;
    // The first block along the middle of the view.
    float direction[3];
    camera_view_direction(direction);
    float t = 0;
    while (t < 300 &&
           map_isair(map_floor(v.x + direction[0] * t), map_floor(v.y + direction[1] * t),
                     map_floor(v.z + direction[2] * t)))
      t += 0.25F;
    EXPECT_LT(t, 300) << "the view's middle shows the ground";
    int cx = map_floor(v.x + direction[0] * t), cz = map_floor(v.z + direction[2] * t);
    for (int x = cx - 4; x <= cx + 4; x++)
      for (int z = cz - 4; z <= cz + 4; z++) {
        int y = map_size_y - 1;
        while (y > 0 && map_isair(x, y, z))
          y--;
        map_damage(x, y, z, 50);
      }
    display();
    f.damaged = read_frame();
    out.push_back(f);
  }
  return out;
}

// The largest difference of a pixel's channels.
int pixel_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t k) {
  int d = 0;
  for (int c = 0; c < 3; c++)
    d = std::max(d, abs((int)a[k + c] - (int)b[k + c]));
  return d;
}

// Joined faces, whatever their colour, look as the plain mesh does, from buffers and from
// display lists; on the hills they take far fewer quads.
TEST_F(GreedyImageTest, MapsLookTheSameWithFacesJoined) {
  const struct { int ambient_occlusion, force_displaylist; } modes[] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& map : maps) {
    std::string path = map_file(map.path);
    if (!file_exists(path.c_str())) {
      printf("%s is absent: not compared\n", path.c_str());
      continue;
    }
    for (const auto& mode : modes) {
      settings.ambient_occlusion = mode.ambient_occlusion;
      settings.force_displaylist = 0;
      settings.greedy_meshing = 0;
      std::vector<view_frames> plain = frames(path, map.views);
      settings.force_displaylist = mode.force_displaylist;
      settings.greedy_meshing = 1;
      std::vector<view_frames> joined = frames(path, map.views);
      settings.force_displaylist = 0;
      ASSERT_EQ(plain.size(), joined.size());
      for (size_t v = 0; v < plain.size(); v++) {
        SCOPED_TRACE(testing::Message()
                     << map.name << " view " << v << ", ambient occlusion "
                     << mode.ambient_occlusion << ", display lists " << mode.force_displaylist);
        // Pixels a little off (rounding), and pixels that show something else (a crack between
        // quads, a texel of another face); the pixels the damage overlay darkens.
        int rounding = 0, other = 0, largest = 0, sky = 0, damaged[2] = {0, 0};
        for (size_t k = 0; k < plain[v].damaged.size(); k += 4) {
          int d = pixel_difference(plain[v].damaged, joined[v].damaged, k);
          rounding += d > 0 && d <= 2;
          other += d > 2;
          largest = std::max(largest, d);
          const uint8_t* p = &plain[v].clean[k];
          sky += (p[0] << 16 | p[1] << 8 | p[2]) == 0x80E8FF;
          damaged[0] += pixel_difference(plain[v].clean, plain[v].damaged, k) > 2;
          damaged[1] += pixel_difference(joined[v].clean, joined[v].damaged, k) > 2;
        }
        printf("%s view %zu, ambient occlusion %d, display lists %d: of %d pixels %d are off by 1 "
               "or 2, %d by more (at most %d); the damage darkens %d, joined %d; %d quads, "
               "joined %d\n",
               map.name, v, mode.ambient_occlusion, mode.force_displaylist, W * H, rounding, other,
               largest, damaged[0], damaged[1], plain[v].quads, joined[v].quads);
        EXPECT_LT(sky, W * H * 3 / 4) << "the view shows the map";
        EXPECT_GT(damaged[0], 100) << "the damage overlay shows";
        EXPECT_LE(rounding, W * H / 400);
        EXPECT_LE(other, W * H / 2000);
        EXPECT_LE(abs(damaged[1] - damaged[0]), W * H / 2000);
        EXPECT_GT(plain[v].quads, 0);
        // A display list is drawn whole: its count is the chunk's, not the view's.
        if (!strcmp(map.name, "hills") && !mode.ambient_occlusion && !mode.force_displaylist)
          EXPECT_LT(joined[v].quads * 2, plain[v].quads) << "the hills' faces join";
      }
    }
  }
}

} // namespace
