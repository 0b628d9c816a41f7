// localserver: parses the options and runs the server until "quit" or a signal.
#include "core/log.h"
#include "server.h"

#include <csignal>
#include <cstdio>

static void on_signal(int) {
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
  server_run();
  server_shutdown();
  return 0;
}
