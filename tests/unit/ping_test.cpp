#include "net/ping.h"

#include "core/settings.h"
#include "local_server.h"
#include "platform/clock.h"
#include "reset_fixture.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(PingLanEntry, ReplyBecomesEntry) {
  std::string long_name(40, 'n');
  struct {
    std::string json;
    bool ok;
    int current, max;
    std::string name, map, mode;
  } cases[] = {
      {R"({"name":"Box","game_mode":"ctf","map":"hills","players_current":3,"players_max":12})",
       true, 3, 12, "Box", "hills", "ctf"},
      // Texts are cut to their fields; missing numbers and texts have their defaults.
      {R"({"name":")" + long_name +
           R"(","game_mode":"territory","map":"a_map_name_longer_than_20"})",
       true, -1, 0, std::string(31, 'n'), "a_map_name_longer_th", "territo"},
      {R"({"name":5,"players_current":"7","players_max":1e12})", true, -1, 2147483647, "", "", ""},
      {"{}", true, -1, 0, "", "", ""},
      {"[1,2]", false},
      {"\"text\"", false},
      {"{\"name\":", false},
      {"", false},
  };
  for (const auto& c : cases) {
    struct server_entry entry;
    memset(&entry, 0x55, sizeof(entry));
    ASSERT_EQ(ping_lan_entry(c.json.data(), c.json.size(), 16777343u, 32887, 0.0123F, &entry), c.ok)
        << c.json;
    if (!c.ok)
      continue;
    EXPECT_EQ(entry.players_current, c.current) << c.json;
    EXPECT_EQ(entry.players_max, c.max) << c.json;
    EXPECT_EQ(entry.name, c.name) << c.json;
    EXPECT_EQ(entry.map, c.map) << c.json;
    EXPECT_EQ(entry.game_mode, c.mode) << c.json;
    EXPECT_STREQ(entry.country, "LAN") << c.json;
    EXPECT_STREQ(entry.identifier, "zem://16777343:32887") << c.json;
    EXPECT_EQ(entry.ping, 13) << c.json;
  }
  // A datagram is not terminated: the parser stops at its length.
  const char text[] = "{\"name\":\"a\"}garbage";
  struct server_entry entry;
  EXPECT_TRUE(ping_lan_entry(text, 12, 1, 2, 0, &entry));
  EXPECT_FALSE(ping_lan_entry(text, 11, 1, 2, 0, &entry));
}

// What the handler was given, in order, with the clock at the call.
struct ping_result {
  bool lan;
  struct server_entry entry;
  float seconds;
  std::string identifier;
  float at;
};

std::mutex results_mutex;
std::condition_variable results_changed;
std::vector<ping_result> results; // guarded by results_mutex

void collect(const struct server_entry* entry, float seconds, const char* identifier) {
  ping_result result = {};
  result.lan = entry != nullptr;
  if (entry)
    result.entry = *entry;
  result.seconds = seconds;
  result.identifier = identifier ? identifier : "";
  result.at = clock_now();
  std::lock_guard<std::mutex> lock(results_mutex);
  results.push_back(result);
  results_changed.notify_all();
}

// Waits until the handler has been called count times (or a generous time has passed).
std::vector<ping_result> await_results(size_t count, double seconds = 15) {
  std::unique_lock<std::mutex> lock(results_mutex);
  results_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return results.size() >= count; });
  return results;
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A UDP socket on a free loopback port standing in for a game server.
struct fake_server {
  int fd;
  int port;
  struct sockaddr_in last_sender = {};

  fake_server() {
    fd = loopback_socket(SOCK_DGRAM, &port);
    EXPECT_GE(fd, 0);
  }
  ~fake_server() {
    close(fd);
  }
  // The next datagram within the time, or "<none>".
  std::string receive(double seconds) {
    struct pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, (int)(seconds * 1000)) != 1)
      return "<none>";
    char data[256];
    socklen_t length = sizeof(last_sender);
    ssize_t n = recvfrom(fd, data, sizeof(data), 0, (struct sockaddr*)&last_sender, &length);
    return n < 0 ? "<error>" : std::string(data, (size_t)n);
  }
  // Sends to whoever sent the last datagram.
  void answer(const std::string& text) const {
    sendto(fd, text.data(), text.size(), 0, (const struct sockaddr*)&last_sender,
           sizeof(last_sender));
  }
};

// The service with short timings; the LAN broadcast goes nowhere unless a test points it. The
// reset after each test stops the thread and puts the handler and the timings back.
struct PingService : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_EQ(enet_initialize(), 0);
    ping_sleep_seconds = 0.05F;
    ping_retry_seconds = 0.3F;
    ping_idle_seconds = 8.0F;
    ping_lan_port_first = 1;
    ping_lan_port_last = 0;
    snprintf(settings.lan_broadcast, sizeof(settings.lan_broadcast), "127.0.0.1");
    std::lock_guard<std::mutex> lock(results_mutex);
    results.clear();
  }
};

TEST_F(PingService, LocalServerAnswers) {
  local_server server;
  server.start(false);
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  std::string identifier = "zem://16777343:" + std::to_string(server_game_port());
  float sent = clock_now();
  ping_add("127.0.0.1", server_game_port(), identifier.c_str());
  std::vector<ping_result> got = await_results(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].lan);
  EXPECT_EQ(got[0].identifier, identifier);
  EXPECT_GE(got[0].seconds, 0);
  EXPECT_LE(got[0].seconds, got[0].at - sent + 0.001F);
}

TEST_F(PingService, SilentServerIsAskedFourTimesThenDropped) {
  fake_server silent;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  float added = clock_now();
  ping_add("127.0.0.1", silent.port, "zem://silent");
  for (int i = 0; i < 4; i++)
    ASSERT_EQ(silent.receive(15), "HELLO") << "try " << i;
  // Each resend waits more than the retry time after the one before.
  EXPECT_GT(clock_now() - added, 3 * ping_retry_seconds);
  // No fifth try, and an answer after giving up counts for nothing.
  EXPECT_EQ(silent.receive(4 * ping_retry_seconds), "<none>");
  silent.answer("HI");
  pause(0.5);
  EXPECT_TRUE(await_results(1, 0).empty());
}

TEST_F(PingService, AnswerToTheSecondTryIsTimedFromTheSecondSend) {
  ping_retry_seconds = 1.0F;
  fake_server slow;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  float added = clock_now();
  ping_add("127.0.0.1", slow.port, "zem://slow");
  ASSERT_EQ(slow.receive(15), "HELLO");
  ASSERT_EQ(slow.receive(15), "HELLO");
  slow.answer(std::string("HI\0extra", 8));
  std::vector<ping_result> got = await_results(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].identifier, "zem://slow");
  // The resend came more than the retry time after the first send, so time counted from the
  // first send would be at least that much longer.
  EXPECT_GE(got[0].seconds, 0);
  EXPECT_LT(got[0].seconds, got[0].at - added - 0.5F * ping_retry_seconds);
}

TEST_F(PingService, OnlyPingedSendersCount) {
  fake_server pinged, stranger;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  ping_add("127.0.0.1", pinged.port, "zem://pinged");
  ASSERT_EQ(pinged.receive(15), "HELLO");
  // Another socket answers in the pinged server's place; then the server sends something
  // that is not the answer.
  stranger.last_sender = pinged.last_sender;
  stranger.answer("HI");
  pinged.answer("HELLO?");
  pause(0.2);
  EXPECT_TRUE(await_results(1, 0).empty());
  pinged.answer("HI");
  std::vector<ping_result> got = await_results(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].identifier, "zem://pinged");
  pause(0.3);
  EXPECT_EQ(await_results(2, 0).size(), 1u);
}

TEST_F(PingService, LanServerIsListed) {
  local_server server;
  server.start(false);
  ping_lan_port_first = ping_lan_port_last = server_game_port();
  float started = clock_now();
  ASSERT_TRUE(ping_init());
  // The reply may come before the browser sets its handler; it is kept for it.
  pause(0.3);
  ping_start(collect);
  std::vector<ping_result> got = await_results(1);
  ASSERT_EQ(got.size(), 1u);
  const ping_result& lan = got[0];
  ASSERT_TRUE(lan.lan);
  EXPECT_EQ(lan.identifier, "");
  EXPECT_STREQ(lan.entry.country, "LAN");
  EXPECT_STREQ(lan.entry.name, "Corvane local server");
  EXPECT_STREQ(lan.entry.game_mode, "ctf");
  EXPECT_EQ(lan.entry.players_current, 0);
  EXPECT_EQ(lan.entry.players_max, 32);
  EXPECT_EQ(lan.entry.identifier, "zem://16777343:" + std::to_string(server_game_port()));
  EXPECT_EQ(lan.entry.ping, (int)std::ceil(lan.seconds * 1000.0));
  EXPECT_GE(lan.seconds, 0);
  EXPECT_LE(lan.seconds, lan.at - started + 0.001F);
}

// Back in the browser after a game: the thread broadcasts again when asked, and the reply is
// timed from that broadcast.
TEST_F(PingService, AskingAgainFindsTheLanServersAgain) {
  fake_server lan;
  ping_lan_port_first = ping_lan_port_last = lan.port;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  ASSERT_EQ(lan.receive(15), "HELLOLAN");
  pause(0.3);
  float asked = clock_now();
  ping_discover();
  ASSERT_EQ(lan.receive(15), "HELLOLAN");
  lan.answer(R"({"name":"again","game_mode":"ctf","map":"m","players_current":1,"players_max":8})");
  std::vector<ping_result> got = await_results(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].entry.name, "again");
  EXPECT_LE(got[0].seconds, got[0].at - asked + 0.001F);
}

// Each discovery round is a new broadcast to the host the setting names, sent at once however
// long the thread waits between passes; a reply carries the round it answered. An empty
// setting asks nobody.
TEST_F(PingService, RepliesCarryTheirDiscoveryRound) {
  ping_sleep_seconds = 5.0F;
  fake_server lan;
  ping_lan_port_first = ping_lan_port_last = lan.port;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  const std::string reply =
      R"({"name":"box","game_mode":"ctf","map":"m","players_current":1,"players_max":8})";
  ASSERT_EQ(lan.receive(15), "HELLOLAN");
  lan.answer(reply);
  ASSERT_EQ(await_results(1).size(), 1u);
  auto asked = std::chrono::steady_clock::now();
  int round = ping_discover();
  ASSERT_EQ(lan.receive(15), "HELLOLAN");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  lan.answer(reply);
  std::vector<ping_result> got = await_results(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_LT(got[0].entry.round, round);
  EXPECT_EQ(got[1].entry.round, round);

  settings.lan_broadcast[0] = 0;
  EXPECT_EQ(ping_discover(), round + 1);
  EXPECT_EQ(lan.receive(0.5), "<none>");
}

TEST_F(PingService, ReleaseStopsAnIdleThreadAndInitWorksAgain) {
  ping_idle_seconds = 0;
  ASSERT_TRUE(ping_init());
  pause(0.2); // the thread is now blocked on the empty queue
  ping_release();
  fake_server server;
  ASSERT_TRUE(ping_init());
  ping_start(collect);
  ping_add("127.0.0.1", server.port, "zem://again");
  ASSERT_EQ(server.receive(15), "HELLO");
  server.answer("HI");
  EXPECT_EQ(await_results(1).size(), 1u);
}

} // namespace
