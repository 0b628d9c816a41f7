// The server browser in the real window against the real local server (the program, on free
// ports): its master list, version and news over HTTP, pings over UDP, and joining from a row,
// a news tile or a typed path.
#include "game/chat.h"
#include "game/network_packets.h"
#include "game/session.h"
#include "main.h"
#include "ui_drive.h"

#include "core/file.h"
#include "core/loop.h"
#include "game/camera.h"
#include "game/player.h"
#include "gl_window.h"
#include "hud/hud_connecting.h"
#include "hud/hud_name.h"
#include "hud/hud_servers.h"
#include "net/network.h"
#include "net/network_map.h"
#include "platform/clock.h"
#include "platform/texture.h"
#include "world/map.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ui_drive;

namespace {

// The icons of a favourite's star and of another row's.
enum { ICON_STAR_FILLED = 18, ICON_STAR_HOLLOW = 19 };

// The first text of the last frame that begins with the prefix, or none.
ui_command* text_starting(const char* prefix) {
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_TEXT && strncmp(cmd->text, prefix, strlen(prefix)) == 0)
      return cmd;
  return nullptr;
}

// The icon drawn on the line of a text at y, or none.
ui_command* icon_on_line(int icon, int y) {
  ui_command* cmd = nullptr;
  while (ui_next_command(ui(), &cmd))
    if (cmd->type == UI_COMMAND_ICON && cmd->icon == icon && y >= cmd->rect.y - 4 &&
        y <= cmd->rect.y + cmd->rect.h)
      return cmd;
  return nullptr;
}

// A loopback port where nothing listens (it was free a moment ago).
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, (struct sockaddr*)&address, sizeof(address));
  getsockname(fd, (struct sockaddr*)&address, &length);
  close(fd);
  return ntohs(address.sin_port);
}

unsigned rgb(const ui_command* cmd) {
  return (unsigned)cmd->color.r << 16 | (unsigned)cmd->color.g << 8 | cmd->color.b;
}

// The local server program on ports the system picks, which it names in its first lines.
struct server_process {
  pid_t pid = 0;
  int game_port = 0, http_port = 0, control_port = 0;

  void start() {
    const char* out = "server.out";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    char program[] = RUN_DIR "/localserver";
    // "v0.1.4" and a newline: another version than ours.
    std::string args[] = {"--port", "0",    "--http-port",    "0",       "--control-port", "0",
                          "--kind", "flat", "--version-text", "v0.1.4\n"};
    char* argv[12] = {program};
    for (int k = 0; k < 10; k++)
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
          sscanf(at, "listening on 127.0.0.1 port %d (http %d, control %d", &game_port, &http_port,
                 &control_port);
      }
      if (f)
        fclose(f);
    }
    ASSERT_GT(http_port, 0) << "the local server did not come up";
  }
  // One line of the control channel; true when the server answered "ok".
  bool control(const char* line) const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)control_port);
    std::string sent = std::string(line) + "\n";
    char answer[16] = {};
    bool ok = connect(fd, (struct sockaddr*)&address, sizeof(address)) == 0 &&
              write(fd, sent.data(), sent.size()) == (ssize_t)sent.size() &&
              read(fd, answer, sizeof(answer) - 1) > 0 && strncmp(answer, "ok", 2) == 0;
    close(fd);
    return ok;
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

// A LAN game server as the discovery sees it: a UDP socket on a free loopback port that answers
// every "HELLOLAN" with its description, until it is told to fall silent.
struct lan_responder {
  int fd = -1, port = 0;
  std::atomic<bool> silent{false}, quit{false};
  std::thread thread;

  lan_responder() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(bind(fd, (struct sockaddr*)&address, sizeof(address)), 0);
    EXPECT_EQ(getsockname(fd, (struct sockaddr*)&address, &length), 0);
    port = ntohs(address.sin_port);
    thread = std::thread([this] {
      const char reply[] =
          R"({"name":"lan party","game_mode":"ctf","map":"m","players_current":2,"players_max":8})";
      while (!quit) {
        struct pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, 50) != 1)
          continue;
        char data[64];
        struct sockaddr_in from = {};
        socklen_t from_length = sizeof(from);
        ssize_t n = recvfrom(fd, data, sizeof(data), 0, (struct sockaddr*)&from, &from_length);
        if (n == 8 && memcmp(data, "HELLOLAN", 8) == 0 && !silent)
          sendto(fd, reply, sizeof(reply) - 1, 0, (struct sockaddr*)&from, from_length);
      }
    });
  }
  ~lan_responder() {
    quit = true;
    thread.join();
    close(fd);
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

  // What config.ini holds when the browser is first entered.
  virtual std::string start_config() const {
    return config();
  }
  // Reads config.ini anew with this text, as at a start.
  static void reload(const std::string& text) {
    std::ofstream("config.ini", std::ios::binary) << text;
    config_reload();
  }

  void SetUp() override {
    static bool ready = network_init() && (network_packets_register(), session_init(), true);
    ASSERT_TRUE(ready);
    window.open("[client]\r\nname = Tester\r\n");
    // The server writes what it says in the test's own directory.
    server.start();
    reload(start_config());
    file_dir_create("cache");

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
  // One turn of the real loop's network side and a frame.
  static void loop_frame() {
    main_network_frame();
    frame();
  }
  // Frames of the loop while a join is under way, until the game screen is up.
  static bool frames_until_joined() {
    return frames_until([] {
      main_network_frame();
      return hud_active == &hud_game;
    });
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
  // Clears the address box, or the search box, and types the text into it.
  static void retype(const char* typed, const char* box = "Address") {
    ASSERT_TRUE(click_box(box));
    key(GLFW_KEY_END); // the click put the caret where it landed
    const char* held = strcmp(box, "Address") ? servers_search_input : server_address_input;
    for (size_t k = strlen(held); k > 0; k--)
      key(GLFW_KEY_BACKSPACE);
    type(typed);
    frame();
  }
  // A LAN server as the ping thread reports one, answering the latest round.
  static void add_lan(const char* name, int players, int ping) {
    struct server_entry e = {};
    snprintf(e.name, sizeof(e.name), "%s", name);
    snprintf(e.identifier, sizeof(e.identifier), "zem://16777343:%d", 40000 + name[0]);
    snprintf(e.country, sizeof(e.country), "LAN");
    e.players_current = players;
    e.players_max = 12;
    e.ping = ping;
    e.round = servers_lan_round;
    servers_ping_result(&e, (float)ping / 1000.0F, nullptr);
  }
  // Frames for the given seconds.
  static void frames_for(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static int pinged() {
    std::lock_guard<std::mutex> hold(server_list_lock);
    return server_list_count == 1 ? server_list[0].ping : -1;
  }
  // Clicks into the box behind its label ("Address" or "Search").
  static bool click_box(const char* label) {
    ui_command* l = text(label);
    if (!l)
      return false;
    click_at(l->pos.x + hud_text_width(ui()->style.font, "Address", -1) + 30, l->pos.y + 2);
    return true;
  }
  static bool click_address_box() {
    return click_box("Address");
  }
  // The tile of the n-th news item as drawn.
  static ui_command* tile(int n) {
    ui_command* cmd = nullptr;
    while (ui_next_command(ui(), &cmd))
      if (cmd->type == UI_COMMAND_ICON && cmd->icon == 32 + n)
        return cmd;
    return nullptr;
  }
};

// A list address that closes every connection unanswered: the browser waits a few seconds
// before it asks again, and the LAN servers that keep answering stay listed; one that stops
// answering goes with the next discovery round.
TEST_F(ServersScreen, AFailedListIsAskedForAgainAfterAPauseKeepingLanServers) {
  lan_responder lan;
  ping_release();
  snprintf(settings.lan_broadcast, sizeof(settings.lan_broadcast), "127.0.0.1");
  ping_lan_port_first = ping_lan_port_last = lan.port;
  ASSERT_TRUE(ping_init());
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
  ASSERT_TRUE(frames_until([&] { return answer() >= 1 && text("lan party"); })) << all_text();
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
    frame();
    answer();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(asked, 1) << "asked again within 1.5 s";
  ASSERT_TRUE(frames_until([&] { return answer() >= 2; }));
  // Past the grace of the new round: the server answered it and is still there.
  frames_for(2.0);
  EXPECT_NE(text("lan party"), nullptr) << all_text();
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    ASSERT_EQ(server_list_count, 1);
    EXPECT_STREQ(server_list[0].name, "lan party");
  }
  lan.silent = true;
  EXPECT_TRUE(frames_until([&] {
    answer();
    return text("lan party") == nullptr;
  })) << "a LAN server that stopped answering is still listed";
  EXPECT_GE(asked, 3) << "gone only after a new round";
  close(listener);
}

// The news is fetched once a run: after other tests it comes from a server gone since.
TEST_F(ServersScreen, NewsTileWithAGameAddressJoinsIt) {
  if (gl_run_alone())
    return;
  ASSERT_TRUE(frames_until([] { return tile(0) != nullptr; })) << all_text();
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  // Tiles are as tall as the panel's width less a margin times their size, one under the
  // other: the later captions show when the panel is scrolled.
  ui_command* first = tile(0);
  ASSERT_NE(first, nullptr);
  float text_h = (float)hud_text_height(nullptr);
  int panel_w = first->rect.w + 2 * ui()->style.padding;
  EXPECT_NEAR(first->rect.h, (panel_w - 4.125F * text_h) * 0.5F, 2 * ui()->style.padding + 1);
  int x = first->rect.x + first->rect.w / 2, y = first->rect.y + 20;
  EXPECT_TRUE(scroll_to("Maps of the week", x, y)) << all_text();
  EXPECT_EQ(rgb(text("What is new")), 0xFFFF00u) << "captions in the item's colour";
  for (int k = 0; k < 40; k++) {
    ui_input_scroll(ui(), 0, -50);
    frame();
  }
  frame();
  first = tile(0);
  ASSERT_NE(first, nullptr);
  click_at(x, first->rect.y + 20);
  EXPECT_TRUE(frames_until_joined());
  EXPECT_TRUE(network_connected);
}

TEST_F(ServersScreen, ListsTheServerWithItsPingAndFlagsAnOutdatedClient) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; })) << all_text();
  EXPECT_STREQ(server_list[0].country, "US");
  ui_command* name = text("Corvane local server");
  ASSERT_NE(name, nullptr) << all_text();
  // Nobody is on it: the row is dimmed, its ping green at half brightness.
  EXPECT_EQ(rgb(name), 0x737373u);
  char ping[16];
  snprintf(ping, sizeof(ping), "%ims", pinged());
  ui_command* ms = beside("Corvane local server", ping);
  ASSERT_NE(ms, nullptr) << all_text();
  EXPECT_EQ(rgb(ms), 0x007F00u);
  // The flag comes from the atlas cell of "US".
  ui_command* cmd = nullptr;
  bool flag = false;
  while (ui_next_command(ui(), &cmd))
    flag |= cmd->type == UI_COMMAND_ICON && cmd->icon == 64 + texture_flag_lookup("US");
  EXPECT_TRUE(flag);

  // "v0.1.4\n" is not our version.
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  EXPECT_NE(text("NEW CLIENT VERSION AVAILABLE!"), nullptr) << all_text();
  ASSERT_TRUE(click("Close"));
  EXPECT_EQ(servers_outdated, 0);
  EXPECT_EQ(text("NEW CLIENT VERSION AVAILABLE!"), nullptr);

  // Text in the search box filters the rows by name, address, map or mode, and says how many
  // it hides; what the address box holds filters nothing.
  struct {
    const char* typed;
    const char* box;
    bool shown;
  } filters[] = {{"local", "Search", true},          {"LOCAL", "Search", true},
                 {"Flat", "Search", true},           {"zem://", "Search", true},
                 {"nowhere", "Search", false},       {"", "Search", true},
                 {"maps/hills.vxl", "Address", true}};
  for (const auto& f : filters) {
    retype(f.typed, f.box);
    EXPECT_STREQ(strcmp(f.box, "Search") ? server_address_input : servers_search_input, f.typed);
    EXPECT_EQ(text("Corvane local server") != nullptr, f.shown) << "typed " << f.typed;
    EXPECT_EQ(text("No servers match") != nullptr, !f.shown) << "typed " << f.typed;
    EXPECT_EQ(text("1 server hidden by the filter") != nullptr, !f.shown) << "typed " << f.typed;
  }
  // "Clear filter" shows what the search hid.
  retype("nowhere", "Search");
  ASSERT_TRUE(click("Clear filter"));
  EXPECT_STREQ(servers_search_input, "");
  EXPECT_NE(text("Corvane local server"), nullptr) << all_text();
  EXPECT_EQ(text("1 server hidden by the filter"), nullptr);
}

// The status between the tabs and the Console button is never cut off: where the whole of it
// does not fit, the server count stands alone.
TEST_F(ServersScreen, TheStatusFitsBetweenTheTabsAndTheConsoleButton) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; })) << all_text();
  const char* full = "0 players on 1 server";
  struct {
    int w, h;
    float scale;
    const char* shown;
  } cases[] = {{800, 600, 0, "1 server"},
               {1280, 720, 0, full},
               {1920, 1080, 0, full},
               {800, 600, 0.75F, full},
               {1024, 768, 0, "1 server"}};
  for (const auto& c : cases) {
    settings.window_width = c.w;
    settings.window_height = c.h;
    settings.ui_scale = c.scale;
    frame();
    frame();
    std::string at =
        std::to_string(c.w) + "x" + std::to_string(c.h) + " at scale " + std::to_string(c.scale);
    ui_command* status = text(c.shown);
    ui_command* console = text("Console");
    ASSERT_NE(status, nullptr) << at << "\n" << all_text();
    ASSERT_NE(console, nullptr) << at;
    EXPECT_EQ(strcmp(c.shown, full) && text(full), false) << at;
    int end = status->pos.x + hud_text_width(ui()->style.font, c.shown, -1);
    EXPECT_LT(end, console->pos.x) << at;
    EXPECT_LE(end, c.w) << at;
  }
  settings.window_width = 800;
  settings.window_height = 600;
  settings.ui_scale = 0;
}

// The search text stays in its box when the browser is left and entered again, and is kept in
// config.ini for the next start; the address box's is not.
TEST_F(ServersScreen, TheFilterSurvivesReentryAndIsKeptInConfig) {
  ASSERT_TRUE(frames_until([] { return text("Corvane local server") != nullptr; }));
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  retype("nowhere", "Search");
  retype("somewhere");
  ASSERT_TRUE(click("Settings"));
  ASSERT_TRUE(click("Servers"));
  EXPECT_STREQ(servers_search_input, "nowhere");
  ASSERT_TRUE(frames_until([] { return text("No servers match") != nullptr; })) << all_text();
  frames_for(1.2);
  std::ifstream in("config.ini");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(saved.find("server_filter                  = nowhere\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("somewhere"), std::string::npos) << saved;
  settings_defaults(&settings);
  config_reload();
  hud_switch(&hud_servers);
  EXPECT_STREQ(servers_search_input, "nowhere");
}

// The first start: config.ini names no player.
struct ServersFirstStart : ServersScreen {
  std::string start_config() const override {
    std::string text = config();
    return text.replace(text.find("name = Tester\r\n"), 15, "");
  }
};

// While the name is the default the browser asks for one, once a run, with the login name in
// the box: OK or Return keeps what the box holds (and config.ini), Skip or Esc keeps the
// default and nothing is written.
TEST_F(ServersFirstStart, TheDefaultNameAsksForANameOnceARun) {
  setenv("USER", "tester_1", 1);
  const struct {
    const char* how;
    const char* kept; // the name afterwards, written into config.ini unless the default
  } cases[] = {
      {"OK", "tester_1"}, {"typed", "Alice"}, {"Skip", "DEV_CLIENT"}, {"Esc", "DEV_CLIENT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    settings_defaults(&settings); // as at a start
    reload(start_config());
    hud_name_phase = 0;
    hud_switch(&hud_servers);
    frame();
    ASSERT_STREQ(settings.name, "DEV_CLIENT");
    ASSERT_NE(text("Choose your name"), nullptr) << all_text();
    ASSERT_NE(text("tester_1"), nullptr) << "the suggestion is in the box";
    if (!strcmp(c.how, "typed")) {
      ui_command* box = text("tester_1");
      click_at(box->pos.x + 2, box->pos.y + 2);
      key(GLFW_KEY_END); // the click put the caret where it landed
      for (int k = 0; k < 8; k++)
        key(GLFW_KEY_BACKSPACE);
      type(" Alice ");
      key(GLFW_KEY_ENTER);
    } else if (!strcmp(c.how, "Esc")) {
      key(GLFW_KEY_ESCAPE);
    } else {
      ASSERT_TRUE(click(c.how));
    }
    frame();
    EXPECT_EQ(text("Choose your name"), nullptr) << all_text();
    EXPECT_STREQ(settings.name, c.kept);
    std::ifstream in("config.ini");
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    bool written = saved.find("name                           = " + std::string(c.kept) + "\r\n") !=
                   std::string::npos;
    EXPECT_EQ(written, strcmp(c.kept, "DEV_CLIENT") != 0) << saved;
    // Entering the browser again in this run asks nothing.
    hud_switch(&hud_servers);
    frame();
    EXPECT_EQ(text("Choose your name"), nullptr);
  }
  unsetenv("USER");
}

// The name window ends a little under its buttons at every size: no empty stretch below them.
TEST_F(ServersFirstStart, TheNameWindowFitsItsContent) {
  settings_defaults(&settings); // as at a start
  reload(start_config());
  for (auto [w, h] : {std::pair{800, 600}, {1280, 720}, {1920, 1080}}) {
    settings.window_width = w;
    settings.window_height = h;
    hud_name_phase = 0;
    hud_switch(&hud_servers);
    frame();
    frame();
    std::string at = std::to_string(w) + "x" + std::to_string(h);
    ui_command* title = text("Choose your name");
    ui_command* ok = text("OK");
    ASSERT_NE(title, nullptr) << at << "\n" << all_text();
    ASSERT_NE(ok, nullptr) << at;
    // The window: the biggest rectangle under the title that is not the browser's own; the
    // button: the smallest one under its text.
    ui_command* cmd = nullptr;
    ui_rect window = {}, button = {0, 0, w, h};
    auto under = [](const ui_rect& r, ui_vec2 p) {
      return r.x <= p.x && r.y <= p.y && p.x < r.x + r.w && p.y < r.y + r.h;
    };
    while (ui_next_command(ui(), &cmd)) {
      if (cmd->type != UI_COMMAND_RECT || cmd->rect.w >= w / 2)
        continue;
      if (under(cmd->rect, title->pos) && cmd->rect.h > window.h)
        window = cmd->rect;
      if (under(cmd->rect, ok->pos) && cmd->rect.w * cmd->rect.h < button.w * button.h)
        button = cmd->rect;
    }
    int below = (window.y + window.h) - (button.y + button.h);
    EXPECT_GE(below, 0) << at << ": the buttons lie inside";
    EXPECT_LE(below, 2 * ui()->style.padding + ui()->style.spacing) << at;
  }
  settings.window_width = 800;
  settings.window_height = 600;
}

// A name of the player's own asks nothing.
TEST_F(ServersScreen, AChosenNameAsksNothing) {
  frame();
  frame();
  EXPECT_STREQ(settings.name, "Tester");
  EXPECT_EQ(text("Choose your name"), nullptr);
}

// The browser started with a list and news where nothing listens, a version that is missing,
// and a favourite: the local server under another name and address form.
struct ServersUnreachable : ServersScreen {
  std::string start_config() const override {
    std::string base = "http://127.0.0.1:" + std::to_string(server.http_port);
    std::string dead = "http://127.0.0.1:" + std::to_string(free_port());
    return "[client]\r\nname = Tester\r\nmaster_list_url = " + dead +
           "/serverlist.json\r\nversion_url = " + base + "/missing\r\nnews_url = " + dead +
           "/news.json\r\n[favourites]\r\nserver = zem://127.0.0.1:" +
           std::to_string(server.game_port) + " My own server\r\n";
  }
};

// A list, version and news that cannot be had say why, and the list when it is asked for again;
// the favourites in config.ini are listed all the same, pinged, and can be joined.
// The news is fetched once a run, so it is asked for only in a process that has not had it.
TEST_F(ServersUnreachable, DownloadsThatFailSayWhyAndFavouritesStayJoinable) {
  if (gl_run_alone())
    return;
  ASSERT_TRUE(frames_until([] {
    return text_starting("Could not fetch the server list: connection refused, retrying in ");
  })) << all_text();
  EXPECT_TRUE(frames_until([] {
    return text("Could not check for a newer version: status 404 Not Found") != nullptr;
  })) << all_text();
  EXPECT_NE(text("Could not fetch the news: connection refused"), nullptr) << all_text();
  EXPECT_EQ(text("Fetching servers..."), nullptr);
  // The favourite, with a filled star, answers its ping.
  ASSERT_TRUE(frames_until([] {
    ui_command* name = text("My own server");
    return name && icon_on_line(ICON_STAR_FILLED, name->pos.y) && !beside("My own server", "?");
  })) << all_text();
  // The line counts down to the next try and the list is asked again.
  ui_command* notice = text_starting("Could not fetch the server list: ");
  ASSERT_NE(notice, nullptr);
  std::string first = notice->text;
  EXPECT_TRUE(frames_until([&] {
    ui_command* now = text_starting("Could not fetch the server list: ");
    return now && first != now->text;
  }));
  ASSERT_TRUE(double_click("My own server"));
  EXPECT_TRUE(frames_until_joined());
  EXPECT_TRUE(network_connected);
}

// A click on a row's star makes it a favourite: it moves to the top with a filled star, is
// written to config.ini, and stays when only the favourites are shown; a second click undoes it.
TEST_F(ServersScreen, StarsMarkFavouritesWhichComeFirstAndAreKept) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; }));
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  add_lan("a lan server", 3, 40);
  frame();
  EXPECT_LT(text("a lan server")->pos.y, text("Corvane local server")->pos.y);
  ui_command* star = icon_on_line(ICON_STAR_HOLLOW, text("Corvane local server")->pos.y);
  ASSERT_NE(star, nullptr);
  click_at(star->rect.x + star->rect.w / 2, star->rect.y + star->rect.h / 2);
  EXPECT_EQ(hud_active, &hud_servers) << "the star does not join";
  EXPECT_LT(text("Corvane local server")->pos.y, text("a lan server")->pos.y);
  EXPECT_NE(icon_on_line(ICON_STAR_FILLED, text("Corvane local server")->pos.y), nullptr);
  std::ifstream in("config.ini");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  std::string line =
      "server                         = zem://16777343:" + std::to_string(server.game_port) +
      " Corvane local server\r\n";
  EXPECT_NE(saved.find("[favourites]\r\n" + line), std::string::npos) << saved;
  EXPECT_NE(saved.find("name                           = Tester\r\n"), std::string::npos);

  ASSERT_TRUE(click("Favourites"));
  EXPECT_EQ(servers_favourites_only, 1);
  EXPECT_NE(text("Corvane local server"), nullptr);
  EXPECT_EQ(text("a lan server"), nullptr);
  star = icon_on_line(ICON_STAR_FILLED, text("Corvane local server")->pos.y);
  ASSERT_NE(star, nullptr);
  click_at(star->rect.x + star->rect.w / 2, star->rect.y + star->rect.h / 2);
  EXPECT_EQ(text("Corvane local server"), nullptr);
  EXPECT_NE(text("No servers match"), nullptr) << all_text();
  EXPECT_FALSE(servers_is_favourite(server_list[0].identifier));
  ASSERT_TRUE(click("Favourites"));
  EXPECT_NE(text("Corvane local server"), nullptr);
}

// A column title sorts by it, the title is marked, and a second click reverses; pings that
// arrive later keep the order, and config.ini keeps it for the next start.
TEST_F(ServersScreen, ColumnsSortBothWaysAndTheOrderHoldsAndIsKept) {
  ASSERT_TRUE(frames_until([] { return pinged() >= 0; }));
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  add_lan("b lan", 1, 40);
  add_lan("a lan", 5, 90);
  add_lan("c lan", 3, 20);
  frame();
  auto order = [] {
    std::vector<std::string> rows;
    for (const char* name : {"Corvane local server", "a lan", "b lan", "c lan"})
      rows.emplace_back(name);
    std::sort(rows.begin(), rows.end(), [](const std::string& x, const std::string& y) {
      return text(x.c_str())->pos.y < text(y.c_str())->pos.y;
    });
    return rows;
  };
  ASSERT_TRUE(click("Name"));
  EXPECT_NE(text("Name ^"), nullptr) << all_text();
  EXPECT_EQ(order(), (std::vector<std::string>{"Corvane local server", "a lan", "b lan", "c lan"}));
  ASSERT_TRUE(click("Name ^"));
  EXPECT_NE(text("Name v"), nullptr);
  EXPECT_EQ(text("Name ^"), nullptr);
  std::vector<std::string> reversed = {"c lan", "b lan", "a lan", "Corvane local server"};
  EXPECT_EQ(order(), reversed);
  servers_ping_result(nullptr, 0.5F, server_list[3].identifier);
  add_lan("a lan", 5, 10);
  frame();
  EXPECT_EQ(order(), reversed) << "pings and LAN replies keep the chosen order";
  ASSERT_TRUE(click("Players"));
  EXPECT_NE(text("Players v"), nullptr) << "more players first at the first click";
  EXPECT_EQ(order(), (std::vector<std::string>{"a lan", "c lan", "b lan", "Corvane local server"}));

  settings_defaults(&settings);
  config_reload();
  EXPECT_STREQ(settings.server_sort, "players");
  EXPECT_EQ(settings.server_sort_descending, 1);
}

// "Quit" at the bottom ends the main loop. The window's contents fit it, so nothing scrolls and
// the button stays put from frame to frame; a click that arrives within one frame, as a
// quick click of a real mouse does, hits it.
TEST_F(ServersScreen, QuitEndsTheMainLoop) {
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  for (int k = 0; k < 3; k++) {
    ui_command* before = text("Quit");
    ASSERT_NE(before, nullptr) << all_text();
    ui_vec2 at = before->pos;
    frame();
    EXPECT_EQ(text("Quit")->pos.y, at.y) << "frame " << k;
  }
  EXPECT_FALSE(window_should_close());
  ui_command* quit = text("Quit");
  int x = quit->pos.x + 2, y = quit->pos.y + 2;
  ui_input_mousemove(ui(), x, y);
  ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
  ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
  frame();
  EXPECT_TRUE(window_should_close());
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
    ui_command* name = text(c.name);
    ASSERT_NE(name, nullptr) << c.name << "\n" << all_text();
    EXPECT_EQ(rgb(name), c.name_color) << c.name;
    char ping[16];
    snprintf(ping, sizeof(ping), "%ims", c.ping);
    ui_command* ms = beside(c.name, ping);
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
  ui_command* first = text("lan 0000");
  ASSERT_NE(first, nullptr);
  ui_input_mousemove(ui(), 150, first->pos.y + 4);
  frame();
  ui_input_scroll(ui(), 0, 1000000);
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
  // What is no whole map, or no regular file, is refused in a message window that names it;
  // the browser stays and the world is untouched.
  std::ifstream in(RUN_DIR "/maps/hills.vxl", std::ios::binary);
  std::string hills((std::istreambuf_iterator<char>(in)), {});
  std::ofstream("empty.vxl");
  std::ofstream("cut.vxl", std::ios::binary) << hills.substr(0, hills.size() / 3);
  std::ofstream("twice.vxl", std::ios::binary) << hills << hills;
  std::ofstream("noise.vxl", std::ios::binary) << std::string(70000, '\x5a');
  ASSERT_EQ(mkfifo("fifo.vxl", 0644), 0);
  ASSERT_EQ(mkdir("folder.vxl", 0755), 0);
  ASSERT_EQ(symlink("loop.vxl", "loop.vxl"), 0);
  ASSERT_EQ(symlink("gone.vxl", "dangling.vxl"), 0);
  struct {
    const char* typed;
    const char* shown;
  } refused[] = {
      {"empty.vxl", "Not a valid map: empty.vxl"},
      {"cut.vxl", "Not a valid map: cut.vxl"},
      {"twice.vxl", "Not a valid map: twice.vxl"},
      {"noise.vxl", "Not a valid map: noise.vxl"},
      {"fifo.vxl", "Not a valid map: fifo.vxl"},
      {"folder.vxl", "Not a valid map: folder.vxl"},
      {"/dev/zero", "Not a valid map: /dev/zero"},
      {"loop.vxl", "Not a valid map: loop.vxl"},
      {"dangling.vxl", "Not a valid map: dangling.vxl"},
      {"nowhere.vxl", "No such file: nowhere.vxl"},
      {"maps/nowhere", "No such file: maps/nowhere"},
      {"no where", "Not a server address or a map file: no where"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(servers_join(r.typed, nullptr), 0) << r.typed;
    frame();
    EXPECT_EQ(hud_active, &hud_servers) << r.typed;
    EXPECT_NE(text(r.shown), nullptr) << r.typed << "\n" << all_text();
    ASSERT_TRUE(click("Close"));
    frame();
    EXPECT_EQ(text(r.shown), nullptr) << "closed";
  }
  EXPECT_EQ(solid(), before);
  ASSERT_TRUE(click("Join"));
  EXPECT_EQ(hud_active, &hud_game);
  EXPECT_FALSE(network_connected);
  EXPECT_GT(solid(), before + 64) << "the hills are there";
  EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
  EXPECT_FLOAT_EQ(players[local_player.id].pos[0], 256.0F);
  EXPECT_FLOAT_EQ(players[local_player.id].pos[2], 256.0F);
}

// Why the last connection ended stays over the browser after its banner is gone, until Close
// or Esc.
TEST_F(ServersScreen, TheReasonOfALastDisconnectStaysUntilCloseOrEsc) {
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  EXPECT_EQ(text("Disconnected from server"), nullptr);
  for (bool by_esc : {false, true}) {
    SCOPED_TRACE(by_esc ? "Esc" : "Close");
    chat_banner("Banned", 0.2F, 0x0000FF);
    frame();
    EXPECT_NE(text("Disconnected from server"), nullptr) << all_text();
    EXPECT_NE(text("Reason:"), nullptr);
    EXPECT_NE(text("Banned"), nullptr);
    frames_for(0.4);
    EXPECT_NE(text("Banned"), nullptr) << "the banner is over, the window stays";
    if (by_esc)
      key(GLFW_KEY_ESCAPE);
    else
      ASSERT_TRUE(click("Close"));
    frame();
    EXPECT_EQ(text("Disconnected from server"), nullptr) << all_text();
  }
}

// A game the server ends says why over the browser until it is closed; one the player leaves
// (Esc, then Y) shows no reason, whatever banner the game showed last.
TEST_F(ServersScreen, AKickShowsItsReasonAndLeavingShowsNone) {
  for (bool kicked : {false, true}) {
    SCOPED_TRACE(kicked ? "kicked" : "left");
    ASSERT_TRUE(frames_until(
        [] { return text("Corvane local server") != nullptr && servers_outdated == 1; }));
    ASSERT_TRUE(click("Close"));
    ASSERT_TRUE(double_click("Corvane local server"));
    // Past the connection's first second, in which a close means another version to try.
    ASSERT_TRUE(frames_until([] {
      main_network_frame();
      return hud_active == &hud_game && network_connect_state() == NETWORK_CONNECT_NONE;
    }));
    if (kicked) {
      ASSERT_TRUE(server.control(("kick " + std::to_string(local_player.id) + " 10").c_str()));
      ASSERT_TRUE(frames_until([] {
        main_network_frame();
        return hud_active == &hud_servers;
      }));
    } else {
      chat_banner("Welcome to the game", 10.0F, 0x0000FF);
      for (int id : {BIND_QUIT_GAME, BIND_YES}) {
        hud_game.on_key(id, GLFW_PRESS, 0, 0);
        hud_game.on_key(id, GLFW_RELEASE, 0, 0);
      }
      ASSERT_EQ(hud_active, &hud_servers);
    }
    frames_for(0.3);
    EXPECT_EQ(text("Disconnected from server") != nullptr, kicked) << all_text();
    EXPECT_EQ(text("Kicked") != nullptr, kicked);
    if (kicked)
      ASSERT_TRUE(click("Close"));
  }
}

// A click on a row selects it (its address goes into the address box) and joins nothing, nor
// does a second click a while later; "Join" then joins it, or a double click does.
TEST_F(ServersScreen, AClickSelectsARowAndJoinOrADoubleClickJoinsIt) {
  std::string address = "zem://16777343:" + std::to_string(server.game_port);
  std::string connecting = "Connecting to " + address + "...";
  for (bool by_double_click : {false, true}) {
    SCOPED_TRACE(by_double_click ? "double click" : "Join");
    server_address_input[0] = 0;
    ASSERT_TRUE(frames_until(
        [] { return text("Corvane local server") != nullptr && servers_outdated == 1; }));
    ASSERT_TRUE(click("Close"));
    if (by_double_click) {
      ASSERT_TRUE(double_click("Corvane local server"));
    } else {
      ASSERT_TRUE(click("Corvane local server"));
      EXPECT_EQ(std::string(server_address_input), address);
      EXPECT_EQ(text(connecting.c_str()), nullptr) << all_text();
      ui_command* row = text("Corvane local server");
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->color.b, 120) << "the selected row stands out";
      frames_for(0.6);
      ASSERT_TRUE(click("Corvane local server"));
      EXPECT_EQ(text(connecting.c_str()), nullptr) << "a slow second click only selects";
      ASSERT_TRUE(click("Join"));
    }
    EXPECT_NE(text(connecting.c_str()), nullptr) << all_text();
    EXPECT_TRUE(frames_until_joined());
    EXPECT_TRUE(network_connected);
    hud_switch(&hud_servers);
  }
}

// Left of the main window only the background shows: the image at half brightness, one tile
// per 512 pixels, moved left and up by two pixels every 1/8 s of the clock.
TEST_F(ServersScreen, TheBackgroundIsTheImageAtHalfBrightnessMovingWithTheClock) {
  // The image as its file holds it: the GL keeps the texture's only copy.
  size_t size = 0;
  uint8_t* png = file_load(RUN_DIR "/png/ui/bg.png", &size);
  int width = 0, height = 0;
  std::unique_ptr<uint8_t, decltype(&free)> pixels(texture_decode_png(png, size, &width, &height),
                                                   &free);
  free(png);
  const uint8_t* image = pixels.get();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(width, 512);
  ASSERT_EQ(texture_ui_bg.width, 512);
  std::vector<int> offsets;
  while (offsets.size() < 2) {
    int step = (int)floorf(clock_now() * 8);
    frame();
    if ((int)floorf(clock_now() * 8) != step || (!offsets.empty() && offsets[0] == step * 2))
      continue; // the step changed while drawing, or is the one seen already
    int offset = step * 2 % 512;
    offsets.push_back(offset);
    for (int y : {0, 299, 599}) {
      for (int x : {0, 45, 90}) {
        uint8_t got[4];
        glReadPixels(x, settings.window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        const uint8_t* texel = image + (((y + offset) % 512) * 512 + (x + offset) % 512) * 4;
        for (int c = 0; c < 3; c++)
          EXPECT_EQ(got[c], texel[c] / 2)
              << x << "," << y << " channel " << c << " offset " << offset;
      }
    }
  }
}

// The blocks of the centre column, bottom up: which map the world holds.
std::string centre_column() {
  std::string column;
  for (int y = 0; y < map_size_y; y++)
    column += map_isair(256, y, 256) ? '.' : '#';
  return column;
}

// A server joined before has its map in the cache: the world shows within 300 ms of the double
// click on its row, through the real loop and its pacing, while the connection's first second (in
// which a server may still refuse the version) runs behind the game screen.
TEST_F(ServersScreen, AServerWhoseMapIsCachedShowsItsWorldWithin300ms) {
  auto row_shown = [] { return text("Corvane local server") != nullptr && servers_outdated == 1; };
  struct loop_timing timing = {};
  timing.last = clock_now();
  const std::string empty = centre_column();
  std::string served;
  for (int round = 0; round < 4; round++) {
    ASSERT_TRUE(frames_until(row_shown)) << all_text();
    ASSERT_TRUE(click("Close"));
    ui_command* row = text("Corvane local server");
    ASSERT_NE(row, nullptr);
    int x = row->pos.x + 2, y = row->pos.y + 2;
    // Whatever shows next is the server's map.
    map_load(nullptr, 0);
    // A double click as the input handlers pass it on: the pointer arrives, the first click
    // selects the row, and the second presses, a frame each; the join starts in the frame
    // after it lets go.
    ui_input_mousemove(ui(), x, y);
    input_event_count++;
    main_frame(&timing);
    ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
    main_frame(&timing);
    ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
    main_frame(&timing);
    ui_input_mousedown(ui(), x, y, UI_MOUSE_LEFT);
    input_event_count++;
    main_frame(&timing);
    ui_input_mouseup(ui(), x, y, UI_MOUSE_LEFT);
    input_event_count++;
    auto start = std::chrono::steady_clock::now();
    // Until the end of the first turn whose frame draws the world: the game screen with its map,
    // not the loading screen (that turn's swap and wait counted too).
    for (int k = 0; k < 600; k++) {
      bool world = hud_active == &hud_game && !network_map_downloading;
      main_frame(&timing);
      if (world)
        break;
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(hud_active, &hud_game);
    ASSERT_FALSE(network_map_downloading);
    EXPECT_TRUE(network_connected);
    if (round == 0) {
      EXPECT_GT(network_map_received, 1000u) << "the first join downloads the map";
      served = centre_column();
      EXPECT_NE(served, empty);
    } else {
      EXPECT_EQ(network_map_received, 0u) << "the map comes from the cache";
      EXPECT_EQ(centre_column(), served);
      EXPECT_LT(ms, 300) << "round " << round;
      printf("the cached map's world showed %.0f ms after the click\n", ms);
    }
    // The first second passes in game; then back to the browser for the next join.
    ASSERT_TRUE(frames_until([] {
      main_network_frame();
      return network_connect_state() == NETWORK_CONNECT_NONE;
    }));
    EXPECT_TRUE(network_connected);
    hud_switch(&hud_servers);
    EXPECT_FALSE(network_connected);
  }
}

// A server that closes the connection within its first second: the game screen, up as soon as
// the connection was, gives way to the connecting window again and version 4 is tried; nothing
// the closed connection brought stays (its team menu), and the map's transfer starts over.
TEST_F(ServersScreen, AConnectionClosedInItsFirstSecondIsTriedAgainWithVersion4) {
  const struct {
    const char* label;
    bool after_state; // closed by a kick once the map and state came, or refused at once
  } cases[] = {
      // The first downloads the map, so that the second has it within the first second.
      {"version 3 refused at once", false},
      {"closed with the reason 3 after the map and state", true},
  };
  std::string connecting =
      "Connecting to zem://16777343:" + std::to_string(server.game_port) + "...";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    session_close_menu(); // what an earlier game left
    banner_text[0] = 0;
    ASSERT_TRUE(server.control(c.after_state ? "set refuse-v3 off" : "set refuse-v3 on"));
    ASSERT_TRUE(frames_until(
        [] { return text("Corvane local server") != nullptr && servers_outdated == 1; }));
    ASSERT_TRUE(click("Close"));
    ASSERT_TRUE(double_click("Corvane local server"));
    if (c.after_state) {
      ASSERT_TRUE(frames_until([] {
        main_network_frame();
        return hud_active == &hud_game && !network_map_downloading;
      }));
      ASSERT_EQ(network_connect_state(), NETWORK_CONNECT_UP) << "within the first second";
      EXPECT_EQ(session.menu, 1) << "the state came";
      ASSERT_TRUE(server.control(("kick " + std::to_string(local_player.id) + " 3").c_str()));
    }
    // The frame that takes the close: version 4 is asked for, behind the connecting window.
    ASSERT_TRUE(frames_until([] {
      main_network_frame();
      return strcmp(banner_text, "Wrong protocol") == 0;
    }));
    EXPECT_EQ(hud_active, &hud_servers);
    EXPECT_NE(text(connecting.c_str()), nullptr) << all_text();
    EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
    EXPECT_FALSE(network_connected);
    EXPECT_FALSE(network_map_downloading);
    EXPECT_EQ(session.menu, 0);
    // Version 4 joins, and its map and state arrive anew.
    ASSERT_TRUE(frames_until([] {
      main_network_frame();
      return hud_active == &hud_game && network_connect_state() == NETWORK_CONNECT_NONE;
    }));
    EXPECT_TRUE(network_connected);
    EXPECT_FALSE(network_map_downloading);
    EXPECT_EQ(session.menu, 1);
    hud_switch(&hud_servers);
  }
}

// A port where nothing answers: bound and left silent for the test's length.
struct silent_port {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  silent_port() {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd, (sockaddr*)&address, sizeof(address)) == 0 &&
        getsockname(fd, (sockaddr*)&address, &size) == 0)
      port = ntohs(address.sin_port);
  }
  ~silent_port() {
    close(fd);
  }
};

TEST_F(ServersScreen, JoiningNobodyKeepsDrawingCancelsAtOnceAndKeepsTheAddress) {
  silent_port nobody;
  ASSERT_GT(nobody.port, 0);
  std::string address = "zem://127.0.0.1:" + std::to_string(nobody.port);
  ASSERT_TRUE(frames_until([] { return servers_outdated == 1; }));
  ASSERT_TRUE(click("Close"));
  retype(address.c_str());
  ASSERT_TRUE(click("Join"));
  std::string connecting = "Connecting to " + address + "...";
  // Every frame of the attempt is a short one: nothing waits for the server.
  for (int k = 0; k < 20; k++) {
    auto start = std::chrono::steady_clock::now();
    loop_frame();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(text(connecting.c_str()), nullptr) << all_text();
  // Cancel ends the attempt in the same frame.
  ASSERT_TRUE(click("Cancel"));
  EXPECT_EQ(text(connecting.c_str()), nullptr) << all_text();
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  EXPECT_EQ(hud_active, &hud_servers);
  EXPECT_EQ(std::string(server_address_input), address);

  // Again, to the end: both protocol versions go unanswered; the reason stays until closed,
  // and Esc closes it.
  ASSERT_TRUE(click("Join"));
  ASSERT_TRUE(frames_until([&] {
    loop_frame();
    return text("Could not connect") != nullptr;
  })) << all_text();
  EXPECT_NE(text("Reason: No response"), nullptr) << all_text();
  EXPECT_EQ(text("Disconnected from server"), nullptr) << "one window for one failure";
  EXPECT_EQ(std::string(server_address_input), address);
  loop_frame();
  EXPECT_NE(text("Could not connect"), nullptr) << "shown until dismissed";
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(text("Could not connect"), nullptr) << all_text();
  EXPECT_EQ(hud_active, &hud_servers);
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

// A name typed to join is looked up behind the window, which says so; Cancel ends it at
// once. A name that is not known fails as soon as the look-up says so, naming it. The resolver
// stands in for the system's: no name is looked up for real.
static std::atomic<bool> lookup_released;
static bool resolve_when_released(const char* name, uint32_t* address) {
  while (!lookup_released)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return strcmp(name, "game.test") == 0 && network_host_literal("127.0.0.1", address);
}

TEST_F(ServersScreen, ANameIsLookedUpBehindTheWindowAndAnUnknownOneIsNamed) {
  lookup_released = false;
  network_resolve = resolve_when_released;
  std::string address = "game.test:" + std::to_string(server.game_port);
  ASSERT_EQ(servers_join(address.c_str(), nullptr), 1);
  for (int k = 0; k < 5; k++)
    loop_frame();
  EXPECT_NE(text("Looking up game.test..."), nullptr) << all_text();
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_PENDING);
  ASSERT_TRUE(click("Cancel"));
  EXPECT_EQ(text("Looking up game.test..."), nullptr) << all_text();
  EXPECT_EQ(network_connect_state(), NETWORK_CONNECT_NONE);
  lookup_released = true;

  ASSERT_EQ(servers_join("nosuch.test", nullptr), 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(frames_until([] {
    loop_frame();
    return text("Could not connect") != nullptr;
  })) << all_text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_NE(text("Reason: Unknown host: nosuch.test"), nullptr) << all_text();
  ASSERT_TRUE(click("Close"));

  // Looked up, the name joins the server at its address.
  ASSERT_EQ(servers_join(address.c_str(), nullptr), 1);
  EXPECT_TRUE(frames_until_joined()) << all_text();
}

} // namespace
