// Server addresses as players, the browser, favourites and the master list write them, and the
// look-up of host names on a thread of its own.
#include "net/network_address.h"

#include "core/log.h"
#include "core/text.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <thread>

static bool all_digits(const char* s, size_t n) {
  if (n == 0)
    return false;
  for (size_t k = 0; k < n; k++)
    if (!isdigit((unsigned char)s[k]))
      return false;
  return true;
}

// A decimal number of at most ten digits no greater than max, written as the whole of s[0..n).
static bool read_number(const char* s, size_t n, unsigned long max, unsigned long* out) {
  if (!all_digits(s, n) || n > 10)
    return false;
  unsigned long v = 0;
  for (size_t k = 0; k < n; k++)
    v = v * 10 + (unsigned long)(s[k] - '0');
  if (v > max)
    return false;
  *out = v;
  return true;
}

// Dotted IPv4 text of four parts 0-255 into the 32-bit host whose least significant byte is
// the first part (the byte order on the wire).
static bool read_dotted(const char* s, size_t n, uint32_t* out) {
  uint32_t host = 0;
  size_t start = 0;
  for (int part = 0; part < 4; part++) {
    size_t end = start;
    while (end < n && s[end] != '.')
      end++;
    unsigned long v;
    if ((part < 3) != (end < n) || end - start > 3 || !read_number(s + start, end - start, 255, &v))
      return false;
    host |= (uint32_t)v << (8 * part);
    start = end + 1;
  }
  *out = host;
  return true;
}

// Letters, digits and hyphens in labels split by single dots, no label beginning or ending with
// a hyphen, and a last label that is not only digits (that would be a mistyped address).
static bool valid_name(const char* s, size_t n) {
  size_t label = 0; // where the current label starts
  for (size_t k = 0; k <= n; k++) {
    if (k < n && s[k] != '.') {
      if (!isalnum((unsigned char)s[k]) && s[k] != '-')
        return false;
      continue;
    }
    if (k == label || s[label] == '-' || s[k - 1] == '-')
      return false;
    if (k == n && all_digits(s + label, k - label))
      return false;
    label = k + 1;
  }
  return true;
}

static void host_text(uint32_t host, char out[NETWORK_HOST_SIZE]) {
  snprintf(out, NETWORK_HOST_SIZE, "%u.%u.%u.%u", host & 0xFF, host >> 8 & 0xFF, host >> 16 & 0xFF,
           host >> 24);
}

bool network_parse_address(const char* text, char host[NETWORK_HOST_SIZE], int* port) {
  if (!text)
    return false;
  while (*text == ' ' || *text == '\t')
    text++;
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n'))
    n--;
  if (n >= 6 && strncasecmp(text, "zem://", 6) == 0) {
    text += 6;
    n -= 6;
  }
  const char* colon = (const char*)memchr(text, ':', n);
  size_t host_length = colon ? (size_t)(colon - text) : n;
  unsigned long number = DEFAULT_PORT;
  if (colon && !read_number(colon + 1, n - host_length - 1, 65535, &number))
    return false;
  if (number == 0)
    return false;
  // The numeric form: the 32-bit host in decimal, least significant byte the first part.
  unsigned long whole;
  uint32_t dotted;
  if (read_number(text, host_length, 0xFFFFFFFFUL, &whole))
    host_text((uint32_t)whole, host);
  else if (read_dotted(text, host_length, &dotted))
    host_text(dotted, host);
  else if (host_length < NETWORK_HOST_SIZE && valid_name(text, host_length)) {
    for (size_t k = 0; k < host_length; k++)
      host[k] = (char)tolower((unsigned char)text[k]);
    host[host_length] = 0;
  } else
    return false;
  *port = (int)number;
  return true;
}

bool network_host_literal(const char* host, uint32_t* address) {
  uint32_t value;
  if (!read_dotted(host, strlen(host), &value))
    return false;
  const uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                            (uint8_t)(value >> 24)};
  memcpy(address, bytes, sizeof(bytes));
  return true;
}

bool network_resolve_system(const char* name, uint32_t* address) {
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  struct addrinfo* found = nullptr;
  int error = getaddrinfo(name, nullptr, &hints, &found);
  if (error != 0 || !found) {
    log_info("Looking up %s: %s", name, error ? gai_strerror(error) : "no IPv4 address");
    return false;
  }
  *address = ((const struct sockaddr_in*)found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

bool (*network_resolve)(const char* name, uint32_t* address) = network_resolve_system;

// One look-up: the worker fills it in, the main thread polls it or walks away from it.
struct network_lookup {
  std::mutex lock;
  bool done = false;  // guarded by lock
  bool found = false; // guarded by lock
  uint32_t address = 0;
  char name[NETWORK_HOST_SIZE];
};
static std::shared_ptr<network_lookup> lookup; // main thread's

void network_lookup_start(const char* name) {
  lookup = std::make_shared<network_lookup>();
  CHECK_ALLOCATION_ERROR(lookup);
  text_copy(lookup->name, sizeof(lookup->name), name);
  bool (*resolve)(const char*, uint32_t*) = network_resolve;
  std::thread([job = lookup, resolve] {
    uint32_t address = 0;
    bool found = resolve(job->name, &address);
    std::lock_guard<std::mutex> hold(job->lock);
    job->done = true;
    job->found = found;
    job->address = address;
  }).detach();
}

int network_lookup_poll(uint32_t* address) {
  if (!lookup)
    return NETWORK_LOOKUP_FAILED;
  std::lock_guard<std::mutex> hold(lookup->lock);
  if (!lookup->done)
    return NETWORK_LOOKUP_WAITING;
  *address = lookup->address;
  return lookup->found ? NETWORK_LOOKUP_FOUND : NETWORK_LOOKUP_FAILED;
}

void network_lookup_drop() {
  lookup.reset();
}
