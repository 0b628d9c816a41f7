#include "main.h"
#include "net/network.h"

#include "core/config.h"
#include "core/file.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "hud/hud.h"
#include "hud/hud_servers.h"
#include "local_server.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "reset_fixture.h"
#include "server.h"
#include "vxlgen.h"
#include "world/map.h"

#include <GLFW/glfw3.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The reason texts read the kick reason the server gave.
using NetworkAddress = ResetTest;

// Every way an address is written, as the browser's box, the command line (after its dash),
// favourites and the master list hand it over; and whether the text can only be a file's path.
TEST_F(NetworkAddress, OneParserReadsEveryForm) {
  // 16777343 has the bytes 127, 0, 0, 1 from the least significant up.
  const std::string name47(47, 'a'), name48(48, 'a');
  struct {
    std::string text;
    bool ok;
    const char* host;
    int port;
    bool file;
  } cases[] = {
      {"zem://16777343:32890", true, "127.0.0.1", 32890, false},
      {"zem://16777343", true, "127.0.0.1", DEFAULT_PORT, false},
      {"16777343:32890", true, "127.0.0.1", 32890, false},
      {"zem://4294967295:1", true, "255.255.255.255", 1, false},
      {"zem://10.0.0.5:1234", true, "10.0.0.5", 1234, false},
      {"zem://10.0.0.5", true, "10.0.0.5", DEFAULT_PORT, false},
      {"127.0.0.1:32887", true, "127.0.0.1", 32887, false},
      {"127.0.0.1", true, "127.0.0.1", DEFAULT_PORT, false},
      {"zem://localhost:65535", true, "localhost", 65535, false},
      {"zem://localhost", true, "localhost", DEFAULT_PORT, false},
      {"localhost", true, "localhost", DEFAULT_PORT, false},
      {"ZEM://Game-1.Example.ORG:7", true, "game-1.example.org", 7, false},
      {"  zem://127.0.0.1:9 \n", true, "127.0.0.1", 9, false},
      {name47 + ":5", true, name47.c_str(), 5, false},
      {"hills.vxl", true, "hills.vxl", DEFAULT_PORT, true},
      {name48 + ":5", false, "", 0, false},
      {"", false, "", 0, false},
      {"zem://", false, "", 0, false},
      {"zem://:5", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:0", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:80x", false, "", 0, false},
      {"127.0.0.1:1:2", false, "", 0, false},
      {"256.0.0.1", false, "", 0, false},
      {"1.2.3", false, "", 0, false},
      {"1.2.3.4.5", false, "", 0, false},
      {"01234.0.0.1", false, "", 0, false},
      {"zem://4294967296", false, "", 0, false},
      {"bad host", false, "", 0, false},
      {"host..name", false, "", 0, false},
      {"-host", false, "", 0, false},
      {"host-.org", false, "", 0, false},
      {"a_b", false, "", 0, false},
      {"[::1]:5", false, "", 0, false},
      {"maps/hills.vxl", false, "", 0, true},
      {"./hils.VXL", false, "", 0, true},
      {"/dev/null", false, "", 0, true},
  };
  for (const auto& c : cases) {
    char host[NETWORK_HOST_SIZE] = "";
    int port = 0;
    ASSERT_EQ(network_parse_address(c.text.c_str(), host, &port), c.ok) << c.text;
    EXPECT_EQ(servers_names_file(c.text.c_str()), c.file) << c.text;
    if (!c.ok)
      continue;
    EXPECT_STREQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  // A dotted host goes to ENet as it is on the wire, a name is looked up.
  uint32_t address = 0;
  ASSERT_TRUE(network_host_literal("127.0.0.2", &address));
  const uint8_t wire[4] = {127, 0, 0, 2};
  EXPECT_EQ(memcmp(&address, wire, 4), 0);
  EXPECT_FALSE(network_host_literal("localhost", &address));
}

TEST_F(NetworkAddress, ReasonTexts) {
  EXPECT_STREQ(network_reason_text(3), "Wrong protocol");
  EXPECT_STREQ(network_reason_text(10), "Kicked");
  EXPECT_STREQ(network_reason_text(0), "Unknown");
  EXPECT_STREQ(network_reason_text(7), "Unknown");
  strcpy(network_kick_reason, "Griefing");
  EXPECT_STREQ(network_reason_text(10), "Griefing");
}

// The one name in a directory, or all of them.
std::string stream_listing(const char* dir) {
  std::string names;
  FILE* ls = popen(("ls " + std::string(dir)).c_str(), "r");
  char line[256];
  while (fgets(line, sizeof(line), ls))
    names += std::string(line).substr(0, strcspn(line, "\n"));
  pclose(ls);
  return names;
}

// A real server on its own thread on a free loopback port, logging what it receives.
struct NetworkServer : ResetTest {
  std::thread thread;
  std::string log_path;
  bool running = false;
  char saved_cwd[4096];

  void SetUp() override {
    ResetTest::SetUp();
    static bool ready = network_init() && (network_packets_register(), session_init(), true);
    ASSERT_TRUE(ready);
    // Received maps are cached in the working directory.
    ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    char pattern[] = "/tmp/corvane-network-XXXXXX";
    std::string dir = mkdtemp(pattern);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    file_dir_create("cache");
    ASSERT_TRUE(file_dir_exists("cache"));
    log_path = dir + "/received.jsonl";
  }
  // control: a line of the server's control channel, taken before it serves anyone.
  void start(struct server_options options, const char* control = nullptr,
             const char* map_kind = "flat") {
    options.port = 0;
    options.http_port = -1;
    options.map_kind = map_kind;
    options.log_path = log_path;
    options.quiet = true;
    ASSERT_TRUE(server_init(options));
    if (control) {
      std::string out;
      server_control_line(control, &out);
      ASSERT_EQ(out.find("error"), std::string::npos) << out;
    }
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
    network_connect_cancel();
    network_disconnect();
    stop();
    EXPECT_EQ(chdir(saved_cwd), 0);
    ResetTest::TearDown();
  }
  static int count(const std::string& log, const std::string& needle) {
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
      n++;
    return n;
  }
  static void pump(float seconds) {
    float start = clock_now();
    while (clock_now() - start < seconds) {
      main_network_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Frames while the attempt waits for its answer or runs its first second; how it ended.
  static int settle() {
    int state;
    while ((state = network_connect_state()) == NETWORK_CONNECT_PENDING ||
           state == NETWORK_CONNECT_UP)
      pump(0.01F);
    return state;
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
  // A server that answers and then closes with code 0 has not timed out.
  const struct {
    int code;
    const char* reason;
  } cases[] = {{1, "Banned"}, {0, "Unknown"}};
  for (const auto& c : cases) {
    struct server_options options;
    options.refuse_all = c.code;
    start(options);
    std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
    ASSERT_TRUE(network_connect_start(address.c_str()));
    EXPECT_EQ(settle(), NETWORK_CONNECT_FAILED);
    EXPECT_FALSE(network_connected);
    EXPECT_STREQ(banner_text, c.reason);
    EXPECT_STREQ(network_connect_reason(), c.reason);
    stop();
  }
}

// The generated hills map is about 1 MB compressed. Taken in once a frame, a window's worth
// of its chunks came each frame: 1.6 s at 10 frames a second. Taken in while the frame waits,
// it arrives in a fraction of a second on loopback whatever the frame rate.
TEST_F(NetworkServer, AMapArrivesAtTheLinksSpeedWhateverTheFrameRate) {
  for (double period : {0.1, 0.004}) {
    struct server_options options;
    options.cache_skip = false; // the first round leaves the map in the cache
    start(options, nullptr, "hills");
    std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
    ASSERT_TRUE(network_connect_start(address.c_str()));
    double begin = clock_now();
    bool loaded = false;
    while (!loaded && clock_now() - begin < 10) {
      double frame = clock_now();
      main_network_frame();
      loaded = !network_map_downloading && network_map_received > 0;
      // The wait of a menu frame while a map arrives.
      while (!loaded && clock_now() - frame < period)
        network_wait(std::min(0.002, period - (clock_now() - frame)));
    }
    double seconds = clock_now() - begin;
    EXPECT_TRUE(loaded) << "frames of " << period << " s";
    EXPECT_GT(network_map_received, 900000u);
    EXPECT_LT(seconds, 1.2) << "frames of " << period << " s";
    network_disconnect();
    stop();
  }
}

TEST_F(NetworkServer, AServerThatFallsSilentHasTimedOut) {
  start({});
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  // The server stops answering without closing the connection.
  server_stop();
  thread.join();
  float start = clock_now();
  while (network_connected && clock_now() - start < 60)
    pump(0.05F);
  float silent = clock_now() - start;
  EXPECT_FALSE(network_connected);
  EXPECT_STREQ(banner_text, "Timed out");
  // ENet gives up on an unanswered peer after 5 s at the least and 30 s at the most: a shorter
  // silence never ends a game, and a dead server is never waited on for longer.
  EXPECT_GE(silent, 4.9F);
  EXPECT_LE(silent, 31.0F);
  server_shutdown();
  running = false;
}

TEST_F(NetworkServer, NobodyAnsweringIsNoResponse) {
  // A port with no server behind it.
  EXPECT_FALSE(network_connect("127.0.0.1", 9));
  EXPECT_STREQ(banner_text, "No response");
}

// The source port of each datagram waiting on the socket (each attempt speaks from its own).
static std::vector<int> datagram_sources(int fd) {
  std::vector<int> ports;
  uint8_t buffer[2048];
  struct sockaddr_in from;
  socklen_t length = sizeof(from);
  while (recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, (struct sockaddr*)&from, &length) >=
         0) {
    ports.push_back(ntohs(from.sin_port));
    length = sizeof(from);
  }
  return ports;
}

// Each version waits 2.5 s for the server's answer, and not less: against a socket that takes
// every datagram and never answers, version 4 is tried after 2.5 s and the attempt ends with
// "No response" after 5 s, not sooner and not much later.
TEST_F(NetworkServer, NoResponseComesAfterTwoAnswerWaits) {
  int port = 0;
  int fd = loopback_socket(SOCK_DGRAM, &port);
  ASSERT_GE(fd, 0);
  std::string address = "zem://127.0.0.1:" + std::to_string(port);
  float start = clock_now(), version_4 = -1, told = -1;
  ASSERT_TRUE(network_connect_start(address.c_str()));
  while (network_connect_state() == NETWORK_CONNECT_PENDING && clock_now() - start < 10) {
    main_network_frame();
    float now = clock_now() - start;
    if (version_4 < 0 && network_protocol_version() == 4)
      version_4 = now;
    if (told < 0 && strcmp(banner_text, "No response") == 0)
      told = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  float ended = clock_now() - start;
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_FAILED);
  EXPECT_STREQ(network_connect_reason(), "No response");
  EXPECT_FALSE(network_connected);
  const struct {
    const char* what;
    float at, earliest, latest;
  } bounds[] = {
      {"version 4 is tried", version_4, 2.5F, 2.75F},
      {"\"No response\" is shown", told, 2.5F, 2.75F},
      {"the attempt fails", ended, 5.0F, 5.4F},
  };
  for (const auto& b : bounds) {
    EXPECT_GE(b.at, b.earliest) << b.what;
    EXPECT_LE(b.at, b.latest) << b.what;
  }
  std::vector<int> sources = datagram_sources(fd);
  EXPECT_EQ(std::set<int>(sources.begin(), sources.end()).size(), 2u)
      << "both versions asked this socket";
  close(fd);
}

// Cancel ends an attempt at once, waiting for its answer or in its first second: nothing more
// goes out, nothing more is shown, and a server that answered hears of it.
TEST_F(NetworkServer, CancelEndsTheAttemptAtOnce) {
  int port = 0;
  int fd = loopback_socket(SOCK_DGRAM, &port);
  ASSERT_GE(fd, 0);
  std::string address = "zem://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(network_connect_start(address.c_str()));
  pump(1.0F);
  ASSERT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
  std::vector<int> asked = datagram_sources(fd);
  ASSERT_FALSE(asked.empty());
  auto timed_cancel = [] {
    auto before = std::chrono::steady_clock::now();
    network_connect_cancel();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - before).count();
  };
  EXPECT_LE(timed_cancel(), 0.05F) << "waiting for the answer";
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  // Past the end of the answer wait: no "No response", no version 4.
  pump(2.0F);
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  EXPECT_STREQ(banner_text, "");
  EXPECT_EQ(network_protocol_version(), 3);
  EXPECT_EQ(datagram_sources(fd), std::vector<int>{asked[0]}) << "one goodbye, then nothing";
  close(fd);

  start({});
  address = "zem://127.0.0.1:" + std::to_string(server_game_port());
  ASSERT_TRUE(network_connect_start(address.c_str()));
  for (float begun = clock_now();
       network_connect_state() == NETWORK_CONNECT_PENDING && clock_now() - begun < 2;)
    pump(0.005F);
  ASSERT_EQ(network_connect_state(), NETWORK_CONNECT_UP);
  EXPECT_LE(timed_cancel(), 0.05F) << "in the first second";
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  EXPECT_FALSE(network_connected);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string log = stop();
  EXPECT_EQ(count(log, "\"event\":\"leave\""), 1) << log.substr(0, 2000);
}

// Resolvers in place of the system's, so that no name but localhost is ever looked up for real:
// each records the names it was asked; the slow one answers 127.0.0.1 once released.
struct test_resolver {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> asked; // guarded by lock
  bool released = false;          // guarded by lock
  void release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> hold(lock);
    return asked;
  }
};
static test_resolver resolver;

static bool resolve_nothing(const char* name, uint32_t*) {
  std::lock_guard<std::mutex> hold(resolver.lock);
  resolver.asked.emplace_back(name);
  return false;
}

static bool resolve_slowly(const char* name, uint32_t* address) {
  std::unique_lock<std::mutex> hold(resolver.lock);
  resolver.asked.emplace_back(name);
  resolver.changed.wait(hold, [] { return resolver.released; });
  return network_host_literal("127.0.0.1", address);
}

struct NetworkLookup : NetworkServer {
  void SetUp() override {
    NetworkServer::SetUp();
    std::lock_guard<std::mutex> hold(resolver.lock);
    resolver.asked.clear();
    resolver.released = false;
  }
  // A slow look-up still waiting ends before the next test.
  void TearDown() override {
    resolver.release();
    NetworkServer::TearDown();
  }
};

// A name is looked up without holding up the frame, then joined at the address it has: here
// localhost, the one name tests look up for real (the hosts file answers it).
TEST_F(NetworkLookup, AHostNameIsJoinedAtItsAddress) {
  start({});
  std::string address = "localhost:" + std::to_string(server_game_port());
  ASSERT_TRUE(network_connect_start(address.c_str()));
  EXPECT_STREQ(network_connect_looking_up(), "localhost") << "the look-up runs on its own";
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
  EXPECT_EQ(settle(), NETWORK_CONNECT_DONE) << network_connect_reason();
  EXPECT_TRUE(network_connected);
  EXPECT_EQ(network_connect_looking_up(), nullptr);
  char shown[64];
  network_address(shown);
  EXPECT_EQ(std::string(shown), "zem://" + address);
  network_disconnect();
  std::string log = stop();
  EXPECT_EQ(count(log, "\"event\":\"connect\""), 1) << log.substr(0, 2000);
}

// A name the resolver does not know fails the attempt as soon as it says so, with the name,
// not after the answer waits; no version is tried.
TEST_F(NetworkLookup, AnUnknownNameFailsAtOnce) {
  network_resolve = resolve_nothing;
  float start = clock_now();
  ASSERT_TRUE(network_connect_start("zem://NoSuch.test:5"));
  while (network_connect_state() == NETWORK_CONNECT_PENDING && clock_now() - start < 3)
    pump(0.005F);
  EXPECT_LE(clock_now() - start, 0.5F);
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_FAILED);
  EXPECT_STREQ(network_connect_reason(), "Unknown host: nosuch.test");
  EXPECT_EQ(resolver.names(), std::vector<std::string>{"nosuch.test"});
  EXPECT_STREQ(banner_text, "") << "no \"No response\"";
}

// Cancel during a look-up ends the attempt at once; the answer that comes later is dropped,
// also while another attempt has begun: nothing goes to the address it names.
TEST_F(NetworkLookup, CancelDuringALookUpDropsItsAnswer) {
  network_resolve = resolve_slowly;
  int port = 0;
  int fd = loopback_socket(SOCK_DGRAM, &port);
  ASSERT_GE(fd, 0);
  std::string address = "zem://slow.test:" + std::to_string(port);
  ASSERT_TRUE(network_connect_start(address.c_str()));
  pump(0.2F);
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
  EXPECT_STREQ(network_connect_looking_up(), "slow.test");
  EXPECT_TRUE(datagram_sources(fd).empty()) << "nothing is sent before the answer";
  auto before = std::chrono::steady_clock::now();
  network_connect_cancel();
  EXPECT_LE(std::chrono::duration<float>(std::chrono::steady_clock::now() - before).count(), 0.05F);
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  EXPECT_EQ(network_connect_looking_up(), nullptr);

  // A socket of its own stands for the next attempt's server, which never answers.
  int other_port = 0;
  int other = loopback_socket(SOCK_DGRAM, &other_port);
  ASSERT_GE(other, 0);
  std::string next = "zem://127.0.0.1:" + std::to_string(other_port);
  ASSERT_TRUE(network_connect_start(next.c_str()));
  resolver.release();
  pump(0.5F);
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
  EXPECT_EQ(network_protocol_version(), 3);
  char shown[64];
  network_address(shown);
  EXPECT_EQ(std::string(shown), next);
  EXPECT_TRUE(datagram_sources(fd).empty()) << "the dropped answer was not joined";
  EXPECT_FALSE(datagram_sources(other).empty());
  EXPECT_EQ(resolver.names(), std::vector<std::string>{"slow.test"});
  close(fd);
  close(other);
}

// A server that answers ends the answer wait at once; the connection then runs its first second
// on probation, and only then is the attempt done.
TEST_F(NetworkServer, TheFirstSecondLastsOneSecond) {
  start({});
  std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
  float start = clock_now(), up = -1, done = -1;
  ASSERT_TRUE(network_connect_start(address.c_str()));
  while (done < 0 && clock_now() - start < 10) {
    main_network_frame();
    int state = network_connect_state();
    if (up < 0 && state == NETWORK_CONNECT_UP)
      up = clock_now() - start;
    if (state == NETWORK_CONNECT_DONE || state == NETWORK_CONNECT_FAILED)
      done = clock_now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(network_connect_state(), NETWORK_CONNECT_DONE);
  ASSERT_GE(up, 0);
  EXPECT_LE(up, 0.5F) << "the answer is not waited on for longer than it takes";
  EXPECT_GE(done - up, 0.98F) << "the check lasts a second";
  EXPECT_LE(done - up, 1.2F);
}

// A transfer that stops bringing data fails once the stall time has passed since its last
// piece: not before, and not much after.
TEST_F(NetworkServer, AStalledTransferFailsAfterItsStallTime) {
  network_map_stall_seconds = 1;
  static float last_piece;
  last_piece = -1;
  void (*saved)(const uint8_t*, size_t) = network_on_message;
  network_on_message = [](const uint8_t* data, size_t) {
    if (data[0] == PROTOCOL_MAP_CHUNK)
      last_piece = clock_now();
  };
  struct server_options options;
  options.map_crc = false;
  start(options, "stall 5000");
  const char* reason = "Map download failed: no map data for 1 seconds";
  std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
  ASSERT_TRUE(network_connect_start(address.c_str()));
  float start = clock_now(), failed = -1;
  while (failed < 0 && clock_now() - start < 10) {
    main_network_frame();
    if (strcmp(banner_text, reason) == 0)
      failed = clock_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  network_on_message = saved;
  ASSERT_GE(failed, 0) << banner_text;
  ASSERT_GE(last_piece, 0) << "pieces came";
  EXPECT_GE(failed - last_piece, 1.0F);
  EXPECT_LE(failed - last_piece, 1.2F);
  EXPECT_FALSE(network_connected);
  network_update(); // takes the news of the ended connection
  stop();

  // Pieces that come slowly, each within the stall time of the last, keep the transfer going
  // for longer than the stall time; it fails the stall time after the last of them.
  strcpy(banner_text, "");
  const uint8_t size[PROTOCOL_SIZE_MAP_START] = {0, 0, 1, 0};
  ASSERT_TRUE(read_PacketMapStart(size, sizeof(size)));
  const uint8_t piece[100] = {};
  float begun = clock_now();
  last_piece = begun;
  while (strcmp(banner_text, reason) != 0 && clock_now() - begun < 5) {
    float now = clock_now();
    if (now - begun < 2.4F && now - last_piece >= 0.6F) {
      ASSERT_TRUE(read_PacketMapChunk(piece, sizeof(piece)));
      last_piece = now;
    }
    network_map_check(clock_now());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  failed = clock_now();
  EXPECT_STREQ(banner_text, reason);
  EXPECT_GE(last_piece - begun, 1.7F) << "pieces came for longer than the stall time";
  EXPECT_GE(failed - last_piece, 1.0F);
  EXPECT_LE(failed - last_piece, 1.2F);
  network_update();
}

TEST_F(NetworkServer, TheMapArrivesIsCachedComesFromTheCacheAndTheGameStarts) {
  struct server_options options;
  options.fog[0] = 10;
  options.fog[1] = 20;
  options.fog[2] = 30;
  options.team_names[0] = "Wolves";
  start(options);
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  for (float start = clock_now(); network_map_downloading && clock_now() - start < 10;)
    pump(0.05F);
  ASSERT_FALSE(network_map_downloading);
  EXPECT_GT(network_map_received, 1000u);
  EXPECT_STREQ(match.team_1.name, "Wolves");
  EXPECT_NEAR(fog_color[0], 10 / 255.0F, 1e-6F);
  EXPECT_NEAR(fog_color[2], 30 / 255.0F, 1e-6F);
  EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);

  // The cache holds the map under the CRC-32 of its bytes.
  std::string listing = stream_listing("cache");
  ASSERT_EQ(listing.size(), 12u) << listing;
  size_t size = 0;
  uint8_t* map = file_load(("cache/" + listing).c_str(), &size);
  ASSERT_NE(map, nullptr);
  char name[16];
  snprintf(name, sizeof(name), "%08X.vxl", (unsigned)libdeflate_crc32(0, map, size));
  free(map);
  EXPECT_EQ(listing, name);
  uint32_t top = map_get(256, map_size_y - 1, 256);

  // A second connection finds the map in the cache: no chunks are sent. The entry counts as
  // used now.
  network_disconnect();
  map_load(nullptr, 0);
  const struct timespec long_ago[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ("cache/" + listing).c_str(), long_ago, 0), 0);
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  for (float start = clock_now(); network_map_downloading && clock_now() - start < 10;)
    pump(0.05F);
  ASSERT_FALSE(network_map_downloading);
  EXPECT_EQ(network_map_received, 0u);
  EXPECT_EQ(map_get(256, map_size_y - 1, 256), top) << "the cached map is loaded";
  struct stat st;
  ASSERT_EQ(stat(("cache/" + listing).c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1000) << "the entry was used";

  // Joining through the team and weapon menus (1, then 1): the server creates the local
  // player and the first-person view starts.
  EXPECT_EQ(session.menu, 1) << "the match state opens the team menu";
  const struct player* local = &players[local_player.id];
  strcpy(settings.name, "Tess");
  hud_game.on_key(BIND_TOOL_SPADE, GLFW_RELEASE, 0, 0);
  EXPECT_EQ(session.menu, 2);
  hud_game.on_key(BIND_TOOL_SPADE, GLFW_RELEASE, 0, 0);
  EXPECT_EQ(session.menu, 0);
  for (float start = clock_now(); !network_joined && clock_now() - start < 5;)
    pump(0.05F);
  ASSERT_TRUE(network_joined);
  EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
  EXPECT_STREQ(local->name, "Tess");
  EXPECT_EQ(local_player.blocks, 50);

  // Building where the camera looks: the server echoes the block and the map has it.
  camera_place(local->pos[0], local->pos[1] + 1.1F, local->pos[2]);
  camera_set_angles(0, 3.1F);
  int cell[3];
  ASSERT_TRUE(weapon_build_cell(cell));
  ASSERT_TRUE(map_isair(cell[0], cell[1], cell[2]));
  test_player(local_player.id, [&](struct player& q) {
    q.held_tool = TOOL_BLOCK;
    q.weapon_input = PLAYER_INPUT_PRIMARY;
    q.tool_use_time = q.tool_switch_time = clock_now() - 10;
  });
  session_local_actions(clock_now());
  EXPECT_EQ(local_player.blocks, 49);
  for (float start = clock_now(); map_isair(cell[0], cell[1], cell[2]) && clock_now() - start < 3;)
    pump(0.05F);
  EXPECT_FALSE(map_isair(cell[0], cell[1], cell[2])) << "the echoed block is built";

  // The new player told the server its block colour at once (the grey it builds with), so that
  // its blocks are that colour for everyone.
  char color[64];
  snprintf(color, sizeof(color), "\"id\":8,\"payload\":\"%02x6f6f6f\"", local_player.id);
  std::string log = stop();
  EXPECT_NE(log.find(color), std::string::npos) << log;
  EXPECT_LT(log.find(color), log.find("\"id\":13,")) << "before the first block";
}

// Connects and waits for the map to arrive, or the connection to end.
static void join_and_wait() {
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  for (float start = clock_now();
       network_connected && network_map_downloading && clock_now() - start < 10;)
    NetworkServer::pump(0.05F);
}

// The one file in cache/, and whether it holds the map its name gives.
static std::string cached_file(bool* sound) {
  std::string listing = stream_listing("cache");
  size_t size = 0;
  const char* why = nullptr;
  uint8_t* map = file_read_regular(("cache/" + listing).c_str(), 1u << 28, &size, &why);
  char name[16] = "";
  if (map)
    snprintf(name, sizeof(name), "%08X.vxl", (unsigned)libdeflate_crc32(0, map, size));
  free(map);
  *sound = listing == name;
  return listing;
}

// The connection's first second: it is up and its messages are handled (the cached map and the
// state come), but a close within it, as a server refusing the version makes, is no game: the
// attempt tries version 4, whose transfer starts over.
TEST_F(NetworkServer, AConnectionClosedInItsFirstSecondIsTriedAgainWithVersion4) {
  struct server_options options;
  options.control_port = 0;
  start(options);
  // A first game brings the map into the cache, so that the next has it within the second.
  join_and_wait();
  network_disconnect();
  std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
  ASSERT_TRUE(network_connect_start(address.c_str()));
  for (float start = clock_now();
       (network_connect_state() != NETWORK_CONNECT_UP || network_map_downloading) &&
       clock_now() - start < 5;)
    pump(0.01F);
  ASSERT_EQ(network_connect_state(), NETWORK_CONNECT_UP);
  EXPECT_TRUE(network_connected);
  EXPECT_EQ(session.menu, 1) << "the state is handled";

  // The server closes with the reason of a version it does not speak.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in control = {};
  control.sin_family = AF_INET;
  control.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  control.sin_port = htons((uint16_t)server_control_port());
  ASSERT_EQ(connect(fd, (struct sockaddr*)&control, sizeof(control)), 0);
  std::string kick = "kick " + std::to_string(local_player.id) + " 3\n";
  ASSERT_EQ(write(fd, kick.data(), kick.size()), (ssize_t)kick.size());
  char answer[8] = {};
  EXPECT_GT(read(fd, answer, sizeof(answer) - 1), 0);
  close(fd);
  EXPECT_STREQ(answer, "ok\n");
  // Frame by frame: on loopback version 4 may be up again within a few milliseconds.
  for (float start = clock_now();
       network_connect_state() == NETWORK_CONNECT_UP && clock_now() - start < 5;) {
    main_network_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING) << "version 4 is tried";
  EXPECT_FALSE(network_connected);
  EXPECT_FALSE(network_map_downloading);
  EXPECT_STREQ(banner_text, "Wrong protocol");
  EXPECT_EQ(settle(), NETWORK_CONNECT_DONE);
  EXPECT_TRUE(network_connected);
  EXPECT_FALSE(network_map_downloading);
  network_disconnect();
  std::string log = stop();
  EXPECT_EQ(count(log, "\"event\":\"connect\",\"value\":3"), 2) << log;
  EXPECT_EQ(count(log, "\"event\":\"connect\",\"value\":4"), 1) << log;
  // Each connection answered its own announcement of the map from the cache.
  EXPECT_EQ(count(log, "\"id\":" + std::to_string(PROTOCOL_MAP_CACHED) + ","), 3) << log;
}

TEST_F(NetworkServer, ACacheEntryThatIsNotTheMapIsDownloadedAgain) {
  start({});
  join_and_wait();
  ASSERT_FALSE(network_map_downloading);
  bool sound = false;
  std::string name = cached_file(&sound);
  ASSERT_TRUE(sound) << name;
  std::string path = "cache/" + name;
  uint32_t top = map_get(256, map_size_y - 1, 256);
  const struct {
    const char* label;
    void (*damage)(const char* path);
  } cases[] = {
      {"a flipped byte",
       [](const char* p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1000);
         f.put('\x55');
       }},
      {"cut short", [](const char* p) { ASSERT_EQ(truncate(p, 5000), 0); }},
      {"garbage", [](const char* p) { std::ofstream(p, std::ios::binary) << "not a map"; }},
      {"a directory",
       [](const char* p) {
         ASSERT_EQ(unlink(p), 0);
         ASSERT_EQ(mkdir(p, 0755), 0);
       }},
      {"a FIFO",
       [](const char* p) {
         ASSERT_EQ(unlink(p), 0);
         ASSERT_EQ(mkfifo(p, 0644), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    network_disconnect();
    c.damage(path.c_str());
    map_load(nullptr, 0);
    join_and_wait();
    ASSERT_TRUE(network_connected);
    EXPECT_FALSE(network_map_downloading);
    EXPECT_GT(network_map_received, 1000u) << "downloaded again";
    EXPECT_EQ(map_get(256, map_size_y - 1, 256), top) << "the server's map";
    EXPECT_EQ(cached_file(&sound), name);
    EXPECT_TRUE(sound) << "the cache holds the map again";
  }
}

// A cache entry that differs from the announced map in one colour is still a whole map: only
// its checksum tells it from the server's, and it must not be shown.
TEST_F(NetworkServer, ACacheEntryOneColourOffIsReplacedByTheDownload) {
  std::string real_b = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (!file_exists(real_b.c_str()))
    GTEST_SKIP() << "the shared fixture " << real_b << " is absent";
  size_t size = 0;
  uint8_t* bytes = file_load(real_b.c_str(), &size);
  std::string original((char*)bytes, size);
  free(bytes);
  ASSERT_TRUE(map_load((const uint8_t*)original.data(), original.size()));
  uint32_t server_world = map_digest();
  // The blue of column (0, 0)'s top block: after its span's 4-byte header.
  std::string damaged = original;
  damaged[4] = (char)(damaged[4] ^ 0x40);
  ASSERT_TRUE(map_load((const uint8_t*)damaged.data(), damaged.size())) << "still a map";
  ASSERT_NE(map_digest(), server_world) << "and a different world";
  map_load(nullptr, 0);
  char path[32];
  snprintf(path, sizeof(path), "cache/%08X.vxl",
           (unsigned)libdeflate_crc32(0, original.data(), original.size()));
  std::ofstream(path, std::ios::binary) << damaged;

  struct server_options options;
  options.map_path = real_b;
  start(options);
  join_and_wait();
  ASSERT_TRUE(network_connected);
  ASSERT_FALSE(network_map_downloading);
  EXPECT_GT(network_map_received, 1000u) << "the map is downloaded";
  EXPECT_EQ(map_digest(), server_world) << "the server's world is shown";
  size_t stored_size = 0;
  uint8_t* stored = file_load(path, &stored_size);
  EXPECT_TRUE(std::string((char*)stored, stored_size) == original)
      << "the cache holds the server's map in place of the damaged one";
  free(stored);
  EXPECT_EQ(stream_listing("cache"), std::string(path + 6));
  network_disconnect();
  std::string log = stop();
  EXPECT_EQ(count(log, "\"id\":" + std::to_string(PROTOCOL_MAP_CACHED) + ",\"payload\":\"00\""), 1)
      << "the client said it has not got the map: " << log.substr(0, 2000);
}

// The cache file is written whole or not at all: a write that fails half way leaves nothing
// under the map's name (nor beside it), the game goes on with the received map, and the next
// connection downloads and keeps it.
TEST_F(NetworkServer, ACacheWriteThatFailsHalfWayLeavesNoFile) {
  start({});
  uint32_t empty_world = map_digest();
  file_fail_write = 1;
  join_and_wait();
  EXPECT_EQ(file_fail_write, 0) << "the cache write was made";
  file_fail_write = 0;
  ASSERT_TRUE(network_connected);
  ASSERT_FALSE(network_map_downloading);
  uint32_t received_world = map_digest();
  EXPECT_NE(received_world, empty_world) << "the received map is in place";
  EXPECT_EQ(stream_listing("cache"), "");

  network_disconnect();
  map_load(nullptr, 0);
  join_and_wait();
  EXPECT_GT(network_map_received, 1000u) << "downloaded again";
  EXPECT_EQ(map_digest(), received_world);
  bool sound = false;
  EXPECT_EQ(cached_file(&sound).size(), 12u);
  EXPECT_TRUE(sound);
}

TEST_F(NetworkServer, AFailedTransferEndsWithItsReasonAndCachesNothing) {
  network_map_stall_seconds = 1;
  const struct {
    const char* control;
    const char* reason;
    bool cached; // the client has the map: the server skips the chunks, then falls silent
  } cases[] = {
      {"corrupt", "Map download failed: the map data is damaged", false},
      {"truncate 5000", "Map download failed: the map data is damaged", false},
      {"stall 5000", "Map download failed: no map data for 1 seconds", false},
      {"stall 0", "Map download failed: no match state for 1 seconds", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    struct server_options options;
    options.map_crc = c.cached;
    std::string entry;
    if (c.cached) {
      // The server's generated map, in the cache under its checksum.
      struct vxlgen_world world;
      vxlgen_generate(&world, VXLGEN_FLAT, options.map_seed);
      std::vector<uint8_t> map = vxlgen_encode(&world);
      char name[16];
      snprintf(name, sizeof(name), "%08X.vxl",
               (unsigned)libdeflate_crc32(0, map.data(), map.size()));
      entry = name;
      ASSERT_TRUE(file_write_atomic(("cache/" + entry).c_str(), map.data(), map.size()));
    }
    start(options, c.control);
    std::string address = "zem://127.0.0.1:" + std::to_string(server_game_port());
    // A small map can fail within the attempt's first second: the attempt fails then.
    ASSERT_TRUE(network_connect_start(address.c_str()));
    for (float start = clock_now();
         (network_connected || network_connect_state() == NETWORK_CONNECT_PENDING) &&
         clock_now() - start < 10;)
      pump(0.05F);
    EXPECT_FALSE(network_connected);
    EXPECT_STREQ(banner_text, c.reason);
    if (network_connect_state() == NETWORK_CONNECT_FAILED)
      EXPECT_STREQ(network_connect_reason(), c.reason);
    network_connect_cancel();
    EXPECT_FALSE(network_map_downloading);
    EXPECT_EQ(network_map_received, 0u) << "the transfer is forgotten";
    EXPECT_EQ(stream_listing("cache"), entry) << "nothing more is cached";
    std::string log = stop();
    if (c.cached)
      EXPECT_NE(log.find("\"id\":31,\"payload\":\"01\""), std::string::npos)
          << "the client said it has the map: " << log;
    if (c.cached)
      ASSERT_EQ(remove(("cache/" + entry).c_str()), 0);
  }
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

  const struct player* local = &players[local_player.id];
  test_player(local_player.id, [&](struct player& q) {
    q.team = 0;
    q.alive = 1;
    q.held_tool = TOOL_GUN;
    q.pos[0] = 100;
    q.pos[1] = 40;
    q.pos[2] = 200;
    // A facing that differs from none sent.
    q.orientation[0] = 0.6F;
    q.orientation[2] = 0.8F;
  });
  network_joined = true;
  pump(0.2F);
  test_player(local_player.id, [&](struct player& q) { q.input_keys = PLAYER_KEY_FORWARD; });
  pump(0.2F);
  // Standing still and turning by less than half a degree say nothing more.
  test_player(local_player.id, [&](struct player& q) {
    q.orientation[0] = cosf(0.9272952F + 0.005F);
    q.orientation[2] = sinf(0.9272952F + 0.005F);
  });
  pump(1.3F);
  // Dead, nothing goes out.
  test_player(local_player.id, [&](struct player& q) {
    q.alive = 0;
    q.input_keys = 0;
    q.pos[0] = 120;
  });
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

// Each game's server hears the local player's tool and keys afresh, whatever the last one was
// told.
TEST_F(NetworkServer, ANewGameIsToldTheLocalPlayerAfresh) {
  start({});
  for (int game = 0; game < 2; game++) {
    join_and_wait();
    ASSERT_FALSE(network_map_downloading);
    const struct player* local = &players[local_player.id];
    test_player(local_player.id, [&](struct player& q) {
      q.team = 0;
      q.alive = 1;
      q.held_tool = TOOL_SPADE;
      q.input_keys = PLAYER_KEY_LEFT;
    });
    network_joined = true;
    pump(0.3F);
    network_disconnect();
  }
  std::string log = stop();
  EXPECT_EQ(count(log, "\"id\":7,"), 2) << "the tool, in each game";
  EXPECT_EQ(count(log, "\"id\":3,"), 2) << "the keys, in each game";
}

// A map announced without its checksum can never be found in the cache again: it is loaded,
// not kept.
TEST_F(NetworkServer, AMapAnnouncedWithoutItsChecksumIsNotCached) {
  struct server_options options;
  options.map_crc = false;
  start(options);
  join_and_wait();
  ASSERT_TRUE(network_connected);
  ASSERT_FALSE(network_map_downloading);
  EXPECT_FALSE(map_isair(256, 1, 256)) << "the map is loaded";
  EXPECT_EQ(stream_listing("cache"), "");
}

// The cache keeps its limit by removing the maps used longest ago; other files, and the map
// just stored, stay.
TEST_F(NetworkServer, TheCacheRemovesTheMapsUsedLongestAgoBeyondItsLimit) {
  const char* names[] = {"0000000A.vxl", "0000000B.vxl", "0000000C.vxl", "0000000D.vxl"};
  for (int k = 0; k < 4; k++) {
    std::string path = std::string("cache/") + names[k];
    std::ofstream(path, std::ios::binary) << std::string(400, 'x');
    const struct timespec when[2] = {{100 * (k + 1), 0}, {100 * (k + 1), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
  }
  std::ofstream("cache/notes.txt") << std::string(5000, 'x');
  size_t limit = network_map_cache_limit;
  network_map_cache_limit = 1000;
  network_map_cache_trim("cache/0000000A.vxl");
  network_map_cache_limit = limit;
  EXPECT_EQ(stream_listing("cache"), "0000000A.vxl0000000D.vxlnotes.txt");
}

} // namespace

// A byte as the server's log writes it: two lower-case hex digits.
static std::string hex_byte(int value) {
  char text[3];
  snprintf(text, sizeof(text), "%02x", value & 0xFF);
  return text;
}

// Keys of the game screen as the server receives them: before joining the team menu's 1 and
// then the weapon menu's 3 join team 1 with the shotgun; once joined, the team key and 3 make
// a spectator; T, typing and Enter send a chat line to everyone, Y one to the team.
TEST_F(NetworkServer, MenuAndChatKeysReachTheServer) {
  start({});
  ASSERT_TRUE(network_connect("127.0.0.1", server_game_port()));
  auto tap = [](int id) {
    hud_game.on_key(id, GLFW_PRESS, 0, 0);
    hud_game.on_key(id, GLFW_RELEASE, 0, 0);
  };
  auto type = [&](int chat_key, const char* text) {
    tap(chat_key);
    for (const char* c = text; *c; c++)
      input_char((unsigned char)*c);
    tap(BIND_ENTER);
  };
  session_open_menu(1);
  tap(BIND_TOOL_SPADE);
  tap(BIND_TOOL_GUN);
  EXPECT_EQ(session.menu, 0);
  pump(0.2F);
  network_joined = true;
  tap(BIND_CHANGE_TEAM);
  tap(BIND_TOOL_GUN);
  type(BIND_CHAT_GLOBAL, "hi");
  type(BIND_YES, "go");
  pump(0.2F);
  network_disconnect();

  std::string log = stop();
  // Join: team 0, weapon 2 after the player id; a team change to 255; chat 0 "hi", 1 "go".
  EXPECT_EQ(count(log, "\"id\":" + std::to_string(PROTOCOL_EXISTING_PLAYER) + ","), 1) << log;
  EXPECT_NE(log.find("\"id\":" + std::to_string(PROTOCOL_EXISTING_PLAYER) + ",\"payload\":\"" +
                     hex_byte(local_player.id) + "0002"),
            std::string::npos)
      << log;
  EXPECT_EQ(count(log, "\"id\":" + std::to_string(PROTOCOL_CHANGE_TEAM) + ",\"payload\":\"" +
                           hex_byte(local_player.id) + "ff\""),
            1)
      << log;
  EXPECT_EQ(count(log, "\"id\":" + std::to_string(PROTOCOL_CHAT) + ","), 2) << log;
  EXPECT_NE(log.find(hex_byte(local_player.id) + "006869"), std::string::npos) << log;
  EXPECT_NE(log.find(hex_byte(local_player.id) + "01676f"), std::string::npos) << log;
}
