// The local server's message handling and control commands. The first byte picks the mode
// (bit 0: territory); then comes a run of records: a selector byte, a length byte and that
// many bytes. Selectors 0 to 31 are the player the
// message comes from, 0xFE a control line, anything else lets that many tenths of a second
// of play pass.
#include "server.h"

#include <cstring>
#include <string>

static bool server_ready() {
  struct server_options options;
  options.map_kind = "flat";
  options.quiet = true;
  options.http_port = -1;
  return server_init_offline(options);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = server_ready();
  if (!ready)
    return 0;
  for (int i = 0; i < 4; i++)
    server_add_offline_player(i);
  if (size < 1)
    return 0;
  server_offline_set_mode(data[0] & 1);
  size_t off = 1;
  while (off + 2 <= size) {
    uint8_t selector = data[off];
    size_t length = data[off + 1];
    off += 2;
    if (length > size - off)
      length = size - off;
    const uint8_t* record = data + off;
    off += length;
    if (selector < 32) {
      server_handle_message(selector, record, length);
    } else if (selector == 0xFE) {
      std::string line((const char*)record, length);
      // Map changes rebuild and compress a whole map: too slow to fuzz, and no parsing of note.
      size_t word = line.find_first_not_of(" \t");
      if (word != std::string::npos &&
          (line.compare(word, 3, "map") == 0 || line.compare(word, 4, "mode") == 0))
        continue;
      if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos)
        continue;
      std::string answer;
      server_control_line(line.c_str(), &answer);
    } else {
      server_advance((selector & 0x3F) * 0.1);
    }
  }
  return 0;
}
