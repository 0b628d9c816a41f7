// The world update, the message that comes most often (up to 60 a second): 32 players'
// positions and facings read, checked and applied; against copying its bytes.
#include "game/network_packets.h"

#include "game/player.h"
#include "game/session.h"
#include "net/network.h"
#include "net/protocol.h"
#include "test_reset.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> world_update() {
  std::vector<uint8_t> m = {PROTOCOL_WORLD_UPDATE};
  for (int id = 0; id < 32; id++) {
    float a = (float)id * 0.4F;
    const float pos[3] = {256 + 100 * sinf(a), 40, 256 + 100 * cosf(a)};
    const float facing[3] = {cosf(a), 0, sinf(a)};
    uint8_t entry[PROTOCOL_SIZE_WORLD_ENTRY];
    protocol_put_position(entry, pos);
    protocol_put_direction(entry + 12, facing);
    m.insert(m.end(), entry, entry + sizeof(entry));
  }
  return m;
}

void setup() {
  static bool ready = (network_packets_register(), session_init(), true);
  (void)ready;
  test_reset();
  for (int id = 0; id < 32; id++)
    test_player(id, [](struct player& p) { p.connected = p.alive = 1; });
  local_set_id(0);
}

void BM_WorldUpdate32(benchmark::State& state) {
  setup();
  std::vector<uint8_t> m = world_update();
  for (auto _ : state) {
    // Alternate positions, so that every entry moves its player.
    m[1] ^= 1;
    network_receive_message(m.data(), m.size());
    benchmark::DoNotOptimize(players[5].pos[0]);
  }
  test_reset();
}
BENCHMARK(BM_WorldUpdate32);

void BM_WorldUpdate32Copy(benchmark::State& state) {
  std::vector<uint8_t> m = world_update(), out(m.size());
  for (auto _ : state) {
    m[1] ^= 1;
    memcpy(out.data(), m.data(), m.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorldUpdate32Copy);

} // namespace
