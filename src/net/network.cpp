#include "net/network.h"

#include "core/log.h"
#include "core/text.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "net/protocol_messages.h"
#include "platform/clock.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <enet/enet.h>

bool network_connected = false;
bool network_joined = false;
struct network_sample network_stats[NETWORK_STATS_SECONDS];
char network_kick_reason[17];
const struct network_message* network_message_table[256];
void (*network_notice)(const char* text, float seconds) = nullptr;
void (*network_on_message)(const uint8_t* data, size_t length) = nullptr;
// The ids whose malformed messages have been reported on this connection.
static bool message_warned[256];

static ENetHost* network_host = nullptr;
static ENetPeer* network_peer = nullptr;
static float network_stats_time = 0;

// The connection ended for a reason not of the client's asking: the next return of
// network_update says so.
static bool network_lost = false;

void network_set_joined(bool joined) {
  network_joined = joined;
}

static void network_tell(const char* text, float seconds) {
  if (network_notice)
    network_notice(text, seconds);
}

// What every end of a connection forgets.
static void network_forget_connection() {
  network_map_reset();
  network_connected = false;
  network_joined = false;
}

// The client's host: one peer, one channel, no bandwidth limits, the range coder on; false
// when the coder could not be switched on.
static bool network_host_open() {
  if (network_host)
    enet_host_destroy(network_host);
  if (!(network_host = enet_host_create(nullptr, 1, 1, 0, 0)))
    log_fatal("Could not start the network layer");
  return enet_host_compress_with_range_coder(network_host) == 0;
}

bool network_init() {
  if (enet_initialize() != 0)
    log_fatal("Could not start the network layer");
  return network_host_open();
}

// A connection attempt, made a frame at a time inside network_update: protocol 3, then 4. Each
// version waits up to 2.5 s for the server's answer; then, for one second, the connection is up
// and its messages are handled, but a server that refuses the version still closes it, and the
// next version is tried.
// A host name is looked up first (ATTEMPT_LOOKUP), off the main thread.
enum { ATTEMPT_NONE, ATTEMPT_LOOKUP, ATTEMPT_AWAIT, ATTEMPT_CHECK, ATTEMPT_DONE, ATTEMPT_FAILED };
static struct {
  int phase;
  char host[NETWORK_HOST_SIZE];
  uint32_t address; // the host's, in network byte order
  int port;
  int version, last_version;
  float deadline; // the end of the wait for the answer, then of the check
  char reason[64];
} attempt;

static const float ATTEMPT_ANSWER_SECONDS = 2.5F, ATTEMPT_CHECK_SECONDS = 1.0F;

static bool attempt_begin(int version) {
  attempt.version = version;
  ENetAddress address;
  address.host = attempt.address;
  address.port = (enet_uint16)attempt.port;
  // Every attempt speaks from a fresh port: a server that refused the last one at once may
  // still be repeating its close, which the new connection would otherwise take as its own.
  network_host_open();
  network_peer = enet_host_connect(network_host, &address, 1, (enet_uint32)version);
  network_joined = false;
  network_lost = false;
  memset(network_stats, 0, sizeof(network_stats));
  network_kick_reason[0] = 0;
  network_forget_warnings();
  if (!network_peer) {
    snprintf(attempt.reason, sizeof(attempt.reason), "No connection available");
    return false;
  }
  attempt.phase = ATTEMPT_AWAIT;
  attempt.deadline = clock_now() + ATTEMPT_ANSWER_SECONDS;
  return true;
}

// The version being tried failed for the reason: the next one is tried, or the attempt fails.
static void attempt_failed(const char* reason) {
  text_copy(attempt.reason, sizeof(attempt.reason), reason);
  network_connected = false;
  while (attempt.version < attempt.last_version) {
    if (attempt_begin(attempt.version + 1))
      return;
  }
  attempt.phase = ATTEMPT_FAILED;
}

// The versions from 3 on, to the host's address.
static void attempt_versions() {
  for (int version = 3; version <= attempt.last_version; version++)
    if (attempt_begin(version))
      return;
  attempt.phase = ATTEMPT_FAILED;
}

static void attempt_start(const char* host, int port) {
  log_info("Connecting to %s at port %i", host, port);
  if (network_connected)
    network_disconnect();
  network_connect_cancel();
  text_copy(attempt.host, sizeof(attempt.host), host);
  attempt.port = port;
  attempt.version = 3;
  attempt.last_version = 4;
  attempt.reason[0] = 0;
  if (network_host_literal(host, &attempt.address)) {
    attempt_versions();
    return;
  }
  attempt.phase = ATTEMPT_LOOKUP;
  network_lookup_start(host);
}

// The name's look-up has ended, or not yet: an unknown name fails the attempt at once.
static void attempt_lookup() {
  int found = network_lookup_poll(&attempt.address);
  if (found == NETWORK_LOOKUP_WAITING)
    return;
  network_lookup_drop();
  if (found == NETWORK_LOOKUP_FOUND) {
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &attempt.address, dotted, sizeof(dotted));
    log_info("%s is %s", attempt.host, dotted);
    attempt_versions();
    return;
  }
  snprintf(attempt.reason, sizeof(attempt.reason), "Unknown host: %s", attempt.host);
  log_error("%s", attempt.reason);
  attempt.phase = ATTEMPT_FAILED;
}

bool network_connect_start(const char* text) {
  char host[NETWORK_HOST_SIZE];
  int port;
  if (!network_parse_address(text, host, &port))
    return false;
  attempt_start(host, port);
  return true;
}

int network_connect_state() {
  switch (attempt.phase) {
  case ATTEMPT_LOOKUP:
  case ATTEMPT_AWAIT:
    return NETWORK_CONNECT_PENDING;
  case ATTEMPT_CHECK:
    return NETWORK_CONNECT_UP;
  case ATTEMPT_DONE:
    return NETWORK_CONNECT_DONE;
  case ATTEMPT_FAILED:
    return NETWORK_CONNECT_FAILED;
  default:
    return NETWORK_CONNECT_NONE;
  }
}

int network_protocol_version() {
  return attempt.version;
}

void network_address(char out[64]) {
  snprintf(out, 64, "zem://%s:%i", attempt.host, attempt.port);
}

const char* network_connect_reason() {
  return attempt.reason;
}

const char* network_connect_looking_up() {
  return attempt.phase == ATTEMPT_LOOKUP ? attempt.host : nullptr;
}

void network_connect_cancel() {
  if (attempt.phase == ATTEMPT_LOOKUP) {
    network_lookup_drop();
    log_info("Looking up %s cancelled", attempt.host);
  }
  if (attempt.phase == ATTEMPT_AWAIT || attempt.phase == ATTEMPT_CHECK) {
    // A peer that was never answered, or one still on probation, is told once and dropped.
    enet_peer_disconnect_now(network_peer, 0);
    network_forget_connection();
    log_info("Connecting to %s cancelled", attempt.host);
  }
  attempt.phase = ATTEMPT_NONE;
}

// The server's refusal of a connection or a version, or its closing of one.
static const char* network_closed(int code, uint32_t silent_ms);

// The first event of a version's attempt is the server's answer; nothing within the wait is
// no response. A server that refuses at once can close before its answer is seen: that is its
// refusal, with its reason.
static void attempt_await() {
  ENetEvent event;
  int got = enet_host_service(network_host, &event, 0);
  if (got > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
    network_connected = true;
    // The server's reliable window stays whole: ENet would narrow it as the round trip
    // varies, and a map's chunks would then come a few kilobytes a frame.
    enet_peer_throttle_configure(network_peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    attempt.phase = ATTEMPT_CHECK;
    attempt.deadline = clock_now() + ATTEMPT_CHECK_SECONDS;
    network_map_expect(clock_now());
    return;
  }
  if (got > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) {
    attempt_failed(network_closed((int)event.data, 0));
    return;
  }
  if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
    enet_packet_destroy(event.packet);
  if (got == 0 && clock_now() < attempt.deadline)
    return;
  network_tell("No response", 3.0F);
  enet_peer_reset(network_peer);
  attempt_failed("No response");
}

// Blocks until the attempt ends; true when it connected.
static bool attempt_finish() {
  while (attempt.phase == ATTEMPT_LOOKUP || attempt.phase == ATTEMPT_AWAIT ||
         attempt.phase == ATTEMPT_CHECK) {
    network_update();
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  bool done = attempt.phase == ATTEMPT_DONE;
  attempt.phase = ATTEMPT_NONE;
  return done;
}

bool network_connect(const char* host, int port) {
  attempt_start(host, port);
  return attempt_finish();
}

void network_fail(const char* reason) {
  log_error("%s", reason);
  network_tell(reason, 10.0F);
  // Within the first second the attempt itself fails, and its window gives the reason.
  bool attempting = attempt.phase == ATTEMPT_CHECK;
  if (attempting) {
    attempt.phase = ATTEMPT_NONE;
    text_copy(attempt.reason, sizeof(attempt.reason), reason);
  }
  network_disconnect();
  if (attempting)
    attempt.phase = ATTEMPT_FAILED;
  else
    network_lost = true;
}

void network_disconnect() {
  network_map_reset();
  if (attempt.phase == ATTEMPT_CHECK) {
    network_connect_cancel();
    return;
  }
  if (!network_connected)
    return;
  bool open = network_peer->state == ENET_PEER_STATE_CONNECTED;
  enet_peer_disconnect(network_peer, 0);
  network_forget_connection();
  // A peer the server has already closed has nothing more to say.
  if (!open) {
    enet_peer_reset(network_peer);
    return;
  }
  ENetEvent event;
  for (;;) {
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

const char* network_reason_text(int code) {
  if (network_kick_reason[0])
    return network_kick_reason;
  switch (code) {
  case PROTOCOL_DISCONNECT_BANNED:
    return "Banned";
  case PROTOCOL_DISCONNECT_CONNECTION_LIMIT:
    return "Connection limit";
  case PROTOCOL_DISCONNECT_WRONG_PROTOCOL:
    return "Wrong protocol";
  case PROTOCOL_DISCONNECT_SERVER_FULL:
    return "Server full";
  case PROTOCOL_DISCONNECT_SHUTDOWN:
    return "Server shutdown";
  case PROTOCOL_DISCONNECT_KICKED:
    return "Kicked";
  case PROTOCOL_DISCONNECT_INVALID_NAME:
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

// The kinds of field warned of on this connection: the handlers' own texts, few and static.
static const char* value_warned[32];
static size_t value_warned_count = 0;

void network_warn_value(int id, const char* field, const char* replaced) {
  for (size_t k = 0; k < value_warned_count; k++)
    if (strcmp(value_warned[k], field) == 0)
      return;
  if (value_warned_count == sizeof(value_warned) / sizeof(value_warned[0]))
    return;
  value_warned[value_warned_count++] = field;
  log_warn("Message %i carried %s that cannot be used: %s", id, field, replaced);
}

void network_forget_warnings() {
  memset(message_warned, 0, sizeof(message_warned));
  value_warned_count = 0;
}

void network_receive_message(const uint8_t* data, size_t length) {
  if (length == 0)
    return;
  int id = data[0];
  size_t payload = length - 1;
  const struct network_message* m = network_message_table[id];
  if (!m) {
    log_error("Invalid packet id %i, length: %i", id, (int)payload);
    return;
  }
  log_debug("Packet id %i", id);
  if (payload >= m->min_length && m->handler(data + 1, payload))
    return;
  if (!message_warned[id])
    log_warn("Dropped message %i of %i bytes: %s", id, (int)payload,
             payload < m->min_length ? "too short" : "malformed");
  message_warned[id] = true;
}

static void network_receive(const ENetPacket* packet) {
  network_stats[0].incoming += (uint32_t)packet->dataLength;
  if (network_on_message && packet->dataLength > 0)
    network_on_message(packet->data, packet->dataLength);
  network_receive_message(packet->data, packet->dataLength);
}

void network_send_orientation(const float orientation[3]) {
  float wire[3];
  protocol_direction_to_wire(orientation, wire);
  uint8_t m[PROTOCOL_SIZE_ORIENTATION];
  network_send(PROTOCOL_ORIENTATION, m, protocol_write_orientation(m, sizeof(m), wire));
}

// ENet reports a peer that stopped answering with code 0, as a server may close with; a peer
// silent for longer than its pings take has timed out. The reason is shown and logged.
static const char* network_closed(int code, uint32_t silent_ms) {
  const char* reason = code == 0 && !network_kick_reason[0] && silent_ms > 2000
                           ? "Timed out"
                           : network_reason_text(code);
  network_tell(reason, 10.0F);
  log_error("server disconnected! reason: %s", reason);
  return reason;
}

// Handles the events that have come, the first waited for up to wait_ms: -1 when the caller
// goes on, else what network_update returns at once (0 when the connection ended).
static int network_events(uint32_t wait_ms) {
  ENetEvent event;
  for (;;) {
    // ENet forgets the peer's last answer when it reports the disconnect.
    uint32_t last = network_peer->lastReceiveTime;
    uint32_t silent_ms = last ? network_host->serviceTime - last : 0;
    if (!network_connected || enet_host_service(network_host, &event, wait_ms) <= 0)
      return -1;
    wait_ms = 0;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
      network_receive(event.packet);
      enet_packet_destroy(event.packet);
    } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      const char* reason = network_closed((int)event.data, silent_ms);
      network_forget_connection();
      // A server that refuses a version closes within the check; the next one is tried.
      if (attempt.phase == ATTEMPT_CHECK) {
        attempt_failed(reason);
        return 1;
      }
      network_lost = false;
      return 0;
    }
  }
}

int network_update() {
  if (attempt.phase == ATTEMPT_LOOKUP)
    attempt_lookup();
  if (attempt.phase == ATTEMPT_AWAIT)
    attempt_await();
  if (network_connected) {
    float now = clock_now();
    if (now - network_stats_time >= 1.0F) {
      memmove(&network_stats[1], &network_stats[0],
              sizeof(network_stats) - sizeof(network_stats[0]));
      network_stats[0] = {0, 0, network_peer->roundTripTime};
      network_stats_time = now;
    }
    int ended = network_events(0);
    if (ended >= 0)
      return ended;
    if (attempt.phase == ATTEMPT_CHECK && clock_now() >= attempt.deadline)
      attempt.phase = ATTEMPT_DONE;
    network_map_check(clock_now());
  }
  bool lost = network_lost;
  network_lost = false;
  return lost ? 0 : 1;
}

void network_wait(double seconds) {
  if (!network_connected || seconds <= 0)
    return;
  // An end seen here is told by the next network_update.
  if (network_events((uint32_t)(seconds * 1000)) == 0)
    network_lost = true;
}
