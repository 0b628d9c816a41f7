// Server addresses: what a player types, the browser lists and config.ini keeps, read by one
// parser; host names are looked up on a worker thread, one look-up at a time.
#pragma once

#include <cstdint>

enum { DEFAULT_PORT = 32887, NETWORK_HOST_SIZE = 48 };

// Reads "zem://host:port", "zem://host", "host:port" or "host" (spaces around are ignored),
// where host is a dotted IPv4 address, the decimal number whose bytes from the least
// significant are its four parts, or a host name of at most 47 characters; the port, 1 to
// 65535, defaults to DEFAULT_PORT. The host comes out dotted, or as the lower-case name.
bool network_parse_address(const char* text, char host[NETWORK_HOST_SIZE], int* port);
// The address of a dotted IPv4 host text, in network byte order; false for a name.
bool network_host_literal(const char* host, uint32_t* address);

// Looks a name up on the calling thread: true with its IPv4 address in network byte order.
// network_resolve_system by default (getaddrinfo); tests put one of their own here so that no
// look-up of another name than localhost leaves the machine.
extern bool (*network_resolve)(const char* name, uint32_t* address);
bool network_resolve_system(const char* name, uint32_t* address);

enum { NETWORK_LOOKUP_WAITING, NETWORK_LOOKUP_FOUND, NETWORK_LOOKUP_FAILED };
// Starts looking the name up with network_resolve on a worker; forgets any earlier look-up.
void network_lookup_start(const char* name);
// How the look-up stands; FOUND sets the address (network byte order). FAILED when none runs.
int network_lookup_poll(uint32_t* address);
// Forgets the look-up at once; its worker finishes on its own and its answer is dropped.
void network_lookup_drop();
