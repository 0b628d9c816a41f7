// The one connection to a game server: connecting to a zem:// address (protocol 3, then 4),
// the per-frame pump that dispatches messages by their first byte, the local player's state
// going out, and a forty-second history of traffic and ping. Main thread only.
#pragma once

#include "net/network_address.h"

#include <cstddef>
#include <cstdint>

enum { NETWORK_STATS_SECONDS = 40 };

// The connection is up / the server has created the local player.
extern bool network_connected;
extern bool network_joined;
// Told by the game when the server has created the local player (true), or when what it
// was joined to has ended without the connection ending (a demo closed: false).
void network_set_joined(bool joined);

struct network_sample {
  uint32_t outgoing; // bytes sent, id bytes included
  uint32_t incoming; // bytes received, id bytes included
  uint32_t ping;     // round-trip time in milliseconds
};
// Newest first; sample 0 is the current second.
extern struct network_sample network_stats[NETWORK_STATS_SECONDS];
// The server's kick text, shown instead of the disconnect code's text.
extern char network_kick_reason[17];

// A handler gets a message's payload (without its id byte) of at least the entry's minimum
// length; false when the payload does not hold what the message must, and then nothing of it
// has been applied.
typedef bool (*packet_handler)(const uint8_t* payload, size_t length);
struct network_message {
  uint8_t id;
  uint16_t min_length;
  packet_handler handler;
};
// The messages from the server by id; empty for ids the client does not know.
extern const struct network_message* network_message_table[256];
// Hands one received message (its id byte first) to its handler. One too short or malformed
// is dropped whole, with a warning the first time for its id on a connection.
void network_receive_message(const uint8_t* data, size_t length);
// Told of every message received from the server (its id byte first) before it is handled;
// unset, no one is.
extern void (*network_on_message)(const uint8_t* data, size_t length);
// The protocol version of the connection (or of its attempt), and its server's address as
// "zem://host:port".
int network_protocol_version();
void network_address(char out[64]);
// A field of a message that could not be used and was replaced (see the protocol module's
// rule): field names its kind ("an intel position"), replaced what stands in its place ("not
// placed"). Warned once per kind on a connection.
void network_warn_value(int id, const char* field, const char* replaced);
// Forgets which ids and fields have been warned of: at every connection attempt.
void network_forget_warnings();

// Shows a notice for a number of seconds (a connection's failure or end); installed by the
// game, none by default.
extern void (*network_notice)(const char* text, float seconds);

// ENet and the client host; false when the range coder could not be switched on. The handlers
// of the messages are entered into network_message_table by the layer that owns them.
bool network_init();
// Joining without blocking: network_connect_start begins an attempt on an address as
// network_parse_address reads it (protocol 3, then 4; false when the text is no address),
// network_update advances it every frame, and network_connect_state tells how it stands:
// PENDING while a host name is looked up (an unknown one fails the attempt at once) and while
// the server's answer is awaited; UP for the connection's first second, in which its messages are
// handled but a server that refuses the version still closes it (the attempt is then PENDING again
// with the next version, or FAILED); then DONE. A finished attempt stays DONE or FAILED (with its
// reason) until the next start or network_connect_cancel.
enum {
  NETWORK_CONNECT_NONE,
  NETWORK_CONNECT_PENDING,
  NETWORK_CONNECT_UP,
  NETWORK_CONNECT_DONE,
  NETWORK_CONNECT_FAILED
};
bool network_connect_start(const char* text);
int network_connect_state();
// Why the last attempt failed: "No response", the server's refusal, "Unknown host: <name>".
const char* network_connect_reason();
// The host name being looked up while the attempt is pending on that; else null.
const char* network_connect_looking_up();
// Drops an attempt still pending or up (and its connection), or forgets a finished one.
void network_connect_cancel();
// The same attempts on a host and port, waiting until they end; true when connected.
bool network_connect(const char* host, int port);
// Ends the connection that is up, an attempt's in its first second too; an attempt still
// waiting for its server's answer is left to network_connect_cancel.
void network_disconnect();
// Ends the connection for a reason of the client's own: logged, shown in the browser.
void network_fail(const char* reason);
// Once a frame: the connection attempt, statistics, received messages and the map transfer's
// time-out. 0 when a connection that was up ended during this call (the server closed it, or
// network_fail): the caller then shows the browser.
int network_update();
// Between frames: waits up to seconds (to the millisecond, rounded down) for the server's
// traffic and handles what comes as network_update does, so that acknowledgements go out
// while the frame waits. An end of the connection seen here is told by the next
// network_update.
void network_wait(double seconds);
// Sends the id and payload reliably when connected; nothing otherwise.
void network_send(int id, const void* payload, size_t length);
void network_send_orientation(const float orientation[3]);
// Round-trip time in milliseconds while connected, else 0.
int network_ping();
const char* network_reason_text(int code);
