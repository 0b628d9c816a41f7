/*
 * Runs the client's one ENet connection: it opens and closes it, turns arriving packets into
 * handler calls and sends what the local player changed. network_init() comes first, as it creates
 * the host and fills packet_handlers. network_connect() then tries the protocol versions in turn,
 * and network_update(), called again and again, drains the events, passes each payload to the
 * handler its first byte selects and, once network_joined is set, sends the player's state.
 * network_connected gates both sending and receiving, so it is set on connecting and cleared when
 * the connection ends.
 */
#include "network.h"

#include "chunk.h"
#include "hud.h"
#include "log.h"
#include "main.h"
#include "network_packets.h"
#include "player.h"
#include "window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>

bool network_connected = false;
bool network_joined = false;
struct network_sample network_stats[NETWORK_STATS_SECONDS];
char network_kick_reason[17];
packet_handler packet_handlers[256];

static ENetHost* network_host = nullptr;
static ENetPeer* network_peer = nullptr;
static float network_stats_time = 0;

// What the server was last told of the local player.
static uint8_t sent_keys = 0, sent_weapon_input = 0, sent_tool = 255;
// -100 puts the last send long before now, so the time limits do not hold back the first one.
static float sent_pos[3], sent_pos_time = -100;
static float sent_orientation[3], sent_orientation_time = -100;

// One peer, one channel and no bandwidth limit. Returns the range coder's result: 0 on success,
// negative on failure. A host that cannot be created ends the program.
int network_init() {
  if (enet_initialize() != 0 || !(network_host = enet_host_create(nullptr, 1, 1, 0, 0))) {
    log_fatal("Could not start the network layer");
    exit(1);
  }
  network_packets_register();
  return enet_host_compress_with_range_coder(network_host);
}

bool network_parse_address(const char* text, char host[32], int* port) {
  const char* scheme = text ? strstr(text, "zem://") : nullptr;
  if (!scheme)
    return false;
  const char* rest = scheme + 6;
  const char* colon = strchr(rest, ':');
  bool dotted = strchr(rest, '.') != nullptr;
  *port = colon ? (int)strtoul(colon + 1, nullptr, 10) : DEFAULT_PORT;
  if (dotted) {
    size_t length = colon ? (size_t)(colon - rest) : strlen(rest);
    if (length > 31)
      return false;
    memcpy(host, rest, length);
    host[length] = 0;
    return true;
  }
  // A number whose bytes, least significant first, are the four parts of the address.
  uint32_t n = (uint32_t)strtoul(rest, nullptr, 10);
  // For example 67305985, which is 0x04030201, gives the parts 1, 2, 3 and 4. strtoul stops at a
  // colon, so a port may follow the number.
  snprintf(host, 32, "%u.%u.%u.%u", n & 0xFF, n >> 8 & 0xFF, n >> 16 & 0xFF, n >> 24);
  return true;
}

bool network_connect_address(const char* text) {
  char host[32];
  int port;
  if (!network_parse_address(text, host, &port))
    return false;
  return network_connect(host, port);
}

bool network_connect(const char* host, int port) {
  log_info("Connecting to %s at port %i", host, port);
  if (network_connected)
    network_disconnect();
  // Version 3 is tried first, and 4 only if that attempt fails; each try waits for its own answer.
  if (network_connect_version(host, port, 3) || network_connect_version(host, port, 4))
    return true;
  network_connected = false;
  return false;
}

bool network_connect_version(const char* host, int port, int version) {
  ENetAddress address;
  if (enet_address_set_host(&address, host) != 0)
    return false;
  address.port = (enet_uint16)port;
  network_peer = enet_host_connect(network_host, &address, 1, (enet_uint32)version);
  network_joined = false;
  memset(network_stats, 0, sizeof(network_stats));
  network_kick_reason[0] = 0;
  return network_peer && network_await_connection();
}

bool network_await_connection() {
  ENetEvent event;
  // Waits up to 2.5 seconds. Anything but a connect event counts as no answer, and a packet that
  // came instead still has to be destroyed here.
  int got = enet_host_service(network_host, &event, 2500);
  if (got <= 0 || event.type != ENET_EVENT_TYPE_CONNECT) {
    if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
    chat_banner("No response", 3.0F, 0x0000FF);
    enet_peer_reset(network_peer);
    return false;
  }
  // Set before the loop below, because network_update() serves the host only while it is true.
  network_connected = true;
  // A server that refuses this version says so at once.
  float start = window_clock();
  while (window_clock() - start < 1.0F) {
    if (!network_update()) {
      enet_peer_reset(network_peer);
      return false;
    }
  }
  return true;
}

void network_disconnect() {
  if (!network_connected)
    return;
  bool open = network_peer->state == ENET_PEER_STATE_CONNECTED;
  enet_peer_disconnect(network_peer, 0);
  // Cleared before the wait, so network_send() sends nothing more while the goodbye is pending.
  network_connected = false;
  network_joined = false;
  // A peer the server has already closed has nothing more to say.
  if (!open) {
    enet_peer_reset(network_peer);
    return;
  }
  ENetEvent event;
  for (;;) {
    // Each call waits up to 3 seconds, so every packet that still arrives starts the wait anew;
    // silence or an error drops the peer without the server's answer.
    if (enet_host_service(network_host, &event, 3000) <= 0) {
      enet_peer_reset(network_peer);
      return;
    }
    if (event.type == ENET_EVENT_TYPE_RECEIVE)
      enet_packet_destroy(event.packet);
    else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
      return;
  }
}

// A reason the server sent as a chat message wins over the numeric code. The returned text may be
// network_kick_reason itself, which the next connection attempt empties.
const char* network_reason_text(int code) {
  if (network_kick_reason[0])
    return network_kick_reason;
  switch (code) {
  case 1:
    return "Banned";
  case 2:
    return "Connection limit";
  case 3:
    return "Wrong protocol";
  case 4:
    return "Server full";
  case 5:
    return "Server shutdown";
  case 10:
    return "Kicked";
  case 20:
    return "Invalid name";
  default:
    return "Unknown";
  }
}

int network_ping() {
  return network_connected ? (int)network_peer->roundTripTime : 0;
}

void network_send(int id, const void* payload, size_t length) {
  if (!network_connected)
    return;
  ENetPacket* packet = enet_packet_create(nullptr, length + 1, ENET_PACKET_FLAG_RELIABLE);
  CHECK_ALLOCATION_ERROR(packet);
  packet->data[0] = (uint8_t)id;
  if (length)
    memcpy(packet->data + 1, payload, length);
  network_stats[0].outgoing += (uint32_t)(length + 1);
  enet_peer_send(network_peer, 0, packet);
}

static void network_receive(const ENetPacket* packet) {
  network_stats[0].incoming += (uint32_t)packet->dataLength;
  if (packet->dataLength == 0)
    return;
  // One byte indexes a table of 256, so the id is in range; an id without a handler is logged and
  // dropped.
  int id = packet->data[0];
  size_t length = packet->dataLength - 1;
  if (packet_handlers[id]) {
    log_debug("Packet id %i", id);
    packet_handlers[id](packet->data + 1, length);
  } else {
    log_error("Invalid packet id %i, length: %i", id, (int)length);
  }
}

void network_send_weapon_input_change(uint8_t weapon_input) {
  if (weapon_input == sent_weapon_input)
    return;
  sent_weapon_input = weapon_input;
  const uint8_t m[2] = {local_player_id, (uint8_t)(weapon_input & 3)};
  network_send(4, m, 2);
}

void network_send_orientation(const float orientation[3]) {
  uint8_t m[12];
  network_write_float(m, orientation[0]);
  network_write_float(m + 4, orientation[2]);
  network_write_float(m + 8, -orientation[1]);
  network_send(1, m, 12);
}

// The local player's changes: keys, buttons and tool when they change, position and facing
// when they moved enough and enough time has passed.
static void network_send_local() {
  const struct player* p = &players[local_player_id];
  if (p->team == TEAM_SPECTATOR || !p->alive)
    return;
  uint8_t id = local_player_id;
  if (p->input_keys != sent_keys) {
    sent_keys = p->input_keys;
    const uint8_t m[2] = {id, sent_keys};
    network_send(3, m, 2);
  }
  network_send_weapon_input_change(p->weapon_input);
  if (p->held_tool != sent_tool) {
    sent_tool = p->held_tool;
    const uint8_t m[2] = {id, sent_tool};
    network_send(7, m, 2);
  }
  float now = window_clock();
  float dx = p->pos[0] - sent_pos[0], dy = p->pos[1] - sent_pos[1], dz = p->pos[2] - sent_pos[2];
  // At most once a second, and only after more than 0.1 block of movement, as 0.01 is the squared
  // distance.
  if (now - sent_pos_time > 1.0F && dx * dx + dy * dy + dz * dz > 0.01F) {
    sent_pos_time = now;
    memcpy(sent_pos, p->pos, sizeof(sent_pos));
    uint8_t m[12];
    network_write_float(m, p->pos[0]);
    network_write_float(m + 4, p->pos[2]);
    network_write_float(m + 8, 63.0F - p->pos[1]);
    network_send(0, m, 12);
  }
  const float* o = p->orientation;
  float dot = o[0] * sent_orientation[0] + o[1] * sent_orientation[1] + o[2] * sent_orientation[2];
  // The angle between the two facings, taken as unit vectors, with a threshold of about half a
  // degree. The clamp keeps rounding such as 1.0000001 from making acosf return NaN.
  if (now - sent_orientation_time > 0.05F && acosf(fminf(fmaxf(dot, -1.0F), 1.0F)) > 0.008726389F) {
    sent_orientation_time = now;
    memcpy(sent_orientation, o, sizeof(sent_orientation));
    network_send_orientation(o);
  }
}

int network_update() {
  if (network_connected) {
    float now = window_clock();
    if (now - network_stats_time >= 1.0F) {
      // Slot 0 is the running second; the older ones move up by one and the last falls out.
      // memmove is needed as the ranges overlap.
      memmove(&network_stats[1], &network_stats[0],
              sizeof(network_stats) - sizeof(network_stats[0]));
      network_stats[0] = {0, 0, network_peer->roundTripTime};
      network_stats_time = now;
    }
    ENetEvent event;
    while (network_connected && enet_host_service(network_host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        network_receive(event.packet);
        enet_packet_destroy(event.packet);
      } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
        hud_switch(&hud_servers);
        const char* reason = network_reason_text((int)event.data);
        chat_banner(reason, 10.0F, 0x0000FF);
        log_error("server disconnected! reason: %s", reason);
        network_connected = false;
        network_joined = false;
        return 0;
      }
    }
    if (network_joined)
      network_send_local();
  }
  chunk_queue_updates();
  return 1;
}
