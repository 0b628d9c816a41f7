// The documents and datagrams the server browser reads. The first byte picks the mode: even, an
// HTTP response for the response parser; odd, a LAN server's reply. The parser must stay inside
// the received bytes, and what it reports must lie inside them and be terminated.
#include "net/http.h"
#include "net/ping.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

static bool terminated(const char* field, size_t size) {
  return memchr(field, 0, size) != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const char* text = (const char*)data + 1;
  size_t length = size - 1;
  if (data[0] % 2 == 0) {
    // Exactly the received bytes and the one spare byte the receiver keeps for the terminator.
    std::vector<char> buffer(text, text + length);
    buffer.push_back('?');
    struct http_transfer request = {};
    int status = http_parse_response(&request, buffer.data(), length);
    if (status != request.status || status == HTTP_PENDING)
      abort();
    if (!terminated(request.reason_phrase, sizeof(request.reason_phrase)) ||
        !terminated(request.content_type, sizeof(request.content_type)) ||
        !terminated(request.error, sizeof(request.error)))
      abort();
    // A failure always says why; a success says nothing.
    if ((status == HTTP_FAILED) != (request.error[0] != 0))
      abort();
    if (request.response_data) {
      const char* begin = buffer.data();
      if (request.response_data < begin ||
          request.response_data + request.response_size > begin + length ||
          request.response_data[request.response_size] != 0)
        abort();
    } else if (status == HTTP_COMPLETED) {
      abort();
    }
  } else {
    struct server_entry entry;
    if (ping_lan_entry(text, length, 0x0100007F, 32887, 0.5F, &entry)) {
      if (!terminated(entry.name, sizeof(entry.name)) ||
          !terminated(entry.map, sizeof(entry.map)) ||
          !terminated(entry.game_mode, sizeof(entry.game_mode)) ||
          !terminated(entry.identifier, sizeof(entry.identifier)) ||
          strcmp(entry.country, "LAN") != 0)
        abort();
    }
  }
  return 0;
}
