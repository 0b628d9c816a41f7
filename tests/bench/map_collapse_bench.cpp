// The collapse search of a large structure beside its reference, measured in the same run: a
// plain read-locked solid test of every block of the same slab. A square slab in layer 30,
// side blocks long, is searched from one corner:
// - grounded: a pillar at the opposite corner holds it, so the walk crosses the whole slab
//   before it finds the ground, and nothing falls;
// - floating: nothing holds it, so the whole slab is searched, removed and meshed as debris.
// Search time over scan time is the figure to watch; all report blocks per second of wall
// time, since the work happens on the collapse thread.
#include "world/map_collapse.h"

#include "collapse_steps.h"
#include "world/map.h"

#include <benchmark/benchmark.h>

namespace {

const int slab_y = 30, slab_x0 = 100, slab_z0 = 100;

void build_slab(int side, bool pillar) {
  if (!map_data.solids)
    map_init();
  map_collapse_init();
  map_collapse_wait();
  map_load(nullptr, 0);
  for (int x = slab_x0; x < slab_x0 + side; x++)
    for (int z = slab_z0; z < slab_z0 + side; z++)
      map_set(x, slab_y, z, 0x808080);
  if (pillar)
    for (int y = 1; y < slab_y; y++)
      map_set(slab_x0 + side - 1, y, slab_z0 + side - 1, 0x808080);
}

void CollapseGroundedSlab(benchmark::State& state) {
  int side = (int)state.range(0);
  build_slab(side, true);
  collapse_drop_waiting();
  for (auto _ : state) {
    // The air beside the slab's first corner: its one solid neighbour is the corner.
    map_check_collapse(slab_x0 - 1, slab_y, slab_z0);
    map_collapse_wait();
  }
  if (map_isair(slab_x0, slab_y, slab_z0))
    state.SkipWithError("the held slab fell");
  state.SetItemsProcessed((int64_t)state.iterations() * side * side);
}

void CollapseFloatingSlab(benchmark::State& state) {
  int side = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    build_slab(side, false);
    collapse_drop_waiting();
    state.ResumeTiming();
    map_check_collapse(slab_x0 - 1, slab_y, slab_z0);
    map_collapse_wait();
    state.PauseTiming();
    if (bqueue_size(&map_collapse_groups) != 1)
      state.SkipWithError("the slab did not fall as one piece");
    collapse_drop_waiting();
    state.ResumeTiming();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * side * side);
}

void CollapseScanReference(benchmark::State& state) {
  int side = (int)state.range(0);
  build_slab(side, false);
  for (auto _ : state) {
    int solid = 0;
    for (int x = slab_x0; x < slab_x0 + side; x++)
      for (int z = slab_z0; z < slab_z0 + side; z++)
        solid += !map_isair(x, slab_y, z);
    benchmark::DoNotOptimize(solid);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * side * side);
}

BENCHMARK(CollapseScanReference)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CollapseGroundedSlab)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CollapseFloatingSlab)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
