#include "network.h"

#include "main.h"
#include "player.h"
#include "server.h"
#include "window.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(NetworkAddress, SchemeHostAndPort) {
  // 16777343 has the bytes 127, 0, 0, 1 from the least significant up.
  struct {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"zem://16777343:32890", true, "127.0.0.1", 32890},
      {"zem://16777343", true, "127.0.0.1", DEFAULT_PORT},
      {"zem://10.0.0.5:1234", true, "10.0.0.5", 1234},
      {"zem://10.0.0.5", true, "10.0.0.5", DEFAULT_PORT},
      {"zem://localhost", true, "0.0.0.0", DEFAULT_PORT},
      {"-zem://127.0.0.1:7", true, "127.0.0.1", 7},
      {"127.0.0.1:32887", false, "", 0},
      {"zem://1234567890123456789012345678901.1:5", false, "", 0},
  };
  for (const auto& c : cases) {
    char host[32] = "";
    int port = 0;
    ASSERT_EQ(network_parse_address(c.text, host, &port), c.ok) << c.text;
    if (!c.ok)
      continue;
    EXPECT_STREQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(NetworkAddress, ReasonTexts) {
  network_kick_reason[0] = 0;
  EXPECT_STREQ(network_reason_text(3), "Wrong protocol");
  EXPECT_STREQ(network_reason_text(10), "Kicked");
  EXPECT_STREQ(network_reason_text(0), "Unknown");
  EXPECT_STREQ(network_reason_text(7), "Unknown");
  strcpy(network_kick_reason, "Griefing");
  EXPECT_STREQ(network_reason_text(10), "Griefing");
  network_kick_reason[0] = 0;
}

// A real server on its own thread on a free loopback port, logging what it receives.
struct NetworkServer : testing::Test {
  std::thread thread;
  std::string log_path;
  bool running = false;

  void SetUp() override {
    static bool ready = network_init() == 0;
    ASSERT_TRUE(ready);
    char pattern[] = "/tmp/corvane-network-XXXXXX";
    log_path = std::string(mkdtemp(pattern)) + "/received.jsonl";
    memset(players, 0, sizeof(players));
    players_reset();
    local_player_id = 0;
  }
  void start(struct server_options options) {
    options.port = 0;
    options.http_port = -1;
    options.map_kind = "flat";
    options.log_path = log_path;
    options.quiet = true;
    ASSERT_TRUE(server_init(options));
    thread = std::thread(server_run);
    running = true;
  }
  // Stops the server and returns its log of received messages and events.
  std::string stop() {
    if (running) {
      server_stop();
      thread.join();
      server_shutdown();
      running = false;
    }
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void TearDown() override {
    network_disconnect();
    stop();
  }
  static int count(const std::string& log, const std::string& needle) {
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
      n++;
    return n;
  }
  static void pump(float seconds) {
    float start = window_clock();
    while (window_clock() - start < seconds) {
      network_update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(NetworkServer, ARefusedVersion3IsRetriedWith4) {
  struct server_options options;
  options.refuse_v3 = true;
  start(options);
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  EXPECT_TRUE(network_connected);
  EXPECT_FALSE(network_joined);
  network_disconnect();
  EXPECT_FALSE(network_connected);
  std::string log = stop();
  EXPECT_EQ(count(log, "\"event\":\"refused\",\"value\":3"), 1) << log;
  EXPECT_EQ(count(log, "\"event\":\"connect\",\"value\":4"), 1) << log;
  EXPECT_EQ(count(log, "\"event\":\"leave\""), 1) << log;
}

TEST_F(NetworkServer, ARefusalEndsTheAttemptWithItsReason) {
  struct server_options options;
  options.refuse_all = 1;
  start(options);
  EXPECT_FALSE(network_connect_address(
      ("zem://127.0.0.1:" + std::to_string(server_game_port())).c_str()));
  EXPECT_FALSE(network_connected);
  EXPECT_STREQ(banner_text, "Banned");
}

TEST_F(NetworkServer, NobodyAnsweringIsNoResponse) {
  // A port with no server behind it.
  EXPECT_FALSE(network_connect("127.0.0.1", 9));
  EXPECT_STREQ(banner_text, "No response");
}

TEST_F(NetworkServer, TheLocalPlayerIsSentOnlyWhatChanged) {
  struct server_options options;
  options.map_crc = false; // the map comes without waiting for a cache answer
  start(options);
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  // The traffic of the connection's first second is counted.
  uint32_t incoming = 0;
  for (const auto& s : network_stats)
    incoming += s.incoming;
  EXPECT_GT(incoming, 8192u) << "the map is on its way";

  struct player* local = &players[local_player_id];
  local->team = 0;
  local->alive = 1;
  local->held_tool = TOOL_GUN;
  local->pos[0] = 100;
  local->pos[1] = 40;
  local->pos[2] = 200;
  local->orientation[0] = 1;
  network_joined = true;
  pump(0.2F);
  local->input_keys = PLAYER_KEY_FORWARD;
  pump(0.2F);
  // Standing still and turning by less than half a degree say nothing more.
  local->orientation[0] = cosf(0.005F);
  local->orientation[2] = sinf(0.005F);
  pump(1.3F);
  // Dead, nothing goes out.
  local->alive = 0;
  local->input_keys = 0;
  local->pos[0] = 120;
  pump(1.2F);
  network_disconnect();

  std::string log = stop();
  EXPECT_EQ(count(log, "\"id\":7,"), 1) << "the tool, once";
  EXPECT_EQ(count(log, "\"id\":3,"), 1) << "the keys, once";
  EXPECT_EQ(count(log, "\"id\":0,"), 1) << "the position, once";
  EXPECT_EQ(count(log, "\"id\":1,"), 1) << "the facing, once";
  // Position in the server's axes: x, z, 63 - y.
  EXPECT_NE(log.find("\"id\":0,\"payload\":\"0000c842000048430000b841\""), std::string::npos)
      << log;
}

} // namespace
