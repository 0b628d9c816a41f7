// Meshing speed: one chunk at a time on one core, what a job copies out of the map, a whole-map
// rebuild on the mesh workers, and one block edit with its chunk notifications.
#include "world/chunk_mesh.h"

#include "core/file.h"
#include "core/settings.h"
#include "platform/window.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads a map once per process into the game's world, with the mesher's queues: one of the
// shared fixtures, or one of the run directory's when the name has a folder.
bool load_world(const char* name) {
  static std::string loaded;
  static bool ready = (map_init(), chunk_mesh_prepare(), true);
  (void)ready;
  if (loaded == name)
    return true;
  std::string path = std::string(strchr(name, '/') ? RUN_DIR : SHARED_FIXTURES_DIR) + "/" + name;
  if (!file_exists(path.c_str()))
    return false;
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  map_load(data, size);
  free(data);
  loaded = name;
  return true;
}

// Each chunk's colour entries and window of columns, copied as a job copies them.
struct chunk_copy {
  struct voxel_block* blocks;
  int count;
  uint64_t columns[CHUNK_WINDOW_COLUMNS];
  struct map_columns window;
};

void BM_ChunkGenerate(benchmark::State& state, const char* map_name, int ambient_occlusion,
                      int joining) {
  if (!load_world(map_name)) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  std::vector<chunk_copy> all(CHUNKS_PER_SIDE * CHUNKS_PER_SIDE);
  for (int z = 0; z < CHUNKS_PER_SIDE; z++)
    for (int x = 0; x < CHUNKS_PER_SIDE; x++) {
      chunk_copy& c = all[z * CHUNKS_PER_SIDE + x];
      chunk_window_place(&c.window, x, z, c.columns);
      map_copy_chunk(x, z, &c.count, &c.blocks, &c.window);
    }
  struct tesselator mesh;
  tesselator_create(&mesh, VERTEX_SHORT, false);
  int64_t quads = 0, texel_count = 0;
  for (auto _ : state) {
    quads = 0;
    texel_count = 0;
    for (const chunk_copy& c : all) {
      tesselator_clear(&mesh);
      int32_t max_y;
      struct chunk_runs runs;
      struct chunk_texels texels;
      chunk_generate(c.blocks, c.count, &c.window, &mesh, &max_y, ambient_occlusion, joining, &runs,
                     &texels);
      quads += mesh.quad_count;
      texel_count += texels.width * texels.height;
      free(texels.pixels);
    }
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = (double)quads; // of the whole map
  state.counters["texels"] = (double)texel_count;
  state.counters["us_per_chunk"] =
      benchmark::Counter((double)state.iterations() * (double)all.size() * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  tesselator_free(&mesh);
  for (chunk_copy& c : all)
    free(c.blocks);
}
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_a, "real-a.vxl", 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_a_occlusion, "real-a.vxl", 1, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_b, "real-b.vxl", 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_b_greedy, "real-b.vxl", 0, CHUNK_JOIN_TEXELS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_b_occlusion, "real-b.vxl", 1, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, real_b_occlusion_greedy, "real-b.vxl", 1, CHUNK_JOIN_TEXELS)
    ->Unit(benchmark::kMillisecond);
// Every block of the hills has a colour of its own: joining rests on the texels.
BENCHMARK_CAPTURE(BM_ChunkGenerate, hills, "maps/hills.vxl", 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, hills_one_color, "maps/hills.vxl", 0, CHUNK_JOIN_ONE_COLOR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, hills_greedy, "maps/hills.vxl", 0, CHUNK_JOIN_TEXELS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, hills_occlusion, "maps/hills.vxl", 1, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChunkGenerate, hills_occlusion_greedy, "maps/hills.vxl", 1, CHUNK_JOIN_TEXELS)
    ->Unit(benchmark::kMillisecond);

// What a job copies under the map's read lock, once per chunk of real-b: the whole solid bitmap
// (as jobs once did) or the window of columns its chunk's mesh reads, with the colour entries.
void BM_JobCopy(benchmark::State& state, bool whole_bitmap) {
  if (!load_world("real-b.vxl")) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  int k = 0;
  for (auto _ : state) {
    int x = k % CHUNKS_PER_SIDE, z = k / CHUNKS_PER_SIDE % CHUNKS_PER_SIDE;
    k++;
    int count = 0;
    struct voxel_block* blocks;
    uint32_t* solids = nullptr;
    uint64_t columns[CHUNK_WINDOW_COLUMNS];
    struct map_columns window;
    chunk_window_place(&window, x, z, columns);
    auto start = std::chrono::steady_clock::now();
    if (whole_bitmap) {
      blocks = map_copy_blocks(x, z, &count);
      solids = map_copy_solids();
    } else {
      map_copy_chunk(x, z, &count, &blocks, &window);
    }
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(columns);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    free(blocks);
    free(solids);
  }
}
BENCHMARK_CAPTURE(BM_JobCopy, whole_bitmap, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_JobCopy, window, false)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole of real-b on n workers, from chunk_rebuild_all until all its results are taken;
// the second argument turns greedy meshing on. A worker count of 0 means the count this machine
// gets.
void BM_RebuildAll(benchmark::State& state) {
  if (!load_world("real-b.vxl")) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  int workers = state.range(0) ? (int)state.range(0) : chunk_worker_count(window_cpu_count());
  settings.ambient_occlusion = 0;
  settings.greedy_meshing = (int)state.range(1);
  for (int k = 0; k < workers; k++)
    std::thread(chunk_worker).detach();
  for (auto _ : state) {
    chunk_rebuild_all();
    for (int taken = 0; taken < CHUNK_RESULT_COUNT_FULL; taken++) {
      struct chunk_result result;
      bqueue_take(&chunk_result_queue, &result);
      chunk_result_free(&result);
    }
  }
  for (int k = 0; k < workers; k++) {
    struct chunk_job stop = {CHUNK_JOB_STOP, 0, 0, 0, 0};
    bqueue_put(&chunk_work_queue, &stop);
  }
  while (bqueue_size(&chunk_work_queue) > 0)
    std::this_thread::yield();
  state.counters["workers"] = workers;
}
BENCHMARK(BM_RebuildAll)
    ->ArgsProduct({{1, 2, 7, 0}, {0, 1}})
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
