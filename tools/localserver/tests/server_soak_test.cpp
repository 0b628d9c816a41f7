// Robustness: malformed messages, many joins and leaves, and many relayed messages leave the
// server answering and its memory flat.
#include "test_support.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

TEST(Robustness, MalformedMessagesOfEveryId) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_client a, b;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  ASSERT_TRUE(b.connect_and_join(server.port, 1));
  std::mt19937 random(5);
  const size_t lengths[] = {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 24, 25, 28, 29, 300};
  for (int id = 0; id < 256; id++)
    for (size_t length : lengths) {
      bytes payload(length);
      for (uint8_t& v : payload)
        v = (uint8_t)random();
      if (id == 9 || id == 29)
        continue; // a rejoin or a team change would only move the player
      a.send((uint8_t)id, payload);
    }
  for (uint8_t id : {13, 17, 60})
    a.send(id, bytes(70000, id));
  // Numbers the handlers must not trust: huge coordinates, NaN, far-off players.
  bytes line = {0};
  for (int i = 0; i < 6; i++)
    put32(&line, 0x7FFFFFF0u);
  a.send(14, line);
  bytes grenade = {0};
  for (int i = 0; i < 7; i++)
    put32(&grenade, 0x7FC00000u); // NaN
  a.send(6, grenade);
  a.pump(300);
  EXPECT_TRUE(a.connected) << "disconnected with code " << a.disconnect_code;
  EXPECT_EQ(test_udp_ask(server.port, "HELLO"), "HI");
  b.inbox.clear();
  a.send(17, {0, 0, 'o', 'k', 0});
  message m;
  ASSERT_TRUE(b.expect(17, &m));
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, 0, 'o', 'k', 0}));
}

static int free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, (struct sockaddr*)&a, sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, (struct sockaddr*)&a, &n);
  close(fd);
  return ntohs(a.sin_port);
}

static long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return atol(line.c_str() + 6);
  return -1;
}

static long env_number(const char* name, long fallback) {
  const char* v = getenv(name);
  return v ? atol(v) : fallback;
}

// The real program: joins and leaves, then relayed messages, with the memory read between.
// LOCALSERVER_SOAK_JOINS and LOCALSERVER_SOAK_MESSAGES make it a longer run;
// LOCALSERVER_SOAK_EDITS=1 has every joiner build a block, so each join writes the map anew.
TEST(Soak, MemoryStaysFlat) {
  const long joins = env_number("LOCALSERVER_SOAK_JOINS", 20);
  const long messages = env_number("LOCALSERVER_SOAK_MESSAGES", 20000);
  const bool edits = env_number("LOCALSERVER_SOAK_EDITS", 0) != 0;
  int port = free_udp_port();
  pid_t pid = fork();
  if (pid == 0) {
    std::string p = std::to_string(port);
    // In a sanitizer build freed memory waits in a quarantine, which would read as growth.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
    execl(LOCALSERVER_PATH, "localserver", "--port", p.c_str(), "--http-port", "-1", "--kind",
          "flat", "--quiet", (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  bool up = false;
  for (int i = 0; i < 100 && !up; i++)
    up = test_udp_ask(port, "HELLO", 100) == "HI";
  ASSERT_TRUE(up);

  test_client stay, talker;
  ASSERT_TRUE(stay.connect_and_join(port, 1));
  ASSERT_TRUE(talker.connect_and_join(port, 0));
  auto cycle = [&](long count) {
    for (long i = 0; i < count; i++) {
      test_client c;
      ASSERT_TRUE(c.connect_and_join(port, (int)(i & 1)));
      if (edits) {
        // A block for each joiner, so that the next one gets a map written anew.
        bytes build = {0, 0};
        for (int v : {(int)(i % 500), 100, 40})
          put32(&build, (uint32_t)v);
        c.send(13, build);
        message echo;
        ASSERT_TRUE(c.expect(13, &echo));
      }
      enet_peer_disconnect(c.peer, 0);
      for (int k = 0; k < 100 && c.connected; k++)
        c.pump(10, true);
      // The staying clients keep answering, or the server would time them out.
      stay.pump(2);
      stay.inbox.clear();
      talker.pump(1);
      talker.inbox.clear();
    }
  };
  // Sends count inputs to relay and waits for most of them; the number that arrived.
  auto relay = [&](long count) {
    long arrived = 0;
    auto collect = [&] {
      stay.pump(20);
      for (const message& m : stay.inbox)
        arrived += m.id == 3;
      stay.inbox.clear();
      talker.pump(1);
      talker.inbox.clear();
    };
    for (long i = 0; i < count; i++) {
      talker.send(3, {0, (uint8_t)(i & 0x7F)});
      if (i % 500 == 499)
        collect(); // keeps the queues short
    }
    for (int k = 0; k < 100 && arrived < count * 9 / 10; k++)
      collect();
    return arrived;
  };
  // The first joins and relays make what stays: the compressed map, ENet's buffers, the
  // allocator's pools.
  cycle(5);
  relay(2000);
  long before = rss_kib(pid);
  cycle(joins);
  long relayed = relay(messages);
  cycle(joins / 2);
  long after = rss_kib(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(stay.connected && talker.connected);
  EXPECT_GE(relayed, messages * 9 / 10);
  printf("soak: %ld joins, %ld messages (%ld relayed), RSS %ld KiB -> %ld KiB\n",
         joins + joins / 2 + 5, messages, relayed, before, after);
  EXPECT_LT(after - before, 2048) << "the server grew by " << after - before << " KiB";
}
