// Mesh upload through gl_buffer in both modes against a memcpy of the same bytes, filling a
// tesselator, and the view-frustum tests per box against the test per point.
#include "core/settings.h"
#include "platform/glx.h"
#include "platform/tesselator.h"
#include "render/matrix.h"
#include "test_reset.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const int MESH_QUADS = 20000; // about one busy chunk

// A hidden window made on first use; false, with the benchmark skipped, when there is none.
bool bench_gl(benchmark::State& state) {
  static int ready = -1;
  if (ready < 0) {
    ready = 0;
    if (glfwInit()) {
      glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
      GLFWwindow* window = glfwCreateWindow(64, 64, "glx bench", nullptr, nullptr);
      if (window) {
        glfwMakeContextCurrent(window);
        glewExperimental = GL_TRUE;
        if (glewInit() == GLEW_OK) {
          gl_check_version();
          ready = 1;
        }
      }
    }
  }
  if (!ready)
    state.SkipWithError("no display to make a GL context on");
  return ready == 1;
}

// A chunk-like mesh: faces of every side in a 16 x 64 x 16 block field, varied colours, no
// normals.
void bench_mesh(struct tesselator* t) {
  tesselator_create(t, VERTEX_SHORT, false);
  for (int k = 0; k < MESH_QUADS; k++) {
    tesselator_set_color(t, 0xFF000000u | (uint32_t)k * 2654435761u >> 8);
    tesselator_add_cube_face(t, k % 6, k % 16, (k / 256) % 64, (k / 16) % 16);
  }
}

size_t bench_mesh_bytes() {
  return (size_t)MESH_QUADS * (24 + 16);
}

void BM_MeshMemcpy(benchmark::State& state) {
  struct tesselator t;
  bench_mesh(&t);
  // The copy starts 64 bytes into the block: a destination at the same offset in its page as
  // the source makes the string-copy instruction many times slower on some processors.
  std::vector<uint8_t> block(bench_mesh_bytes() + 64);
  uint8_t* out = block.data() + 64;
  for (auto _ : state) {
    memcpy(out, t.vertices, (size_t)MESH_QUADS * 24);
    memcpy(out + (size_t)MESH_QUADS * 24, t.colors, (size_t)MESH_QUADS * 16);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench_mesh_bytes());
  tesselator_free(&t);
}
BENCHMARK(BM_MeshMemcpy);

// Uploads the mesh again and again into one gl_buffer; range 0 is force_displaylist.
void BM_MeshUpload(benchmark::State& state) {
  if (!bench_gl(state))
    return;
  int force = (int)state.range(0);
  if (!force && !gl_buffers_usable) {
    state.SkipWithError("this GL has no buffer objects");
    return;
  }
  test_reset();
  settings.force_displaylist = force;
  struct tesselator t;
  bench_mesh(&t);
  struct gl_buffer buffer;
  gl_buffer_create(&buffer, true, false);
  for (auto _ : state) {
    tesselator_upload(&t, &buffer);
    glFinish();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench_mesh_bytes());
  state.SetLabel(force ? "display list" : "buffer object");
  gl_buffer_destroy(&buffer);
  tesselator_free(&t);
  test_reset();
}
BENCHMARK(BM_MeshUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Filling a tesselator with the mesh from empty storage, growth included.
void BM_TesselatorFill(benchmark::State& state) {
  for (auto _ : state) {
    struct tesselator t;
    bench_mesh(&t);
    benchmark::DoNotOptimize(t.vertices);
    tesselator_free(&t);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench_mesh_bytes());
}
BENCHMARK(BM_TesselatorFill)->Unit(benchmark::kMicrosecond);

// From the shared reset, a camera in the middle of the map looking along +X, and the 32 x 32
// chunk boxes of a 512 x 512 map, 16 blocks wide and 64 high.
void bench_camera() {
  test_reset();
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_perspective(70, 4.0F / 3, 0.1F, 192);
  matrix_select(matrix_view);
  matrix_identity();
  matrix_look_at(256, 40, 256, 257, 39.5, 256.5, 0, 1, 0);
  matrix_select(matrix_model);
  matrix_identity();
  frustum_update();
}

void BM_FrustumPoint(benchmark::State& state) {
  bench_camera();
  for (auto _ : state)
    for (int cz = 0; cz < 32; cz++)
      for (int cx = 0; cx < 32; cx++)
        benchmark::DoNotOptimize(frustum_point(cx * 16 + 8.0F, 32, cz * 16 + 8.0F));
  state.SetItemsProcessed((int64_t)state.iterations() * 1024);
}
BENCHMARK(BM_FrustumPoint);

void BM_FrustumBox(benchmark::State& state) {
  bench_camera();
  int visible = 0;
  for (auto _ : state)
    for (int cz = 0; cz < 32; cz++)
      for (int cx = 0; cx < 32; cx++) {
        int result = frustum_box(cx * 16 + 8.0F, 8, cz * 16 + 8.0F, 8, 56);
        visible += result != 0;
        benchmark::DoNotOptimize(result);
      }
  state.SetItemsProcessed((int64_t)state.iterations() * 1024);
  state.counters["visible"] = benchmark::Counter((double)visible / (double)state.iterations());
}
BENCHMARK(BM_FrustumBox);

} // namespace
