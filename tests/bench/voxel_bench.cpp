// VXL parsing beside its reference, measured in the same run: a memcpy of the same bytes plus
// a 2 MiB copy (the size of the solid bitmap). Parse time over reference time is the figure
// to watch; both report bytes per second of VXL input. Encoding is measured against the parse,
// and the world's digest on its own.
#include "world/voxel.h"

#include "core/file.h"
#include "vxlgen.h"
#include "world/map.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t bitmap_bytes = 2u << 20;

// The inputs, loaded once: the two real maps (when the shared fixtures are there) and a
// generated hills map.
const std::vector<uint8_t>& input(int which) {
  static std::vector<uint8_t> inputs[3];
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const char* names[2] = {"real-a.vxl", "real-b.vxl"};
    for (int i = 0; i < 2; i++) {
      std::string path = std::string(SHARED_FIXTURES_DIR) + "/" + names[i];
      if (!file_exists(path.c_str()))
        continue;
      size_t size = 0;
      unsigned char* data = file_load(path.c_str(), &size);
      inputs[i].assign(data, data + size);
      free(data);
    }
    struct vxlgen_world world;
    vxlgen_generate(&world, VXLGEN_HILLS, 7);
    inputs[2] = vxlgen_encode(&world);
  }
  return inputs[which];
}

void VoxelParse(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = input((int)state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("the shared fixtures are absent");
    return;
  }
  for (auto _ : state) {
    struct voxel_map map;
    int ok = voxel_map_create(&map, 512, 512, 64, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(map.solids);
    voxel_map_free(&map);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void VoxelParseReference(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = input((int)state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("the shared fixtures are absent");
    return;
  }
  std::vector<uint8_t> copy(bytes.size()), bitmap(bitmap_bytes, 0xFF), bitmap_copy(bitmap_bytes);
  for (auto _ : state) {
    memcpy(copy.data(), bytes.data(), bytes.size());
    memcpy(bitmap_copy.data(), bitmap.data(), bitmap_bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::DoNotOptimize(bitmap_copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

// With --benchmark_repetitions the fastest run is reported too: on a noisy machine it is the
// fairest figure for a ratio.
void inputs(benchmark::internal::Benchmark* b) {
  b->ArgName("map"); // 0 real-a, 1 real-b, 2 generated hills
  for (int i = 0; i < 3; i++)
    b->Arg(i);
  b->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Both in turn in every iteration, so that the ratio (counter x_reference) holds even when the
// machine's speed drifts between entries; the time reported is the parse alone.
void VoxelParseRatio(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = input((int)state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("the shared fixtures are absent");
    return;
  }
  std::vector<uint8_t> copy(bytes.size()), bitmap(bitmap_bytes, 0xFF), bitmap_copy(bitmap_bytes);
  double parse_seconds = 0, reference_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    struct voxel_map map;
    int ok = voxel_map_create(&map, 512, 512, 64, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(ok);
    voxel_map_free(&map);
    auto t1 = std::chrono::steady_clock::now();
    memcpy(copy.data(), bytes.data(), bytes.size());
    memcpy(bitmap_copy.data(), bitmap.data(), bitmap_bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::DoNotOptimize(bitmap_copy.data());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    double parse = std::chrono::duration<double>(t1 - t0).count();
    parse_seconds += parse;
    reference_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(parse);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  state.counters["x_reference"] = reference_seconds > 0 ? parse_seconds / reference_seconds : 0;
}

// Encoding the parsed map, and in every iteration the parse of its bytes beside it: the
// counter x_parse is encode time over parse time; the time reported is the encode alone.
void VoxelEncode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = input((int)state.range(0));
  if (bytes.empty()) {
    state.SkipWithError("the shared fixtures are absent");
    return;
  }
  struct voxel_map map;
  voxel_map_create(&map, 512, 512, 64, bytes.data(), bytes.size());
  double encode_seconds = 0, parse_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    size_t size = 0;
    uint8_t* encoded = voxel_map_encode(&map, &size);
    benchmark::DoNotOptimize(encoded);
    free(encoded);
    auto t1 = std::chrono::steady_clock::now();
    struct voxel_map parsed;
    int ok = voxel_map_create(&parsed, 512, 512, 64, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(ok);
    voxel_map_free(&parsed);
    auto t2 = std::chrono::steady_clock::now();
    double encode = std::chrono::duration<double>(t1 - t0).count();
    encode_seconds += encode;
    parse_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(encode);
  }
  voxel_map_free(&map);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  state.counters["x_parse"] = parse_seconds > 0 ? encode_seconds / parse_seconds : 0;
}

// The world's digest, of the map loaded into the game's store.
void MapDigest(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = input((int)state.range(0));
  if (bytes.empty() || !map_load(bytes.data(), bytes.size())) {
    state.SkipWithError("the shared fixtures are absent");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(map_digest());
}

BENCHMARK(VoxelParse)->Apply(inputs);
BENCHMARK(VoxelParseReference)->Apply(inputs);
BENCHMARK(VoxelParseRatio)->Apply(inputs)->UseManualTime();
BENCHMARK(VoxelEncode)->Apply(inputs)->UseManualTime();
BENCHMARK(MapDigest)->Apply(inputs);

} // namespace
