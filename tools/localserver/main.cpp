// localserver: parses the options and runs the server until "quit" or a signal.
#include "core/log.h"
#include "server.h"

#include <csignal>
#include <cstdio>

// Set once the run loop is about to start. A signal before then ends the program at once,
// whatever it is doing (reading a map, binding ports); after it, the loop ends and the server
// shuts down in order.
static volatile sig_atomic_t running = 0;

static void on_signal(int number) {
  if (!running) {
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  server_stop();
}

int main(int argc, char** argv) {
  struct server_options options;
  int parsed = server_parse_options(argc, argv, &options);
  if (parsed != 1)
    return parsed == 2 ? 0 : 1;
  if (options.quiet)
    log_set_level(LOG_ERROR);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGPIPE, SIG_IGN);
  if (!server_init(options)) {
    server_shutdown();
    return 1;
  }
  running = 1;
  server_run();
  server_shutdown();
  return 0;
}
