// Recording demos: every message from the server with its time, into demos/. A recording runs
// from joining (with the setting record_demos) or from a key press in a game until leaving it.
#pragma once

#include <cstddef>
#include <cstdint>

// A recording runs (or waits for its map).
bool demo_recording();
// Installs the recorder's hook into the connection.
void demo_record_init();
// The key: starts a recording of the game under way (a snapshot first), or ends the one that
// runs.
void demo_record_toggle();
// Starts a recording of the game under way as the key does, into demos/<name>.demo (its
// characters other than letters, digits, '-' and '_' made '_'; numbered when taken), or the
// dated name for none; false when none could start (a demo plays, one runs, no map yet, or
// the file could not be made).
bool demo_record_start(const char* name);
// Ends the recording and puts its file in place.
void demo_record_stop();

// A map's transfer begins (the announcement's payload): a new recording when the setting asks
// for one; a running one waits for the new map.
void demo_record_map_start(const uint8_t* payload, size_t length);
// The map arrived (VXL bytes, and the compressed ones when they were downloaded).
void demo_record_map_loaded(const uint8_t* vxl, size_t vxl_size, const uint8_t* zlib,
                            size_t zlib_size);
// The match state has been handled: the recording's file begins (its header names the
// local player).
void demo_record_joined();
// The local player's block colour was chosen (the server tells no one's own): it is recorded
// as the server tells it of others.
void demo_record_block_color();
// A map opened offline from path.
void demo_record_offline(const char* path);
// Once a frame: the local player's state, and the end of an online recording whose
// connection is gone.
void demo_record_frame();
