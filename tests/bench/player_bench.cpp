// Movement physics and block rays on a real map: one 60 Hz tick of 32 walking players and one
// 128-block ray, against the block query that both are made of.
#include "game/player.h"

#include "core/file.h"
#include "game/camera.h"
#include "test_reset.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// From the shared reset, the world of the first shared map; false when it is absent.
bool load_real_world() {
  test_reset();
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-a.vxl";
  if (!file_exists(path.c_str()))
    return false;
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  bool whole = map_load(data, size);
  free(data);
  return whole;
}

// 32 players standing on the ground across the map, walking in all directions.
void place_players(struct player* out) {
  for (int k = 0; k < 32; k++) {
    struct player* p = &out[k];
    memset(p, 0, sizeof(*p));
    p->connected = p->alive = 1;
    p->held_tool = TOOL_GUN;
    int x = 64 + (k % 8) * 48, z = 64 + (k / 8) * 96;
    int top = map_size_y - 1;
    while (top > 0 && map_isair(x, top, z))
      top--;
    const float pos[3] = {x + 0.5F, top + 3.255F, z + 0.5F};
    memcpy(p->pos, pos, sizeof(pos));
    memcpy(p->visual_pos, pos, sizeof(pos));
    float angle = (float)k * 0.7F;
    p->orientation[0] = sinf(angle);
    p->orientation[2] = cosf(angle);
    p->input_keys = PLAYER_KEY_FORWARD | (k % 3 == 0 ? PLAYER_KEY_SPRINT : 0);
    p->climb_time = p->step_time = p->walk_time = -10.0F;
  }
}

void BM_PlayersUpdate32(benchmark::State& state) {
  if (!load_real_world()) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  static struct player start[32];
  place_players(start);
  local_set_id(255); // no local player: every sound is positional, and none is enabled
  int tick = 0;
  for (auto _ : state) {
    // Back to the start every 10 s of game time, so they do not all end up against walls.
    if (tick++ % 600 == 0)
      for (int id = 0; id < PLAYERS_MAX; id++)
        player_restore(id, &start[id]);
    players_update(1.0F / 60.0F, true);
    benchmark::ClobberMemory();
  }
  state.counters["player_steps"] =
      benchmark::Counter((double)state.iterations() * 32, benchmark::Counter::kIsRate);
  test_reset();
}
BENCHMARK(BM_PlayersUpdate32);

void BM_MapRayCast(benchmark::State& state) {
  if (!load_real_world()) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  // Rays from 40 blocks up over the middle of the map, turning and tilting down.
  float origins[64][3], directions[64][3];
  for (int k = 0; k < 64; k++) {
    origins[k][0] = 200.5F + (float)(k % 8) * 16;
    origins[k][1] = 40;
    origins[k][2] = 200.5F + (float)(k / 8) * 16;
    float h = (float)k * 0.4F, v = 1.65F + (float)(k % 5) * 0.15F;
    directions[k][0] = sinf(h) * sinf(v);
    directions[k][1] = cosf(v);
    directions[k][2] = cosf(h) * sinf(v);
  }
  int hits = 0, k = 0;
  for (auto _ : state) {
    int cell[3], previous[3];
    hits += camera_ray_cast(1, origins[k], directions[k], cell, previous);
    k = (k + 1) % 64;
    benchmark::DoNotOptimize(cell);
  }
  state.counters["hit_share"] = (double)hits / (double)state.iterations();
  test_reset();
}
BENCHMARK(BM_MapRayCast);

// The reference: one block query under the map lock, at scattered places.
void BM_MapIsAir(benchmark::State& state) {
  if (!load_real_world()) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  unsigned k = 0;
  for (auto _ : state) {
    k = k * 1664525U + 1013904223U;
    benchmark::DoNotOptimize(map_isair((int)(k >> 8 & 511), (int)(k >> 17 & 63), (int)(k >> 23)));
  }
  test_reset();
}
BENCHMARK(BM_MapIsAir);

} // namespace
