#include "game/demo_record.h"

#include "build_info.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "net/demo_file.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "net/protocol_messages.h"
#include "platform/clock.h"
#include "world/map.h"
#include "world/voxel.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// OFF: nothing is recorded. WAITING: a map is arriving; what comes meanwhile is held until it
// is whole. ON: records go to the file as they come.
enum { RECORD_OFF, RECORD_WAITING, RECORD_ON };
static int record_state = RECORD_OFF;
static struct demo_writer* writer = nullptr;
static char demo_path[256];
static bool demo_offline = false;
static double start_clock = 0;
// The last map announced, for the file's name.
static char announced_map[64] = "map";

struct held_record {
  uint32_t ms;
  uint8_t kind;
  std::vector<uint8_t> bytes;
};
// While WAITING: the map's record (when it has come) and the messages since it was announced.
static struct held_record held_map;
static bool held_map_ready = false;
static std::vector<struct held_record> held;
static size_t held_bytes = 0;
// More than this held during one map's transfer ends the recording.
static const size_t HELD_LIMIT = 16 << 20;

// The local player's state as last written, and when.
static uint8_t local_written[DEMO_LOCAL_SIZE];
static double local_written_clock = -1;
static const double LOCAL_PERIOD = 1.0 / 30;

// The writer flushes this often, so that a recording cut off keeps nearly all of it.
static double flushed_clock = 0;
static const double FLUSH_PERIOD = 2.0;

bool demo_recording() {
  return record_state != RECORD_OFF;
}

static uint32_t record_ms() {
  double ms = (clock_now() - start_clock) * 1000.0;
  return ms <= 0 ? 0 : ms >= 4e9 ? 4000000000U : (uint32_t)ms;
}

static void record_put(uint32_t ms, uint8_t kind, const void* data, size_t length) {
  if (record_state == RECORD_ON) {
    demo_writer_record(writer, ms, kind, data, length);
    return;
  }
  held_bytes += length;
  const uint8_t* bytes = (const uint8_t*)data;
  held.push_back({ms, kind, std::vector<uint8_t>(bytes, bytes + length)});
}

static void record_forget_held() {
  held.clear();
  held.shrink_to_fit();
  held_map = {};
  held_map_ready = false;
  held_bytes = 0;
}

// A name's characters that may stand in a file name: letters, digits, '-' and '_'.
static void safe_name(char* out, size_t size, const char* name) {
  size_t n = 0;
  for (const char* c = name; *c && n + 1 < size; c++)
    out[n++] = (isalnum((unsigned char)*c) || *c == '-' || *c == '_') ? *c : '_';
  out[n] = 0;
  if (n == 0)
    snprintf(out, size, "map");
}

// The name the player gave the next recording started by hand (made safe); empty for a dated
// one.
static char chosen_name[64] = "";

// demos/<date>_<time>_<map>.demo, or demos/<chosen name>.demo, numbered when that name (or its
// .part) is taken.
static void choose_path(const char* map) {
  char base[128];
  if (chosen_name[0]) {
    snprintf(base, sizeof(base), "%s", chosen_name);
  } else {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32], name[48];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    safe_name(name, sizeof(name), map);
    snprintf(base, sizeof(base), "%s_%s", stamp, name);
  }
  snprintf(demo_path, sizeof(demo_path), "demos/%s.demo", base);
  for (int n = 2; n < 1000; n++) {
    std::string part = std::string(demo_path) + ".part";
    if (!file_exists(demo_path) && !file_exists(part.c_str()))
      return;
    snprintf(demo_path, sizeof(demo_path), "demos/%s-%d.demo", base, n);
  }
}

// Opens the file; false (and the recording off) when it cannot be created.
static bool record_open(const char* map) {
  // demos/ is made at start-up, beside screenshots/.
  choose_path(map);
  struct demo_header header = {};
  header.format_version = DEMO_FORMAT_VERSION;
  header.protocol_version = demo_offline ? 0 : (uint8_t)network_protocol_version();
  text_copy(header.client_version, sizeof(header.client_version), CORVANE_CLIENT_VERSION);
  char address[64] = "";
  if (!demo_offline)
    network_address(address);
  text_copy(header.server_address, sizeof(header.server_address), address);
  header.start_time = (int64_t)time(nullptr);
  header.local_player_id = demo_offline ? 255 : local_player.id;
  writer = demo_writer_open(demo_path, &header);
  if (!writer) {
    log_error("Could not write %s.part", demo_path);
    chat_addf(0, CHAT_RED, "Could not record a demo into %s", demo_path);
    record_state = RECORD_OFF;
    return false;
  }
  // Chat lines are logged too.
  chat_addf(0, CHAT_RED, "Recording %s", demo_path);
  record_state = RECORD_ON;
  flushed_clock = clock_now();
  local_written_clock = -1;
  return true;
}

static void on_message(const uint8_t* data, size_t length) {
  if (record_state == RECORD_OFF || demo_playing)
    return;
  // The map's transfer is kept as the map's own record.
  if (data[0] == PROTOCOL_MAP_START || data[0] == PROTOCOL_MAP_CHUNK)
    return;
  if (record_state == RECORD_WAITING && held_bytes + length > HELD_LIMIT) {
    log_warn("The demo is dropped: too much arrived while its map did");
    demo_record_stop();
    return;
  }
  record_put(record_ms(), DEMO_RECORD_MESSAGE, data, length);
}

void demo_record_init() {
  network_on_message = on_message;
  network_map_loaded = demo_record_map_loaded;
}

void demo_record_map_start(const uint8_t* payload, size_t length) {
  struct protocol_reader r = protocol_reader_make(payload, length);
  protocol_read_u32(&r);
  announced_map[0] = 0;
  if (length >= PROTOCOL_SIZE_MAP_START_CRC) {
    protocol_read_u32(&r);
    protocol_read_text(&r, announced_map, sizeof(announced_map));
  }
  if (demo_playing)
    return;
  if (record_state == RECORD_OFF) {
    if (!settings.record_demos)
      return;
    demo_offline = false;
    start_clock = clock_now();
  }
  // A recording that runs goes on with the new map once it is whole; the file's records stay
  // in order, so what comes until then is held.
  record_forget_held();
  if (record_state == RECORD_ON)
    demo_writer_flush(writer);
  held_map.ms = record_ms();
  record_state = RECORD_WAITING;
}

void demo_record_map_loaded(const uint8_t* vxl, size_t vxl_size, const uint8_t* zlib,
                            size_t zlib_size) {
  if (record_state != RECORD_WAITING || demo_playing)
    return;
  held_map.kind = DEMO_RECORD_MAP;
  held_map.bytes = demo_map_record(vxl, vxl_size, zlib, zlib_size);
  held_map_ready = true;
}

void demo_record_joined() {
  if (record_state != RECORD_WAITING || demo_playing)
    return;
  if (!held_map_ready) {
    log_warn("The demo is dropped: its map did not arrive");
    demo_record_stop();
    return;
  }
  if (!writer && !record_open(announced_map)) {
    record_forget_held();
    return;
  }
  record_state = RECORD_ON;
  demo_writer_record(writer, held_map.ms, held_map.kind, held_map.bytes.data(),
                     held_map.bytes.size());
  for (const struct held_record& h : held)
    demo_writer_record(writer, h.ms, h.kind, h.bytes.data(), h.bytes.size());
  record_forget_held();
  demo_writer_flush(writer);
}

void demo_record_block_color() {
  if (record_state == RECORD_OFF || demo_playing)
    return;
  const uint8_t* c = players[local_player.id].block_color;
  const uint8_t bgr[3] = {c[2], c[1], c[0]};
  uint8_t m[1 + PROTOCOL_SIZE_SET_COLOR] = {PROTOCOL_SET_COLOR};
  size_t n = protocol_write_set_color(m + 1, sizeof(m) - 1, local_player.id, bgr);
  record_put(record_ms(), DEMO_RECORD_MESSAGE, m, 1 + n);
}

void demo_record_offline(const char* path) {
  if (record_state != RECORD_OFF || demo_playing || !settings.record_demos)
    return;
  demo_offline = true;
  start_clock = clock_now();
  const char* base = strrchr(path, '/');
  char name[64];
  snprintf(name, sizeof(name), "%s", base ? base + 1 : path);
  char* dot = strrchr(name, '.');
  if (dot)
    *dot = 0;
  if (record_open(name))
    demo_writer_record(writer, 0, DEMO_RECORD_OFFLINE, path, strnlen(path, DEMO_TEXT_MAX));
}

// The local player's state, when it changed and a period has passed (always when forced).
static void record_local(bool force) {
  const struct player* p = &players[local_player.id];
  double now = clock_now();
  if (!force && now - local_written_clock < LOCAL_PERIOD)
    return;
  struct demo_local_state s = {};
  s.id = local_player.id;
  memcpy(s.pos, p->pos, sizeof(s.pos));
  memcpy(s.orientation, p->orientation, sizeof(s.orientation));
  s.keys = p->input_keys;
  s.weapon_input = p->weapon_input;
  s.tool = p->held_tool;
  s.alive = p->alive;
  uint8_t bytes[DEMO_LOCAL_SIZE];
  demo_local_encode(&s, bytes);
  if (!force && memcmp(bytes, local_written, sizeof(bytes)) == 0)
    return;
  memcpy(local_written, bytes, sizeof(bytes));
  local_written_clock = now;
  demo_writer_record(writer, record_ms(), DEMO_RECORD_LOCAL, bytes, sizeof(bytes));
}

// The messages that set up the match as it stands: the match state naming the local player,
// every present player with their score, where they are, and the local health.
static void record_snapshot() {
  // Each message with its id in front, as it came from the server.
  uint8_t m[1 + (size_t)PROTOCOL_SIZE_WORLD_ENTRY * PLAYERS_MAX];
  static_assert(sizeof(m) >= 1 + PROTOCOL_SIZE_EXISTING_PLAYER + sizeof(players[0].name));
  static_assert(sizeof(m) >= 1 + PROTOCOL_SIZE_STATE_DATA + sizeof(struct match_territory));
  auto message = [&m](uint8_t id, size_t length) {
    m[0] = id;
    demo_writer_record(writer, 0, DEMO_RECORD_MESSAGE, m, 1 + length);
  };
  struct protocol_state_data state = {};
  state.player_id = local_player.id;
  for (int k = 0; k < 3; k++)
    state.fog_bgr[k] = (uint8_t)lroundf(fog_color[2 - k] * 255);
  match_state_fields(&state);
  message(PROTOCOL_STATE_DATA, protocol_write_state_data(m + 1, sizeof(m) - 1, &state));

  int last = -1;
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (!p->connected)
      continue;
    last = id;
    struct protocol_existing_player e = {(uint8_t)id,
                                         p->team,
                                         p->weapon,
                                         p->held_tool,
                                         (uint32_t)p->score,
                                         {p->block_color[2], p->block_color[1], p->block_color[0]},
                                         p->name};
    size_t n =
        protocol_write_existing_player(m + 1, PROTOCOL_SIZE_EXISTING_PLAYER + sizeof(p->name), &e);
    // Recorded without the name's NUL.
    if (n)
      message(PROTOCOL_EXISTING_PLAYER, n - 1);
  }
  // Where everyone is, by slot order, as the server tells it.
  if (last >= 0) {
    struct protocol_world_entry entries[PLAYERS_MAX];
    for (int id = 0; id <= last; id++) {
      protocol_position_to_wire(players[id].pos, entries[id].pos);
      protocol_direction_to_wire(players[id].orientation, entries[id].orientation);
    }
    message(PROTOCOL_WORLD_UPDATE,
            protocol_write_world_update(m + 1, sizeof(m) - 1, entries, last + 1, false));
  }
  float source[3];
  protocol_position_to_wire(local_player.damage_source, source);
  message(PROTOCOL_SET_HP,
          protocol_write_set_hp(m + 1, sizeof(m) - 1, (uint8_t)local_player.health, 0, source));
}

// The world as it stands, compressed: the map record of a snapshot.
static std::vector<uint8_t> map_snapshot() {
  size_t size = 0;
  uint8_t* vxl;
  {
    std::shared_lock<std::shared_mutex> lock(map_lock);
    vxl = voxel_map_encode(&map_data, &size);
  }
  std::vector<uint8_t> out;
  if (vxl)
    out = demo_map_record(vxl, size, nullptr, 0);
  free(vxl);
  return out;
}

static void record_start_now() {
  demo_offline = !network_connected;
  start_clock = clock_now();
  std::vector<uint8_t> map = map_snapshot();
  if (map.empty()) {
    chat_add(0, CHAT_RED, "This world cannot be recorded");
    return;
  }
  if (!record_open(announced_map))
    return;
  demo_writer_record(writer, 0, DEMO_RECORD_MAP, map.data(), map.size());
  if (!demo_offline)
    record_snapshot();
  record_local(true);
  demo_writer_flush(writer);
}

void demo_record_toggle() {
  if (!demo_playing && record_state != RECORD_OFF)
    demo_record_stop();
  else
    demo_record_start(nullptr);
}

bool demo_record_start(const char* name) {
  if (demo_playing || record_state != RECORD_OFF)
    return false;
  // Before the map has come there is no game to record.
  if (network_connected && network_map_downloading)
    return false;
  chosen_name[0] = 0;
  if (name && *name)
    safe_name(chosen_name, sizeof(chosen_name), name);
  record_start_now();
  chosen_name[0] = 0;
  return record_state != RECORD_OFF;
}

// What a failed write's error means to the player.
static const char* record_failure(int error) {
  if (error == ENOSPC || error == EDQUOT)
    return "disk full";
  if (error == EFBIG)
    return "the file is too large";
  static char text[96];
  snprintf(text, sizeof(text), "write error (%s)", strerror(error ? error : EIO));
  return text;
}

void demo_record_stop() {
  int was = record_state;
  record_state = RECORD_OFF;
  record_forget_held();
  if (!writer)
    return;
  if (was == RECORD_ON && !demo_writer_error(writer))
    record_local(true);
  size_t size = demo_writer_size(writer);
  double seconds = clock_now() - start_clock;
  int error = demo_writer_error(writer);
  // A join left at once would leave its map's megabyte behind: short recordings go.
  if (!error && seconds < settings.demo_min_seconds) {
    demo_writer_discard(writer);
    writer = nullptr;
    chat_addf(0, CHAT_RED, "Demo not kept: %d s is shorter than %d s", (int)seconds,
              settings.demo_min_seconds);
    return;
  }
  if (demo_writer_finish(writer)) {
    chat_addf(0, CHAT_RED, "Saved demo %s (%.0f s, %zu KB)", demo_path, seconds, size / 1024);
  } else {
    // What was written before the failure stays in the .part, which plays to its last whole
    // record.
    chat_addf(0, CHAT_RED, "Recording stopped: %s", record_failure(error ? error : errno));
    chat_addf(0, CHAT_RED, "What was recorded is kept in %s.part", demo_path);
    log_error("Could not write %s", demo_path);
  }
  writer = nullptr;
}

// Stops the recording when a write has failed; true then.
static bool record_failed() {
  if (!writer || !demo_writer_error(writer))
    return false;
  demo_record_stop();
  return true;
}

void demo_record_frame() {
  if (record_state == RECORD_OFF)
    return;
  // A write that failed (a full disk) ends the recording at once, whatever comes next.
  if (record_failed())
    return;
  if (!demo_offline && !network_connected) {
    demo_record_stop();
    return;
  }
  if (record_state != RECORD_ON)
    return;
  record_local(false);
  if (clock_now() - flushed_clock >= FLUSH_PERIOD) {
    demo_writer_flush(writer);
    flushed_clock = clock_now();
  }
  record_failed();
}
