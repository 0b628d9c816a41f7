// The 21 models: parsing the files, building and drawing them in each style, and drawing them
// once built, against plain references in the same run: memcpy of the same file bytes, and the
// same cube faces drawn from client memory. Also the per-frame step of a full particle array.
#include "render/model.h"
#include "render/model_names.h"

#include "core/settings.h"
#include "game/particle.h"
#include "platform/glx.h"
#include "platform/tesselator.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "world/map.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct kv6_model* const all_models[] = {
    &model_playerdead,   &model_playerhead, &model_playertorso,
    &model_playertorsoc, &model_playerarms, &model_playerleg,
    &model_playerlegc,   &model_intel,      &model_cp,
    &model_semi,         &model_smg,        &model_shotgun,
    &model_spade,        &model_block,      &model_grenade,
    &model_semitracer,   &model_smgtracer,  &model_shotguntracer,
    &model_semicasing,   &model_smgcasing,  &model_shotguncasing,
};
GLFWwindow* window = nullptr;

// An 800 x 600 window with the models loaded, once per process; made current on every call.
bool open_models(benchmark::State& state) {
  if (!window) {
    if (!glfwInit()) {
      state.SkipWithError("no display");
      return false;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(800, 600, "models", nullptr, nullptr);
    if (!window) {
      state.SkipWithError("no window");
      return false;
    }
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
      state.SkipWithError("no GL entry points");
      return false;
    }
    gl_check_version();
    char saved[4096];
    if (!getcwd(saved, sizeof(saved)) || chdir(RUN_DIR) != 0) {
      state.SkipWithError("no run directory");
      return false;
    }
    model_load_all();
    if (chdir(saved) != 0)
      return false;
    uint8_t* zero = (uint8_t*)calloc(1, 4);
    texture_upload_pixels(&texture_zero, 1, 1, zero, true);
  }
  glfwMakeContextCurrent(window);
  glViewport(0, 0, 800, 600);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  settings_defaults(&settings);
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_perspective(70, 800.0F / 600.0F, 0.1F, 100);
  matrix_upload_projection();
  matrix_select(matrix_view);
  matrix_identity();
  model_set_light(-1, -1, -1);
  return true;
}

// Every model side by side in front of the camera.
void draw_all() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  int i = 0;
  for (struct kv6_model* m : all_models) {
    matrix_select(matrix_model);
    matrix_identity();
    matrix_translate((float)(i % 7) - 3, (float)(i / 7) - 1, -6);
    matrix_upload_modelview();
    model_draw(m, i % 3);
    i++;
  }
}

std::vector<std::vector<uint8_t>> read_files() {
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : model_names) {
    std::ifstream in(std::string(RUN_DIR) + "/kv6/" + name + ".kv6", std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

void BM_Kv6LoadAll(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> files = read_files();
  struct kv6_model m = {};
  size_t bytes = 0;
  for (auto _ : state)
    for (const auto& f : files) {
      kv6_load(&m, f.data(), f.size());
      bytes += f.size();
    }
  free(m.voxels);
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_Kv6LoadAll);

// Reference: copying the same bytes.
void BM_Kv6MemcpyReference(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> files = read_files();
  std::vector<uint8_t> target(1 << 16);
  size_t bytes = 0;
  for (auto _ : state)
    for (const auto& f : files) {
      memcpy(target.data(), f.data(), f.size());
      benchmark::ClobberMemory();
      bytes += f.size();
    }
  state.SetBytesProcessed((int64_t)bytes);
}
BENCHMARK(BM_Kv6MemcpyReference);

// Argument: settings.voxlap_models. Every iteration drops the buffers, then builds and draws
// all 21 models (cube models take their second draw to show).
void BM_ModelBuildAndDrawAll(benchmark::State& state) {
  if (!open_models(state))
    return;
  settings.voxlap_models = (int)state.range(0);
  for (auto _ : state) {
    model_release_all();
    if (!settings.voxlap_models)
      draw_all();
    draw_all();
    glFinish();
  }
  model_release_all();
}
BENCHMARK(BM_ModelBuildAndDrawAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// All 21 models drawn once, already built.
void BM_ModelDrawAll(benchmark::State& state) {
  if (!open_models(state))
    return;
  settings.voxlap_models = (int)state.range(0);
  model_release_all();
  draw_all();
  for (auto _ : state) {
    draw_all();
    glFinish();
  }
  model_release_all();
}
BENCHMARK(BM_ModelDrawAll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference: every visible face of the 21 models as one mesh drawn from client memory.
void BM_ModelFacesFromMemoryReference(benchmark::State& state) {
  if (!open_models(state))
    return;
  struct tesselator mesh;
  tesselator_create(&mesh, VERTEX_FLOAT, true);
  for (const struct kv6_model* m : all_models)
    for (int i = 0; i < m->voxel_count; i++)
      for (int face = 0; face < 6; face++)
        if (m->voxels[i].visfaces >> face & 1)
          tesselator_add_cube_face_float(&mesh, face, m->scale * m->voxels[i].x,
                                         m->scale * m->voxels[i].z, m->scale * m->voxels[i].y,
                                         m->scale);
  matrix_select(matrix_model);
  matrix_identity();
  matrix_translate(0, 0, -6);
  matrix_upload_modelview();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tesselator_draw(&mesh, true);
    glFinish();
  }
  state.counters["quads"] = (double)mesh.quad_count;
  tesselator_free(&mesh);
}
BENCHMARK(BM_ModelFacesFromMemoryReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One sub-step of 256 particles bursting and bouncing on the floor of an empty map.
void BM_ParticlesUpdate(benchmark::State& state) {
  if (!map_data.solids)
    map_init();
  if (!particles.data)
    particle_init();
  for (auto _ : state) {
    if (particles.count < 256) {
      state.PauseTiming();
      locked_array_update(&particles, nullptr, [](void*, void*) { return true; });
      particle_create(0x505050, 256, 2, 256, 20, 1.5F, 256, 0.1F, 0.5F);
      state.ResumeTiming();
    }
    particles_update(1.0F / 60.0F);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ParticlesUpdate);

} // namespace
