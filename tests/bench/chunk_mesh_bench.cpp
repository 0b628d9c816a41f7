// Meshing speed: one chunk at a time on one core, a whole-map rebuild on the mesh workers, and
// one block edit with its chunk notifications.
#include "world/chunk_mesh.h"

#include "core/file.h"
#include "platform/window.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads a map once per process into the game's world, with the mesher's queues.
bool load_world(const char* name) {
  static std::string loaded;
  static bool ready = (map_init(), chunk_mesh_prepare(), true);
  (void)ready;
  if (loaded == name)
    return true;
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/" + name;
  if (!file_exists(path.c_str()))
    return false;
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  map_load(data, size);
  free(data);
  loaded = name;
  return true;
}

void BM_ChunkGenerate(benchmark::State& state, const char* map_name, int ambient_occlusion) {
  if (!load_world(map_name)) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  struct entries {
    struct voxel_block* blocks;
    int count;
  };
  std::vector<entries> all;
  for (int z = 0; z < CHUNKS_PER_SIDE; z++)
    for (int x = 0; x < CHUNKS_PER_SIDE; x++) {
      entries e;
      e.blocks = map_copy_blocks(x, z, &e.count);
      all.push_back(e);
    }
  uint32_t* solids = map_copy_solids();
  struct tesselator mesh;
  tesselator_create(&mesh, VERTEX_SHORT, false);
  int64_t faces = 0;
  for (auto _ : state) {
    for (const entries& e : all) {
      tesselator_clear(&mesh);
      int32_t max_y;
      uint32_t groups[CHUNK_FACE_GROUPS + 1];
      chunk_generate(e.blocks, e.count, solids, &mesh, &max_y, ambient_occlusion, groups);
      faces += mesh.quad_count;
    }
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = benchmark::Counter((double)faces, benchmark::Counter::kIsRate);
  state.counters["chunks"] =
      benchmark::Counter((double)state.iterations() * 1024, benchmark::Counter::kIsRate);
  tesselator_free(&mesh);
  free(solids);
  for (entries& e : all)
    free(e.blocks);
}
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_a, "real-a.vxl", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_a_occlusion, "real-a.vxl", 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_b, "real-b.vxl", 0)->Unit(benchmark::kMillisecond);

// The whole map on n workers, from chunk_rebuild_all until all 1088 results are taken. An
// argument of 0 means the worker count this machine gets.
void BM_RebuildAll(benchmark::State& state) {
  if (!load_world("real-a.vxl")) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  int workers = state.range(0) ? (int)state.range(0) : chunk_worker_count(window_cpu_count());
  for (int k = 0; k < workers; k++)
    std::thread(chunk_worker).detach();
  for (auto _ : state) {
    chunk_rebuild_all();
    for (int taken = 0; taken < CHUNK_RESULT_COUNT_FULL; taken++) {
      struct chunk_result result;
      bqueue_take(&chunk_result_queue, &result);
      tesselator_free(&result.mesh);
      free(result.minimap_tile);
    }
  }
  for (int k = 0; k < workers; k++) {
    struct chunk_job stop = {CHUNK_JOB_STOP, 0, 0};
    bqueue_put(&chunk_work_queue, &stop);
  }
  while (bqueue_size(&chunk_work_queue) > 0)
    std::this_thread::yield();
  state.counters["workers"] = workers;
}
BENCHMARK(BM_RebuildAll)
    ->Arg(1)
    ->Arg(2)
    ->Arg(7)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MapSet(benchmark::State& state) {
  load_world("real-a.vxl");
  int k = 0;
  for (auto _ : state) {
    int x = (k * 97) % 512, z = (k * 61) % 512;
    map_set(x, 40, z, k & 1 ? -1 : 0x336699);
    if (++k % 1024 == 0) {
      chunk_queue_updates();
      bqueue_clear(&chunk_work_queue);
    }
  }
}
BENCHMARK(BM_MapSet);

} // namespace
