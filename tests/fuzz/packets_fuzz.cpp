// Feeds arbitrary server messages to the client's handlers: the first byte picks the message,
// the rest is its payload. No crash, no read or write out of bounds, nothing left growing.
#include "chunk.h"
#include "grenade.h"
#include "map.h"
#include "network.h"
#include "network_packets.h"
#include "particle.h"
#include "player.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

static bool drop(void*, void*) {
  return true;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Received maps would be cached in the working directory.
  char pattern[] = "/tmp/corvane-packets-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0)
    abort();
  map_init();
  chunk_prepare();
  particle_init();
  grenade_init();
  players_reset();
  network_packets_register();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  network_receive_message(data, size);
  // What the messages spawned would fade in play; here it goes at once.
  locked_array_update(&particles, nullptr, drop);
  locked_array_update(&grenades, nullptr, drop);
  return 0;
}
