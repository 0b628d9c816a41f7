// The tests' side of the wire: the server running on its own thread, a small ENet client, raw
// UDP and TCP helpers, and the byte helpers of the messages.
#pragma once

#include "server.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

using bytes = std::vector<uint8_t>;

inline uint32_t get32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
inline float getf(const uint8_t* p) {
  uint32_t v = get32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}
inline void put32(bytes* out, uint32_t v) {
  for (int i = 0; i < 4; i++)
    out->push_back((uint8_t)(v >> (8 * i)));
}
inline void putf(bytes* out, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put32(out, v);
}

// A server on free ports of 127.0.0.1, run by a thread for the length of the test.
struct test_server {
  std::thread thread;
  int port = -1, http_port = -1, control_port = -1;

  bool start(server_options options) {
    options.port = 0;
    options.http_port = 0;
    options.control_port = 0;
    options.quiet = true;
    if (options.map_path.empty() && options.map_kind == "hills")
      options.map_kind = "flat"; // quick to make and to send
    if (!server_init(options))
      return false;
    port = server_game_port();
    http_port = server_http_port();
    control_port = server_control_port();
    thread = std::thread(server_run);
    return true;
  }
  ~test_server() {
    if (thread.joinable()) {
      server_stop();
      thread.join();
    }
    server_shutdown();
  }
};

struct message {
  uint8_t id;
  bytes payload;
};

// One connection to the server, as a client makes it.
struct test_client {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  int disconnect_code = -1; // set when the server closed the connection
  std::deque<message> inbox;
  int id = -1; // the player id from the state data
  bytes map_start, map_data, state;

  test_client() {
    host = enet_host_create(nullptr, 1, 1, 0, 0);
    enet_host_compress_with_range_coder(host);
  }
  ~test_client() {
    if (peer && connected)
      enet_peer_reset(peer);
    enet_host_destroy(host);
  }

  // Handles events for up to ms milliseconds, or until one arrives when until_one is set.
  void pump(int ms, bool until_one = false) {
    ENetEvent e;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() < 0)
        return;
      int r = enet_host_service(host, &e, (enet_uint32)std::min<long>(left.count(), 5));
      if (r <= 0)
        continue;
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        connected = true;
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        connected = false;
        disconnect_code = (int)e.data;
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        if (e.packet->dataLength > 0)
          inbox.push_back({e.packet->data[0],
                           bytes(e.packet->data + 1, e.packet->data + e.packet->dataLength)});
        enet_packet_destroy(e.packet);
      }
      if (until_one)
        return;
    }
  }

  bool connect(int port, int version = 3) {
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    disconnect_code = -1;
    peer = enet_host_connect(host, &address, 1, (enet_uint32)version);
    for (int i = 0; i < 200 && !connected && disconnect_code < 0; i++)
      pump(10, true);
    // ENet acknowledges the connection with the next send; until then the server has no player.
    enet_host_flush(host);
    return connected;
  }

  void send(uint8_t type, const bytes& payload) {
    ENetPacket* p = enet_packet_create(nullptr, payload.size() + 1, ENET_PACKET_FLAG_RELIABLE);
    p->data[0] = type;
    if (!payload.empty())
      memcpy(p->data + 1, payload.data(), payload.size());
    enet_peer_send(peer, 0, p);
    enet_host_flush(host);
  }

  // The next message of that id, dropping the ones before it; false after ms milliseconds.
  bool expect(uint8_t type, message* out, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (!inbox.empty()) {
        message m = std::move(inbox.front());
        inbox.pop_front();
        if (m.id == type) {
          if (out)
            *out = std::move(m);
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > end || (!connected && disconnect_code >= 0))
        return false;
      pump(10, true);
    }
  }

  // Map start, chunks (answering the cache question with cached), state data.
  bool load_map(bool cached = false, int* chunks = nullptr) {
    message m;
    if (!expect(18, &m))
      return false;
    map_start = m.payload;
    if (map_start.size() > 4)
      send(31, {(uint8_t)cached});
    map_data.clear();
    int n = 0;
    for (;;) {
      if (inbox.empty())
        pump(10, true);
      if (inbox.empty()) {
        if (!connected)
          return false;
        continue;
      }
      message next = std::move(inbox.front());
      inbox.pop_front();
      if (next.id == 19) {
        map_data.insert(map_data.end(), next.payload.begin(), next.payload.end());
        n++;
      } else if (next.id == 15) {
        state = next.payload;
        id = state.empty() ? -1 : state[0];
        break;
      }
    }
    if (chunks)
      *chunks = n;
    return true;
  }

  // Joins a team with a weapon; true once the server created this player.
  bool join(int team, int weapon = 0, const char* name = "tester") {
    bytes d = {(uint8_t)id, (uint8_t)team, (uint8_t)weapon, 2, 0, 0, 0, 0, 10, 20, 30};
    d.insert(d.end(), name, name + strlen(name) + 1);
    send(9, d);
    message m;
    while (expect(12, &m))
      if (m.payload[0] == id)
        return true;
    return false;
  }

  bool connect_and_join(int port, int team, int weapon = 0, const char* name = "tester") {
    return connect(port) && load_map() && join(team, weapon, name);
  }
};

// zlib-decompresses the stream; false when it is not a valid stream.
bool test_inflate(const bytes& in, bytes* out);
// Sends one datagram from a fresh UDP socket to 127.0.0.1:port and returns the answer.
std::string test_udp_ask(int port, const std::string& datagram, int ms = 2000);
// HTTP/1.0 GET of a path from 127.0.0.1:port; the whole response.
std::string test_http_get(int port, const std::string& path);
// A TCP connection to the control port.
struct test_control {
  int fd = -1;
  std::string buffer;
  bool open(int port);
  ~test_control();
  void send_line(const std::string& line);
  // The next line, without its newline; empty after ms milliseconds.
  std::string read_line(int ms = 3000);
};
