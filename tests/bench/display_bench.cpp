// Frames of a real map, with the game screen's overlay, at 800 x 600 under the GL the machine has,
// and the time from loading a map until every chunk is on the GPU.
#include "main_display.h"

#include "bench_window.h"

#include "core/config.h"
#include "core/file.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "hud/hud.h"
#include "hud/hud_game.h"
#include "platform/font.h"
#include "platform/glx.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "test_reset.h"
#include "world/map.h"
#include "world_load.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

GLFWwindow* frame_window = nullptr;

// An 800 x 600 window with the world's textures and the mesh workers, once per process.
bool open_world() {
  bool fresh = !frame_window;
  if (!bench_window(&frame_window, "frames"))
    return false;
  if (!fresh)
    return true;
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDepthFunc(GL_LEQUAL);
  map_init();
  chunk_init();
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

// From the shared reset, the game screen on the first shared map.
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
  test_reset();
  if (world_load(path.c_str()) < 0) {
    state.SkipWithError("the map did not load");
    return false;
  }
  hud_active = &hud_game;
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
  test_reset();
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
  test_reset();
}
BENCHMARK(BM_FrameFromAbove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay alone: first person with the gun, the scoreboard of 32 players (argument 1),
// six chat and kill-feed lines and the minimap. Compare with a whole frame above.
void BM_GameOverlay(benchmark::State& state) {
  if (!load_fixture(state))
    return;
  camera_mode = CAMERA_FIRST_PERSON;
  camera_x = camera_z = 256;
  for (int id = 0; id < 32; id++) {
    struct player* p = &players[id];
    snprintf(p->name, sizeof(p->name), "Player%02i", id);
    p->connected = p->alive = 1;
    p->team = (uint8_t)(id % 2);
    p->score = id * 7 % 13;
  }
  local_player_id = 0;
  players[0].held_tool = TOOL_GUN;
  for (int k = 0; k < 6; k++) {
    chat_add(0, 0xFFFFFF, "A chat line that is about as long as most of them are");
    chat_add(1, 0x0000FF, "Player03 killed Player04 (Headshot)");
  }
  key_states[BIND_VIEW_SCORE] = (int)state.range(0);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    hud_game_draw_overlay(nullptr, 1, 1);
    glFinish();
  }
  test_reset();
}
BENCHMARK(BM_GameOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadUntilAllChunksAdopted(benchmark::State& state) {
  if (!load_fixture(state))
    return;
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-a.vxl";
  for (auto _ : state) {
    double seconds = world_load(path.c_str());
    if (seconds < 0) {
      state.SkipWithError("the map did not load");
      break;
    }
    state.SetIterationTime(seconds);
  }
  test_reset();
}
BENCHMARK(BM_LoadUntilAllChunksAdopted)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
