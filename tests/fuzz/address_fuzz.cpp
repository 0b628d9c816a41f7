// Feeds arbitrary text to the server address reader: no crash, no read or write out of
// bounds, and an accepted address has a terminated host and a port from 1 to 65535.
#include "net/network.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  char host[NETWORK_HOST_SIZE];
  memset(host, 'x', sizeof(host));
  int port = -1;
  if (network_parse_address(text.c_str(), host, &port)) {
    if (!memchr(host, 0, sizeof(host)) || port < 1 || port > 65535)
      abort();
  }
  return 0;
}
