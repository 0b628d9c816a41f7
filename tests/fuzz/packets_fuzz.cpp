// Feeds arbitrary server messages to the client's dispatch: the first byte picks the message,
// the rest is its payload. After each one a world tick runs (players, grenades, then the
// grenades' bursts, particles and falling debris), so that a value that only bites when the
// world moves is found too. No crash, no read or write out of bounds, nothing left growing.
#include "fuzz_game.h"
#include "game/grenade.h"
#include "game/map_debris.h"
#include "game/particle.h"
#include "game/player.h"
#include "net/network.h"
#include "world/map_collapse.h"

#include <cstdint>

static const float TICK = 1.0F / 60.0F;

static bool drop(void*, void*) {
  return true;
}

// Makes every grenade's fuse run out, so the next tick bursts it.
static bool age(void* item, void*) {
  struct grenade* g = (struct grenade*)item;
  g->created -= g->fuse + 1.0F;
  return false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_game_setup("packets");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  network_receive_message(data, size);
  map_collapse_wait();
  players_update(TICK, true);
  grenades_update(TICK);
  locked_array_update(&grenades, nullptr, age);
  grenades_update(TICK);
  players_update(TICK, false);
  particles_update(TICK);
  // Debris falls until it bursts; the map bounds how much there can be.
  for (int k = 0; k < 600 && map_debris_table.count > 0; k++)
    map_debris_update(TICK);
  // What the messages spawned would fade in play; here it goes at once.
  locked_array_update(&particles, nullptr, drop);
  locked_array_update(&grenades, nullptr, drop);
  return 0;
}
