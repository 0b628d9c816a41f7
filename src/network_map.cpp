/*
 * Receives the map and hands it to the game. read_PacketMapStart() clears the last download and
 * looks for the map in the cache, read_PacketMapChunk() appends compressed bytes to one growing
 * buffer, and network_map_finish() unpacks, loads and stores them, or only frees the buffer when
 * the cached map was used. The three share the buffer, its capacity and the received count, so
 * they must run in that order.
 */
#include "network_map.h"

#include "camera.h"
#include "chunk.h"
#include "file.h"
#include "log.h"
#include "map.h"
#include "network.h"
#include "player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>

bool network_map_downloading = false;
size_t network_map_received = 0;
uint32_t network_map_expected = 0;

static const size_t MAP_STEP = 1048576;
// No real map comes near these; a server sending more is cut off there.
static const size_t MAP_RECEIVE_LIMIT = 64 * MAP_STEP;
static const size_t MAP_OUTPUT_LIMIT = 256 * MAP_STEP;
static uint8_t* map_buffer = nullptr;
static size_t map_capacity = 0;
static bool map_cached = false;

static void map_buffer_release() {
  free(map_buffer);
  map_buffer = nullptr;
  map_capacity = 0;
}

void read_PacketMapStart(const uint8_t* data, size_t length) {
  if (length < 4)
    return;
  map_buffer_release();
  map_buffer = (uint8_t*)malloc(MAP_STEP);
  CHECK_ALLOCATION_ERROR(map_buffer);
  map_capacity = MAP_STEP;
  network_map_received = 0;
  // Stops network_update() from sending the player's state until the local player is created
  // again.
  network_joined = false;
  network_map_downloading = true;
  map_cached = false;
  network_map_expected = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                         (uint32_t)data[3] << 24;

  // The longer form carries the map's checksum and name, and gets an answer: 1 if the cached copy
  // was loaded, else 0. The four-byte form gets none.
  if (length >= 8) {
    uint32_t crc = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 |
                   (uint32_t)data[7] << 24;
    char name[64];
    size_t n = strnlen((const char*)data + 8, length - 8);
    snprintf(name, sizeof(name), "%.*s", (int)n, (const char*)data + 8);
    log_info("map name: %s", name);
    log_info("map crc32: 0x%08X", crc);
    char path[32];
    snprintf(path, sizeof(path), "cache/%08X.vxl", crc);
    log_info("%s", path);
    if (file_exists(path)) {
      size_t size = 0;
      uint8_t* map = file_load(path, &size);
      if (map) {
        map_cached = true;
        map_load(map, size);
        free(map);
        chunk_rebuild_all();
      }
    }
    const uint8_t cached = map_cached ? 1 : 0;
    network_send(31, &cached, 1);
  }
  players_reset();
  camera_mode = CAMERA_OVERVIEW;
}

void read_PacketMapChunk(const uint8_t* data, size_t length) {
  if (!map_buffer || length == 0)
    return;
  if (network_map_received + length > MAP_RECEIVE_LIMIT) {
    if (network_map_received <= MAP_RECEIVE_LIMIT)
      log_error("The map is larger than %i bytes; the rest is dropped", (int)MAP_RECEIVE_LIMIT);
    // One past the limit marks the download as too large: later chunks are dropped without a
    // second log line, and network_map_finish() does not unpack it.
    network_map_received = MAP_RECEIVE_LIMIT + 1;
    return;
  }
  if (network_map_received + length > map_capacity) {
    size_t capacity = map_capacity;
    while (network_map_received + length > capacity)
      capacity += MAP_STEP;
    uint8_t* grown = (uint8_t*)realloc(map_buffer, capacity);
    CHECK_ALLOCATION_ERROR(grown);
    map_buffer = grown;
    map_capacity = capacity;
  }
  memcpy(map_buffer + network_map_received, data, length);
  network_map_received += length;
}

// Writes the map under its CRC-32's name, replacing what was there.
static void map_cache_store(const uint8_t* map, size_t size) {
  char path[32];
  // The checksum is taken over the unpacked map, the form in which read_PacketMapStart() loads it
  // from the file.
  snprintf(path, sizeof(path), "cache/%08X.vxl", (unsigned)libdeflate_crc32(0, map, size));
  log_info("%s", path);
  FILE* f = fopen(path, "wb");
  if (!f) {
    log_error("Could not write %s", path);
    return;
  }
  bool written = fwrite(map, 1, size, f) == size;
  if (fclose(f) != 0 || !written) {
    log_error("Could not write %s", path);
    // A half-written file would otherwise be loaded as the whole map on a later join.
    remove(path);
  }
}

void network_map_finish() {
  network_map_downloading = false;
  log_info("map data was %i bytes", (int)network_map_received);
  if (map_cached || !map_buffer || network_map_received > MAP_RECEIVE_LIMIT) {
    map_buffer_release();
    return;
  }
  struct libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  CHECK_ALLOCATION_ERROR(d);
  size_t space = MAP_STEP, size = 0;
  uint8_t* out = nullptr;
  enum libdeflate_result result;
  // Each try starts the stream over, so the room doubles instead of growing by 1 MiB: a stream
  // that never ends short of the cap costs a handful of tries, not hundreds.
  do {
    uint8_t* grown = (uint8_t*)realloc(out, space);
    CHECK_ALLOCATION_ERROR(grown);
    out = grown;
    // size receives the real output length, so the room may be larger than the map. Tries run at
    // 1, 2, 4 and so on up to 256 MiB, nine at most.
    result = libdeflate_zlib_decompress(d, map_buffer, network_map_received, out, space, &size);
    space *= 2;
  } while (result == LIBDEFLATE_INSUFFICIENT_SPACE && space <= MAP_OUTPUT_LIMIT);
  // A damaged stream or one over the cap loads nothing and leaves the cache alone.
  if (result == LIBDEFLATE_SUCCESS) {
    map_load(out, size);
    map_cache_store(out, size);
    chunk_rebuild_all();
  }
  free(out);
  map_buffer_release();
  libdeflate_free_decompressor(d);
}
