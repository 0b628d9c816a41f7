// The HTTP service under clients that connect and then send nothing, or a request that never
// ends: they cannot starve the clients that ask properly.
#include "test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection that sends the start of a request (or nothing) and then waits.
int slow_client(int port, bool partial) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  if (partial)
    send(fd, "GET /serverlist.json HTTP/1.0\r\n", 31, MSG_NOSIGNAL);
  return fd;
}

// The server has closed the connection (it reads as the end), within ms milliseconds.
bool closed_within(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  char c;
  return poll(&p, 1, ms) > 0 && recv(fd, &c, 1, 0) <= 0;
}

TEST(Http, SlowClientsCannotStarveHonestOnes) {
  test_server server;
  ASSERT_TRUE(server.start(server_options()));
  std::vector<int> slow;
  for (int k = 0; k < 200; k++) {
    int fd = slow_client(server.http_port, k % 2 == 1);
    ASSERT_GE(fd, 0) << k;
    slow.push_back(fd);
  }
  int answered = 0;
  for (int k = 0; k < 120; k++) {
    // Every few requests more slow clients arrive, each taking a free slot if there is one.
    if (k % 10 == 0)
      for (int j = 0; j < 30; j++)
        slow.push_back(slow_client(server.http_port, j % 2 == 0));
    answered += test_http_get(server.http_port, "/version").rfind("HTTP/1.0 200 ", 0) == 0;
  }
  EXPECT_EQ(answered, 120);

  // A connection that has not sent a whole request is closed after 2 seconds.
  auto start = std::chrono::steady_clock::now();
  int fd = slow_client(server.http_port, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(closed_within(fd, 4000));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(waited, 1.5);
  EXPECT_LT(waited, 3.5);
  close(fd);
  for (int s : slow)
    if (s >= 0)
      close(s);
}

} // namespace
