#include "game/demo_play.h"

#include "core/file.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "net/demo_file.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "world/chunk_mesh.h"
#include "world/map.h"

#include <cstdlib>
#include <cstring>
#include <libdeflate.h>

bool demo_playing = false;

static uint8_t* demo_data = nullptr;
static size_t demo_size = 0;
static struct demo_header demo_head;
static struct demo_reader reader;
// The next record, read but not yet due.
static struct demo_record next_record;
static bool next_ready = false;
static double demo_clock = 0, demo_length = 0, last_wall = 0;
static float demo_speed = 1;
static struct demo_mark demo_marks[DEMO_MARKS_MAX];
static size_t demo_mark_count = 0;
// Paused by the viewer, or at the end.
static bool demo_paused = false, demo_ended = false, demo_cut = false;

// The mark a record makes on the seek bar, if any: false for the other records.
static bool record_mark(const struct demo_record* r, struct demo_mark* mark) {
  if (r->kind != DEMO_RECORD_MESSAGE || r->length < 1)
    return false;
  static const struct {
    uint8_t id;
    uint32_t size;
    int kind;
  } marked[] = {
      {PROTOCOL_KILL_ACTION, PROTOCOL_SIZE_KILL_ACTION, DEMO_MARK_KILL},
      {PROTOCOL_INTEL_CAPTURE, PROTOCOL_SIZE_INTEL_CAPTURE, DEMO_MARK_CAPTURE},
      {PROTOCOL_TERRITORY_CAPTURE, PROTOCOL_SIZE_TERRITORY_CAPTURE, DEMO_MARK_CAPTURE},
  };
  for (const auto& m : marked)
    if (r->data[0] == m.id && r->length >= 1 + m.size) {
      *mark = {r->ms / 1000.0, m.kind};
      return true;
    }
  return false;
}

static bool play_next(struct demo_record* record) {
  if (!next_ready)
    next_ready = demo_reader_next(&reader, &next_record);
  if (!next_ready)
    return false;
  *record = next_record;
  return true;
}

static void apply_map(const struct demo_record* r) {
  uint32_t crc = protocol_get_u32(r->data);
  size_t size = 0;
  const char* why = nullptr;
  uint8_t* vxl = network_map_inflate(r->data + 4, r->length - 4, &size, &why);
  if (vxl && (uint32_t)libdeflate_crc32(0, vxl, size) != crc)
    why = "its checksum differs";
  session_map_start();
  if (!why && !map_load(vxl, size))
    why = "it is not one whole map";
  free(vxl);
  if (why) {
    log_error("The demo's map is damaged: %s", why);
    return;
  }
  chunk_rebuild_all();
}

static void apply_offline(const struct demo_record* r) {
  char path[DEMO_TEXT_MAX + 1];
  memcpy(path, r->data, r->length);
  path[r->length] = 0;
  const char* why = nullptr;
  if (!session_open_map_file(path, &why)) {
    log_error("The demo's map %s cannot be opened: %s", path, why);
    return;
  }
  player_connect(local_player.id);
}

// The recording player's own state, as the server would have told of any other player.
static void apply_local(const struct demo_record* r) {
  struct demo_local_state s;
  if (!demo_local_decode(r->data, r->length, &s))
    return;
  player_demo_state(s.id, s.pos, s.orientation, s.keys, s.weapon_input, s.tool, s.alive);
}

static void apply(const struct demo_record* r) {
  switch (r->kind) {
  case DEMO_RECORD_MESSAGE:
    network_receive_message(r->data, r->length);
    break;
  case DEMO_RECORD_MAP:
    apply_map(r);
    break;
  case DEMO_RECORD_OFFLINE:
    apply_offline(r);
    break;
  case DEMO_RECORD_LOCAL:
    apply_local(r);
    break;
  default:
    break;
  }
}

// Applies every record due by the demo's clock.
static void apply_due() {
  struct demo_record r;
  while (play_next(&r) && r.ms <= demo_clock * 1000.0) {
    next_ready = false;
    apply(&r);
  }
}

// The world before the demo's first record, and its reader at that record.
static void play_rewind() {
  players_reset();
  chat_clear();
  match_reset();
  local_reset();
  local_set_health(100);
  session_close_menu();
  struct demo_header header;
  demo_reader_open(&reader, demo_data, demo_size, &header);
  next_ready = false;
  demo_clock = 0;
}

// Until the recording player is in the game the viewer flies over the map's middle.
static bool camera_waiting = false;

// The viewer watches the recording player through its eyes once it is in the game.
static void play_camera() {
  camera_set_distance(0);
  // 255: the recording player is not known (a map explored offline).
  int id = demo_head.local_player_id;
  bool known = id != 255;
  camera_waiting = !known || !players[id].connected || !players[id].alive;
  if (camera_waiting) {
    camera_set_mode(CAMERA_FREE);
    camera_set_eyes(false);
    camera_place(map_size_x / 2.0F, map_size_y + 16.0F, map_size_z / 2.0F);
    camera_set_angles(0, 2.4F);
    // Offline there is no one to wait for.
    camera_waiting = known;
    return;
  }
  camera_set_mode(CAMERA_FOLLOW);
  camera_set_eyes(true);
  camera_follow(id);
}

// The recording player came into the game while the viewer was still waiting for it (a seek
// lands in its eyes too), or the player watched is gone (it left, or a seek went back to
// before it came).
static void play_camera_check() {
  const struct player* recorder = &players[demo_head.local_player_id];
  bool watching = camera.mode == CAMERA_FOLLOW || (camera.mode == CAMERA_FREE && camera.eyes);
  if ((watching && !players[camera.follow_id & 255].connected) ||
      (camera_waiting && camera.mode == CAMERA_FREE && !camera.eyes && recorder->connected &&
       recorder->alive))
    play_camera();
}

bool demo_play_open(const char* path, const char** why) {
  static char message[320];
  size_t size = 0;
  const char* read_why = nullptr;
  uint8_t* data = file_read_regular(path, DEMO_FILE_MAX, &size, &read_why);
  if (!data) {
    snprintf(message, sizeof(message), "Could not read %s (%s)", path, read_why);
    *why = message;
    return false;
  }
  return demo_play_load(data, size, path, why);
}

bool demo_play_load(uint8_t* data, size_t size, const char* name, const char** why) {
  static char message[320];
  struct demo_reader scan;
  struct demo_header header;
  const char* refused = demo_reader_open(&scan, data, size, &header);
  if (refused) {
    free(data);
    snprintf(message, sizeof(message), "%s: %s", refused, name);
    *why = message;
    return false;
  }
  demo_play_close();
  struct demo_record r;
  struct demo_mark mark;
  while (demo_reader_next(&scan, &r))
    if (demo_mark_count < DEMO_MARKS_MAX && record_mark(&r, &mark))
      demo_marks[demo_mark_count++] = mark;
  demo_data = data;
  demo_size = size;
  demo_head = header;
  demo_length = scan.last_ms / 1000.0;
  demo_cut = scan.cut;
  if (demo_cut)
    log_warn("%s ends early: it plays to its last complete record (%zu records, %.1f s)", name,
             scan.records, demo_length);
  log_info("Playing %s (%.1f s, recorded by %s from %s)", name, demo_length, header.client_version,
           header.server_address[0] ? header.server_address : "a map file");
  demo_playing = true;
  demo_speed = 1;
  demo_paused = demo_ended = false;
  last_wall = clock_now();
  play_rewind();
  apply_due();
  play_camera();
  *why = nullptr;
  return true;
}

void demo_play_close() {
  free(demo_data);
  demo_data = nullptr;
  demo_size = 0;
  demo_mark_count = 0;
  next_ready = false;
  demo_playing = false;
  network_set_joined(false);
}

void demo_play_update(double now) {
  double elapsed = now - last_wall;
  last_wall = now;
  if (!demo_playing || demo_paused)
    return;
  if (demo_ended)
    return;
  play_camera_check();
  demo_clock += elapsed * demo_speed;
  if (demo_clock >= demo_length) {
    demo_clock = demo_length;
    demo_ended = true;
  }
  apply_due();
}

void demo_play_seek(double seconds) {
  if (!demo_playing)
    return;
  if (seconds < 0)
    seconds = 0;
  if (seconds > demo_length)
    seconds = demo_length;
  bool muted = sound_mute(true);
  double start = clock_now();
  bool back = seconds < demo_clock;
  // Records cannot be undone: the demo is replayed from its start. The viewer's camera stays
  // as it was, whatever the records replayed on the way did to it.
  struct camera_state view = camera_save();
  if (back)
    play_rewind();
  demo_clock = seconds;
  apply_due();
  camera_restore(&view);
  play_camera_check();
  sound_mute(muted);
  log_info("Seek %s to %.1f s took %.0f ms", back ? "back" : "on", seconds,
           (clock_now() - start) * 1000.0);
  demo_ended = seconds >= demo_length;
}

void demo_play_pause_toggle() {
  // At the end, the demo starts over.
  if (demo_ended) {
    demo_play_seek(0);
    demo_paused = false;
    return;
  }
  demo_paused = !demo_paused;
}

void demo_play_speed_step(int step) {
  float speed = step > 0 ? demo_speed * 2 : demo_speed / 2;
  if (speed >= 0.25F && speed <= 8.0F)
    demo_speed = speed;
}

double demo_play_time() {
  return demo_clock;
}

double demo_play_length() {
  return demo_length;
}

float demo_play_speed() {
  return demo_speed;
}

bool demo_play_paused() {
  return demo_paused || demo_ended;
}

bool demo_play_cut() {
  return demo_cut;
}

size_t demo_play_marks(const struct demo_mark** marks) {
  *marks = demo_marks;
  return demo_mark_count;
}

void demo_state_summary(FILE* out) {
  fprintf(out, "world %08X\n", (unsigned)map_digest());
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (!p->connected)
      continue;
    fprintf(out, "player %d %s team %d alive %d pos %.2f %.2f %.2f score %d", id, p->name, p->team,
            p->alive, p->pos[0], p->pos[1], p->pos[2], p->score);
    if (id == local_player.id)
      fprintf(out, " health %d", local_player.health);
    fprintf(out, "\n");
  }
  if (match.mode == MODE_INTEL) {
    const struct match_intel* m = &match.intel;
    fprintf(out, "score %d-%d\n", m->team_1_score, m->team_2_score);
    const uint8_t* intels[2] = {m->team_1_intel, m->team_2_intel};
    for (int team = 0; team < 2; team++) {
      float p[3];
      match_position(intels[team], p);
      if (m->intel_held >> team & 1)
        fprintf(out, "intel %d carried by %d\n", team + 1, intels[team][0]);
      else if (match_placed(team))
        fprintf(out, "intel %d at %.2f %.2f %.2f\n", team + 1, p[0], p[1], p[2]);
      else
        fprintf(out, "intel %d not placed\n", team + 1);
    }
  }
  for (int k = CHAT_LINES - 1; k >= 0; k--)
    if (chat_lines[1][k][0])
      fprintf(out, "kill %s\n", chat_lines[1][k]);
}
