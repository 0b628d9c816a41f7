// The server browser in the real window against the real local server (the program, on free
// ports): its master list, version and news over HTTP, pings over UDP, and joining from a row,
// a news tile or a typed path.
#include "ui_drive.h"

#include "camera.h"
#include "file.h"
#include "hud_servers.h"
#include "map.h"
#include "network.h"
#include "player.h"
#include "world_load.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ui_drive;

namespace {

unsigned rgb(const mu_Command* cmd) {
  return (unsigned)cmd->color.r << 16 | (unsigned)cmd->color.g << 8 | cmd->color.b;
}

// The local server program on ports the system picks, which it names in its first lines.
struct server_process {
  pid_t pid = 0;
  int game_port = 0, http_port = 0;

  void start() {
    const char* out = "server.out";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    char program[] = RUN_DIR "/localserver";
    // "v0.1.4" and a newline: another version than ours.
    std::string args[] = {"--port", "0",    "--http-port",    "0",
                          "--kind", "flat", "--version-text", "v0.1.4\n"};
    char* argv[10] = {program};
    for (int k = 0; k < 8; k++)
      argv[k + 1] = args[k].data();
    ASSERT_EQ(posix_spawn(&pid, program, &files, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    for (int k = 0; k < 200 && !http_port; k++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      FILE* f = fopen(out, "r");
      char line[512];
      while (f && fgets(line, sizeof(line), f)) {
        const char* at = strstr(line, "listening on 127.0.0.1 port ");
        if (at)
          sscanf(at, "listening on 127.0.0.1 port %d (http %d", &game_port, &http_port);
      }
      if (f)
        fclose(f);
    }
    ASSERT_GT(http_port, 0) << "the local server did not come up";
  }
  void stop() {
    if (pid <= 0)
      return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
  }
};

struct ServersScreen : testing::Test {
  menu_window window;
  server_process server;

  // The documents of the local server, named in config.ini; more lines for [client] may follow.
  std::string config(const std::string& more = "") const {
    std::string base = "http://127.0.0.1:" + std::to_string(server.http_port);
    return "[client]\r\nname = Tester\r\nmaster_list_url = " + base +
           "/serverlist.json\r\nversion_url = " + base + "/version\r\nnews_url = " + base +
           "/news.json\r\n" + more;
  }

  // Reads config.ini anew with this text, as at a start.
  static void reload(const std::string& text) {
    std::ofstream("config.ini", std::ios::binary) << text;
    config_reload();
  }

  void SetUp() override {
    static bool ready = network_init() == 0;
    ASSERT_TRUE(ready);
    window.open("[client]\r\nname = Tester\r\n");
    // The server writes what it says in the test's own directory.
    server.start();
    reload(config());
    file_dir_create("cache");
    world_empty();
    memset(players, 0, sizeof(players));
    players_reset();
    local_player_id = 0;

    // No LAN discovery: only the listed server is pinged.
    ping_lan_port_first = 1;
    ping_lan_port_last = 0;
    ping_sleep_seconds = 0.05F;
    ASSERT_TRUE(ping_init());
    hud_switch(&hud_servers);
  }
  void TearDown() override {
    network_disconnect();
    ping_release();
    ping_lan_port_first = PING_PORT_FIRST;
    ping_lan_port_last = PING_PORT_LAST;
    ping_sleep_seconds = 1.0F;
    server.stop();
    window.close();
  }
  // Frames until the condition holds, at most 10 s.
  template <typename F> static bool frames_until(F done) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
        return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frame();
    return true;
  }
  static int pinged() {
    std::lock_guard<std::mutex> hold(server_list_lock);
    return server_list_count == 1 ? server_list[0].ping : -1;
  }
  // Clicks into the address box, at the left of the row of "Join".
  static bool click_address_box() {
    mu_Command* join = text("Join");
    if (!join)
      return false;
    click_at(settings.window_width / 8 + 30, join->pos.y + 2);
    return true;
  }
  // The tile of the n-th news item as drawn.
  static mu_Command* tile(int n) {
    mu_Command* cmd = nullptr;
    while (mu_next_command(ui(), &cmd))
      if (cmd->type == MU_COMMAND_ICON && cmd->icon == 32 + n)
        return cmd;
    return nullptr;
  }
};

// The news is fetched once a run, so this test comes first when the tests share a process.
// A list address that closes every connection unanswered: the browser waits a few seconds
// before it asks again, and the LAN servers it heard of meanwhile stay listed.
TEST_F(ServersScreen, AFailedListIsAskedForAgainAfterAPauseKeepingLanServers) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, (struct sockaddr*)&address, sizeof(address)), 0);
  ASSERT_EQ(getsockname(listener, (struct sockaddr*)&address, &length), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  std::string dead = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/list";
  snprintf(settings.master_list_url, sizeof(settings.master_list_url), "%s", dead.c_str());
  int asked = 0;
  auto answer = [&] {
    for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0; asked++)
      close(fd);
    return asked;
  };
  hud_switch(&hud_servers);
  ASSERT_TRUE(frames_until([&] { return answer() >= 1; }));
  struct server_entry lan = {};
  snprintf(lan.name, sizeof(lan.name), "lan party");
  snprintf(lan.identifier, sizeof(lan.identifier), "zem://16777343:40000");
  snprintf(lan.country, sizeof(lan.country), "LAN");
  lan.round = servers_lan_round;
  servers_ping_result(&lan, 0.01F, nullptr);
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
    frame();
    answer();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(asked, 1) << "asked again within 1.5 s";
  ASSERT_TRUE(frames_until([&] { return answer() >= 2; }));
  std::lock_guard<std::mutex> hold(server_list_lock);
  ASSERT_EQ(server_list_count, 1);
  EXPECT_STREQ(server_list[0].name, "lan party");
  close(listener);
}

TEST_F(ServersScreen, NewsTileWithAGameAddressJoinsIt) {
  ASSERT_TRUE(frames_until([] { return tile(0) != nullptr; })) << all_text();
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  // Tiles are as tall as the panel's width less a margin times their size, one under the
  // other: the later captions show when the panel is scrolled.
  mu_Command* first = tile(0);
  ASSERT_NE(first, nullptr);
  float text_h = (float)hud_text_height(nullptr);
  int panel_w = first->rect.w + 2 * ui()->style.padding;
  EXPECT_NEAR(first->rect.h, (panel_w - 4.125F * text_h) * 0.5F, 2 * ui()->style.padding + 1);
  int x = first->rect.x + first->rect.w / 2, y = first->rect.y + 20;
  EXPECT_TRUE(scroll_to("Maps of the week", x, y)) << all_text();
  EXPECT_EQ(rgb(text("What is new")), 0xFFFF00u) << "captions in the item's colour";
  for (int k = 0; k < 40; k++) {
    mu_input_scroll(ui(), 0, -50);
    frame();
  }
  frame();
  first = tile(0);
  ASSERT_NE(first, nullptr);
  click_at(x, first->rect.y + 20);
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_TRUE(network_connected);
}

TEST_F(ServersScreen, ListsTheServerWithItsPingAndFlagsAnOutdatedClient) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; })) << all_text();
  EXPECT_STREQ(server_list[0].country, "US");
  EXPECT_NE(text("0 players on 1 servers"), nullptr) << all_text();
  mu_Command* name = text("Corvane local server");
  ASSERT_NE(name, nullptr) << all_text();
  // Nobody is on it: the row is dimmed, its ping green at half brightness.
  EXPECT_EQ(rgb(name), 0x737373u);
  char ping[16];
  snprintf(ping, sizeof(ping), "%ims", pinged());
  mu_Command* ms = beside("Corvane local server", ping);
  ASSERT_NE(ms, nullptr) << all_text();
  EXPECT_EQ(rgb(ms), 0x007F00u);
  // The flag comes from the atlas cell of "US".
  mu_Command* cmd = nullptr;
  bool flag = false;
  while (mu_next_command(ui(), &cmd))
    flag |= cmd->type == MU_COMMAND_ICON && cmd->icon == 64 + texture_flag_lookup("US");
  EXPECT_TRUE(flag);

  // "v0.1.4\n" is not our version.
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  EXPECT_NE(text("NEW CLIENT VERSION AVAILABLE!"), nullptr) << all_text();
  ASSERT_TRUE(click("Close"));
  EXPECT_EQ(servers_outdated, 0);
  EXPECT_EQ(text("NEW CLIENT VERSION AVAILABLE!"), nullptr);

  // Typed text filters the rows by name, address, map or mode.
  struct {
    const char* typed;
    bool shown;
  } filters[] = {{"local", true}, {"flat", true}, {"zem://", true}, {"nowhere", false}};
  for (const auto& f : filters) {
    ASSERT_TRUE(click_address_box());
    for (size_t k = strlen(server_address_input); k > 0; k--)
      key(GLFW_KEY_BACKSPACE);
    type(f.typed);
    frame();
    EXPECT_STREQ(server_address_input, f.typed);
    EXPECT_EQ(text("Corvane local server") != nullptr, f.shown) << "typed " << f.typed;
  }
}

TEST_F(ServersScreen, ColoursFollowThePingAndFullOrEmptyServersAreDimmed) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; }));
  // LAN servers as the ping thread reports them.
  struct {
    const char* name;
    int players, max, ping;
    unsigned name_color, ping_color;
  } cases[] = {
      {"lan fast", 3, 12, 50, 0xE6E6E6, 0x00FF00},  {"lan mid", 3, 12, 110, 0xE6E6E6, 0xFFFF00},
      {"lan mid2", 3, 12, 199, 0xE6E6E6, 0xFFFF00}, {"lan slow", 3, 12, 200, 0xE6E6E6, 0xFF0000},
      {"lan full", 12, 12, 50, 0x737373, 0x007F00}, {"lan empty", 0, 12, 250, 0x737373, 0x7F0000},
  };
  for (const auto& c : cases) {
    struct server_entry e = {};
    snprintf(e.name, sizeof(e.name), "%s", c.name);
    snprintf(e.country, sizeof(e.country), "LAN");
    e.round = servers_lan_round;
    e.players_current = c.players;
    e.players_max = c.max;
    e.ping = c.ping;
    servers_ping_result(&e, c.ping / 1000.0F, nullptr);
  }
  frame();
  for (const auto& c : cases) {
    mu_Command* name = text(c.name);
    ASSERT_NE(name, nullptr) << c.name << "\n" << all_text();
    EXPECT_EQ(rgb(name), c.name_color) << c.name;
    char ping[16];
    snprintf(ping, sizeof(ping), "%ims", c.ping);
    mu_Command* ms = beside(c.name, ping);
    ASSERT_NE(ms, nullptr) << c.name;
    EXPECT_EQ(rgb(ms), c.ping_color) << c.name;
  }
  // LAN servers come first, more players first among them; the listed one last.
  EXPECT_STREQ(server_list[0].name, "lan full");
  EXPECT_STREQ(server_list[6].name, "Corvane local server");
  EXPECT_LT(text("lan full")->pos.y, text("Corvane local server")->pos.y);

  // A column title sorts once by its column (with the version window out of the way).
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  ASSERT_TRUE(click("Name"));
  EXPECT_STREQ(server_list[0].name, "Corvane local server");
  EXPECT_STREQ(server_list[6].name, "lan slow");
  ASSERT_TRUE(click("Ping"));
  EXPECT_STREQ(server_list[0].name, "Corvane local server") << "1 ms or so, the smallest";
  EXPECT_EQ(server_list[6].ping, 250);
}

TEST_F(ServersScreen, ALongListLosesNoCommandsAndScrollsToItsEnd) {
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  for (int k = 0; k < 1000; k++) {
    struct server_entry e = {};
    snprintf(e.name, sizeof(e.name), "lan %04d", k);
    snprintf(e.country, sizeof(e.country), "LAN");
    e.round = servers_lan_round;
    e.players_current = 1;
    e.players_max = 8;
    servers_ping_result(&e, 0.01F, nullptr);
  }
  frame();
  EXPECT_EQ(ui()->dropped_commands, 0);
  EXPECT_NE(text("lan 0000"), nullptr);
  EXPECT_EQ(text("lan 0999"), nullptr);
  EXPECT_NE(text("NEW CLIENT VERSION AVAILABLE!"), nullptr) << "windows after the list still show";
  // Scrolled to the end, the last rows show.
  ASSERT_TRUE(click("Close"));
  mu_Command* first = text("lan 0000");
  ASSERT_NE(first, nullptr);
  mu_input_mousemove(ui(), 150, first->pos.y + 4);
  frame();
  mu_input_scroll(ui(), 0, 1000000);
  frame();
  frame();
  EXPECT_NE(text("lan 0999"), nullptr) << all_text();
  EXPECT_EQ(text("lan 0000"), nullptr);
  EXPECT_EQ(ui()->dropped_commands, 0);
}

TEST_F(ServersScreen, JoinOpensATypedMapFileOffline) {
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  ASSERT_TRUE(click_address_box());
  type(RUN_DIR "/maps/hills.vxl");
  auto solid = [] {
    int n = 0;
    for (int x = 0; x < 512; x += 8)
      for (int y = 0; y < 64; y++)
        n += !map_isair(x, y, 256);
    return n;
  };
  int before = solid();
  // A directory is no map: the browser stays and the world is untouched.
  EXPECT_EQ(servers_join(RUN_DIR "/maps", nullptr), 0);
  EXPECT_EQ(hud_active, &hud_servers);
  EXPECT_EQ(solid(), before);
  ASSERT_TRUE(click("Join"));
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_FALSE(network_connected);
  EXPECT_GT(solid(), before + 64) << "the hills are there";
  EXPECT_EQ(camera_mode, CAMERA_FIRST_PERSON);
  EXPECT_FLOAT_EQ(players[local_player_id].pos[0], 256.0F);
  EXPECT_FLOAT_EQ(players[local_player_id].pos[2], 256.0F);
}

TEST_F(ServersScreen, TheReasonOfALastDisconnectShowsWhileItsBannerLasts) {
  frame();
  EXPECT_EQ(text("Disconnected from server"), nullptr);
  chat_banner("Banned", 10.0F, 0x0000FF);
  frame();
  EXPECT_NE(text("Disconnected from server"), nullptr) << all_text();
  EXPECT_NE(text("Reason:"), nullptr);
  EXPECT_NE(text("Banned"), nullptr);
  banner_duration = 0;
  frame();
  EXPECT_EQ(text("Disconnected from server"), nullptr);
}

TEST_F(ServersScreen, ClickingARowJoinsTheServer) {
  ASSERT_TRUE(frames_until([] { return text("Corvane local server") != nullptr; }));
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  ASSERT_TRUE(click("Corvane local server"));
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_TRUE(network_connected);
}

TEST_F(ServersScreen, TabsLeaveAndReenterTheBrowserWhichFetchesAgain) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; }));
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  ASSERT_TRUE(click("Settings"));
  EXPECT_EQ(hud_active, &hud_settings);
  ASSERT_TRUE(click("Servers"));
  EXPECT_EQ(hud_active, &hud_servers);
  EXPECT_TRUE(frames_until([] { return servers_outdated == 1; })) << "the version is checked again";
  EXPECT_TRUE(frames_until([] { return pinged() >= 0; })) << all_text();
}

} // namespace
