// Server pings and LAN discovery on a thread of their own. The main thread hands requests over
// through the queue and sends each first "HELLO" itself; the thread owns the table of pending
// requests and the LAN socket, reads the answers, resends to silent servers and reports results.
#include "net/ping.h"

#include "core/bqueue.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/network_address.h"
#include "platform/clock.h"

#include <atomic>
#include <cjson/cJSON.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

float ping_sleep_seconds = 1.0F;
float ping_retry_seconds = 2.0F;
float ping_idle_seconds = 8.0F;
int ping_lan_port_first = PING_PORT_FIRST;
int ping_lan_port_last = PING_PORT_LAST;

enum {
  PING_QUEUE_SIZE = 64,
  PING_MAX_TRIES = 2,
  PING_DATAGRAM_SIZE = 1500,
  LAN_DATAGRAM_SIZE = 4096
};

static struct bqueue ping_queue;
static ENetSocket ping_socket = ENET_SOCKET_NULL;
static ENetSocket lan_socket = ENET_SOCKET_NULL;
static int ping_wake[2] = {-1, -1}; // written to wake the thread: to stop, or to broadcast
static std::thread* ping_worker;    // never destroyed, so an exit without ping_release is safe
static std::atomic<bool> ping_quit;
static std::atomic<ping_handler> ping_result_handler;
static std::atomic<bool> ping_discover_requested; // a new LAN broadcast is due
static std::atomic<int> ping_round;               // the latest discovery round asked for
static bool ping_running;
// Where the LAN broadcast goes: the setting, copied on the main thread for the ping thread.
static std::mutex lan_target_lock;
static char lan_target[sizeof(settings.lan_broadcast)]; // guarded by lan_target_lock

static void take_lan_target() {
  std::lock_guard<std::mutex> hold(lan_target_lock);
  text_copy(lan_target, sizeof(lan_target), settings.lan_broadcast);
}

// The pending table's key: an address with its padding zeroed, so it compares by bytes.
struct ping_key {
  uint32_t host;
  uint16_t port;
  uint16_t zero;
};

static struct ping_key ping_key_of(const ENetAddress* address) {
  return {address->host, address->port, 0};
}

static int json_int(const cJSON* object, const char* key, int fallback) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsNumber(item) ? item->valueint : fallback;
}

static const char* json_text(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : "";
}

void ping_entry_from_json(const struct cJSON* object, struct server_entry* entry) {
  *entry = {};
  entry->players_current = json_int(object, "players_current", -1);
  entry->players_max = json_int(object, "players_max", 0);
  text_copy(entry->name, sizeof(entry->name), json_text(object, "name"));
  text_copy(entry->map, sizeof(entry->map), json_text(object, "map"));
  text_copy(entry->game_mode, sizeof(entry->game_mode), json_text(object, "game_mode"));
  text_copy(entry->identifier, sizeof(entry->identifier), json_text(object, "identifier"));
  text_copy(entry->country, sizeof(entry->country), json_text(object, "country"));
  entry->ping = -1;
}

bool ping_lan_entry(const char* data, size_t length, uint32_t host, uint16_t port, float seconds,
                    struct server_entry* entry) {
  cJSON* object = cJSON_ParseWithLength(data, length);
  if (!cJSON_IsObject(object)) {
    cJSON_Delete(object);
    return false;
  }
  ping_entry_from_json(object, entry);
  cJSON_Delete(object);
  snprintf(entry->identifier, sizeof(entry->identifier), "zem://%u:%u", host, port);
  text_copy(entry->country, sizeof(entry->country), "LAN");
  double milliseconds = ceil((double)seconds * 1000.0);
  entry->ping = milliseconds > 0 ? (milliseconds < INT_MAX ? (int)milliseconds : INT_MAX) : 0;
  return true;
}

static void send_text(ENetSocket socket, const ENetAddress* address, const char* text) {
  ENetBuffer buffer;
  buffer.data = (void*)text;
  buffer.dataLength = strlen(text);
  enet_socket_send(socket, address, &buffer, 1);
}

// Asks the LAN for servers; an empty target asks nobody.
static void broadcast_lan() {
  char target[sizeof(lan_target)];
  {
    std::lock_guard<std::mutex> hold(lan_target_lock);
    memcpy(target, lan_target, sizeof(target));
  }
  if (!target[0])
    return;
  ENetAddress address;
  if (enet_address_set_host(&address, target) != 0) {
    log_warn("Cannot resolve the LAN broadcast address %s", target);
    return;
  }
  for (int port = ping_lan_port_first; port <= ping_lan_port_last; port++) {
    address.port = (enet_uint16)port;
    send_text(lan_socket, &address, "HELLOLAN");
  }
}

// Queue markers in the tries field: the stop marker, and the one that only wakes the thread.
enum { MARKER_STOP = -1, MARKER_WAKE = -2 };

// Moves every queued request into the table; with block set, waits for one first. false when
// the stop marker came out of the queue.
static bool adopt_queued(struct hashtable* pending, bool block) {
  struct ping_request request;
  while (block ? (bqueue_take(&ping_queue, &request), true)
               : bqueue_try_take(&ping_queue, &request) != 0) {
    block = false;
    if (request.tries == MARKER_WAKE)
      continue;
    if (request.tries < 0)
      return false;
    struct ping_key key = ping_key_of(&request.address);
    hashtable_insert(pending, &key, &request);
  }
  return true;
}

// Reads one datagram; its length, or -1 when nothing (readable) is waiting.
static int receive(ENetSocket socket, ENetAddress* from, char* data, size_t size) {
  from->host = 0;
  from->port = 0;
  ENetBuffer buffer;
  buffer.data = data;
  buffer.dataLength = size;
  int n = enet_socket_receive(socket, from, &buffer, 1);
  // ENet gives 0 both for nothing waiting and for an empty datagram; only the latter has a sender.
  if (n < 0 || (n == 0 && from->host == 0 && from->port == 0))
    return -1;
  return n;
}

static bool read_answers(struct hashtable* pending) {
  char data[PING_DATAGRAM_SIZE];
  ENetAddress from;
  int n;
  while ((n = receive(ping_socket, &from, data, sizeof(data))) >= 0) {
    struct ping_key key = ping_key_of(&from);
    struct ping_request* request = (struct ping_request*)hashtable_find(pending, &key);
    // An answer can overtake its request on the way through the queue.
    if (!request) {
      if (!adopt_queued(pending, false))
        return false;
      request = (struct ping_request*)hashtable_find(pending, &key);
    }
    if (!request)
      continue;
    size_t compared = n < 3 ? (size_t)n : 3;
    if (memcmp(data, "HI", compared) != 0) {
      request->tries++;
      continue;
    }
    ping_handler handler = ping_result_handler.load();
    if (handler)
      handler(nullptr, clock_now() - request->time_start, request->identifier);
    hashtable_remove(pending, &key);
  }
  return true;
}

struct resend_pass {
  float now;
};

static bool resend_or_drop(const void* key, void* value, void* user) {
  struct ping_request* request = (struct ping_request*)value;
  float now = ((struct resend_pass*)user)->now;
  (void)key;
  if (now - request->time_start <= ping_retry_seconds)
    return false;
  if (request->tries > PING_MAX_TRIES)
    return true;
  send_text(ping_socket, &request->address, "HELLO");
  request->tries++;
  request->time_start = now;
  log_warn("Ping timeout on %s, retrying", request->identifier);
  return false;
}

// LAN replies that came before any handler was set, kept for the first one.
struct lan_held {
  struct server_entry entries[16];
  float seconds[16];
  int count;
};

// The replies since the broadcast of the round, which started at start.
static void read_lan_replies(float start, int round, struct lan_held* held) {
  char data[LAN_DATAGRAM_SIZE];
  ENetAddress from;
  int n;
  while ((n = receive(lan_socket, &from, data, sizeof(data))) >= 0) {
    float seconds = clock_now() - start;
    struct server_entry entry;
    if (!ping_lan_entry(data, (size_t)n, from.host, from.port, seconds, &entry))
      continue;
    entry.round = round;
    ping_handler handler = ping_result_handler.load();
    if (handler) {
      handler(&entry, seconds, nullptr);
    } else if (held->count < (int)(sizeof(held->entries) / sizeof(held->entries[0]))) {
      held->entries[held->count] = entry;
      held->seconds[held->count++] = seconds;
    }
  }
  ping_handler handler = ping_result_handler.load();
  for (int i = 0; handler && i < held->count; i++)
    handler(&held->entries[i], held->seconds[i], nullptr);
  if (handler)
    held->count = 0;
}

// Waits up to the pass interval; a datagram on either socket or a wake-up (a stop, a new
// discovery round) ends it early.
static void wait_for_traffic() {
  struct pollfd entries[3] = {
      {ping_socket, POLLIN, 0}, {lan_socket, POLLIN, 0}, {ping_wake[0], POLLIN, 0}};
  if (poll(entries, 3, (int)(ping_sleep_seconds * 1000.0F)) > 0 && entries[2].revents) {
    char bytes[16];
    while (read(ping_wake[0], bytes, sizeof(bytes)) > 0) {
    }
  }
}

static void wake_thread() {
  char byte = 0;
  if (write(ping_wake[1], &byte, 1) != 1)
    log_warn("Could not wake the ping thread");
}

static void ping_run() {
  float start = clock_now();
  int round = ping_round.load();
  broadcast_lan();
  struct lan_held held = {};
  struct hashtable pending;
  if (!hashtable_init(&pending, sizeof(struct ping_key), sizeof(struct ping_request), 64))
    log_alloc_failure(__func__, __LINE__);
  while (!ping_quit.load()) {
    // Idle: nothing to wait for, and no LAN reply kept for a handler to come.
    bool idle = pending.count == 0 && held.count == 0 && clock_now() - start >= ping_idle_seconds;
    if (!adopt_queued(&pending, idle) || !read_answers(&pending))
      break;
    if (ping_discover_requested.exchange(false)) {
      // Replies still waiting answered the round before.
      read_lan_replies(start, round, &held);
      round = ping_round.load();
      broadcast_lan();
      start = clock_now();
    }
    struct resend_pass pass = {clock_now()};
    hashtable_remove_if(&pending, &pass, resend_or_drop);
    read_lan_replies(start, round, &held);
    wait_for_traffic();
  }
  hashtable_destroy(&pending);
}

static ENetSocket open_socket(bool broadcast) {
  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL)
    return socket;
  ENetAddress any;
  any.host = ENET_HOST_ANY;
  any.port = 0;
  if (enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
      (broadcast && enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1) != 0) ||
      enet_socket_bind(socket, &any) != 0) {
    enet_socket_destroy(socket);
    return ENET_SOCKET_NULL;
  }
  return socket;
}

static void close_all() {
  if (ping_socket != ENET_SOCKET_NULL)
    enet_socket_destroy(ping_socket);
  if (lan_socket != ENET_SOCKET_NULL)
    enet_socket_destroy(lan_socket);
  ping_socket = lan_socket = ENET_SOCKET_NULL;
  for (int& fd : ping_wake) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
}

bool ping_init() {
  static bool queue_ready = bqueue_init(&ping_queue, sizeof(struct ping_request), PING_QUEUE_SIZE);
  CHECK_ALLOCATION_ERROR(queue_ready);
  if (ping_running)
    return true;
  bqueue_clear(&ping_queue);
  ping_socket = open_socket(false);
  lan_socket = open_socket(true);
  if (ping_socket == ENET_SOCKET_NULL || lan_socket == ENET_SOCKET_NULL ||
      pipe2(ping_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    log_error("Could not open the ping sockets");
    close_all();
    return false;
  }
  ping_quit = false;
  take_lan_target();
  ping_worker = new std::thread(ping_run);
  CHECK_ALLOCATION_ERROR(ping_worker);
  ping_running = true;
  return true;
}

void ping_release() {
  if (!ping_running)
    return;
  ping_quit = true;
  struct ping_request marker = {};
  marker.tries = MARKER_STOP;
  bqueue_put(&ping_queue, &marker);
  wake_thread();
  ping_worker->join();
  delete ping_worker;
  ping_worker = nullptr;
  bqueue_clear(&ping_queue);
  close_all();
  ping_running = false;
}

void ping_start(ping_handler handler) {
  bqueue_clear(&ping_queue);
  ping_result_handler = handler;
}

void ping_stop() {
  bqueue_clear(&ping_queue);
}

int ping_discover() {
  int round = ++ping_round;
  if (!ping_running)
    return round;
  take_lan_target();
  ping_discover_requested = true;
  // The marker wakes a thread blocked on the queue, the byte one waiting for datagrams.
  struct ping_request marker = {};
  marker.tries = MARKER_WAKE;
  bqueue_put(&ping_queue, &marker);
  wake_thread();
  return round;
}

void ping_add(const char* host, int port, const char* identifier) {
  if (!ping_running || !host || port <= 0 || port > 65535)
    return;
  struct ping_request request = {};
  // A name would be looked up here, on the browser's thread: only addresses are pinged.
  if (!network_host_literal(host, &request.address.host)) {
    log_info("Not pinging %s: a host name is looked up only to join it", host);
    return;
  }
  request.address.port = (enet_uint16)port;
  text_copy(request.identifier, sizeof(request.identifier), identifier);
  request.time_start = clock_now();
  request.tries = 0;
  bqueue_put(&ping_queue, &request);
  send_text(ping_socket, &request.address, "HELLO");
}
