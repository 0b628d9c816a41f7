// Test support: the game's shared state as at the program's start, so that a test sees the
// same world, players, match, camera, settings, bindings, chat, menus, network and log
// whatever ran before it in the process. Fixtures call test_reset first in SetUp (before
// they set anything of their own), and again in TearDown where what they leave would reach
// past the process's other tests.
#pragma once

#include "core/config.h"
#include "core/console.h"
#include "core/file.h"
#include "core/hashtable.h"
#include "core/locked_array.h"
#include "core/log.h"
#include "core/loop.h"
#include "core/rand.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/grenade.h"
#include "game/local.h"
#include "game/map_debris.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/player_render.h"
#include "game/session.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "hud/hud.h"
#include "hud/hud_connecting.h"
#include "hud/hud_console.h"
#include "hud/hud_demos.h"
#include "hud/hud_game.h"
#include "hud/hud_name.h"
#include "hud/hud_servers.h"
#include "main_display.h"
#include "main_input.h"
#include "net/http.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/ping.h"
#include "platform/glx.h"
#include "platform/window.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/chunk_mesh.h"
#include "world/map.h"
#include "world/map_collapse.h"
#include "world_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

// A plain global and its bytes as the program started.
struct test_start_value {
  void* where;
  std::vector<unsigned char> bytes;
};

template <typename T> test_start_value test_start_of(T& global) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain values are copied back");
  const unsigned char* p = (const unsigned char*)&global;
  return {&global, std::vector<unsigned char>(p, p + sizeof(T))};
}

// Taken while the program starts, before any test runs: every global below has a constant
// initialiser, so its start value is already in place then.
inline const std::vector<test_start_value> test_start_values = {
    // The crosshair's target (the players and the local player's own record are below).
    test_start_of(crosshair_target),
    // What the world is drawn with (the match is below).
    test_start_of(model_team_colors), test_start_of(fog_color), test_start_of(light_direction),
    test_start_of(fog_active), test_start_of(map_debris_next_id), test_start_of(matrix_model),
    test_start_of(gl_flush_vertices), test_start_of(matrix_view), test_start_of(matrix_projection),
    test_start_of(matrix_current),
    // Chat, banner, keys, menus and the screens with their UI contexts (none).
    test_start_of(chat_lines), test_start_of(chat_colors), test_start_of(chat_times),
    test_start_of(banner_text), test_start_of(banner_color), test_start_of(banner_start),
    test_start_of(banner_duration), test_start_of(chat_mode), test_start_of(chat_input),
    test_start_of(input_event_count), test_start_of(exit_prompt),
    test_start_of(hud_menus_over_game), test_start_of(hud_game), test_start_of(hud_servers),
    test_start_of(hud_settings), test_start_of(hud_controls), test_start_of(hud_demos),
    test_start_of(hud_active), test_start_of(hud_game_record), test_start_of(servers_outdated),
    test_start_of(news_checksum), test_start_of(hud_name_phase),
    test_start_of(server_address_input), test_start_of(servers_search_input),
    test_start_of(servers_favourites_only), test_start_of(fps), test_start_of(hud_console),
    test_start_of(hud_console_open), test_start_of(hud_console_input),
    // The network, the map transfer, the ping service's and the downloads' timings.
    test_start_of(network_connected), test_start_of(network_joined), test_start_of(network_stats),
    test_start_of(network_kick_reason), test_start_of(network_map_expected),
    test_start_of(network_map_stall_seconds), test_start_of(ping_sleep_seconds),
    test_start_of(ping_retry_seconds), test_start_of(ping_idle_seconds),
    test_start_of(ping_lan_port_first), test_start_of(ping_lan_port_last),
    test_start_of(http_receive_limit), test_start_of(http_timeout_seconds),
    // No write is made to fail.
    test_start_of(file_fail_write)};

// The records their modules own, as the program started (constant initialisers too).
inline const struct camera_state test_start_camera = camera_save();
inline const struct session_state test_start_session = session_save();

// The records whose owners alone change them, as the program started; put back through their
// owners.
inline const struct local_player_state test_start_local = local_player;
inline const struct match_record test_start_match = match;
inline const std::vector<struct player> test_start_players(players, players + PLAYERS_MAX);

// A test's own local player or match: the record as it is, changed by edit and put back
// through its owner.
template <typename F> void test_local(F edit) {
  struct local_player_state s = local_player;
  edit(s);
  local_restore(&s);
}
template <typename F> void test_match(F edit) {
  struct match_record s = match;
  edit(s);
  match_restore(&s);
}
// A test's own player slot, the same way.
template <typename F> void test_player(int id, F edit) {
  struct player p = players[id];
  edit(p);
  player_restore(id, &p);
}
// The slot itself, for tests that drive a player step by step (physics, the spade, a shot)
// and set its state between the steps; the program sees the table read-only.
inline struct player* test_player_slot(int id) {
  return const_cast<struct player*>(&players[id]);
}

// The binding list and the settings list from an empty config.ini, as a first start has them;
// config_file is then empty.
inline void test_reset_config() {
  char saved[4096];
  bool back = getcwd(saved, sizeof(saved)) != nullptr;
  char dir[] = "/tmp/corvane-reset-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) {
    fprintf(stderr, "test_reset: no scratch directory for an empty config.ini\n");
    abort();
  }
  std::string path = std::string(dir) + "/config.ini";
  if (FILE* f = fopen(path.c_str(), "w"))
    fclose(f);
  config_reload();
  unlink(path.c_str());
  if (!back || chdir(saved) != 0)
    (void)!chdir("/tmp");
  rmdir(dir);
}

// Frees the debris the collapse thread has handed over or the world still moves. Debris
// already uploaded keeps its GL buffer, which goes with the GL context it was made in.
inline bool test_reset_drop_debris(const void*, void* value, void*) {
  struct map_debris* d = (struct map_debris*)value;
  hashtable_destroy(&d->blocks);
  if (!d->uploaded)
    tesselator_free(&d->mesh);
  return true;
}

// Tests look up no name but localhost, which the hosts file answers: any other is refused
// here, before the system's resolver could ask the DNS server, which is not on this machine.
inline bool test_resolve_localhost(const char* name, uint32_t* address) {
  if (strcmp(name, "localhost") != 0) {
    fprintf(stderr, "test_reset: the name %s is not looked up in tests\n", name);
    return false;
  }
  return network_resolve_system(name, address);
}

// Everything above as the program started, and: default settings with the default bindings,
// an empty world (the floor only) without damage, debris, chunk marks or waiting mesh jobs,
// every player slot free, no grenades, particles or tracers, no listed servers and no join
// attempt, no connection, map transfer or ping service, the log at every level on the console
// only, and the random sequence from its start. Sound is only ever started in child
// processes, so there is none here. Only localhost is looked up (test_resolve_localhost).
inline void test_reset() {
  // The ping thread reads its timings: it stops before they are written back.
  ping_release();
  for (const test_start_value& v : test_start_values)
    memcpy(v.where, v.bytes.data(), v.bytes.size());
  camera_restore(&test_start_camera);
  session_restore(&test_start_session);
  local_restore(&test_start_local);
  match_restore(&test_start_match);
  for (int id = 0; id < PLAYERS_MAX; id++)
    player_restore(id, &test_start_players[id]);
  network_resolve = test_resolve_localhost;
  settings_defaults(&settings);
  hud_settings_edited = settings;
  test_reset_config();
  window_bindings_clear();
  log_set_file(nullptr);
  log_set_quiet(false);
  log_set_level(LOG_TRACE);
  log_set_hook(nullptr);
  console_reset();

  demo_record_stop();
  demo_play_close();
  network_disconnect();
  network_forget_warnings();
  ping_start(nullptr);
  hud_connecting_cancel();
  servers_parse_list("[]", 2);

  world_empty();
  chunk_queue_updates();
  bqueue_clear(&chunk_work_queue);
  hashtable_clear(&map_damage_table);
  struct map_collapse_group g;
  while (bqueue_try_take(&map_collapse_groups, &g)) {
    hashtable_destroy(&g.blocks);
    tesselator_free(&g.mesh);
  }
  hashtable_remove_if(&map_debris_table, nullptr, test_reset_drop_debris);
  players_reset();

  // The arrays the world's effects add to exist, and are empty.
  auto drop = [](void*, void*) { return true; };
  if (!grenades.data)
    grenade_init();
  if (!particles.data)
    particle_init();
  if (!tracers.data)
    tracer_init();
  for (struct locked_array* a : {&grenades, &particles, &tracers})
    locked_array_update(a, nullptr, drop);
  rand_reset();
}
