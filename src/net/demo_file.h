// Demo files: a game's received messages, with their times, written as they arrive and read
// back for playback. The layout is described at the top of demo_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum { DEMO_FORMAT_VERSION = 1 };

// What a record holds (its kind byte).
enum {
  DEMO_RECORD_MESSAGE = 0, // a message from the server, its id byte first
  DEMO_RECORD_MAP = 1,     // CRC-32 of the map's VXL bytes, then those bytes zlib-compressed
  DEMO_RECORD_OFFLINE = 2, // the path of a map opened offline
  DEMO_RECORD_LOCAL = 3,   // the recording player's own state (demo_local_state)
};

// Caps a reader holds every field to.
enum {
  DEMO_TEXT_MAX = 255,                // each text of the header, and an offline path
  DEMO_RECORD_MAX = 16 * 1024 * 1024, // one record's bytes (a map's compressed bytes fit)
  DEMO_FILE_MAX = 1024 * 1024 * 1024, // a whole file playback loads
  DEMO_LOCAL_SIZE = 1 + 12 + 12 + 4,  // a local state record's bytes
};

struct demo_header {
  uint16_t format_version;
  uint8_t protocol_version; // 3 or 4; 0 offline
  char client_version[DEMO_TEXT_MAX + 1];
  char server_address[DEMO_TEXT_MAX + 1]; // "zem://host:port"; empty offline
  int64_t start_time;                     // seconds since 1970, UTC
  uint8_t local_player_id;                // 255 while not known
};

// The recording player's own state: the server does not send it back to its own client. The
// record keeps it in the server's axes, as a message would.
struct demo_local_state {
  uint8_t id;
  float pos[3];         // client axes
  float orientation[3]; // client axes
  uint8_t keys, weapon_input, tool, alive;
};

// One record as read: data points into the reader's bytes.
struct demo_record {
  uint32_t ms; // since the start of the recording
  uint8_t kind;
  const uint8_t* data;
  uint32_t length;
};

// Reading a demo held in memory, a record at a time.
struct demo_reader {
  const uint8_t* data;
  size_t length;
  size_t offset;    // where the next record starts
  size_t records;   // records read so far
  uint32_t last_ms; // time of the last complete record
  bool cut;         // the bytes end inside a record: the ones before it are whole
};

// Reads the header: null when it is whole and supported, else why: "Not a demo file",
// "Demo version N is not supported" (N the file's), or "The demo's header is damaged".
const char* demo_reader_open(struct demo_reader* reader, const uint8_t* data, size_t length,
                             struct demo_header* header);
// The next complete record: false at the end of the bytes, or (cut set) at an incomplete or
// impossible record, which ends the demo.
bool demo_reader_next(struct demo_reader* reader, struct demo_record* record);

// A demo's summary for a list: its header, its length (the last complete record's time) and
// whether it ends early. false with why when the file is not a playable demo.
struct demo_info {
  struct demo_header header;
  uint32_t length_ms;
  bool cut;
};
// The walk over a demo file's record heads that finds its length, a step at a time: only the
// header and the heads are read, never the records' bytes.
struct demo_scan {
  uint64_t offset;  // of the next record head
  uint32_t last_ms; // time of the last complete record
  bool cut;         // the file ends inside a record, or at one that is impossible
  bool done;        // the walk has reached the end
};
// Reads the header only (a few hundred bytes, whatever the file's size, and never from a FIFO
// or device); false with why when the file is not a playable demo.
bool demo_scan_open(const char* path, struct demo_header* header, struct demo_scan* scan,
                    const char** why);
// Walks on over the record heads, reading at most about budget bytes; true once done.
bool demo_scan_step(const char* path, struct demo_scan* scan, size_t budget);
// The header and the whole walk at once.
bool demo_file_describe(const char* path, struct demo_info* info, const char** why);

// A map record's bytes: the CRC-32 of the VXL bytes, then their zlib stream (the one given,
// or made here when zlib is null).
std::vector<uint8_t> demo_map_record(const uint8_t* vxl, size_t size, const uint8_t* zlib,
                                     size_t zlib_size);

// The local state record's bytes (the position and facing held within what a reader of the
// wire accepts) and back; false when the bytes are not one.
void demo_local_encode(const struct demo_local_state* state, uint8_t out[DEMO_LOCAL_SIZE]);
bool demo_local_decode(const uint8_t* data, size_t length, struct demo_local_state* state);

// A demo being written: the header first, then records. Writes are buffered; the file is
// <path>.part until demo_writer_finish renames it to path.
struct demo_writer;
// Opens path's .part (creating nothing else); null when it cannot be created.
struct demo_writer* demo_writer_open(const char* path, const struct demo_header* header);
void demo_writer_record(struct demo_writer* writer, uint32_t ms, uint8_t kind, const void* data,
                        size_t length);
// Flushes what is buffered (a recording cut after this keeps everything written so far).
void demo_writer_flush(struct demo_writer* writer);
// Flushes, closes and renames the file into place; false when any write failed (the .part is
// then left for what it holds). Frees the writer.
bool demo_writer_finish(struct demo_writer* writer);
// Closes and removes the .part, keeping nothing. Frees the writer.
void demo_writer_discard(struct demo_writer* writer);
// 0 while every write has succeeded; else the errno of the first that failed (EIO when it
// left none), after which nothing more is written.
int demo_writer_error(const struct demo_writer* writer);
// Bytes written so far, header included.
size_t demo_writer_size(const struct demo_writer* writer);

// Keeping the recordings of a folder. A name is a file's name in the folder: never blank,
// ".", "..", hidden (a leading '.'), nor holding a path separator or a control character.
// null when name can be one, else why.
const char* demo_file_name_check(const char* name);
// Renames dir/from to dir/<to>, ".demo" added when to lacks it (the name given in out);
// never replaces a file there. null when done, else why.
const char* demo_file_rename(const char* dir, const char* from, const char* to, char* out,
                             size_t size);
// Removes dir/name; null when done, else why.
const char* demo_file_delete(const char* dir, const char* name);
