// Test support: the real local server running on its own thread, on free loopback ports.
#pragma once

#include "server.h"

#include <gtest/gtest.h>
#include <thread>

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
