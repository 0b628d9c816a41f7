// The server's connection and game: players joining and leaving, the relays, block edits,
// grenades, damage and kills, and the objectives of both modes.
#include "core/log.h"
#include "net/protocol_messages.h"
#include "server_internal.h"
#include "world/map.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// Runs the game on one global state, srv, from a single loop: server_step waits on the sockets,
// takes in ENet events and then runs the timers. A packet reaches server_handle_message, whose
// first byte picks a handler; the handler checks the payload against the sender's slot, changes
// srv and broadcasts the result. Timers move grenades, respawn the dead, score the objectives and
// send positions. Outgoing game messages pass a gate on the receiver's map state, so a player
// still loading gets them later or not at all. common_init must come first, because objectives and
// spawns read heights from the loaded map.
struct server_state srv;

// Magazine and reserve of rifle, SMG, shotgun.
static const uint8_t weapon_magazine[3] = {10, 30, 6};
// Rows follow p->weapon, as in the magazine table. The server keeps no ammunition count of its
// own; on_reload uses both tables to bound what a client reports.
static const uint8_t weapon_reserve[3] = {50, 120, 48};
// Damage by weapon and hit type (torso, head, arms, legs).
static const int weapon_damage[3][4] = {{49, 100, 33, 33}, {29, 75, 18, 18}, {27, 37, 16, 16}};
// Used for hit type 4, which has no column in weapon_damage.
static const int melee_damage = 80;

// Seconds since the first call plus clock_offset. server_advance raises the offset, which lets the
// timers run ahead without real waiting; the steady clock keeps wall clock changes from moving
// them.
double server_now() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count() + srv.clock_offset;
}

// Two lower-case digits per byte, high half first: the bytes 0x0a 0xff give "0aff". An empty input
// gives an empty string.
std::string server_hex(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out(length * 2, '0');
  for (size_t i = 0; i < length; i++) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

// ---- sending ----

void server_send_now(int id, uint8_t type, const void* payload, size_t length) {
  // Skips the map state gate of server_send, so callers must be sure the client can take the
  // message now. An offline player has no peer and gets nothing.
  if (id < 0 || id >= SERVER_SLOTS || !srv.players[id].peer)
    return;
  // Created without data but one byte longer than the payload, so the type byte and the payload
  // can be written straight into the packet.
  ENetPacket* packet = enet_packet_create(nullptr, length + 1, ENET_PACKET_FLAG_RELIABLE);
  CHECK_ALLOCATION_ERROR(packet);
  packet->data[0] = type;
  if (length)
    memcpy(packet->data + 1, payload, length);
  // ENet owns the packet once it is queued; when queueing fails it still belongs to the caller and
  // would leak if not destroyed here.
  if (enet_peer_send(srv.players[id].peer, 0, packet) < 0)
    enet_packet_destroy(packet);
}

// A player whose map is done gets the message at once. In MAP_WAIT_CACHED it is queued up to
// SERVER_DEFERRED_LIMIT; in other states, or with a full queue, it is dropped.
void server_send(int id, uint8_t type, const void* payload, size_t length) {
  if (id < 0 || id >= SERVER_SLOTS || !srv.players[id].present)
    return;
  struct server_player* p = &srv.players[id];
  if (p->map_state == MAP_DONE) {
    server_send_now(id, type, payload, length);
  } else if (p->map_state == MAP_WAIT_CACHED && p->deferred.size() < SERVER_DEFERRED_LIMIT) {
    // Sent after the map, so that edits and events land on the map they belong to.
    std::vector<uint8_t> m(length + 1);
    // Stored in wire form, type byte first.
    m[0] = type;
    if (length)
      memcpy(m.data() + 1, payload, length);
    p->deferred.push_back(std::move(m));
  }
}

// Pass the sender's id as except when it must not hear its own message back. Players still loading
// are included here; server_send decides what happens to their copy.
void server_broadcast(uint8_t type, const void* payload, size_t length, int except) {
  for (int i = 0; i < SERVER_SLOTS; i++)
    if (i != except && srv.players[i].present)
      server_send(i, type, payload, length);
}

// The joined test matters for spectators: player_clear gives a fresh slot the spectator team, so
// without it a connection that has not joined would count as a teammate.
void server_send_team(int team, uint8_t type, const void* payload, size_t length) {
  for (int i = 0; i < SERVER_SLOTS; i++)
    if (srv.players[i].present && srv.players[i].joined && srv.players[i].team == team)
      server_send(i, type, payload, length);
}

// Writes one JSON object. The event name is not escaped, so it must be a plain literal; player is
// -1 when a refused connection has no slot.
static void log_event(int player, const char* event, long value) {
  if (!server_control_logging())
    return;
  char line[160];
  snprintf(line, sizeof line, "{\"time\":%.3f,\"player\":%d,\"event\":\"%s\",\"value\":%ld}",
           server_now(), player, event, value);
  server_control_log(line);
}

// ---- players ----

static bool valid_weapon(int w) {
  // p->weapon indexes the weapon tables, so a handler must pass a client's value through this
  // before storing it.
  return w >= PROTOCOL_WEAPON_RIFLE && w <= PROTOCOL_WEAPON_SHOTGUN;
}

// Squared distance, which spares the root: callers compare with a squared radius, such as 400 for
// 20 blocks.
static float dist2(const float* a, const float* b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// The fixed seed makes each run pick the same sequence of spawn offsets for the same sequence of
// spawns.
static uint32_t rand_state = 12345;
// Gives 0..n-1 for a positive n. The upper 16 bits are used because the low bits of such a
// generator repeat after very few steps.
static int rand_range(int n) {
  rand_state = rand_state * 1103515245u + 12345u;
  return (int)((rand_state >> 16) % (uint32_t)n);
}

// A spawn point of the team, standing on the ground; spectators float over the middle.
static void spawn_point(int team, float* out) {
  // z grows downward, so 10 is high in the air.
  if (team != 0 && team != 1) {
    out[0] = 256, out[1] = 256, out[2] = 10;
    return;
  }
  // Team 0 lands on x 32..95 and team 1 on x 416..479, both on y 224..287.
  int x = (team == 0 ? 32 : 416) + rand_range(64);
  int y = 224 + rand_range(64);
  int top = server_map_top(x, y);
  // Half a block centers the player in the column; subtracting from top moves up, which leaves the
  // position 2.4 above the top block's z.
  out[0] = x + 0.5f, out[1] = y + 0.5f, out[2] = top - 2.4f;
}

// Shared by spawn and the base visit in intel_tick. Ammunition is absent because the server does
// not hold it.
static void restock(struct server_player* p) {
  p->hp = 100;
  p->blocks = 50;
  p->grenades = 3;
}

// Goes to the player itself as well, since no slot is excepted. The buffer has room for the whole
// name array, terminator included.
static void send_create_player(int id) {
  struct server_player* p = &srv.players[id];
  uint8_t d[PROTOCOL_SIZE_CREATE_PLAYER + sizeof p->name];
  server_broadcast(
      PROTOCOL_CREATE_PLAYER, d,
      protocol_write_create_player(d, sizeof d, (uint8_t)id, p->weapon, p->team, p->pos, p->name));
}

// Brings a player into play for a join, a respawn or a team change. Team, weapon and name must be
// set before, because the position depends on the team and the broadcast at the end carries all
// three.
static void spawn(int id) {
  struct server_player* p = &srv.players[id];
  spawn_point(p->team, p->pos);
  // Team 0 starts at low x and looks toward higher x; everyone else looks the other way.
  p->ori[0] = p->team == 0 ? 1.0f : -1.0f, p->ori[1] = 0, p->ori[2] = 0;
  p->alive = p->team != TEAM_SPECTATOR;
  // Zero means no respawn is pending. Spectators stay not alive, and this zero is what keeps
  // run_timers from spawning them again and again.
  p->respawn_at = 0;
  p->tool = 2;
  p->keys = 0;
  p->weapon_input = 0;
  restock(p);
  send_create_player(id);
}

// Puts the intel on the ground under its carrier and tells everyone. Does nothing when nobody
// carries it.
static void send_intel_drop(int team_of_intel) {
  int carrier = srv.intel_carrier[team_of_intel];
  if (carrier < 0)
    return;
  struct server_player* p = &srv.players[carrier];
  // on_position accepts places far off the map, so the column is clamped: a carrier beyond an edge
  // drops the intel on the nearest edge column, where it can be reached.
  int x = (int)std::clamp(p->pos[0], 0.0f, (float)(SERVER_MAP_WIDTH - 1));
  int y = (int)std::clamp(p->pos[1], 0.0f, (float)(SERVER_MAP_HEIGHT - 1));
  srv.intel[team_of_intel][0] = x + 0.5f;
  srv.intel[team_of_intel][1] = y + 0.5f;
  srv.intel[team_of_intel][2] = server_map_top(x, y) - 1.0f;
  // Cleared before the broadcast; the message still names the player through the local carrier.
  srv.intel_carrier[team_of_intel] = -1;
  uint8_t d[PROTOCOL_SIZE_INTEL_DROP];
  server_broadcast(
      PROTOCOL_INTEL_DROP, d,
      protocol_write_intel_drop(d, sizeof d, (uint8_t)carrier, srv.intel[team_of_intel]));
}

// Callers need not know whether the player carries anything. It must run while the slot still
// holds the position, since the drop point comes from there.
static void drop_carried_intel(int id) {
  for (int t = 0; t < 2; t++)
    if (srv.intel_carrier[t] == id)
      send_intel_drop(t);
}

// Every death in this file passes through here, from damage, team change or weapon change. A
// victim already dead is ignored, so one death is not counted twice and the respawn time is not
// pushed back.
void server_kill(int victim, int killer, int type) {
  if (victim < 0 || victim >= SERVER_SLOTS || killer < 0 || killer >= SERVER_SLOTS)
    return;
  struct server_player* v = &srv.players[victim];
  if (!v->present || !v->joined || !v->alive)
    return;
  v->alive = false;
  v->hp = 0;
  v->keys = 0;
  v->weapon_input = 0;
  // Picked up by run_timers, which calls spawn once this time has come.
  v->respawn_at = server_now() + srv.options.respawn_time;
  // Killing oneself earns nothing, which covers team and weapon changes too. A killer may have
  // left while a grenade was in flight, hence the present test.
  if (killer != victim && srv.players[killer].present)
    srv.players[killer].kills++;
  drop_carried_intel(victim);
  uint8_t d[PROTOCOL_SIZE_KILL_ACTION];
  // The wait travels in one byte: a respawn time of 300 is announced as 255, while the server
  // still waits 300 seconds.
  server_broadcast(
      PROTOCOL_KILL_ACTION, d,
      protocol_write_kill_action(d, sizeof d, (uint8_t)victim, (uint8_t)killer, (uint8_t)type,
                                 (uint8_t)std::clamp(srv.options.respawn_time, 0, 255)));
}

// Both ids must be valid slots. Two rifle hits to the torso take 100 to 51 and then 2; the third
// goes below zero and becomes a kill, where server_kill puts hp back to 0.
static void damage(int target, int source, int amount, int kill_type) {
  struct server_player* t = &srv.players[target];
  if (!t->present || !t->joined || !t->alive || amount <= 0)
    return;
  t->hp -= amount;
  if (t->hp <= 0) {
    server_kill(target, source, kill_type);
    return;
  }
  uint8_t d[PROTOCOL_SIZE_SET_HP];
  // Only the target learns its new hp, along with where the source stood. The value is 1..100
  // here, so the byte cast loses nothing.
  server_send(target, PROTOCOL_SET_HP, d,
              protocol_write_set_hp(d, sizeof d, (uint8_t)t->hp, 1, srv.players[source].pos));
}

// Destroying and rebuilding the object in place resets all its fields and releases what it owned,
// such as the deferred messages. Pointers to the slot stay usable. The peer pointer is lost
// without a disconnect, so callers deal with the connection first.
static void player_clear(int id) {
  struct server_player* p = &srv.players[id];
  p->~server_player();
  new (p) server_player();
  p->team = TEAM_SPECTATOR;
  p->last_restock = -1e9; // the first visit to the base restocks
  p->color[0] = p->color[1] = p->color[2] = 111;
  p->tool = 2;
}

// The player's slot is emptied and the others hear of it.
static void player_leave(int id) {
  struct server_player* p = &srv.players[id];
  if (!p->present)
    return;
  // Must come before player_clear, which wipes the position the intel falls at.
  drop_carried_intel(id);
  // Saved because the clear resets it. Other clients were told of this player only once it joined,
  // so a leave during map loading needs no message.
  bool was_joined = p->joined;
  player_clear(id);
  if (was_joined) {
    uint8_t d[PROTOCOL_SIZE_PLAYER_LEFT];
    server_broadcast(PROTOCOL_PLAYER_LEFT, d, protocol_write_player_left(d, sizeof d, (uint8_t)id));
  }
  log_event(id, "leave", 0);
}

// The slot is not freed here: player_leave runs when ENet reports the disconnect to service_host.
// Until then the player is still present.
void server_kick(int id, int code, const char* reason) {
  if (id < 0 || id >= SERVER_SLOTS || !srv.players[id].present)
    return;
  // The reason goes out at once, even to a player whose map is still loading, so that it
  // arrives before the disconnect.
  uint8_t d[PROTOCOL_SIZE_CHAT + PROTOCOL_SIZE_KICK_REASON + 1];
  // The buffer holds the chat header, a reason of the greatest length and its terminator.
  server_send_now(
      id, PROTOCOL_CHAT, d,
      protocol_write_chat(d, sizeof d, PROTOCOL_SERVER_ID, PROTOCOL_CHAT_SYSTEM, reason));
  if (srv.players[id].peer)
    enet_peer_disconnect_later(srv.players[id].peer, (enet_uint32)code);
}

// Cuts a player off without a word to its client. enet_peer_reset raises no disconnect event, so
// unlike server_kick this has to empty the slot itself.
void server_drop(int id) {
  if (id < 0 || id >= SERVER_SLOTS || !srv.players[id].present)
    return;
  ENetPeer* peer = srv.players[id].peer;
  if (peer) {
    // Unlinks the peer from the slot, since ENet may reuse the same peer object for a later
    // connection.
    peer->data = nullptr;
    enet_peer_reset(peer);
  }
  player_leave(id);
}

// Kept as red, green, blue in srv.fog but sent as blue, green, red.
void server_set_fog(uint8_t red, uint8_t green, uint8_t blue) {
  srv.fog[0] = red, srv.fog[1] = green, srv.fog[2] = blue;
  const uint8_t bgr[3] = {blue, green, red};
  uint8_t d[PROTOCOL_SIZE_FOG_COLOR];
  server_broadcast(PROTOCOL_FOG_COLOR, d, protocol_write_fog_color(d, sizeof d, bgr));
}

// Sets both modes' objectives whatever mode is running. It sends nothing, so callers must tell the
// clients, and the map must be loaded because heights come from server_map_top.
void server_reset_objectives() {
  srv.score[0] = srv.score[1] = 0;
  for (int t = 0; t < 2; t++) {
    // The two sides mirror each other: 471 is 511 - 40 and 455 is 511 - 56.
    int bx = t == 0 ? 40 : 471, ix = t == 0 ? 56 : 455, y = 256;
    srv.base[t][0] = bx + 0.5f, srv.base[t][1] = y + 0.5f;
    srv.base[t][2] = server_map_top(bx, y) - 1.0f;
    srv.intel[t][0] = ix + 0.5f, srv.intel[t][1] = y + 0.5f;
    srv.intel[t][2] = server_map_top(ix, y) - 1.0f;
    srv.intel_carrier[t] = -1;
  }
  for (int i = 0; i < SERVER_TERRITORIES; i++) {
    struct server_territory* t = &srv.territories[i];
    // The territories stand in a row along the middle, 96 apart: x is 64, 160, 256 and so on. The
    // first two start with team 0, the third is neutral and later ones belong to team 1.
    int x = 64 + 96 * i, y = 256;
    t->pos[0] = x + 0.5f, t->pos[1] = y + 0.5f, t->pos[2] = server_map_top(x, y) - 1.0f;
    t->team = i < 2 ? 0 : i > 2 ? 1 : TERRITORY_NEUTRAL;
    t->capturing = TERRITORY_NEUTRAL;
    t->progress = 0;
    t->rate = 0;
  }
}

// Objectives are reset first, so the map start that follows for each present player works from the
// new state.
void server_restart_game() {
  srv.grenades.clear();
  server_reset_objectives();
  for (int i = 0; i < SERVER_SLOTS; i++)
    if (srv.players[i].present)
      server_map_begin(i);
}

// ---- message handlers: each gets the payload after the id byte ----

// Three finite floats, kept in wire axes; false when the payload has none.
static bool read_vector(struct protocol_reader* r, float out[3]) {
  // out is filled before the check, so callers read into a local array and copy it only on true; a
  // short payload then leaves the last good value in place.
  for (int a = 0; a < 3; a++)
    out[a] = protocol_read_f32(r);
  return protocol_ok(r);
}

// Payload without an id byte. Nothing is relayed here; the others see the new position in the next
// world_update.
static void on_position(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  float pos[3];
  if (!read_vector(&r, pos))
    return;
  // Far beyond the map is as wrong as NaN: the objectives turn positions into blocks.
  for (float v : pos)
    if (std::fabs(v) > 100000)
      return;
  memcpy(p->pos, pos, sizeof pos);
}

static void on_orientation(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  float ori[3];
  if (read_vector(&r, ori))
    memcpy(p->ori, ori, sizeof ori);
}

// Input, weapon input and tool go to the others with the sender's own id.
static void on_relay_byte(int id, uint8_t type, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  // The client's claimed id is read only to step past it. Handlers use the id of the connection
  // instead, so a client cannot act as another player.
  protocol_read_u8(&r);
  uint8_t value = protocol_read_u8(&r);
  if (!protocol_ok(&r) || !p->joined)
    return;
  uint8_t out[2];
  size_t length = 0;
  switch (type) {
  case PROTOCOL_INPUT:
    p->keys = value;
    length = protocol_write_input(out, sizeof out, (uint8_t)id, value);
    break;
  case PROTOCOL_WEAPON_INPUT:
    // Only the two low bits are kept, though the relay passes on the byte as it came.
    p->weapon_input = value & 3;
    length = protocol_write_weapon_input(out, sizeof out, (uint8_t)id, value);
    break;
  case PROTOCOL_SET_TOOL:
    // Returning here leaves both the stored tool and the other clients untouched.
    if (value > PROTOCOL_TOOL_GRENADE)
      return;
    p->tool = value;
    length = protocol_write_set_tool(out, sizeof out, (uint8_t)id, value);
    break;
  }
  // The state above is stored even for a dead player, but the others hear only of living ones.
  if (!p->alive || length == 0)
    return;
  server_broadcast(type, out, length, id);
}

static void on_set_color(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  uint8_t color[3];
  protocol_read_bytes(&r, color, 3);
  if (!protocol_ok(&r) || !p->joined)
    return;
  // Blocks placed from now on take this color through store_color.
  memcpy(p->color, color, 3);
  uint8_t out[PROTOCOL_SIZE_SET_COLOR];
  server_broadcast(PROTOCOL_SET_COLOR, out,
                   protocol_write_set_color(out, sizeof out, (uint8_t)id, color), id);
}

// Keeps printable ASCII and drops the rest, stopping at n, at a zero byte or when out is full. The
// text need not be terminated, but out will be. If nothing remains, slot 3 becomes "Player3".
static void sanitize_name(char* out, size_t size, const uint8_t* text, size_t n, int id) {
  size_t k = 0;
  for (size_t i = 0; i < n && text[i] && k + 1 < size; i++)
    if (text[i] >= 32 && text[i] < 127)
      out[k++] = (char)text[i];
  out[k] = 0;
  if (k == 0)
    snprintf(out, size, "Player%d", id);
}

static void on_join(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  uint8_t team = protocol_read_u8(&r), weapon = protocol_read_u8(&r), color[3];
  // Tool and score are skipped: spawn sets the tool, and kills start at 0 below.
  protocol_read_u8(&r);  // tool
  protocol_read_u32(&r); // score
  protocol_read_bytes(&r, color, 3);
  // Refuses a join before the map is there and a second join, which would otherwise give a fresh
  // spawn at any moment.
  if (!protocol_ok(&r) || p->map_state != MAP_DONE || p->joined)
    return;
  if (team != 0 && team != 1)
    team = TEAM_SPECTATOR;
  p->team = team;
  p->weapon = valid_weapon(weapon) ? weapon : 0;
  memcpy(p->color, color, 3);
  // The name has no length field: it is whatever remains after the fixed fields.
  sanitize_name(p->name, sizeof p->name, d + r.offset, protocol_remaining(&r), id);
  p->kills = 0;
  p->joined = true;
  log_event(id, "join", team);
  // Last, because it announces the player with the fields set above.
  spawn(id);
}

static bool block_inside(int x, int y, int z) {
  return x >= 0 && y >= 0 && z >= 0 && x < SERVER_MAP_WIDTH && y < SERVER_MAP_HEIGHT &&
         z < SERVER_MAP_DEPTH;
}

// The first component goes in the lowest byte: 1, 2, 3 gives 0x030201.
static uint32_t store_color(const struct server_player* p) {
  return p->color[0] | p->color[1] << 8 | p->color[2] << 16;
}

// Cells outside the map are ignored, so the craters below may overlap an edge. The map counts as
// changed only when a solid block was really removed.
static void set_air(int x, int y, int z) {
  if (block_inside(x, y, z) && voxel_map_is_solid(&srv.map, x, y, z)) {
    voxel_map_set_air(&srv.map, x, y, z);
    srv.map_dirty = true;
  }
}

static void set_block(int x, int y, int z, uint32_t color) {
  if (block_inside(x, y, z)) {
    voxel_map_set_block(&srv.map, x, y, z, color);
    srv.map_dirty = true;
  }
}

// Applies an action to the server's map as the clients will. The game's height is 63 - z.
static bool apply_block_action(int action, int x, int y, int z, uint32_t color) {
  // The bottom layer z 63 has height 0 and z 62 has height 1.
  int h = 63 - z;
  switch (action) {
  case 0:
    set_block(x, y, z, color);
    return true;
  case 1:
    // A single removal may take height 1 but never the bottom layer.
    if (h <= 0)
      return false;
    set_air(x, y, z);
    return true;
  case 2:
    // Clears a column of three, sparing heights 0 and 1. At z 61 the height is 2, so z 62 with
    // height 1 stays while z 61 and z 60 go.
    if (h - 1 > 1)
      set_air(x, y, z + 1);
    if (h > 1)
      set_air(x, y, z);
    if (h + 1 > 1)
      set_air(x, y, z - 1);
    return true;
  case 3:
    // A cube three blocks wide around the center; h - dz is the height of each layer, so heights 0
    // and 1 survive here too. The result is true even if the cube held no solid block.
    for (int dz = -1; dz <= 1; dz++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          if (h - dz > 1)
            set_air(x + dx, y + dy, z + dz);
    return true;
  }
  return false;
}

static void broadcast_block_action(int id, int action, int x, int y, int z) {
  const int pos[3] = {x, y, z};
  uint8_t out[PROTOCOL_SIZE_BLOCK_ACTION];
  server_broadcast(PROTOCOL_BLOCK_ACTION, out,
                   protocol_write_block_action(out, sizeof out, (uint8_t)id, (uint8_t)action, pos));
}

// Placing costs a block, a single removal earns one and the column of action 2 earns none.
static void on_block_action(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  int action = protocol_read_u8(&r);
  int x = protocol_read_i32(&r), y = protocol_read_i32(&r), z = protocol_read_i32(&r);
  if (!protocol_ok(&r) || !p->joined || !p->alive)
    return;
  if (!block_inside(x, y, z) || action > 2) // grenades come only from the server
    return;
  if (action == 0) {
    // Placing in the bottom layer is refused along with placing without blocks.
    if (p->blocks <= 0 || z >= SERVER_MAP_DEPTH - 1)
      return;
    // Taken before the action is applied; nothing has to be given back, as action 0 does not fail.
    p->blocks--;
  }
  if (!apply_block_action(action, x, y, z, store_color(p)))
    return;
  if (action == 1)
    p->blocks = std::min(p->blocks + 1, 50);
  // The sender is not excepted, so it gets its own action back as confirmation.
  broadcast_block_action(id, action, x, y, z);
}

static void on_block_line(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  int c[6];
  for (int& v : c)
    v = protocol_read_i32(&r);
  if (!protocol_ok(&r) || !p->joined || !p->alive)
    return;
  // Only the two ends are checked here; the cells between are checked one by one when placed.
  if (!block_inside(c[0], c[1], c[2]) || !block_inside(c[3], c[4], c[5]))
    return;
  if (c[2] >= SERVER_MAP_DEPTH - 1 || c[5] >= SERVER_MAP_DEPTH - 1)
    return;
  struct map_position line[64];
  int count = map_cube_line(c[0], c[1], c[2], c[3], c[4], c[5], line);
  // A line costing more than the player holds is refused whole, not shortened.
  if (count < 1 || count > p->blocks)
    return;
  // The line must reach its end; a longer one would not be what the clients draw.
  if (line[count - 1].x != c[3] || line[count - 1].y != c[4] || line[count - 1].z != c[5])
    return;
  uint32_t color = store_color(p);
  // A one-block line replaces what is there, while a longer line fills only the empty cells and
  // leaves solid ones their color.
  if (count == 1) {
    set_block(c[0], c[1], c[2], color);
  } else {
    for (int i = count - 1; i >= 0; i--)
      if (block_inside(line[i].x, line[i].y, line[i].z) &&
          !voxel_map_is_solid(&srv.map, line[i].x, line[i].y, line[i].z))
        set_block(line[i].x, line[i].y, line[i].z, color);
  }
  // The full length is charged, including cells that were already solid: a line of 8 across 3
  // solid blocks costs 8.
  p->blocks -= count;
  uint8_t out[PROTOCOL_SIZE_BLOCK_LINE];
  server_broadcast(PROTOCOL_BLOCK_LINE, out,
                   protocol_write_block_line(out, sizeof out, (uint8_t)id, c, c + 3));
}

// The server flies its own copy from the thrower's position, velocity and fuse, and alone decides
// the explosion.
static void on_grenade(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  struct server_grenade g;
  g.owner = id;
  protocol_read_u8(&r);
  float fuse = protocol_read_f32(&r);
  read_vector(&r, g.pos);
  // This one check stands for the fuse and position reads above as well.
  if (!read_vector(&r, g.vel) || !p->joined || !p->alive || p->grenades <= 0)
    return;
  for (int a = 0; a < 3; a++)
    if (std::fabs(g.vel[a]) > 100 || std::fabs(g.pos[a]) > 4096)
      return;
  if (fuse < 0 || fuse > 10)
    return;
  p->grenades--;
  // The fuse becomes a point in server time: 3 seconds thrown at 12.5 explodes at 15.5.
  g.explode_at = server_now() + fuse;
  srv.grenades.push_back(g);
  uint8_t out[PROTOCOL_SIZE_GRENADE];
  // The thrower is left out, as the message came from it.
  server_broadcast(PROTOCOL_GRENADE, out,
                   protocol_write_grenade(out, sizeof out, (uint8_t)id, fuse, g.pos, g.vel), id);
}

static void on_hit(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  int target = protocol_read_u8(&r), type = protocol_read_u8(&r);
  if (!protocol_ok(&r) || !p->joined || !p->alive)
    return;
  // Types 0 to 3 are the columns of weapon_damage and 4 is melee, so anything higher would read
  // past the table.
  if (target >= SERVER_SLOTS || target == id || type > 4)
    return;
  struct server_player* t = &srv.players[target];
  // Teammates cannot hurt each other, and a hit reported after the target died has no effect.
  if (!t->present || !t->joined || !t->alive || t->team == p->team)
    return;
  if (type == 4)
    damage(target, id, melee_damage, PROTOCOL_KILL_MELEE);
  else
    damage(target, id, weapon_damage[p->weapon][type],
           type == 1 ? PROTOCOL_KILL_HEADSHOT : PROTOCOL_KILL_WEAPON);
}

static void on_reload(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  uint8_t held = protocol_read_u8(&r), spare = protocol_read_u8(&r);
  if (!protocol_ok(&r) || !p->joined || !p->alive)
    return;
  // The client reports its own counts, limited to what the weapon can hold. With a rifle, 4 held
  // and 20 spare move 6 rounds and give 10 and 14; 4 held and 3 spare give 7 and 0.
  int magazine = std::min<int>(held, weapon_magazine[p->weapon]);
  int reserve = std::min<int>(spare, weapon_reserve[p->weapon]);
  int take = std::min(weapon_magazine[p->weapon] - magazine, reserve);
  uint8_t out[PROTOCOL_SIZE_WEAPON_RELOAD];
  size_t length = protocol_write_weapon_reload(
      out, sizeof out, (uint8_t)id, (uint8_t)(magazine + take), (uint8_t)(reserve - take));
  server_send(id, PROTOCOL_WEAPON_RELOAD, out, length);
  server_broadcast(PROTOCOL_WEAPON_RELOAD, out, length, id);
}

static void on_change_team(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  uint8_t team = protocol_read_u8(&r);
  if (!protocol_ok(&r) || !p->joined)
    return;
  if (team != 0 && team != 1)
    team = TEAM_SPECTATOR;
  // Choosing the current team again must not cost a life.
  if (team == p->team)
    return;
  // Saved because server_kill clears alive, and the choice below depends on how the player was
  // before.
  bool was_alive = p->alive;
  if (was_alive)
    server_kill(id, id, PROTOCOL_KILL_TEAM_CHANGE);
  drop_carried_intel(id);
  // Set after the kill, so the death happens in the old team and the later respawn uses the new
  // one. For a spectator, spawn also cancels the respawn time the kill has just set.
  p->team = team;
  // A spectator, or one who was dead anyway, comes back in the new team at once.
  if (!was_alive || team == TEAM_SPECTATOR)
    spawn(id);
}

static void on_change_weapon(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  uint8_t weapon = protocol_read_u8(&r);
  if (!protocol_ok(&r) || !p->joined || !valid_weapon(weapon) || weapon == p->weapon)
    return;
  // A dead player simply comes back with the new weapon. A living one is killed below and respawns
  // with it; as its own killer it scores nothing.
  p->weapon = weapon;
  uint8_t out[PROTOCOL_SIZE_CHANGE_WEAPON];
  server_broadcast(PROTOCOL_CHANGE_WEAPON, out,
                   protocol_write_change_weapon(out, sizeof out, (uint8_t)id, p->weapon), id);
  if (p->alive)
    server_kill(id, id, PROTOCOL_KILL_CLASS_CHANGE);
}

static void on_chat(int id, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  struct protocol_reader r = protocol_reader_make(d, n);
  protocol_read_u8(&r);
  int type = protocol_read_u8(&r);
  char text[PROTOCOL_SIZE_CHAT_TEXT + 1];
  protocol_read_text(&r, text, sizeof text);
  if (!protocol_ok(&r) || !p->joined)
    return;
  // Clients may use only these two kinds, so none can post a system message, the kind server_kick
  // sends.
  if (type != PROTOCOL_CHAT_ALL && type != PROTOCOL_CHAT_TEAM)
    return;
  uint8_t out[PROTOCOL_SIZE_CHAT + sizeof text];
  // Sent under the connection's id. Neither path excepts the sender, who therefore sees its own
  // line come back.
  size_t length = protocol_write_chat(out, sizeof out, (uint8_t)id, (uint8_t)type, text);
  if (type == PROTOCOL_CHAT_ALL)
    server_broadcast(PROTOCOL_CHAT, out, length);
  else
    server_send_team(p->team, PROTOCOL_CHAT, out, length);
}

static void log_reply(int id, uint8_t type, const uint8_t* d, size_t n) {
  struct server_player* p = &srv.players[id];
  // Nothing in the game depends on these replies; they only feed the log.
  if (srv.options.quiet)
    return;
  struct protocol_reader r = protocol_reader_make(d, n);
  if (type == PROTOCOL_HANDSHAKE_RETURN) {
    // The size is compared first, so a token followed by extra bytes counts as wrong too.
    bool match = n == PROTOCOL_SIZE_HANDSHAKE && protocol_read_u32(&r) == p->handshake_token;
    log_info("player %d handshake %s", id, match ? "returned" : "wrong");
  } else if (type == PROTOCOL_VERSION_RESPONSE) {
    uint8_t version[PROTOCOL_SIZE_VERSION_RESPONSE];
    protocol_read_bytes(&r, version, sizeof version);
    if (!protocol_ok(&r))
      return;
    // The text comes from the client, so bytes outside printable ASCII are replaced before they
    // can upset the log.
    std::string os((const char*)d + r.offset, protocol_remaining(&r));
    for (char& c : os)
      if ((unsigned char)c < 32 || (unsigned char)c > 126)
        c = '?';
    log_info("player %d client '%c' version %d.%d.%d on '%s'", id,
             version[0] >= 32 && version[0] < 127 ? version[0] : '?', version[1], version[2],
             version[3], os.c_str());
  } else if (type == PROTOCOL_EXT_INFO) {
    int count = protocol_read_u8(&r);
    // count comes from one byte, so 255 pairs is the most that can be read.
    uint8_t pairs[2 * 255];
    protocol_read_bytes(&r, pairs, 2 * (size_t)count);
    if (!protocol_ok(&r))
      return;
    for (int i = 0; i < count; i++)
      log_info("player %d supports extension 0x%02X version %d", id, pairs[2 * i],
               pairs[2 * i + 1]);
  }
}

// Entry for each packet from a known slot, and usable without a network for offline players. The
// first byte is the message id, so an empty packet is ignored.
void server_handle_message(int id, const uint8_t* data, size_t length) {
  if (id < 0 || id >= SERVER_SLOTS || !srv.players[id].present || length < 1)
    return;
  // Logged before dispatch, so messages that a handler rejects appear as well.
  if (server_control_logging()) {
    char head[96];
    snprintf(head, sizeof head, "{\"time\":%.3f,\"player\":%d,\"id\":%d,\"payload\":\"",
             server_now(), id, data[0]);
    // Built as a string because the hex has no fixed bound; head holds only the short beginning.
    std::string line = head + server_hex(data + 1, length - 1) + "\"}";
    server_control_log(line);
  }
  const uint8_t* d = data + 1;
  size_t n = length - 1;
  // Ids without a case fall through and have no effect.
  switch (data[0]) {
  case PROTOCOL_POSITION:
    on_position(id, d, n);
    break;
  case PROTOCOL_ORIENTATION:
    on_orientation(id, d, n);
    break;
  case PROTOCOL_INPUT:
  case PROTOCOL_WEAPON_INPUT:
  case PROTOCOL_SET_TOOL:
    on_relay_byte(id, data[0], d, n);
    break;
  case PROTOCOL_HIT:
    on_hit(id, d, n);
    break;
  case PROTOCOL_GRENADE:
    on_grenade(id, d, n);
    break;
  case PROTOCOL_SET_COLOR:
    on_set_color(id, d, n);
    break;
  case PROTOCOL_EXISTING_PLAYER:
    on_join(id, d, n);
    break;
  case PROTOCOL_BLOCK_ACTION:
    on_block_action(id, d, n);
    break;
  case PROTOCOL_BLOCK_LINE:
    on_block_line(id, d, n);
    break;
  case PROTOCOL_CHAT:
    on_chat(id, d, n);
    break;
  case PROTOCOL_WEAPON_RELOAD:
    on_reload(id, d, n);
    break;
  case PROTOCOL_CHANGE_TEAM:
    on_change_team(id, d, n);
    break;
  case PROTOCOL_CHANGE_WEAPON:
    on_change_weapon(id, d, n);
    break;
  case PROTOCOL_MAP_CACHED:
    server_map_cached(id, d, n);
    break;
  case PROTOCOL_HANDSHAKE_RETURN:
  case PROTOCOL_VERSION_RESPONSE:
  case PROTOCOL_EXT_INFO:
    log_reply(id, data[0], d, n);
    break;
  }
}

// ---- timers ----

static bool grenade_cell_free(float x, float y, float z) {
  // x and y wrap around the map's edges. The remainder of a negative number is negative, so the
  // size is added and the remainder taken again: cell -1 becomes the last column.
  int cx = ((int)std::floor(x) % SERVER_MAP_WIDTH + SERVER_MAP_WIDTH) % SERVER_MAP_WIDTH;
  int cy = ((int)std::floor(y) % SERVER_MAP_HEIGHT + SERVER_MAP_HEIGHT) % SERVER_MAP_HEIGHT;
  int cz = (int)std::floor(z);
  // Above the map is open air, and below it is solid.
  if (cz < 0)
    return true;
  if (cz >= 64)
    return false;
  // The bottom layer is judged by the block above it, so a grenade passes into z 63 wherever z 62
  // is empty.
  if (cz == 63)
    cz = 62;
  return !voxel_map_is_solid(&srv.map, cx, cy, cz);
}

// The clients' own grenade flight, so the explosion happens where they see it.
static void grenade_step(struct server_grenade* g, float t) {
  // Gravity: z grows downward, so this speeds up the fall. Velocity is scaled by 32, so a speed of
  // 1 moves 32 / 60, about 0.53 blocks, in one step.
  g->vel[2] += t;
  float np[3];
  for (int a = 0; a < 3; a++)
    np[a] = g->pos[a] + g->vel[a] * t * 32;
  if (np[2] < 0 || grenade_cell_free(np[0], np[1], np[2])) {
    memcpy(g->pos, np, sizeof np);
    return;
  }
  // The way is blocked, so the position stays and only the velocity changes. o is the current cell
  // and c the one that was refused.
  int o[3], c[3];
  for (int a = 0; a < 3; a++)
    o[a] = (int)std::floor(g->pos[a]), c[a] = (int)std::floor(np[a]);
  // One axis is turned round, with z tried first. An axis qualifies if its cell changed and either
  // it alone changed or the move without it would have been free, which shows that this axis met
  // the surface.
  if (c[2] != o[2] &&
      ((c[0] == o[0] && c[1] == o[1]) || grenade_cell_free(np[0], np[1], g->pos[2]) || o[2] < 0))
    g->vel[2] = -g->vel[2];
  else if (c[0] != o[0] &&
           ((c[1] == o[1] && c[2] == o[2]) || grenade_cell_free(g->pos[0], np[1], np[2])))
    g->vel[0] = -g->vel[0];
  else if (c[1] != o[1] &&
           ((c[0] == o[0] && c[2] == o[2]) || grenade_cell_free(np[0], g->pos[1], np[2])))
    g->vel[1] = -g->vel[1];
  // A bounce keeps 36 percent of the speed on all axes: 10 becomes 3.6.
  for (int a = 0; a < 3; a++)
    g->vel[a] *= 0.36f;
}

static void grenade_explode(const struct server_grenade& g) {
  int x = (int)std::floor(g.pos[0]), y = (int)std::floor(g.pos[1]), z = (int)std::floor(g.pos[2]);
  // Outside the map there is no crater, but players nearby are still hurt.
  if (block_inside(x, y, z)) {
    apply_block_action(3, x, y, z, 0);
    broadcast_block_action(g.owner, 3, x, y, z);
  }
  for (int i = 0; i < SERVER_SLOTS; i++) {
    struct server_player* p = &srv.players[i];
    if (!p->present || !p->joined || !p->alive)
      continue;
    // The thrower can be hurt by its own grenade, its teammates cannot.
    if (i != g.owner && p->team == srv.players[g.owner].team)
      continue;
    // Damage falls with the squared distance and ends at 16 blocks: 8 blocks away takes 4096 / 64
    // = 64, and 6 blocks takes 113, enough to kill. The lower bound of 1 prevents a division by
    // zero.
    float d2 = dist2(p->pos, g.pos);
    if (d2 < 16 * 16)
      damage(i, g.owner, (int)(4096 / std::max(d2, 1.0f)), PROTOCOL_KILL_GRENADE);
  }
}

// object is an intel's team number in one mode and a territory's index in the other.
static void send_move_object(int object, int team, const float* pos) {
  uint8_t d[PROTOCOL_SIZE_MOVE_OBJECT];
  server_broadcast(PROTOCOL_MOVE_OBJECT, d,
                   protocol_write_move_object(d, sizeof d, (uint8_t)object, (uint8_t)team, pos));
}

// A circle on the ground plus a height limit of 4 blocks either way, so steps and slopes do not
// put an objective out of reach.
static bool near(const float* a, const float* b, float r) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy < r * r && std::fabs(dz) < 4;
}

static void intel_tick(double now) {
  for (int i = 0; i < SERVER_SLOTS; i++) {
    struct server_player* p = &srv.players[i];
    if (!p->present || !p->joined || !p->alive || p->team > 1)
      continue;
    int own = p->team, enemy = 1 - own;
    // If several players are close enough in one tick, the lowest slot takes it.
    if (srv.intel_carrier[enemy] < 0 && near(p->pos, srv.intel[enemy], 3)) {
      srv.intel_carrier[enemy] = i;
      uint8_t d[PROTOCOL_SIZE_INTEL_PICKUP];
      server_broadcast(PROTOCOL_INTEL_PICKUP, d,
                       protocol_write_intel_pickup(d, sizeof d, (uint8_t)i));
    }
    if (near(p->pos, srv.base[own], 4)) {
      // A capture needs only the enemy intel brought home; it does not matter where the player's
      // own intel is.
      if (srv.intel_carrier[enemy] == i) {
        srv.score[own]++;
        p->kills += 10;
        // Worked out before the scores are cleared, so the message can still say that the capture
        // won the game.
        bool winning = srv.score[own] >= srv.options.capture_limit;
        uint8_t d[PROTOCOL_SIZE_INTEL_CAPTURE];
        server_broadcast(PROTOCOL_INTEL_CAPTURE, d,
                         protocol_write_intel_capture(d, sizeof d, (uint8_t)i, winning));
        if (winning)
          srv.score[0] = srv.score[1] = 0;
        srv.intel_carrier[enemy] = -1;
        // The same columns as in server_reset_objectives; keep the two in step. The height is read
        // again because the ground may have changed.
        int x = enemy == 0 ? 56 : 455;
        srv.intel[enemy][0] = x + 0.5f, srv.intel[enemy][1] = 256.5f;
        srv.intel[enemy][2] = server_map_top(x, 256) - 1.0f;
        send_move_object(enemy, enemy, srv.intel[enemy]);
      }
      // At most one restock in 15 seconds, however long the player stays at the base.
      if (now - p->last_restock > 15) {
        p->last_restock = now;
        restock(p);
        uint8_t d[1];
        server_send(i, PROTOCOL_RESTOCK, d, protocol_write_restock(d, sizeof d, (uint8_t)i));
      }
    }
  }
}

// Each territory moves toward the team with more living players within 20 blocks; dt is the time
// in seconds since the last tick.
static void territory_tick(double dt) {
  for (int k = 0; k < SERVER_TERRITORIES; k++) {
    struct server_territory* t = &srv.territories[k];
    int count[2] = {0, 0};
    for (int i = 0; i < SERVER_SLOTS; i++) {
      const struct server_player* p = &srv.players[i];
      if (p->present && p->joined && p->alive && p->team <= 1 && dist2(p->pos, t->pos) < 400)
        count[p->team]++;
    }
    int rate = 0;
    uint8_t capturing = t->capturing;
    // With equal numbers, or nobody there, the rate is 0 and the progress stands still.
    if (count[0] != count[1]) {
      int lead = count[0] > count[1] ? 0 : 1;
      if (lead != t->team) {
        // A different team cannot build on the other's progress and starts from zero.
        if (capturing != lead) {
          capturing = (uint8_t)lead;
          t->progress = 0;
        }
        rate = std::min(std::abs(count[0] - count[1]), 5);
      } else if (t->progress > 0) {
        // The owners are ahead: they push the progress of an attack back toward zero.
        rate = -std::min(std::abs(count[0] - count[1]), 5);
      }
    }
    // Sent only on a change, not in each tick; the message carries the rate along with the
    // progress so far.
    if (rate != t->rate || capturing != t->capturing) {
      t->rate = rate;
      t->capturing = capturing;
      uint8_t d[PROTOCOL_SIZE_PROGRESS_BAR];
      server_broadcast(PROTOCOL_PROGRESS_BAR, d,
                       protocol_write_progress_bar(d, sizeof d, (uint8_t)k, capturing, (int8_t)rate,
                                                   t->progress));
    }
    // One player more gives 0.05 a second, so a capture takes 20 seconds. Three against one is a
    // rate of 2 and takes 10 seconds; the cap of 5 means 4 seconds at best.
    t->progress = std::clamp(t->progress + (float)(rate * 0.05 * dt), 0.0f, 1.0f);
    if (t->progress >= 1.0f && capturing <= 1) {
      t->team = capturing;
      t->progress = 0;
      t->rate = 0;
      t->capturing = TERRITORY_NEUTRAL;
      bool winning = true;
      for (int j = 0; j < SERVER_TERRITORIES; j++)
        winning = winning && srv.territories[j].team == capturing;
      uint8_t d[PROTOCOL_SIZE_TERRITORY_CAPTURE];
      server_broadcast(
          PROTOCOL_TERRITORY_CAPTURE, d,
          protocol_write_territory_capture(d, sizeof d, (uint8_t)k, winning, capturing));
      if (winning) {
        // After the capture message, as this gives all territories their first owners again; the
        // moves that follow tell the clients.
        server_reset_objectives();
        for (int j = 0; j < SERVER_TERRITORIES; j++)
          send_move_object(j, srv.territories[j].team, srv.territories[j].pos);
      }
    }
  }
}

static void world_update() {
  // One entry more than there are slots, for the repeated entry below.
  struct protocol_world_entry entries[SERVER_SLOTS + 1];
  bool with_ids = srv.options.entries25;
  // With ids, the players in play; without, every slot up to the last present player.
  int count = 0, last_present = 0;
  for (int i = 0; i < SERVER_SLOTS; i++) {
    const struct server_player* p = &srv.players[i];
    if (with_ids && (!p->present || !p->joined || !p->alive))
      continue;
    struct protocol_world_entry* e = &entries[count++];
    e->id = (uint8_t)i;
    memcpy(e->pos, p->pos, sizeof e->pos);
    memcpy(e->orientation, p->ori, sizeof e->orientation);
    if (p->present)
      last_present = count;
  }
  // Without ids an entry's place in the list is its slot, so gaps between players stay in and only
  // the tail of empty slots is cut. With ids nothing is cut.
  count = last_present;
  // A length that is also a multiple of 24 would be read as the other form: repeat an entry.
  if (with_ids && count > 0 &&
      count * PROTOCOL_SIZE_WORLD_ENTRY_ID % PROTOCOL_SIZE_WORLD_ENTRY == 0) {
    // 24 players at 25 bytes make 600, which is also 25 entries of 24. A repeated entry makes it
    // 625, and the reader just sees the same player twice.
    entries[count] = entries[count - 1];
    count++;
  }
  uint8_t d[PROTOCOL_SIZE_WORLD_ENTRY_ID * (SERVER_SLOTS + 1)];
  size_t n = protocol_write_world_update(d, sizeof d, entries, count, with_ids);
  if (n == 0)
    return;
  // Goes past server_send on purpose: positions queued for a loading player would be stale by the
  // time the map is done.
  for (int i = 0; i < SERVER_SLOTS; i++)
    if (srv.players[i].present && srv.players[i].map_state == MAP_DONE)
      server_send_now(i, PROTOCOL_WORLD_UPDATE, d, n);
}

static void run_timers() {
  double now = server_now();
  // Grenades fly in fixed steps of 1/60 second whatever the loop's pace: a gap of 50 ms is made up
  // with three steps.
  while (now >= srv.next_physics) {
    srv.next_physics += 1.0 / 60;
    for (size_t i = 0; i < srv.grenades.size();) {
      if (now >= srv.grenades[i].explode_at) {
        // Copied out first, because erase overwrites the element. The index stays put afterwards,
        // as the next grenade has moved into its place.
        struct server_grenade g = srv.grenades[i];
        srv.grenades.erase(srv.grenades.begin() + (long)i);
        grenade_explode(g);
        continue;
      }
      grenade_step(&srv.grenades[i], 1.0f / 60);
      i++;
    }
    // After a long pause the timers catch up at once instead of step by step.
    if (now - srv.next_physics > 1)
      srv.next_physics = now;
  }
  for (int i = 0; i < SERVER_SLOTS; i++) {
    struct server_player* p = &srv.players[i];
    if (p->present && p->joined && !p->alive && p->respawn_at > 0 && now >= p->respawn_at)
      spawn(i);
  }
  if (now >= srv.next_objectives) {
    // Real time since the last tick: called 0.03 late, it gives 0.13. Capture progress thus does
    // not depend on how punctual the loop is.
    double dt = 0.1 + (now - srv.next_objectives);
    srv.next_objectives = now + 0.1;
    if (srv.mode == 0)
      intel_tick(now);
    else
      territory_tick(std::min(dt, 1.0));
  }
  if (now >= srv.next_world_update) {
    srv.next_world_update = now + 0.1;
    world_update();
  }
  server_map_poll_waits();
}

// ---- the connection ----

static int free_slot() {
  // max_players limits the connections, including those still loading the map, and may be lower
  // than the number of slots. Returns -1 when full.
  int present = 0;
  for (int i = 0; i < SERVER_SLOTS; i++)
    present += srv.players[i].present;
  if (present >= srv.options.max_players)
    return -1;
  for (int i = 0; i < SERVER_SLOTS; i++)
    if (!srv.players[i].present)
      return i;
  return -1;
}

static void on_connect(ENetPeer* peer, enet_uint32 version) {
  peer->data = nullptr;
  // Stays -1 while nothing speaks against the client; the order below decides which reason a
  // refused one gets.
  int code = -1;
  if (srv.options.refuse_all >= 0)
    code = srv.options.refuse_all;
  else if (version != 3 && version != 4)
    code = PROTOCOL_DISCONNECT_WRONG_PROTOCOL;
  else if (version == 3 && srv.options.refuse_v3)
    code = PROTOCOL_DISCONNECT_WRONG_PROTOCOL;
  int id = code < 0 ? free_slot() : -1;
  if (code < 0 && id < 0)
    code = PROTOCOL_DISCONNECT_SERVER_FULL;
  if (code >= 0) {
    log_event(-1, "refused", (long)version);
    // The peer's data stays null, so its later events map to no slot and are ignored.
    enet_peer_disconnect(peer, (enet_uint32)code);
    return;
  }
  player_clear(id);
  struct server_player* p = &srv.players[id];
  p->present = true;
  p->peer = peer;
  // The reliable window stays whole, so a map goes out at the link's speed: ENet would
  // narrow it as the round trip varies with how often the client takes its traffic in.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
  // Stored one higher, so that null can mean no slot: slot 0 is kept as 1, and peer_slot takes the
  // one off again.
  peer->data = (void*)(intptr_t)(id + 1);
  log_event(id, "connect", (long)version);
  if (!srv.options.quiet)
    log_info("player %d connected with version %u", id, version);
  // The player is present but not joined from here on; on_join puts it into the game once the map
  // is done.
  server_map_begin(id);
}

static int peer_slot(ENetPeer* peer) {
  intptr_t v = (intptr_t)peer->data;
  return v >= 1 && v <= SERVER_SLOTS ? (int)v - 1 : -1;
}

// Takes in all waiting events without blocking, as server_step has done the waiting. Offline there
// is no host and it returns at once.
static void service_host() {
  ENetEvent event;
  while (srv.host && enet_host_service(srv.host, &event, 0) > 0) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      on_connect(event.peer, event.data);
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      int id = peer_slot(event.peer);
      if (id >= 0)
        server_handle_message(id, event.packet->data, event.packet->dataLength);
      // A received packet belongs to the receiver and has to be destroyed, even if no slot claimed
      // it.
      enet_packet_destroy(event.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      // Read before the link is cleared on the next line.
      int id = peer_slot(event.peer);
      event.peer->data = nullptr;
      if (id >= 0) {
        if (!srv.options.quiet)
          log_info("player %d disconnected", id);
        player_leave(id);
      }
      break;
    }
    default:
      break;
    }
  }
}

// The part shared by the networked and the offline start. On failure it returns 0 with srv partly
// filled, which a call to server_shutdown clears up.
static int common_init(const struct server_options& options) {
  // Allows a new start on a used state by releasing the old map, host and log first.
  server_shutdown();
  srv.options = options;
  srv.mode = options.mode == 1 ? 1 : 0;
  memcpy(srv.fog, options.fog, 3);
  srv.fault_corrupt = false;
  srv.fault_truncate = srv.fault_stall = -1;
  srv.stop = false;
  for (int i = 0; i < SERVER_SLOTS; i++)
    player_clear(i);
  int ok = options.map_path.empty()
               ? server_map_generate(options.map_kind.c_str(), options.map_seed)
               : server_map_load_file(options.map_path.c_str());
  if (ok != 1)
    return 0;
  // After the map is made, so that a name from the options has the last word.
  if (!options.map_name.empty())
    srv.map_name = options.map_name;
  server_reset_objectives();
  double now = server_now();
  // All timers are due at once, so the first run_timers call does each job.
  srv.next_world_update = srv.next_physics = srv.next_objectives = now;
  if (!options.log_path.empty()) {
    srv.log_file = fopen(options.log_path.c_str(), "w");
    if (!srv.log_file) {
      log_error("cannot write '%s'", options.log_path.c_str());
      return 0;
    }
  }
  return 1;
}

int server_init(const struct server_options& options) {
  if (!common_init(options))
    return 0;
  srv.offline = false;
  if (enet_initialize() != 0)
    return 0;
  ENetAddress address;
  // Bound to the loopback address, so only clients on the same machine can connect.
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = (enet_uint16)options.port;
  // One more peer than players, so the one too many hears "server full" instead of nothing.
  srv.host = enet_host_create(&address, SERVER_SLOTS + 1, 1, 0, 0);
  if (!srv.host) {
    log_error("cannot bind the game port %d on 127.0.0.1", options.port);
    return 0;
  }
  // Both ends of an ENet link must use the same compression, so a client without the range coder
  // could not understand this host.
  enet_host_compress_with_range_coder(srv.host);
  // ENet calls this on each datagram received, before treating it as its own protocol.
  srv.host->intercept = server_intercept;
  if (!server_web_init() || !server_control_init())
    return 0;
  // A map ready before the first client asks.
  server_map_current();
  if (!options.quiet)
    log_info("listening on 127.0.0.1 port %d (http %d, control %d)", server_game_port(),
             server_http_port(), server_control_port());
  return 1;
}

// Starts the game with no sockets. Drive it with server_add_offline_player, server_handle_message
// and server_advance.
int server_init_offline(const struct server_options& options) {
  if (!common_init(options))
    return 0;
  srv.offline = true;
  return 1;
}

void server_add_offline_player(int id) {
  if (id < 0 || id >= SERVER_SLOTS || srv.players[id].present)
    return;
  player_clear(id);
  srv.players[id].present = true;
  // Counts as loaded at once, so the player can send a join message straight away.
  srv.players[id].map_state = MAP_DONE;
  srv.players[id].map_blob = srv.map_blob;
}

// Any value but 0 selects mode 1. Players and grenades are left as they are, unlike in
// server_restart_game.
void server_offline_set_mode(int mode) {
  if (srv.mode == (mode ? 1 : 0))
    return;
  srv.mode = mode ? 1 : 0;
  server_reset_objectives();
}

void server_advance(double seconds) {
  // The timers run once after the jump. One of 5 seconds moves a grenade by just two flight steps,
  // since physics skips long gaps, so advance in short pieces when the flight matters.
  srv.clock_offset += seconds;
  run_timers();
}

// Asks the socket instead of the options, which gives the real port when port 0 let the system
// choose. Returns -1 without a host.
int server_game_port() {
  ENetAddress address;
  if (!srv.host || enet_socket_get_address(srv.host->socket, &address) < 0)
    return -1;
  return address.port;
}

void server_step(int timeout_ms) {
  std::vector<struct pollfd> fds;
  if (srv.host)
    fds.push_back({srv.host->socket, POLLIN, 0});
  server_web_poll_fds(&fds);
  server_control_poll_fds(&fds);
  double now = server_now();
  double next = std::min(srv.next_physics, std::min(srv.next_world_update, srv.next_objectives));
  // Rounded up, as poll takes whole milliseconds: 12.3 waits 13, where 12 would wake too early and
  // spin. An overdue timer gives a negative value, clamped to no wait.
  int wait = (int)std::ceil((next - now) * 1000);
  wait = std::clamp(wait, 0, timeout_ms);
  // The result is not needed: each handler below looks for its own work, also after a timeout or
  // an interrupting signal.
  poll(fds.data(), fds.size(), wait);
  service_host();
  server_web_handle();
  server_control_handle();
  run_timers();
  // Sends what the handlers and timers have just queued, which would otherwise wait for the next
  // round.
  if (srv.host)
    enet_host_flush(srv.host);
}

void server_run() {
  while (!srv.stop)
    server_step(50);
}

void server_stop() {
  // Called from the signal handler, so it does no more than set the flag; server_run sees it after
  // the current step.
  srv.stop = true;
}

// Works at any stage, even before an init or after a failed one, since each part is released only
// if it exists.
void server_shutdown() {
  server_control_shutdown();
  server_web_shutdown();
  if (srv.host) {
    // The loop no longer runs, so the disconnect has to go out immediately, and before the host is
    // destroyed along with its peers.
    for (int i = 0; i < SERVER_SLOTS; i++)
      if (srv.players[i].peer)
        enet_peer_disconnect_now(srv.players[i].peer, PROTOCOL_DISCONNECT_SHUTDOWN);
    enet_host_destroy(srv.host);
    srv.host = nullptr;
  }
  // After the host is gone, as this wipes the peer pointers used above.
  for (int i = 0; i < SERVER_SLOTS; i++)
    player_clear(i);
  srv.grenades.clear();
  srv.map_blob.reset();
  srv.map_source.clear();
  server_map_free();
  if (srv.log_file) {
    fclose(srv.log_file);
    srv.log_file = nullptr;
  }
}
