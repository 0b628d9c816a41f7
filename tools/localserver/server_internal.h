// What the server's files share: the state of the one server, the players and the map.
#pragma once

#include "net/protocol.h"
#include "server.h"
#include "world/voxel.h"

#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum {
  SERVER_SLOTS = 32,
  SERVER_MAP_WIDTH = 512,
  SERVER_MAP_HEIGHT = 512,
  SERVER_MAP_DEPTH = 64,
  SERVER_CHUNK_BYTES = 8192,
  SERVER_DEFERRED_LIMIT = 4096,
  SERVER_TERRITORIES = 5,
};

enum { TEAM_SPECTATOR = PROTOCOL_TEAM_SPECTATOR, TERRITORY_NEUTRAL = 2 };

// Where a player's map transfer stands.
enum { MAP_NONE, MAP_WAIT_CACHED, MAP_STALLED, MAP_DONE };

// One compressed map as it goes out: the bytes of the stream and what the start announces.
struct server_map_blob {
  std::vector<uint8_t> compressed;
  uint32_t crc;      // of the decompressed map
  size_t raw_length; // decompressed bytes
};

struct server_player {
  bool present; // a peer holds the slot (or an offline slot in the fuzz target)
  bool joined;  // sent its join and was created
  bool alive;
  ENetPeer* peer;
  int map_state;
  double map_wait_since;
  std::shared_ptr<const server_map_blob> map_blob; // the map announced to it
  std::vector<std::vector<uint8_t>> deferred;      // messages held while its map loads
  uint8_t team, weapon, tool, keys, weapon_input;
  uint8_t color[3]; // blue, green, red as on the wire
  char name[16];
  uint32_t kills;
  int hp, blocks, grenades;
  float pos[3], ori[3]; // wire axes
  double respawn_at;    // 0: no respawn pending
  double last_restock;
  uint32_t handshake_token;
};

struct server_grenade {
  int owner;
  double explode_at;
  float pos[3], vel[3]; // wire axes
};

struct server_territory {
  float pos[3];
  uint8_t team;
  uint8_t capturing; // team making progress, or TERRITORY_NEUTRAL
  float progress;
  int rate;
};

struct server_state {
  struct server_options options;
  bool offline;
  ENetHost* host;
  double clock_offset;
  double next_world_update, next_physics, next_objectives;
  struct server_player players[SERVER_SLOTS];
  std::vector<server_grenade> grenades;

  struct voxel_map map;
  bool map_loaded;
  std::string map_name;
  std::vector<uint8_t> map_source; // the file's bytes, served while nothing changed
  bool map_dirty;                  // edited since map_blob was made
  std::shared_ptr<const server_map_blob> map_blob;
  // One-shot faults for the next map stream.
  bool fault_corrupt;
  long fault_truncate; // bytes, -1 none
  long fault_stall;    // bytes, -1 none

  int mode;
  uint8_t fog[3]; // red, green, blue
  uint8_t score[2];
  // Intel: where each team's intel lies, who carries it (-1 none), the bases.
  float intel[2][3];
  int intel_carrier[2];
  float base[2][3];
  struct server_territory territories[SERVER_TERRITORIES];

  FILE* log_file;
  std::atomic<bool> stop;
};

extern struct server_state srv;

double server_now();

// Sending: nothing happens for slots without a peer. Players whose map is still loading get
// the message after it.
void server_send(int player, uint8_t id, const void* payload, size_t length);
void server_send_now(int player, uint8_t id, const void* payload, size_t length);
void server_broadcast(uint8_t id, const void* payload, size_t length, int except = -1);
void server_send_team(int team, uint8_t id, const void* payload, size_t length);

// Game actions the control channel also uses.
void server_kill(int victim, int killer, int type);
void server_kick(int player, int code, const char* reason);
void server_drop(int player);
void server_set_fog(uint8_t red, uint8_t green, uint8_t blue);
// Starts a new game on the loaded map for everyone present (a new map start to each).
void server_restart_game();
void server_reset_objectives();

// The map (server_map.cpp).
// 1: the file's map is served; 0: it is malformed and what could be read is served; -1: the
// file cannot be read (not a regular file, too large, ...) and the map is unchanged.
int server_map_load_file(const char* path);
int server_map_generate(const char* kind, uint32_t seed);
void server_map_free();
// Serialises a store of 64 layers to VXL columns (nothing for other depths).
std::vector<uint8_t> server_map_write_vxl(const struct voxel_map* map);
// The current map, compressed; made again only after edits.
std::shared_ptr<const server_map_blob> server_map_current();
// Top solid block of a column (wire z), 64 when none.
int server_map_top(int x, int y);
// Starts the transfer to one player: the map start, then (now or after its cache answer) the
// chunks and the state data.
void server_map_begin(int player);
void server_map_cached(int player, const uint8_t* payload, size_t length);
void server_map_poll_waits();
void server_map_finish(int player, bool skip_chunks);

// The web documents and ping answers (server_web.cpp).
int server_web_init();
void server_web_shutdown();
void server_web_poll_fds(std::vector<struct pollfd>* fds);
void server_web_handle();
int server_intercept(ENetHost* host, ENetEvent* event);
std::string server_lan_json();

// The control channel (server_control.cpp).
int server_control_init();
void server_control_shutdown();
void server_control_poll_fds(std::vector<struct pollfd>* fds);
void server_control_handle();
// A JSON line of the log: to the log file and to control connections that asked for it.
void server_control_log(const std::string& line);
// Whether anyone reads the log.
bool server_control_logging();

std::string server_hex(const uint8_t* data, size_t length);
