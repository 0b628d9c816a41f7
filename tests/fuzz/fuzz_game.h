// Fuzz support: the game as the client has it before a connection, for targets that feed it
// messages. The working directory becomes a fresh one under /tmp (maps that arrive would be
// cached in it), the log is quiet, the world, effects and players are empty, and the handlers
// of the server's messages are in place.
#pragma once

#include "core/log.h"
#include "game/grenade.h"
#include "game/map_debris.h"
#include "game/network_packets.h"
#include "game/particle.h"
#include "game/player.h"
#include "render/chunk.h"
#include "world/map.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

inline void fuzz_game_setup(const char* name) {
  char pattern[64];
  snprintf(pattern, sizeof(pattern), "/tmp/corvane-%s-fuzz-XXXXXX", name);
  if (!mkdtemp(pattern) || chdir(pattern) != 0)
    abort();
  log_set_quiet(true);
  map_init();
  map_debris_init();
  chunk_prepare();
  particle_init();
  grenade_init();
  players_reset();
  network_packets_register();
}
