// The map a server sends: announced, streamed in compressed pieces, then decompressed,
// loaded and kept in cache/ under its CRC-32 so the next announcement of it can skip the
// download.
#pragma once

#include <cstddef>
#include <cstdint>

// A map is being received: the world is not drawn meanwhile.
extern bool network_map_downloading;
// Compressed bytes received of those announced.
extern size_t network_map_received;
extern uint32_t network_map_expected;

// Handlers of the transfer's messages (see packet_handler).
bool read_PacketMapStart(const uint8_t* data, size_t length);
bool read_PacketMapChunk(const uint8_t* data, size_t length);
// After the match state: loads the received map (unless the cache had it) and caches it;
// false when it could not, and the connection has ended with the reason.
bool network_map_finish();
// The map cache's size limit in bytes (64 MiB).
extern size_t network_map_cache_limit;
// Removes the least recently used maps from cache/ until the rest fit the limit; never keep.
void network_map_cache_trim(const char* keep);
// A transfer that brings nothing for this long (20 s) has failed.
extern float network_map_stall_seconds;
// Once a frame while connected: a transfer without data for too long has failed.
void network_map_check(float now);
// Ends a transfer that cannot give the server's map, and the connection, with the reason
// ("Map download failed: <why>"); false.
bool network_map_fail(const char* why);
// A connection is up: its map comes first, and until it has there is no world to show (the
// transfer's time-out runs from now).
void network_map_expect(float now);
// Forgets any transfer: at every disconnect.
void network_map_reset();
// Told of every map put in place from the server or the cache: its VXL bytes and, when it was
// downloaded, the compressed ones (null from the cache). Unset, no one is told.
extern void (*network_map_loaded)(const uint8_t* vxl, size_t vxl_size, const uint8_t* zlib,
                                  size_t zlib_size);
// Decompresses a zlib stream of at most a whole map's VXL bytes into a new buffer (freed by
// the caller); null with why ("the map is too large", "the map data is damaged").
uint8_t* network_map_inflate(const uint8_t* zlib, size_t length, size_t* size, const char** why);
// The reverse: VXL bytes as the zlib stream a server sends, in a new buffer (freed by the
// caller) of *size bytes.
uint8_t* network_map_deflate(const uint8_t* vxl, size_t length, size_t* size);
