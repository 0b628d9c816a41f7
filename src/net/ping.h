// The ping service: a thread that times the "HI" answers of servers to "HELLO" datagrams and
// finds servers on the local network with a "HELLOLAN" broadcast. Results go to one handler,
// called on the ping thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <enet/enet.h>

struct cJSON;

enum { PING_PORT_FIRST = 32882, PING_PORT_LAST = 32891 };

// A server of the browser's list: from the master list, or a LAN server's own description.
struct server_entry {
  int players_current; // -1 when unknown
  int players_max;
  char name[32];
  char map[21];
  char game_mode[8];
  int ping; // milliseconds; -1 until measured
  char identifier[32];
  char country[4];
  int round;      // a LAN server's: the discovery round it answered
  char favourite; // the browser's mark
};

// One ping in flight: where it went, which listed server it is for, when it was last sent.
struct ping_request {
  ENetAddress address;
  char identifier[64];
  float time_start;
  int tries;
};

// Either a LAN server's entry with no identifier, or no entry with the identifier of a pinged
// server; seconds is the round-trip time.
typedef void (*ping_handler)(const struct server_entry* entry, float seconds,
                             const char* identifier);

// The thread's timings in seconds and the ports the LAN broadcast goes to; set before ping_init.
// The thread waits at most ping_sleep_seconds between passes (a datagram wakes it sooner),
// resends after ping_retry_seconds, and blocks on the queue once nothing is pending and
// ping_idle_seconds have passed since it started.
extern float ping_sleep_seconds;
extern float ping_retry_seconds;
extern float ping_idle_seconds;
extern int ping_lan_port_first;
extern int ping_lan_port_last;

// The queue, both sockets and the thread; false (logged) when a socket cannot be made.
bool ping_init();
// Stops the thread and closes both sockets; ping_init may start the service again.
void ping_release();
// Empties the queue and sets the handler for what comes; LAN replies that arrived while no
// handler was set are handed to it.
void ping_start(ping_handler handler);
// Empties the queue.
void ping_stop();
// Starts a new discovery round: "HELLOLAN" goes out again to the host named by the setting
// lan_broadcast, and the LAN replies that follow are timed from it and carry its round, which
// this returns. The broadcast at start-up is round 0.
int ping_discover();
// Queues the request and sends the first "HELLO" from the calling thread; the host is a dotted
// IPv4 address (a host name is not pinged).
void ping_add(const char* host, int port, const char* identifier);

// Fills an entry from a JSON object's keys ("players_current", "players_max", "name", "map",
// "game_mode", "identifier", "country"), cutting texts to fit; the ping is -1.
void ping_entry_from_json(const struct cJSON* object, struct server_entry* entry);
// A LAN server's reply from host:port (host as ENet keeps it), seconds after the broadcast;
// false when the datagram is not a JSON object.
bool ping_lan_entry(const char* data, size_t length, uint32_t host, uint16_t port, float seconds,
                    struct server_entry* entry);
