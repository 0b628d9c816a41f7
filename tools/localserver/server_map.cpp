// The server's map: read from a file or generated, edited by the players, written back to VXL
// columns and compressed for each new transfer.
#include "core/file.h"
#include "core/log.h"
#include "net/network_map.h"
#include "net/protocol_messages.h"
#include "server_internal.h"
#include "vxlgen.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a map file or a generated world into srv.map and sends it to players. map_replace fills
// the voxel store and keeps the source bytes; server_map_current compresses those bytes, or a
// fresh encoding of the store when map_dirty is set, into a blob that transfers share.
// server_map_begin pins that blob to a player and announces it, server_map_finish sends the
// chunks, the state and the deferred messages. With map_crc on, the finish waits for
// server_map_cached or the timeout in server_map_poll_waits. Code that changes srv.map must set
// map_dirty, or new transfers get the older blob.
static int map_replace(std::vector<uint8_t> bytes) {
  server_map_free();
  int ok = voxel_map_create(&srv.map, SERVER_MAP_WIDTH, SERVER_MAP_HEIGHT, SERVER_MAP_DEPTH,
                            bytes.data(), bytes.size());
  srv.map_loaded = true;
  srv.map_blob.reset();
  if (!ok) {
    // What could be read is the map now; it is served as written back from the store.
    log_error("the map is malformed");
    srv.map_source.clear();
    srv.map_dirty = true;
    return 0;
  }
  // The bytes are kept as loaded, so an unedited map goes out with its own content and checksum
  // rather than a re-encoding.
  srv.map_source = std::move(bytes);
  srv.map_dirty = false;
  srv.map_blob.reset();
  return 1;
}

// Returns -1 when the file cannot be read, which leaves the map in use untouched, 0 when it is
// malformed, by which time map_replace has already swapped the map, and 1 on success.
int server_map_load_file(const char* path) {
  size_t size = 0;
  const char* why = nullptr;
  uint8_t* data = file_read_regular(
      path, voxel_map_max_size(SERVER_MAP_WIDTH, SERVER_MAP_HEIGHT, SERVER_MAP_DEPTH), &size, &why);
  if (!data) {
    log_error("cannot open map '%s': %s", path, why);
    return -1;
  }
  std::vector<uint8_t> bytes(data, data + size);
  free(data);
  if (!map_replace(std::move(bytes)))
    return 0;
  // The name announced is the file's name without folder and extension.
  const char* base = strrchr(path, '/');
  srv.map_name = base ? base + 1 : path;
  // Only the last extension goes: "a.b.vxl" becomes "a.b", while ".vxl" has its dot at 0 and stays
  // whole, as cutting there would leave an empty name.
  size_t dot = srv.map_name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    srv.map_name.resize(dot);
  return 1;
}

int server_map_generate(const char* kind, uint32_t seed) {
  int k = vxlgen_kind_from_name(kind);
  if (k < 0) {
    log_error("unknown map kind '%s'", kind);
    return 0;
  }
  vxlgen_world world;
  vxlgen_generate(&world, k, seed);
  if (!map_replace(vxlgen_encode(&world)))
    return 0;
  srv.map_name = kind;
  return 1;
}

// May be called repeatedly, since map_loaded guards against freeing the same store twice.
void server_map_free() {
  if (srv.map_loaded)
    voxel_map_free(&srv.map);
  srv.map_loaded = false;
}

// The map as VXL bytes, as the client's own encoder writes them.
std::vector<uint8_t> server_map_write_vxl(const struct voxel_map* map) {
  size_t size = 0;
  uint8_t* bytes = voxel_map_encode(map, &size);
  std::vector<uint8_t> out(bytes, bytes + size);
  free(bytes);
  return out;
}

std::shared_ptr<const server_map_blob> server_map_current() {
  if (srv.map_blob && !srv.map_dirty)
    return srv.map_blob;
  std::vector<uint8_t> raw;
  const std::vector<uint8_t>* source = &srv.map_source;
  if (srv.map_dirty) {
    raw = server_map_write_vxl(&srv.map);
    source = &raw;
  }
  auto blob = std::make_shared<server_map_blob>();
  blob->raw_length = source->size();
  blob->crc = libdeflate_crc32(0, source->data(), source->size());
  size_t n = 0;
  uint8_t* compressed = network_map_deflate(source->data(), source->size(), &n);
  blob->compressed.assign(compressed, compressed + n);
  free(compressed);
  srv.map_blob = blob;
  // From here the blob alone reflects the edits, as map_source still holds the bytes from before
  // them. Dropping the blob without setting map_dirty would bring the old map back.
  srv.map_dirty = false;
  if (!srv.options.quiet)
    log_info("map %s: %zu bytes, %zu compressed, crc32 0x%08X", srv.map_name.c_str(),
             blob->raw_length, n, blob->crc);
  return blob;
}

// Scans from z 0 and returns the first solid z; a column with no solid block gives
// SERVER_MAP_DEPTH, one past the last valid z.
int server_map_top(int x, int y) {
  for (int z = 0; z < SERVER_MAP_DEPTH; z++)
    if (voxel_map_is_solid(&srv.map, x, y, z))
      return z;
  return SERVER_MAP_DEPTH;
}

void server_map_begin(int id) {
  struct server_player* p = &srv.players[id];
  // Edits made after this point do not reach the pinned blob, so size, checksum and chunks all
  // describe the same bytes.
  p->map_blob = server_map_current();
  p->joined = false;
  p->alive = false;
  p->respawn_at = 0;
  p->deferred.clear();
  uint8_t start[64];
  size_t length =
      protocol_write_map_start(start, sizeof start, (uint32_t)p->map_blob->compressed.size(),
                               srv.options.map_crc, p->map_blob->crc, srv.map_name.c_str());
  server_send_now(id, PROTOCOL_MAP_START, start, length);
  if (srv.options.map_crc) {
    p->map_state = MAP_WAIT_CACHED;
    p->map_wait_since = server_now();
  } else {
    server_map_finish(id, false);
  }
}

void server_map_cached(int id, const uint8_t* payload, size_t length) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(payload, length);
  uint8_t cached = protocol_read_u8(&r);
  // A late or repeated answer finds another state and is dropped, so a client already served by
  // the timeout does not get everything twice.
  if (!protocol_ok(&r) || p->map_state != MAP_WAIT_CACHED)
    return;
  server_map_finish(id, cached == 1 && srv.options.cache_skip);
}

// Clients that never answer the cache question get the chunks anyway.
void server_map_poll_waits() {
  double now = server_now();
  for (int i = 0; i < SERVER_SLOTS; i++) {
    struct server_player* p = &srv.players[i];
    if (p->present && p->map_state == MAP_WAIT_CACHED &&
        now - p->map_wait_since > srv.options.cache_wait)
      server_map_finish(i, false);
  }
}

static void send_state_data(int id) {
  const struct server_options& o = srv.options;
  struct protocol_state_data s = {};
  s.player_id = (uint8_t)id;
  for (int k = 0; k < 3; k++) {
    // The stored colours are reversed: fog {10, 20, 30} goes out as {30, 20, 10}.
    s.fog_bgr[k] = srv.fog[2 - k];
    for (int t = 0; t < 2; t++)
      s.team_bgr[t][k] = o.team_colors[t][2 - k];
  }
  for (int t = 0; t < 2; t++)
    s.team_name[t] = o.team_names[t].c_str();
  s.mode = (uint8_t)srv.mode;
  if (srv.mode == 0) {
    s.intel.score[0] = srv.score[0];
    s.intel.score[1] = srv.score[1];
    s.intel.capture_limit = (uint8_t)o.capture_limit;
    s.intel.held = (uint8_t)((srv.intel_carrier[0] >= 0 ? PROTOCOL_HELD_TEAM_1_INTEL : 0) |
                             (srv.intel_carrier[1] >= 0 ? PROTOCOL_HELD_TEAM_2_INTEL : 0));
    for (int t = 0; t < 2; t++) {
      struct protocol_objective* intel = &s.intel.objects[t];
      intel->carried = srv.intel_carrier[t] >= 0;
      intel->carrier = (uint8_t)srv.intel_carrier[t];
      memcpy(intel->pos, srv.intel[t], sizeof intel->pos);
      // The four objects are the two intels at 0 and 1, then the two bases at 2 and 3.
      memcpy(s.intel.objects[2 + t].pos, srv.base[t], sizeof intel->pos);
    }
  } else {
    s.territory.count = SERVER_TERRITORIES;
    for (int i = 0; i < SERVER_TERRITORIES; i++) {
      memcpy(s.territory.entries[i].at.pos, srv.territories[i].pos, sizeof(float[3]));
      s.territory.entries[i].team = srv.territories[i].team;
    }
  }
  uint8_t d[PROTOCOL_SIZE_STATE_DATA + 209];
  server_send_now(id, PROTOCOL_STATE_DATA, d, protocol_write_state_data(d, sizeof d, &s));
}

static void send_existing_players(int to) {
  for (int i = 0; i < SERVER_SLOTS; i++) {
    const struct server_player* p = &srv.players[i];
    if (i == to || !p->present || !p->joined)
      continue;
    const struct protocol_existing_player e = {
        (uint8_t)i, p->team, p->weapon, p->tool, p->kills, {p->color[0], p->color[1], p->color[2]},
        p->name};
    uint8_t d[PROTOCOL_SIZE_EXISTING_PLAYER + sizeof p->name];
    server_send_now(to, PROTOCOL_EXISTING_PLAYER, d,
                    protocol_write_existing_player(d, sizeof d, &e));
  }
}

void server_map_finish(int id, bool skip_chunks) {
  struct server_player* p = &srv.players[id];
  // The blob is released when a transfer ends or stalls, so a second call sends nothing.
  if (!p->map_blob)
    return;
  const std::vector<uint8_t>& data = p->map_blob->compressed;
  size_t limit = data.size();
  bool stall = false;
  // The garbling works on a copy because the blob is shared and later transfers would be damaged
  // too.
  std::vector<uint8_t> corrupted;
  const uint8_t* bytes = data.data();
  if (srv.fault_corrupt) {
    // Garbles the stream after its zlib header, so decompression fails.
    corrupted = data;
    for (size_t i = 2; i < corrupted.size(); i += 7)
      corrupted[i] ^= 0x5A;
    bytes = corrupted.data();
    srv.fault_corrupt = false;
  }
  // Each fault is used up by one transfer. Truncation still goes on to the state data, a stall
  // does not. With 20000 bytes, truncate 5000 and stall 8000, the limit is 5000 and the transfer
  // stalls.
  if (srv.fault_truncate >= 0) {
    limit = std::min(limit, (size_t)srv.fault_truncate);
    srv.fault_truncate = -1;
  }
  if (srv.fault_stall >= 0) {
    limit = std::min(limit, (size_t)srv.fault_stall);
    srv.fault_stall = -1;
    stall = true;
  }
  if (!skip_chunks)
    for (size_t off = 0; off < limit; off += SERVER_CHUNK_BYTES)
      server_send_now(id, PROTOCOL_MAP_CHUNK, bytes + off,
                      std::min<size_t>(SERVER_CHUNK_BYTES, limit - off));
  if (stall) {
    p->map_state = MAP_STALLED;
    p->map_blob.reset();
    return;
  }
  // The state data has to come after the last chunk: the test client, for one, stops collecting
  // the map when it arrives.
  send_state_data(id);
  send_existing_players(id);
  p->map_state = MAP_DONE;
  p->map_blob.reset(); // ENet holds its own copies of the chunks
  // Each deferred entry is an id byte followed by the payload, so it must not be empty. They
  // follow the map and the player list in their stored order.
  for (const std::vector<uint8_t>& m : p->deferred)
    server_send_now(id, m[0], m.data() + 1, m.size() - 1);
  p->deferred.clear();
  p->deferred.shrink_to_fit();
  if (srv.options.handshake) {
    uint8_t token[PROTOCOL_SIZE_HANDSHAKE];
    // The product wraps modulo 2^32 and the multiplier is odd, so every id gives a different
    // token; id 0 gives 0x5EED1234.
    p->handshake_token = (uint32_t)(id * 2654435761u) ^ 0x5EED1234u;
    server_send_now(id, PROTOCOL_HANDSHAKE_INIT, token,
                    protocol_write_handshake(token, sizeof token, p->handshake_token));
  }
  if (srv.options.version_request)
    server_send_now(id, PROTOCOL_VERSION_REQUEST, nullptr, 0);
  if (srv.options.ext_info) {
    static const uint8_t pairs[2][2] = {{0x00, 1}, {0xC0, 1}};
    uint8_t ext[PROTOCOL_SIZE_EXT_INFO + sizeof pairs];
    server_send_now(id, PROTOCOL_EXT_INFO, ext, protocol_write_ext_info(ext, sizeof ext, pairs, 2));
  }
}
