/*
 * Blocking socket helpers for the tests, plus a zlib inflater. The one-shot helpers open a socket,
 * send one request, wait with poll and return what came, so an empty string stands for silence as
 * well as for failure. The control connection instead keeps its socket and a buffer between calls,
 * since TCP may deliver several lines, or part of one, in a single read.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <libdeflate.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool test_inflate(const bytes& in, bytes* out) {
  struct libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  out->resize(1 << 20);
  for (;;) {
    size_t n = 0;
    enum libdeflate_result r =
        libdeflate_zlib_decompress(d, in.data(), in.size(), out->data(), out->size(), &n);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
      // The unpacked size is not known beforehand, so the buffer grows by 1 MiB and the whole
      // stream is decompressed again from its start.
      out->resize(out->size() + (1 << 20));
      continue;
    }
    libdeflate_free_decompressor(d);
    out->resize(r == LIBDEFLATE_SUCCESS ? n : 0);
    return r == LIBDEFLATE_SUCCESS;
  }
}

static struct sockaddr_in loopback(int port) {
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

std::string test_udp_ask(int port, const std::string& datagram, int ms) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in a = loopback(port);
  sendto(fd, datagram.data(), datagram.size(), 0, (struct sockaddr*)&a, sizeof a);
  struct pollfd p = {fd, POLLIN, 0};
  std::string answer;
  if (poll(&p, 1, ms) > 0) {
    char buffer[2048];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0)
      answer.assign(buffer, (size_t)n);
  }
  close(fd);
  return answer;
}

std::string test_http_get(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = loopback(port);
  std::string out;
  if (connect(fd, (struct sockaddr*)&a, sizeof a) == 0) {
    std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    struct pollfd p = {fd, POLLIN, 0};
    char buffer[65536];
    // The 3 seconds apply to each wait, not to the whole response. The server marks the end by
    // closing, which recv reports as 0.
    while (poll(&p, 1, 3000) > 0) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      out.append(buffer, (size_t)n);
    }
  }
  close(fd);
  return out;
}

bool test_control::open(int port) {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = loopback(port);
  return connect(fd, (struct sockaddr*)&a, sizeof a) == 0;
}

test_control::~test_control() {
  if (fd >= 0)
    close(fd);
}

void test_control::send_line(const std::string& line) {
  std::string l = line + "\n";
  send(fd, l.data(), l.size(), MSG_NOSIGNAL);
}

std::string test_control::read_line(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      // Bytes past the newline stay for the next call, so two lines read at once come back one by
      // one.
      buffer.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return "";
    struct pollfd p = {fd, POLLIN, 0};
    // A timeout goes round again, and the check of the time left then ends the call.
    if (poll(&p, 1, (int)left.count()) <= 0)
      continue;
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
      return "";
    buffer.append(chunk, (size_t)n);
  }
}
