#include "net/network_map.h"

#include "core/file.h"
#include "core/log.h"
#include "net/network.h"
#include "net/protocol.h"
#include "net/protocol_messages.h"
#include "platform/clock.h"
#include "world/chunk_mesh.h"
#include "world/map.h"
#include "world/voxel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <string>
#include <sys/stat.h>
#include <vector>

bool network_map_downloading = false;
size_t network_map_received = 0;
uint32_t network_map_expected = 0;

static const size_t MAP_STEP = 1048576;
// A whole map decompresses to at most this; its compressed stream is at most a little more
// (zlib's stored blocks add 5 bytes in 65535, and its header and trailer a few).
static const size_t MAP_OUTPUT_LIMIT = voxel_map_max_size(map_size_x, map_size_z, map_size_y);
static const size_t MAP_RECEIVE_LIMIT = MAP_OUTPUT_LIMIT + MAP_OUTPUT_LIMIT / 8192 + 1024;
float network_map_stall_seconds = 20;
static uint8_t* map_buffer = nullptr;
static size_t map_capacity = 0;
static bool map_cached = false;
// The transfer's announcement named the map's checksum: only then can a cached copy be found
// again, so only then is one kept.
static bool map_announced = false;
// The cache keeps at most this many bytes of maps; the least recently used go first.
size_t network_map_cache_limit = 64 << 20;
static bool map_too_large = false;
static float map_last_data_time = 0;
void (*network_map_loaded)(const uint8_t* vxl, size_t vxl_size, const uint8_t* zlib,
                           size_t zlib_size) = nullptr;

static void map_buffer_release() {
  free(map_buffer);
  map_buffer = nullptr;
  map_capacity = 0;
}

void network_map_reset() {
  map_buffer_release();
  network_map_downloading = false;
  network_map_received = 0;
  map_cached = false;
  map_announced = false;
  map_too_large = false;
}

void network_map_expect(float now) {
  network_map_reset();
  network_map_downloading = true;
  network_map_expected = 0;
  map_last_data_time = now;
}

static void map_cache_path(char path[32], uint32_t crc) {
  // Padded to eight digits: 0x1A2B gives cache/00001A2B.vxl, 18 characters.
  snprintf(path, 32, "cache/%08X.vxl", (unsigned)crc);
}

// An entry that is not the map it is named after is removed, so that the download replaces it.
static void map_cache_discard(const char* path, const char* why) {
  log_warn("%s %s; the map is downloaded again", path, why);
  // A failed removal matters only if the file is still there.
  if (remove(path) != 0 && file_exists(path))
    log_warn("Could not remove %s", path);
}

// Loads the cached map of this CRC-32 when there is one, whole and with that checksum.
static bool map_cache_load(uint32_t crc) {
  char path[32];
  map_cache_path(path, crc);
  log_info("%s", path);
  size_t size = 0;
  const char* why = nullptr;
  uint8_t* map = file_read_regular(path, MAP_OUTPUT_LIMIT, &size, &why);
  if (!map) {
    if (strcmp(why, "no such file") == 0)
      return false;
    char what[64];
    snprintf(what, sizeof(what), "is %s", why);
    if (strcmp(why, "cannot be read") == 0)
      log_warn("%s cannot be read; the map is downloaded", path);
    else
      map_cache_discard(path, what);
    return false;
  }
  bool loaded = false;
  if ((uint32_t)libdeflate_crc32(0, map, size) != crc)
    map_cache_discard(path, "is damaged (its checksum differs)");
  else if (!map_load(map, size))
    map_cache_discard(path, "is not a whole map");
  else
    loaded = true;
  // A map used is kept longest.
  if (loaded)
    utimensat(AT_FDCWD, path, nullptr, 0);
  if (loaded && network_map_loaded)
    network_map_loaded(map, size, nullptr, 0);
  free(map);
  if (loaded)
    chunk_rebuild_all();
  return loaded;
}

bool read_PacketMapStart(const uint8_t* data, size_t length) {
  struct protocol_reader r = protocol_reader_make(data, length);
  uint32_t expected = protocol_read_u32(&r);
  bool announced = length >= PROTOCOL_SIZE_MAP_START_CRC;
  uint32_t crc = announced ? protocol_read_u32(&r) : 0;
  char name[64];
  protocol_read_text(&r, name, sizeof(name));
  if (!protocol_ok(&r))
    return false;
  network_map_reset();
  map_buffer = (uint8_t*)malloc(MAP_STEP);
  CHECK_ALLOCATION_ERROR(map_buffer);
  map_capacity = MAP_STEP;
  network_joined = false;
  network_map_downloading = true;
  map_last_data_time = clock_now();
  network_map_expected = expected;
  map_announced = announced;

  if (announced) {
    log_info("map name: %s", name);
    log_info("map crc32: 0x%08X", crc);
    map_cached = map_cache_load(crc);
    uint8_t m[PROTOCOL_SIZE_MAP_CACHED];
    network_send(PROTOCOL_MAP_CACHED, m, protocol_write_map_cached(m, sizeof(m), map_cached));
  }
  return true;
}

bool read_PacketMapChunk(const uint8_t* data, size_t length) {
  // Pieces outside a transfer belong to none: nothing to keep.
  if (!map_buffer)
    return true;
  map_last_data_time = clock_now();
  if (map_too_large || network_map_received + length > MAP_RECEIVE_LIMIT) {
    map_too_large = true;
    return true;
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
  return true;
}

// Writes the map under its CRC-32's name, whole or not at all.
static void map_cache_store(const uint8_t* map, size_t size) {
  char path[32];
  map_cache_path(path, libdeflate_crc32(0, map, size));
  log_info("%s", path);
  if (!file_write_atomic(path, map, size)) {
    log_error("Could not write %s", path);
    return;
  }
  network_map_cache_trim(path);
}

// A cache entry's name: eight upper-case hexadecimal digits and ".vxl".
static bool map_cache_name(const char* name) {
  if (strlen(name) != 12 || strcmp(name + 8, ".vxl") != 0)
    return false;
  for (int k = 0; k < 8; k++)
    if (!isdigit((unsigned char)name[k]) && !(name[k] >= 'A' && name[k] <= 'F'))
      return false;
  return true;
}

void network_map_cache_trim(const char* keep) {
  DIR* dir = opendir("cache");
  if (!dir)
    return;
  struct entry {
    std::string path;
    off_t size;
    struct timespec used;
  };
  std::vector<struct entry> entries;
  size_t total = 0;
  while (const struct dirent* d = readdir(dir)) {
    if (!map_cache_name(d->d_name))
      continue;
    std::string path = std::string("cache/") + d->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    total += (size_t)st.st_size;
    entries.push_back({path, st.st_size, st.st_mtim});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const struct entry& a, const struct entry& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const struct entry& e : entries) {
    if (total <= network_map_cache_limit)
      break;
    if (keep && e.path == keep)
      continue;
    if (remove(e.path.c_str()) == 0) {
      total -= (size_t)e.size;
      log_info("Removed %s from the map cache", e.path.c_str());
    }
  }
}

bool network_map_fail(const char* why) {
  char reason[96];
  snprintf(reason, sizeof(reason), "Map download failed: %s", why);
  network_map_reset();
  network_fail(reason);
  return false;
}

void network_map_check(float now) {
  // A map from the cache still waits for the match state: the server can fall silent there too.
  if (network_map_downloading && now - map_last_data_time > network_map_stall_seconds) {
    char why[64];
    snprintf(why, sizeof(why), "no %s for %g seconds", map_cached ? "match state" : "map data",
             network_map_stall_seconds);
    network_map_fail(why);
  }
}

uint8_t* network_map_inflate(const uint8_t* zlib, size_t length, size_t* size, const char** why) {
  struct libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  CHECK_ALLOCATION_ERROR(d);
  size_t space = MAP_STEP;
  uint8_t* out = nullptr;
  enum libdeflate_result result;
  // Each try starts the stream over, so the room doubles instead of growing by 1 MiB: a stream
  // that never ends short of the cap costs a handful of tries, not hundreds.
  for (;;) {
    uint8_t* grown = (uint8_t*)realloc(out, space);
    CHECK_ALLOCATION_ERROR(grown);
    out = grown;
    // Passing size lets a stream shorter than the room succeed, with its true length stored there.
    result = libdeflate_zlib_decompress(d, zlib, length, out, space, size);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || space == MAP_OUTPUT_LIMIT)
      break;
    // Clamped to the limit exactly, because the loop's end tests for equality with it.
    space = space * 2 < MAP_OUTPUT_LIMIT ? space * 2 : MAP_OUTPUT_LIMIT;
  }
  libdeflate_free_decompressor(d);
  if (result == LIBDEFLATE_SUCCESS)
    return out;
  free(out);
  *why =
      result == LIBDEFLATE_INSUFFICIENT_SPACE ? "the map is too large" : "the map data is damaged";
  return nullptr;
}

uint8_t* network_map_deflate(const uint8_t* vxl, size_t length, size_t* size) {
  struct libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  CHECK_ALLOCATION_ERROR(c);
  size_t bound = libdeflate_zlib_compress_bound(c, length);
  // The bound covers the worst case, so compression cannot run out of room; malloc(0) may return
  // null, hence at least one byte.
  uint8_t* out = (uint8_t*)malloc(bound ? bound : 1);
  CHECK_ALLOCATION_ERROR(out);
  *size = libdeflate_zlib_compress(c, vxl, length, out, bound);
  libdeflate_free_compressor(c);
  return out;
}

bool network_map_finish() {
  network_map_downloading = false;
  log_info("map data was %i bytes", (int)network_map_received);
  if (map_cached || !map_buffer) {
    map_buffer_release();
    return true;
  }
  if (map_too_large)
    return network_map_fail("the map is too large");
  size_t size = 0;
  const char* failure = nullptr;
  uint8_t* out = network_map_inflate(map_buffer, network_map_received, &size, &failure);
  if (out && !map_load(out, size))
    failure = "the map data is not a whole map";
  if (!failure) {
    if (map_announced)
      map_cache_store(out, size);
    if (network_map_loaded)
      network_map_loaded(out, size, map_buffer, network_map_received);
    chunk_rebuild_all();
  }
  map_buffer_release();
  free(out);
  return failure ? network_map_fail(failure) : true;
}
