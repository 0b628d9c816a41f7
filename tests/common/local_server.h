// Test support: the real local server running on its own thread, on free loopback ports, and
// sockets on free loopback ports for stand-in servers.
#pragma once

#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A socket of the type (SOCK_STREAM or SOCK_DGRAM) bound to a free port on 127.0.0.1, or -1.
inline int loopback_socket(int type, int* port) {
  int fd = socket(AF_INET, type, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0 ||
      getsockname(fd, (struct sockaddr*)&address, &length) != 0) {
    if (fd >= 0)
      close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

struct local_server {
  std::thread thread;
  bool running = false;

  // Starts with a free game port and, when http is set, a free HTTP port.
  void start(bool http) {
    struct server_options options;
    options.port = 0;
    options.http_port = http ? 0 : -1;
    options.map_kind = "flat";
    options.quiet = true;
    ASSERT_TRUE(server_init(options));
    thread = std::thread(server_run);
    running = true;
  }
  void stop() {
    if (!running)
      return;
    server_stop();
    thread.join();
    server_shutdown();
    running = false;
  }
  ~local_server() {
    stop();
  }
};
