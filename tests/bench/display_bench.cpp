// Frames of a real map at 800 x 600 under the GL the machine has, and the time from loading a
// map until every chunk is on the GPU.
#include "main_display.h"

#include "camera.h"
#include "chunk.h"
#include "file.h"
#include "glx.h"
#include "hud.h"
#include "main.h"
#include "map.h"
#include "texture.h"
#include "world_load.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

GLFWwindow* frame_window = nullptr;

// An 800 x 600 window with the world's textures and the mesh workers, once per process.
bool open_world() {
  if (frame_window)
    return true;
  if (!glfwInit())
    return false;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  frame_window = glfwCreateWindow(800, 600, "frames", nullptr, nullptr);
  if (!frame_window)
    return false;
  glfwMakeContextCurrent(frame_window);
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK)
    return false;
  gl_check_version();
  glViewport(0, 0, 800, 600);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDepthFunc(GL_LEQUAL);
  settings_defaults(&settings);
  settings.show_news = 0;
  map_init();
  chunk_init();
  texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);
  uint8_t* gradient = (uint8_t*)malloc(512 * 512 * 4);
  texture_gradient_pixels(gradient);
  texture_upload_pixels(&texture_gradient, 512, 512, gradient, true);
  texture_set_filter(&texture_gradient, TEXTURE_FILTER_LINEAR);
  hud_active = &hud_game;
  return true;
}

// The vertices of the chunks a frame from the camera draws, for judging the frame times.
double visible_vertices() {
  static std::vector<struct chunk_visible> list;
  int r = (int)((settings.render_distance + 15) / 16 + 1);
  list.resize((size_t)(2 * r + 32) * (2 * r + 32));
  int count = chunk_visible_list(camera_x, camera_z, list.data());
  double vertices = 0;
  for (int k = 0; k < count; k++)
    vertices += list[k].chunk->created ? list[k].chunk->buffer.size : 0;
  return vertices;
}

bool load_fixture(benchmark::State& state) {
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-a.vxl";
  if (!file_exists(path.c_str())) {
    state.SkipWithError("the shared map fixtures are absent");
    return false;
  }
  if (!open_world()) {
    state.SkipWithError("no display");
    return false;
  }
  static bool loaded = false;
  if (!loaded) {
    world_load(path.c_str());
    loaded = true;
  }
  return true;
}

void BM_FrameFirstPerson(benchmark::State& state) {
  if (!load_fixture(state))
    return;
  camera_mode = CAMERA_FREE;
  camera_x = 256;
  camera_z = 256;
  camera_y = 1;
  while (camera_y < 62 && !map_isair(256, (int)camera_y, 256))
    camera_y += 1;
  camera_y += 1.5F;
  camera_angle_h = 0.8F;
  camera_angle_v = 1.65F;
  for (auto _ : state) {
    display();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["vertices"] = visible_vertices();
}
BENCHMARK(BM_FrameFirstPerson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameFromAbove(benchmark::State& state) {
  if (!load_fixture(state))
    return;
  camera_mode = CAMERA_FREE;
  camera_x = 256;
  camera_y = 120;
  camera_z = 256;
  camera_angle_h = 0.8F;
  camera_angle_v = 2.6F;
  for (auto _ : state) {
    display();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["vertices"] = visible_vertices();
}
BENCHMARK(BM_FrameFromAbove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadUntilAllChunksAdopted(benchmark::State& state) {
  if (!load_fixture(state))
    return;
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-a.vxl";
  for (auto _ : state) {
    double seconds = world_load(path.c_str());
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LoadUntilAllChunksAdopted)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
