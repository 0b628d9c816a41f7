// localserver: a game server on 127.0.0.1 for local play and scripted tests. One thread runs
// everything: the ENet host (with the ping answers on its socket), the HTTP documents, the
// control channel and the game's timers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct server_options {
  int port = 32887;      // game port, also answers the pings; 0 picks a free one
  int http_port = 32880; // master list, version, news; 0 picks a free one, -1 none
  int control_port = -1; // control channel over TCP; 0 picks a free one, -1 none
  bool control_stdin = false;
  std::string map_path;           // a .vxl file; empty: generated
  std::string map_kind = "hills"; // generator kind when no file is given
  uint32_t map_seed = 7;
  std::string map_name; // announced name; empty: from the file or the kind
  int mode = 0;         // 0 intel, 1 territory
  int max_players = 32;
  bool refuse_v3 = false;  // close version-3 connections with code 3
  int refuse_all = -1;     // close every connection with this code
  bool map_crc = true;     // announce the map with CRC-32 and name
  bool cache_skip = true;  // skip the chunks when the client has the map
  double cache_wait = 5.0; // seconds to wait for the cache answer
  bool entries25 = false;  // world update entries with a player id
  bool handshake = false;
  bool version_request = false;
  bool ext_info = false;
  std::string name = "Corvane local server";
  std::string version_text = "v0.1.4";
  std::string country = "US";
  std::string log_path; // JSON lines of every received message
  std::string team_names[2] = {"Blue", "Green"};
  uint8_t team_colors[2][3] = {{44, 117, 179}, {137, 179, 44}}; // red, green, blue
  uint8_t fog[3] = {128, 232, 255};                             // red, green, blue
  int respawn_time = 5;
  int capture_limit = 10;
  bool quiet = false;
};

// 1 and the options filled; 0 after printing what was wrong; 2 when --help was printed.
int server_parse_options(int argc, char** argv, struct server_options* options);
const char* server_usage();

// Sets everything up; 0 when a socket could not be bound or the map could not be read.
int server_init(const struct server_options& options);
// One pass: waits at most timeout_ms for traffic, handles it, runs the timers.
void server_step(int timeout_ms);
// Runs server_step until server_stop is called (from any thread) or "quit" is given.
void server_run();
void server_stop();
void server_shutdown();

// The ports actually bound (after 0 picked one).
int server_game_port();
int server_http_port();
int server_control_port();

// Without sockets: a server whose players are slots without peers; for the fuzz target.
int server_init_offline(const struct server_options& options);
// Makes slot id a present player without a peer, as if it had connected and loaded the map.
void server_add_offline_player(int id);
// Handles one message (id byte first) as if player id had sent it.
void server_handle_message(int player, const uint8_t* data, size_t length);
// Switches between intel (0) and territory (1) with fresh objectives, without a new map.
void server_offline_set_mode(int mode);
// Advances the game's timers by this many seconds of play.
void server_advance(double seconds);
// Handles one control-channel line; the answer goes to out.
void server_control_line(const char* line, std::string* out);
