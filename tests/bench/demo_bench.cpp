// Seeking in a demo: a 20-minute game of 10 players on a real map (the server's world updates
// at 10 a second, the recording player's own state at 30, each player's keys, shots, blocks,
// chat, kills and respawns), played to its end and back to its middle, which replays it from
// the start; against reading its records alone.
#include "game/demo_play.h"

#include "core/file.h"
#include "game/network_packets.h"
#include "net/demo_file.h"
#include "net/protocol.h"
#include "test_reset.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Names end in a single digit made as '0' + id, so ids must stay within 0 to 9.
const int PLAYERS = 10, MINUTES = 20;

std::vector<uint8_t> map_record(const char* path) {
  size_t size = 0;
  unsigned char* vxl = file_load(path, &size);
  // The record is a vector with its own storage, so the loaded file can be freed before returning.
  std::vector<uint8_t> out = demo_map_record(vxl, size, nullptr, 0);
  free(vxl);
  return out;
}

// Writes the game into path and returns its bytes.
std::vector<uint8_t> write_game(const std::string& path, const std::vector<uint8_t>& map) {
  struct demo_header h = {};
  h.format_version = DEMO_FORMAT_VERSION;
  h.protocol_version = 3;
  h.local_player_id = 0;
  remove(path.c_str());
  struct demo_writer* w = demo_writer_open(path.c_str(), &h);
  demo_writer_record(w, 0, DEMO_RECORD_MAP, map.data(), map.size());
  std::vector<uint8_t> m;
  // Writes whatever has gathered in m as one record and empties m, so the next message can be
  // built by appending alone.
  auto send = [&](uint32_t ms) {
    demo_writer_record(w, ms, DEMO_RECORD_MESSAGE, m.data(), m.size());
    m.clear();
  };
  auto f32 = [&](float v) {
    uint8_t b[4];
    protocol_put_f32(b, v);
    m.insert(m.end(), b, b + 4);
  };
  // The match, then everyone.
  m = {PROTOCOL_STATE_DATA, 0, 255, 232, 128, 179, 117, 44, 44, 179, 137};
  m.resize(m.size() + 20, 'T');
  m.push_back(0);
  m.insert(m.end(), {0, 0, 10, 0});
  // Four x, y, z triples follow, with x alternating between 100 and 400. The message comes to 11 +
  // 20 + 1 + 4 + 48 = 84 bytes.
  for (int k = 0; k < 4; k++) {
    f32(100.0F + 300.0F * (float)(k & 1));
    f32(256);
    f32(30);
  }
  send(0);
  // Walks each player round a circle of radius 150 about (256, 256), so both coordinates stay
  // within 106 to 406. At 0.2 radians a second a lap takes about 31 seconds, and neighbouring ids
  // are one radian apart.
  auto position = [&](int id, uint32_t ms) {
    float t = (float)ms / 1000.0F, a = (float)id + t * 0.2F;
    f32(256 + 150 * sinf(a));
    f32(256 + 150 * cosf(a));
    f32(40);
  };
  // Used for the first spawn and for respawns. It replaces the contents of m and sends the message
  // itself, so it must not be called with a message half built.
  auto create = [&](int id, uint32_t ms) {
    m = {PROTOCOL_CREATE_PLAYER, (uint8_t)id, (uint8_t)(id % 3), (uint8_t)(id % 2)};
    position(id, ms);
    const char* name = "Player";
    m.insert(m.end(), name, name + 6);
    m.push_back((uint8_t)('0' + id));
    m.push_back(0);
    send(ms);
  };
  for (int id = 0; id < PLAYERS; id++)
    create(id, 0);
  uint32_t end = MINUTES * 60 * 1000;
  // Time only moves forward in 10 ms steps, which keeps the records in time order. The end itself
  // is excluded, so the last record falls at 1,199,970 ms.
  for (uint32_t ms = 0; ms < end; ms += 10) {
    if (ms % 100 == 0) {
      // Appends to m, relying on the previous send having emptied it. Ten players at six floats
      // each make 241 bytes.
      m.push_back(PROTOCOL_WORLD_UPDATE);
      for (int id = 0; id < PLAYERS; id++) {
        position(id, ms);
        f32(1);
        f32(0);
        f32(0);
      }
      send(ms);
    }
    if (ms % 30 == 0) {
      struct demo_local_state s = {0, {256, 23, 256}, {1, 0, 0}, 1, 0, 2, 1};
      // Moves x from 256 up to 355.9 over ten seconds, then jumps back; at 12,000 ms it is 276.
      s.pos[0] += (float)(ms % 10000) / 100.0F;
      uint8_t b[DEMO_LOCAL_SIZE];
      demo_local_encode(&s, b);
      demo_writer_record(w, ms, DEMO_RECORD_LOCAL, b, sizeof(b));
    }
    int id = (int)(ms / 10 % PLAYERS);
    if (ms % 500 == 0) {
      m = {PROTOCOL_INPUT, (uint8_t)id, (uint8_t)(ms / 500 % 16)};
      send(ms);
    }
    if (ms % 700 == 0) {
      m = {PROTOCOL_WEAPON_INPUT, (uint8_t)id, (uint8_t)(ms / 700 % 2)};
      send(ms);
    }
    if (ms % 1000 == 0) {
      m = {PROTOCOL_BLOCK_ACTION, (uint8_t)id, (uint8_t)(ms / 1000 % 2)};
      for (uint32_t v : {200 + ms / 1000 % 100, 200u + (uint32_t)id * 5, 30u}) {
        uint8_t b[4];
        protocol_put_u32(b, v);
        m.insert(m.end(), b, b + 4);
      }
      send(ms);
    }
    if (ms % 10000 == 0) {
      m = {PROTOCOL_CHAT, (uint8_t)id, 0};
      const char* text = "gg, nice shot over there";
      // The extra byte is the string's terminating zero.
      m.insert(m.end(), text, text + strlen(text) + 1);
      send(ms);
    }
    // The victim holds for a whole 15-second window, so the kill at 5 s and the respawn at 10 s
    // concern the same player. In the first window player 1 kills player 0; over 80 windows each
    // player dies eight times.
    int victim = (int)(ms / 15000 % PLAYERS);
    if (ms % 15000 == 5000) {
      m = {PROTOCOL_KILL_ACTION, (uint8_t)victim, (uint8_t)((victim + 1) % PLAYERS), 0, 5};
      send(ms);
    }
    if (ms % 15000 == 10000)
      create(victim, ms);
  }
  // The writer has to finish before the file is read back, or the bytes returned could be
  // incomplete.
  demo_writer_finish(w);
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  std::vector<uint8_t> out(data, data + size);
  free(data);
  return out;
}

// The demo of the benchmarks, written once.
const std::vector<uint8_t>* game_demo() {
  static std::vector<uint8_t> bytes;
  std::string map = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  // While the map is absent the vector stays empty, so each call looks for it again and returns
  // null.
  if (bytes.empty() && file_exists(map.c_str()))
    bytes = write_game("/tmp/corvane-bench-20min.demo", map_record(map.c_str()));
  return bytes.empty() ? nullptr : &bytes;
}

bool open_demo(benchmark::State& state) {
  test_reset();
  log_set_quiet(true);
  // The static initialiser runs the registration once per process, however many benchmarks open
  // the demo.
  static bool registered = (network_packets_register(), true);
  (void)registered;
  const std::vector<uint8_t>* demo = game_demo();
  if (!demo) {
    state.SkipWithError("the shared map fixtures are absent");
    return false;
  }
  // The cached bytes serve later benchmarks too, so playback gets a heap copy.
  uint8_t* copy = (uint8_t*)malloc(demo->size());
  memcpy(copy, demo->data(), demo->size());
  const char* why = nullptr;
  if (!demo_play_load(copy, demo->size(), "bench", &why)) {
    state.SkipWithError(why);
    return false;
  }
  return true;
}

// From the end back to the middle: the whole first half replayed from the start.
void BM_DemoSeekBack20Minutes(benchmark::State& state) {
  if (!open_demo(state))
    return;
  // Starting at the end makes the first timed seek a backward one, like those after it.
  demo_play_seek(demo_play_length());
  for (auto _ : state) {
    demo_play_seek(demo_play_length() / 2);
    state.PauseTiming();
    demo_play_seek(demo_play_length());
    state.ResumeTiming();
  }
  state.counters["demo_MB"] = (double)game_demo()->size() / 1e6;
  demo_play_close();
}
BENCHMARK(BM_DemoSeekBack20Minutes)->Unit(benchmark::kMillisecond);

// From the start to the end: every record applied once.
void BM_DemoSeekThrough20Minutes(benchmark::State& state) {
  if (!open_demo(state))
    return;
  for (auto _ : state) {
    demo_play_seek(demo_play_length());
    // Rewinding is left out of the time, so only the forward pass counts.
    state.PauseTiming();
    demo_play_seek(0);
    state.ResumeTiming();
  }
  demo_play_close();
}
BENCHMARK(BM_DemoSeekThrough20Minutes)->Unit(benchmark::kMillisecond);

// The reference: reading the same records without applying them.
void BM_DemoReadRecords20Minutes(benchmark::State& state) {
  const std::vector<uint8_t>* demo = game_demo();
  if (!demo) {
    state.SkipWithError("the shared map fixtures are absent");
    return;
  }
  for (auto _ : state) {
    // A new reader for each iteration starts again at the first record.
    struct demo_reader r;
    struct demo_header h;
    demo_reader_open(&r, demo->data(), demo->size(), &h);
    struct demo_record rec;
    size_t n = 0;
    while (demo_reader_next(&r, &rec))
      n += rec.length;
    // Using the sum keeps the compiler from dropping the loop's result.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DemoReadRecords20Minutes)->Unit(benchmark::kMillisecond);

} // namespace
