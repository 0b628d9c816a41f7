// The server browser with long lists: reading the master list, and whole frames of the
// browser at 800 x 600, where every row is filtered and laid out under the list's lock. The
// frame with an empty list is the reference.
#include "bench_window.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "hud/hud_servers.h"
#include "main_display.h"
#include "platform/font.h"
#include "platform/glx.h"
#include "platform/texture.h"
#include "test_reset.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A master list of n servers with names, maps and modes that differ.
std::string master_list(int n) {
  std::string doc = "[";
  for (int k = 0; k < n; k++) {
    char item[320];
    snprintf(item, sizeof(item),
             "%s{\"players_current\":%d,\"players_max\":32,\"name\":\"Server number %d of the "
             "list\",\"map\":\"map%d\",\"game_mode\":\"%s\",\"identifier\":\"zem://%u:32887\","
             "\"country\":\"%s\"}",
             k ? "," : "", k % 33, k, k % 17, k % 2 ? "ctf" : "tc", 16777343u + (unsigned)k,
             k % 3 ? "US" : "DE");
    doc += item;
  }
  return doc + "]";
}

void BM_ServersParseList(benchmark::State& state) {
  test_reset();
  std::string doc = master_list((int)state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(servers_parse_list(doc.data(), doc.size()));
  state.counters["servers"] =
      benchmark::Counter((double)state.iterations() * state.range(0), benchmark::Counter::kIsRate);
  test_reset();
}
BENCHMARK(BM_ServersParseList)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// From the shared reset, the browser on an 800 x 600 window of its own (the default size),
// with nothing to fetch.
bool open_browser() {
  static ui_context ui;
  // A window of its own: other benchmarks' windows have other textures, or none.
  static GLFWwindow* window = nullptr;
  test_reset();
  if (!bench_window(&window, "browser"))
    return false;
  glViewport(0, 0, 800, 600);
  // Nothing to fetch: no list, no version, no news.
  settings.master_list_url[0] = settings.version_url[0] = settings.news_url[0] = 0;
  hud_servers.ui = &ui;
  hud_switch(&hud_servers);
  return true;
}

// Frames with n listed servers, every one pinged; the typed filter matches half of them.
void BM_ServersFrame(benchmark::State& state) {
  if (!open_browser()) {
    state.SkipWithError("no display");
    return;
  }
  int n = (int)state.range(0);
  std::string doc = master_list(n);
  servers_parse_list(doc.data(), doc.size());
  for (int k = 0; k < n; k++)
    server_list[k].ping = 20 + k % 300;
  // The filter as typed and as kept, so that the browser has nothing to save.
  snprintf(servers_search_input, sizeof(servers_search_input), "%s", state.range(1) ? "ctf" : "");
  snprintf(settings.server_filter, sizeof(settings.server_filter), "%s", servers_search_input);
  for (auto _ : state) {
    display();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["commands"] = hud_servers.ui->command_count;
  state.counters["dropped"] = hud_servers.ui->dropped_commands;
  test_reset();
}
BENCHMARK(BM_ServersFrame)
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
