// A first join's map transfer from the real local server over loopback: the generated hills
// map, about 1 MB compressed, from the start of the attempt until the map is in place, with
// frames of the given length in milliseconds. The client takes its traffic in while a frame
// waits; against taking it in once a frame and sleeping the rest.
#include "core/file.h"
#include "game/network_packets.h"
#include "game/session.h"
#include "main.h"
#include "net/network.h"
#include "net/network_map.h"
#include "platform/clock.h"
#include "server.h"
#include "test_reset.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The local server on its own thread, in a scratch directory with an empty map cache.
struct transfer_setup {
  std::thread thread;
  char saved_cwd[4096] = "";

  bool start() {
    static bool ready = network_init() && (network_packets_register(), session_init(), true);
    test_reset();
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    if (!ready || !getcwd(saved_cwd, sizeof(saved_cwd)) || !mkdtemp(pattern) || chdir(pattern) != 0)
      return false;
    file_dir_create("cache");
    struct server_options options;
    options.port = 0;
    options.http_port = -1;
    options.map_kind = "hills";
    options.cache_skip = false; // every round downloads the whole map
    options.quiet = true;
    if (!server_init(options))
      return false;
    thread = std::thread(server_run);
    return true;
  }
  void stop() {
    network_connect_cancel();
    network_disconnect();
    server_stop();
    thread.join();
    server_shutdown();
    (void)!chdir(saved_cwd);
    test_reset();
  }
};

// One join: frames of period seconds until the map has arrived; false if it did not in 20 s.
bool transfer(double period, bool take_in_while_waiting, size_t* bytes) {
  std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
  if (!network_connect_start(address.c_str()))
    return false;
  double begin = clock_now();
  bool loaded = false;
  while (!loaded && clock_now() - begin < 20) {
    double frame = clock_now();
    main_network_frame();
    loaded = !network_map_downloading && network_map_received > 0;
    double left;
    while (!loaded && (left = period - (clock_now() - frame)) > 0) {
      if (take_in_while_waiting)
        network_wait(std::min(left, 0.002));
      else
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
  }
  *bytes = network_map_received;
  network_disconnect();
  return loaded;
}

void run(benchmark::State& state, bool take_in_while_waiting) {
  transfer_setup setup;
  if (!setup.start()) {
    state.SkipWithError("the local server did not start");
    return;
  }
  double period = (double)state.range(0) / 1000;
  size_t bytes = 0;
  for (auto _ : state)
    if (!transfer(period, take_in_while_waiting, &bytes)) {
      state.SkipWithError("the map did not arrive");
      break;
    }
  state.counters["bytes"] = (double)bytes;
  setup.stop();
}

void BM_MapTransfer(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_MapTransfer)
    ->Arg(100)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MapTransferOncePerFrame(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_MapTransferOncePerFrame)
    ->Arg(100)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
