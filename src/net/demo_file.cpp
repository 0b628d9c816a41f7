// A demo file, all numbers little-endian:
//
//   header
//     8 bytes  magic "CRVNDEMO"
//     2        format version (1)
//     1        protocol version of the connection (3 or 4; 0 for a map opened offline)
//     1 + n    client version text ("Corvane (Linux) <build>"), n at most 255
//     1 + n    server address ("zem://host:port"; empty offline)
//     8        start time, seconds since 1970 (UTC)
//     1        the recording player's id (255 when not known)
//   records, to the end of the file
//     4        milliseconds since the start, never less than the record before
//     1        kind: 0 a message from the server (id byte first, at least 1 byte)
//                    1 a map: its CRC-32 (4 bytes), then its VXL bytes zlib-compressed
//                    2 the path of a map opened offline (at most 255 bytes)
//                    3 the recording player's own state (29 bytes: id, position and facing
//                      as three floats each in the server's axes, keys, buttons, tool, alive)
//     4        length n of what follows, at most 16 MiB
//     n        bytes
//
// The map record comes before the messages that need it: a recording from joining holds the map
// as the server sent it (or, when it came from the cache, the cached file), then the messages
// that arrived while it did, the match state among them. A recording begun in a game starts with
// a snapshot: the client's own copy of the map, then messages that set up the match and every
// present player. The file is written as <name>.part and renamed when the recording ends; a file
// cut short by a crash ends at its last complete record.
#include "net/demo_file.h"

#include "core/file.h"
#include "core/log.h"
#include "net/network_map.h"
#include "net/protocol.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

static const char DEMO_MAGIC[8] = {'C', 'R', 'V', 'N', 'D', 'E', 'M', 'O'};
enum { DEMO_RECORD_HEAD = 9 };

static void read_text(struct protocol_reader* r, char out[DEMO_TEXT_MAX + 1]) {
  size_t n = protocol_read_u8(r);
  protocol_read_bytes(r, out, n);
  out[protocol_ok(r) ? n : 0] = 0;
}

const char* demo_reader_open(struct demo_reader* reader, const uint8_t* data, size_t length,
                             struct demo_header* header) {
  static char why[48];
  *reader = {};
  *header = {};
  header->local_player_id = 255;
  if (length < sizeof(DEMO_MAGIC) || memcmp(data, DEMO_MAGIC, sizeof(DEMO_MAGIC)) != 0)
    return "Not a demo file";
  struct protocol_reader r = protocol_reader_make(data, length);
  r.offset = sizeof(DEMO_MAGIC);
  header->format_version = protocol_read_u8(&r);
  header->format_version |= (uint16_t)(protocol_read_u8(&r) << 8);
  if (!protocol_ok(&r))
    return "The demo's header is damaged";
  if (header->format_version != DEMO_FORMAT_VERSION) {
    snprintf(why, sizeof(why), "Demo version %u is not supported", header->format_version);
    return why;
  }
  header->protocol_version = protocol_read_u8(&r);
  read_text(&r, header->client_version);
  read_text(&r, header->server_address);
  uint32_t low = protocol_read_u32(&r), high = protocol_read_u32(&r);
  header->start_time = (int64_t)((uint64_t)high << 32 | low);
  header->local_player_id = protocol_read_u8(&r);
  if (!protocol_ok(&r))
    return "The demo's header is damaged";
  reader->data = data;
  reader->length = length;
  reader->offset = r.offset;
  return nullptr;
}

// Whether a record's head can start a record after one at last_ms.
static bool record_head_valid(uint32_t ms, uint8_t kind, uint32_t length, uint32_t last_ms) {
  if (ms < last_ms || length > DEMO_RECORD_MAX)
    return false;
  switch (kind) {
  case DEMO_RECORD_MESSAGE:
    return length >= 1;
  case DEMO_RECORD_MAP:
    return length >= 4;
  case DEMO_RECORD_OFFLINE:
    return length >= 1 && length <= DEMO_TEXT_MAX;
  case DEMO_RECORD_LOCAL:
    return length == DEMO_LOCAL_SIZE;
  default:
    return false;
  }
}

bool demo_reader_next(struct demo_reader* reader, struct demo_record* record) {
  if (reader->cut || reader->offset >= reader->length)
    return false;
  struct protocol_reader r = protocol_reader_make(reader->data, reader->length);
  r.offset = reader->offset;
  uint32_t ms = protocol_read_u32(&r);
  uint8_t kind = protocol_read_u8(&r);
  uint32_t length = protocol_read_u32(&r);
  if (!protocol_ok(&r) || !record_head_valid(ms, kind, length, reader->last_ms) ||
      protocol_remaining(&r) < length) {
    reader->cut = true;
    return false;
  }
  record->ms = ms;
  record->kind = kind;
  record->length = length;
  record->data = reader->data + r.offset;
  reader->offset = r.offset + length;
  reader->last_ms = ms;
  reader->records++;
  return true;
}

// The longest header: the magic, the versions, two texts, the start time and the player's id.
enum { DEMO_HEADER_MAX = 8 + 2 + 1 + 2 * (1 + DEMO_TEXT_MAX) + 8 + 1 };

static size_t scan_read(int fd, uint8_t* out, size_t length, uint64_t offset) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = pread(fd, out + got, length - got, (off_t)(offset + got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += (size_t)n;
  }
  return got;
}

bool demo_scan_open(const char* path, struct demo_header* header, struct demo_scan* scan,
                    const char** why) {
  *scan = {};
  uint64_t size = 0;
  int fd = file_open_regular(path, &size);
  if (fd < 0) {
    *header = {};
    *why = "Could not read the file";
    return false;
  }
  uint8_t head[DEMO_HEADER_MAX];
  size_t got = scan_read(fd, head, sizeof(head), 0);
  close(fd);
  struct demo_reader reader;
  *why = demo_reader_open(&reader, head, got, header);
  scan->offset = reader.offset;
  return !*why;
}

bool demo_scan_step(const char* path, struct demo_scan* scan, size_t budget) {
  if (scan->done)
    return true;
  uint64_t size = 0;
  int fd = file_open_regular(path, &size);
  if (fd < 0) {
    scan->cut = scan->done = true;
    return true;
  }
  // A window of the file holding the next heads; a long record's bytes are skipped.
  enum { WINDOW = 1 << 16 };
  uint8_t* window = (uint8_t*)malloc(WINDOW);
  CHECK_ALLOCATION_ERROR(window);
  uint64_t window_start = 0;
  size_t window_length = 0, read = 0;
  while (!scan->done && read < budget) {
    uint64_t at = scan->offset;
    if (at >= size) {
      scan->done = true;
      break;
    }
    if (at < window_start || at + DEMO_RECORD_HEAD > window_start + window_length) {
      window_start = at;
      window_length = scan_read(fd, window, (size_t)std::min<uint64_t>(WINDOW, size - at), at);
      read += window_length;
    }
    if (at + DEMO_RECORD_HEAD > window_start + window_length) {
      scan->cut = scan->done = true;
      break;
    }
    const uint8_t* h = window + (at - window_start);
    uint32_t ms = buffer_read32(h, 0), length = buffer_read32(h, 5);
    if (!record_head_valid(ms, h[4], length, scan->last_ms) ||
        size - at - DEMO_RECORD_HEAD < length) {
      scan->cut = scan->done = true;
      break;
    }
    scan->offset = at + DEMO_RECORD_HEAD + length;
    scan->last_ms = ms;
  }
  free(window);
  close(fd);
  return scan->done;
}

bool demo_file_describe(const char* path, struct demo_info* info, const char** why) {
  *info = {};
  struct demo_scan scan;
  if (!demo_scan_open(path, &info->header, &scan, why))
    return false;
  while (!demo_scan_step(path, &scan, SIZE_MAX)) {
  }
  info->length_ms = scan.last_ms;
  info->cut = scan.cut;
  return true;
}

std::vector<uint8_t> demo_map_record(const uint8_t* vxl, size_t size, const uint8_t* zlib,
                                     size_t zlib_size) {
  std::vector<uint8_t> out(4);
  protocol_put_u32(out.data(), (uint32_t)libdeflate_crc32(0, vxl, size));
  uint8_t* made = zlib ? nullptr : network_map_deflate(vxl, size, &zlib_size);
  const uint8_t* stream = zlib ? zlib : made;
  out.insert(out.end(), stream, stream + zlib_size);
  free(made);
  return out;
}

void demo_local_encode(const struct demo_local_state* state, uint8_t out[DEMO_LOCAL_SIZE]) {
  // Client axes: x and z across the map, y its height (wire z = 63 - y).
  const float M = PROTOCOL_MARGIN, low[3] = {-M, -1 - M, -M}, high[3] = {512 + M, 63 + M, 512 + M};
  float pos[3], facing[3];
  for (int k = 0; k < 3; k++) {
    pos[k] = fminf(fmaxf(state->pos[k], low[k]), high[k]);
    facing[k] = fminf(fmaxf(state->orientation[k], -M), M);
  }
  out[0] = state->id;
  protocol_put_position(out + 1, pos);
  protocol_put_direction(out + 13, facing);
  out[25] = state->keys;
  out[26] = state->weapon_input;
  out[27] = state->tool;
  out[28] = state->alive;
}

bool demo_local_decode(const uint8_t* data, size_t length, struct demo_local_state* state) {
  struct protocol_reader r = protocol_reader_make(data, length);
  state->id = protocol_read_u8(&r);
  protocol_read_position(&r, state->pos);
  protocol_read_direction(&r, state->orientation);
  state->keys = protocol_read_u8(&r);
  state->weapon_input = protocol_read_u8(&r);
  state->tool = protocol_read_u8(&r);
  state->alive = protocol_read_u8(&r);
  return protocol_ok(&r) && protocol_remaining(&r) == 0;
}

struct demo_writer {
  struct file_out out;
  size_t size;
  int error; // of the first write that failed
};

// Keeps why the first failing write failed.
static void writer_check(struct demo_writer* w, bool failed_before) {
  if (w->out.failed && !failed_before)
    w->error = errno ? errno : EIO;
}

static void writer_put(struct demo_writer* w, const void* data, size_t length) {
  bool failed = w->out.failed;
  errno = 0;
  file_out_put(&w->out, data, length);
  writer_check(w, failed);
  if (!w->out.failed)
    w->size += length;
}

static void writer_put_text(struct demo_writer* w, const char* text) {
  size_t n = strnlen(text, DEMO_TEXT_MAX);
  uint8_t length = (uint8_t)n;
  writer_put(w, &length, 1);
  writer_put(w, text, n);
}

struct demo_writer* demo_writer_open(const char* path, const struct demo_header* header) {
  struct demo_writer* w = (struct demo_writer*)calloc(1, sizeof(struct demo_writer));
  CHECK_ALLOCATION_ERROR(w);
  // A .part already there is never replaced.
  if (!file_out_open(&w->out, path, true)) {
    free(w);
    return nullptr;
  }
  writer_put(w, DEMO_MAGIC, sizeof(DEMO_MAGIC));
  const uint8_t version[3] = {DEMO_FORMAT_VERSION & 0xFF, DEMO_FORMAT_VERSION >> 8,
                              header->protocol_version};
  writer_put(w, version, sizeof(version));
  writer_put_text(w, header->client_version);
  writer_put_text(w, header->server_address);
  uint8_t time[8];
  protocol_put_u32(time, (uint32_t)header->start_time);
  protocol_put_u32(time + 4, (uint32_t)((uint64_t)header->start_time >> 32));
  writer_put(w, time, sizeof(time));
  writer_put(w, &header->local_player_id, 1);
  return w;
}

void demo_writer_record(struct demo_writer* w, uint32_t ms, uint8_t kind, const void* data,
                        size_t length) {
  if (length > DEMO_RECORD_MAX) {
    log_warn("A demo record of %zu bytes is too large to keep", length);
    return;
  }
  uint8_t head[DEMO_RECORD_HEAD];
  protocol_put_u32(head, ms);
  head[4] = kind;
  protocol_put_u32(head + 5, (uint32_t)length);
  writer_put(w, head, sizeof(head));
  writer_put(w, data, length);
}

void demo_writer_flush(struct demo_writer* w) {
  bool failed = w->out.failed;
  errno = 0;
  if (!failed && fflush(w->out.file) != 0)
    w->out.failed = true;
  writer_check(w, failed);
}

int demo_writer_error(const struct demo_writer* w) {
  return w->error;
}

bool demo_writer_finish(struct demo_writer* w) {
  // The name is taken only if nothing has appeared under it meanwhile.
  bool ok = file_out_finish(&w->out, false);
  free(w);
  return ok;
}

void demo_writer_discard(struct demo_writer* w) {
  fclose(w->out.file);
  unlink(w->out.part);
  free(w);
}

size_t demo_writer_size(const struct demo_writer* w) {
  return w->size;
}

const char* demo_file_name_check(const char* name) {
  size_t n = strlen(name);
  if (strspn(name, " ") == n)
    return "The name is empty";
  if (n >= 200)
    return "The name is too long";
  if (name[0] == '.')
    return "A name may not begin with '.'";
  for (const char* c = name; *c; c++) {
    if (*c == '/' || *c == '\\')
      return "A name may not hold '/' or '\\'";
    if ((unsigned char)*c < 32 || *c == 127)
      return "A name may not hold control characters";
  }
  return nullptr;
}

// What a failed rename or removal means to the player.
static const char* demo_file_failure(int error) {
  static char text[96];
  if (error == ENOENT)
    return "The file is gone";
  if (error == EEXIST || error == ENOTEMPTY)
    return "A file of that name is already there";
  snprintf(text, sizeof(text), "The file system refused (%s)", strerror(error));
  return text;
}

const char* demo_file_rename(const char* dir, const char* from, const char* to, char* out,
                             size_t size) {
  const char* why = demo_file_name_check(from);
  if (why)
    return why;
  char name[FILE_NAME_MAX];
  size_t n = strlen(to);
  bool suffixed = n >= 5 && !strcmp(to + n - 5, ".demo");
  if (snprintf(name, sizeof(name), "%s%s", to, suffixed ? "" : ".demo") >= (int)sizeof(name))
    return "The name is too long";
  if ((why = demo_file_name_check(to)) || (why = demo_file_name_check(name)))
    return why;
  char old_path[2 * FILE_NAME_MAX], new_path[2 * FILE_NAME_MAX];
  snprintf(old_path, sizeof(old_path), "%s/%s", dir, from);
  snprintf(new_path, sizeof(new_path), "%s/%s", dir, name);
  if (!strcmp(from, name))
    return "The file already has that name";
  // Never over another file: a name taken meanwhile is refused by the file system itself.
  if (renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error != EINVAL && error != ENOSYS)
      return demo_file_failure(error);
    // A file system without that rename: a second link, then the old one goes.
    if (link(old_path, new_path) != 0)
      return demo_file_failure(errno);
    unlink(old_path);
  }
  snprintf(out, size, "%s", name);
  return nullptr;
}

const char* demo_file_delete(const char* dir, const char* name) {
  const char* why = demo_file_name_check(name);
  if (why)
    return why;
  char path[2 * FILE_NAME_MAX];
  snprintf(path, sizeof(path), "%s/%s", dir, name);
  struct stat st;
  if (lstat(path, &st) != 0)
    return demo_file_failure(errno);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return "Not a file";
  if (unlink(path) != 0)
    return demo_file_failure(errno);
  return nullptr;
}
