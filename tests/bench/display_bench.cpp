// Frames of the two real maps and a generated hilly one, from the client's benchmark views
// (first person at the centre, turning, and from above), with the game screen's overlay, at
// 800 x 600 under the GL the machine has; and the time from loading a map until every chunk
// is on the GPU.
#include "main_bench.h"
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
  int count = chunk_visible_list(camera.x, camera.z, list.data());
  double vertices = 0;
  for (int k = 0; k < count; k++)
    vertices += list[k].chunk->created ? list[k].chunk->buffer.size : 0;
  return vertices;
}

// The maps the frames are drawn on: the two real ones and the build's generated hills.
const char* const frame_maps[] = {"real-a", "real-b", "hills"};

std::string frame_map_path(int which) {
  if (which == 2)
    return std::string(RUN_DIR) + "/maps/hills.vxl";
  return std::string(SHARED_FIXTURES_DIR) + "/" + frame_maps[which] + ".vxl";
}

// The map of that index in the world, with every chunk on the GPU.
bool load_map(benchmark::State& state, int which) {
  std::string path = frame_map_path(which);
  if (!file_exists(path.c_str())) {
    state.SkipWithError(which == 2 ? "the build's maps/hills.vxl is absent"
                                   : "the shared map fixtures are absent");
    return false;
  }
  if (!open_world()) {
    state.SkipWithError("no display");
    return false;
  }
  // From the shared reset: the map is loaded anew for each benchmark.
  test_reset();
  if (world_load(path.c_str()) < 0) {
    state.SkipWithError("the map did not load");
    return false;
  }
  hud_active = &hud_game;
  return true;
}

void frame_counters(benchmark::State& state, double vertices) {
  state.counters["fps"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["vertices"] = vertices;
  test_reset();
}

// The client's first-person benchmark view, turning a whole turn every 600 frames; the
// vertices are the mean of twelve directions. Unflushed, the GL is given each frame whole.
void frame_first_person(benchmark::State& state, int which, bool unflushed) {
  if (!load_map(state, which))
    return;
  if (unflushed)
    gl_flush_vertices = 0;
  if (!bench_stand_at_centre()) {
    state.SkipWithError("the player did not land");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    bench_view_first_person((float)(frame++ % 600) / 600.0F);
    display();
    glFinish();
  }
  double vertices = 0;
  for (int k = 0; k < 12; k++) {
    bench_view_first_person((float)k / 12.0F);
    display();
    vertices += visible_vertices() / 12;
  }
  frame_counters(state, vertices);
}

// The client's benchmark view from above.
void frame_from_above(benchmark::State& state, int which, bool unflushed) {
  if (!load_map(state, which))
    return;
  if (unflushed)
    gl_flush_vertices = 0;
  bench_view_from_above();
  for (auto _ : state) {
    display();
    glFinish();
  }
  frame_counters(state, visible_vertices());
}

// Map by map, and each as the client draws it against the frame given to the GL whole.
const int frames_registered = [] {
  for (int which = 0; which < 3; which++) {
    for (bool unflushed : {false, true}) {
      std::string map = std::string(frame_maps[which]) + (unflushed ? "/unflushed" : "");
      benchmark::RegisterBenchmark(("BM_FrameFirstPerson/" + map).c_str(), frame_first_person,
                                   which, unflushed)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_FrameFromAbove/" + map).c_str(), frame_from_above, which,
                                   unflushed)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return 0;
}();

// The overlay alone: first person with the gun, the scoreboard of 32 players (argument 1),
// six chat and kill-feed lines and the minimap. Compare with a whole frame above.
void BM_GameOverlay(benchmark::State& state) {
  if (!load_map(state, 0))
    return;
  camera_set_mode(CAMERA_FIRST_PERSON);
  camera_place(256, camera.y, 256);
  for (int id = 0; id < 32; id++) {
    test_player(id, [id](struct player& p) {
      snprintf(p.name, sizeof(p.name), "Player%02i", id);
      p.connected = p.alive = 1;
      p.team = (uint8_t)(id % 2);
      p.score = id * 7 % 13;
    });
  }
  local_set_id(0);
  test_player(0, [](struct player& p) { p.held_tool = TOOL_GUN; });
  for (int k = 0; k < 6; k++) {
    chat_add(0, 0xFFFFFF, "A chat line that is about as long as most of them are");
    chat_add(1, 0x0000FF, "Player03 killed Player04 (Headshot)");
  }
  window_binding_set(BIND_VIEW_SCORE, (int)state.range(0));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    hud_game_draw_overlay(nullptr, 1, 1);
    glFinish();
  }
  test_reset();
}
BENCHMARK(BM_GameOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From map_load until the last chunk is adopted, per map.
void BM_LoadUntilAllChunksAdopted(benchmark::State& state) {
  int which = (int)state.range(0);
  if (!load_map(state, which))
    return;
  std::string path = frame_map_path(which);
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
BENCHMARK(BM_LoadUntilAllChunksAdopted)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
