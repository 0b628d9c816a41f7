// Feeds arbitrary bytes to the demo reader and plays whatever it accepts through the game's
// handlers: to the end at once, then back to the start and through again, as seeking does; and
// the browser's summary of the same bytes as a file. No crash, no read or write out of bounds,
// nothing left growing.
#include "fuzz_game.h"
#include "game/demo_play.h"
#include "game/player.h"
#include "net/demo_file.h"
#include "world/map_collapse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_game_setup("demo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen("input.demo", "wb");
  if (f) {
    fwrite(data, 1, size, f);
    fclose(f);
    struct demo_info info;
    const char* why = nullptr;
    demo_file_describe("input.demo", &info, &why);
  }
  uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
  if (!copy)
    abort();
  memcpy(copy, data, size);
  const char* why = nullptr;
  if (demo_play_load(copy, size, "input", &why)) {
    demo_play_seek(demo_play_length());
    players_update(1.0F / 60, true);
    demo_play_seek(0);
    demo_play_update(1.0);
    demo_play_close();
  }
  map_collapse_wait();
  return 0;
}
