// The game's messages byte for byte, both ways. What the client sends is triggered through the
// code the game calls (keys and buttons, the tools, the once-a-frame sender, the handlers that
// answer) and caught by an ENet host of the test's own on a free loopback port; what it reads
// goes through the message table, and each row checks the state it leaves. The bytes are
// written out here, with values that make a swapped field, a mirrored axis, a lost sign, a
// reversed colour or an off-by-one show.
#include "game/match.h"
#include "game/network_packets.h"

#include "build_info.h"
#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "hex_bytes.h"
#include "hud/hud.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/model.h"
#include "reset_fixture.h"
#include "vxlgen.h"
#include "world/map.h"
#include "world/map_collapse.h"

#include <GLFW/glfw3.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <enet/enet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> bytes;

// The server end: an ENet host on 127.0.0.1, serviced on its own thread, keeping every message
// its newest peer sent.
struct wire_server {
  ENetHost* host = nullptr;
  int port = 0;
  std::thread thread;
  std::atomic<bool> running{false};
  std::mutex mutex;
  std::vector<bytes> received; // guarded by mutex
  int connects = 0;            // guarded by mutex

  bool start() {
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    host = enet_host_create(&address, 4, 1, 0, 0);
    if (!host || enet_host_compress_with_range_coder(host) != 0 ||
        enet_socket_get_address(host->socket, &address) != 0)
      return false;
    port = address.port;
    running = true;
    thread = std::thread([this] { serve(); });
    return true;
  }
  void serve() {
    ENetPeer* newest = nullptr;
    while (running) {
      ENetEvent event;
      if (enet_host_service(host, &event, 2) <= 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex);
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        newest = event.peer;
        received.clear();
        connects++;
      } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        if (event.peer == newest)
          received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
      }
    }
  }
  void stop() {
    if (!host)
      return;
    running = false;
    if (thread.joinable())
      thread.join();
    enet_host_destroy(host);
    host = nullptr;
  }
  int connections() {
    std::lock_guard<std::mutex> lock(mutex);
    return connects;
  }
  std::vector<bytes> take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<bytes> out;
    out.swap(received);
    return out;
  }
};

// Who plays in every row: the local player 5 (team 0, SMG) and player 7 (team 1, shotgun),
// teams "Blue" and "Green" of different colours.
constexpr uint8_t LOCAL = 5, OTHER = 7;

struct player* put_player(int id, int team, const char* name, float x, float y, float z) {
  struct player* p = test_player_slot(id);
  p->connected = p->alive = 1;
  p->team = (uint8_t)team;
  snprintf(p->name, sizeof(p->name), "%s", name);
  const float pos[3] = {x, y, z};
  memcpy(p->pos, pos, sizeof(pos));
  memcpy(p->visual_pos, pos, sizeof(pos));
  p->orientation[0] = p->orientation_smooth[0] = 1;
  p->held_tool = TOOL_GUN;
  p->walk_time = clock_now();
  return p;
}

void arrange_game() {
  local_set_id(LOCAL);
  struct player* local = put_player(LOCAL, 0, "Tess", 90, 30, 80);
  local->weapon = 1;
  local->tool_use_time = -100;
  local->primary_time = local->secondary_time = -5;
  struct player* other = put_player(OTHER, 1, "Ola", 50, 30, 60);
  other->weapon = 2;
  other->score = 3;
  other->primary_time = other->secondary_time = -5;
  const uint8_t color[3] = {0x21, 0x43, 0x65};
  memcpy(other->block_color, color, 3);
  test_match([&](auto& mr) {
    snprintf(mr.team_1.name, sizeof(mr.team_1.name), "Blue");
    snprintf(mr.team_2.name, sizeof(mr.team_2.name), "Green");
    mr.team_1.red = 1, mr.team_1.green = 2, mr.team_1.blue = 3;
    mr.team_2.red = 0x12, mr.team_2.green = 0x34, mr.team_2.blue = 0x56;
    mr.mode = MODE_INTEL;
    mr.intel.team_1_score = 3;
    mr.intel.team_2_score = 4;
  });
  test_local([&](auto& lp) {
    lp.health = 40;
    lp.blocks = 7;
    lp.grenades = 1;
    lp.magazine = 2;
    lp.reserve = 5;
  });
  camera_set_mode(CAMERA_FIRST_PERSON);
}

void territories() {
  test_match([&](auto& mr) {
    mr.mode = MODE_TERRITORY;
    mr.territory.territory_count = 3;
    mr.territory.territories[1] = {40, 40, 0, 0};
    mr.territory.territories[2] = {200, 330, 10, 0};
  });
}

// A box of blocks, ends included.
void fill(int x0, int y0, int z0, int x1, int y1, int z1) {
  for (int x = x0; x <= x1; x++)
    for (int y = y0; y <= y1; y++)
      for (int z = z0; z <= z1; z++)
        map_set(x, y, z, 0x808080);
}

// The camera over a block, looking down at it.
void look_down_at(int x, int y, int z, float height) {
  map_set(x, y, z, 0x563412);
  camera_place((float)x + 0.5F, height, (float)z + 0.5F);
  camera_set_angles(0, 3.14F);
}

// What the once-a-frame sender last told the server, as every row of it starts.
void arrange_local_baseline() {
  struct player* local = test_player_slot(LOCAL);
  local->input_keys = 0;
  local->weapon_input = 0;
  local->held_tool = TOOL_GUN;
  const float pos[3] = {90, 30, 80}, facing[3] = {1, 0, 0};
  memcpy(local->pos, pos, sizeof(pos));
  memcpy(local->orientation, facing, sizeof(facing));
}

void key(int id) {
  hud_game.on_key(id, GLFW_RELEASE, 0, 0);
}

void receive(const bytes& m) {
  network_receive_message(m.data(), m.size());
}

// A cached copy of the flat map, and its checksum.
uint32_t cache_flat_map(struct vxlgen_world* world) {
  vxlgen_generate(world, VXLGEN_FLAT, 1);
  bytes map = vxlgen_encode(world);
  uint32_t crc = (uint32_t)libdeflate_crc32(0, map.data(), map.size());
  char path[32];
  snprintf(path, sizeof(path), "cache/%08X.vxl", (unsigned)crc);
  EXPECT_TRUE(vxlgen_write(path, map));
  return crc;
}
// The world of the cached map, to compare the loaded one with.
struct vxlgen_world cached_world;

struct Wire : ResetTest {
  wire_server server;
  char saved_cwd[4096] = "";
  std::string dir;

  void SetUp() override {
    ResetTest::SetUp();
    static bool ready = network_init() && (network_packets_register(), session_init(), true);
    ASSERT_TRUE(ready);
    // The hit test poses players with their models.
    static bool models = false;
    ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    if (!models) {
      ASSERT_EQ(chdir(RUN_DIR), 0);
      model_load_all();
      models = true;
    }
    // Maps announced by the server are looked up in the working directory's cache.
    char pattern[] = "/tmp/corvane-wire-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::filesystem::create_directory("cache");
    ASSERT_TRUE(server.start());
  }
  void TearDown() override {
    network_connect_cancel();
    network_disconnect();
    server.stop();
    EXPECT_EQ(chdir(saved_cwd), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    ResetTest::TearDown();
  }
  // The shared state afresh, the game above and a new connection to the test's server.
  void fresh() {
    test_reset();
    arrange_game();
    int before = server.connections();
    std::string address = "zem://127.0.0.1:" + std::to_string(server.port);
    ASSERT_TRUE(network_connect_start(address.c_str()));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((!network_connected || server.connections() == before) &&
           network_connect_state() != NETWORK_CONNECT_FAILED &&
           std::chrono::steady_clock::now() < deadline) {
      network_update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(network_connected);
    ASSERT_GT(server.connections(), before);
  }
  // Frames (calling frame in each, when given) until the server has a message with the id,
  // and a little longer; the messages of that id it got.
  std::vector<bytes> sent_with_id(uint8_t id, void (*frame)() = nullptr) {
    std::vector<bytes> found;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto linger = deadline;
    while (std::chrono::steady_clock::now() < std::min(deadline, linger)) {
      if (frame && found.empty())
        frame();
      network_update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      for (bytes& m : server.take())
        if (!m.empty() && m[0] == id) {
          if (found.empty())
            linger = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
          found.push_back(m);
        }
    }
    return found;
  }
  void expect_sent(const char* name, const bytes& expected, void (*frame)() = nullptr) {
    ASSERT_FALSE(expected.empty());
    std::vector<bytes> got = sent_with_id(expected[0], frame);
    ASSERT_EQ(got.size(), 1u) << name << ": messages of id " << (int)expected[0];
    EXPECT_EQ(hex_text(got[0]), hex_text(expected)) << name;
  }
};

TEST_F(Wire, EveryMessageTheClientSends) {
  struct row {
    const char* name;
    void (*arrange)(); // the game as the message is made
    void (*send)();    // what the game calls
    bool every_frame;  // send is the once-a-frame sender, called until the message comes
    const char* hex;   // id first
  };
  static const row rows[] = {
      // Client (100.5, 40.25, 200.75) is wire (100.5, 200.75, 63 - 40.25).
      {"position",
       [] {
         const float pos[3] = {100.5F, 40.25F, 200.75F};
         memcpy(test_player_slot(LOCAL)->pos, pos, sizeof(pos));
       },
       network_send_local, true, "00  00 00 C9 42  00 C0 48 43  00 00 B6 41"},
      // Looking down and to the left: client (-0.5, -0.75, 0.25) is wire (-0.5, 0.25, 0.75).
      {"orientation",
       [] {
         const float facing[3] = {-0.5F, -0.75F, 0.25F};
         memcpy(test_player_slot(LOCAL)->orientation, facing, sizeof(facing));
       },
       network_send_local, true, "01  00 00 00 BF  00 00 80 3E  00 00 40 3F"},
      // Forward, left, jump and sprint.
      {"input",
       [] {
         test_player_slot(LOCAL)->input_keys =
             PLAYER_KEY_FORWARD | PLAYER_KEY_LEFT | PLAYER_KEY_JUMP | PLAYER_KEY_SPRINT;
       },
       network_send_local, true, "03 05 95"},
      {"weapon input", [] { test_player_slot(LOCAL)->weapon_input = PLAYER_INPUT_SECONDARY; },
       network_send_local, true, "04 05 02"},
      {"set tool", [] { key(BIND_TOOL_GRENADE); }, network_send_local, true, "07 05 03"},
      // A rifle shot at the head of player 7, ten blocks ahead.
      {"hit: gun",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->weapon = PROTOCOL_WEAPON_RIFLE;
         const float eye_less_height[3] = {256.5F, 40.1F, 246.5F}, along[3] = {0, 0, 1};
         memcpy(local->visual_pos, eye_less_height, sizeof(eye_less_height));
         memcpy(local->orientation, along, sizeof(along));
         put_player(OTHER, 1, "Ola", 256.5F, 40, 256.5F);
         local->weapon_input = PLAYER_INPUT_PRIMARY;
         test_local([&](auto& lp) { lp.magazine = 10; });
       },
       [] { weapon_update(100); }, false, "05 07 01"},
      // The spade at the same head from three blocks: a melee hit, whatever the part.
      {"hit: spade",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->held_tool = TOOL_SPADE;
         const float eye_less_height[3] = {256.5F, 40.1F, 253.5F};
         memcpy(local->visual_pos, eye_less_height, sizeof(eye_less_height));
         camera_set_angles(0, 1.5707964F);
         put_player(OTHER, 1, "Ola", 256.5F, 40, 256.5F);
         local->weapon_input = PLAYER_INPUT_PRIMARY;
       },
       [] { weapon_spade_update(LOCAL, 100); }, false, "05 07 04"},
      // Pin pulled at 10, thrown at 10.5: 2.5 s of fuse; the facing plus the player's velocity
      // (0.125, 0.25, 1.5), in wire axes.
      {"grenade",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->held_tool = TOOL_GRENADE;
         test_local([&](auto& lp) { lp.grenades = 2; });
         local->primary_time = 10;
         const float pos[3] = {100.5F, 40.25F, 200.75F}, facing[3] = {-0.5F, -0.75F, 0.25F},
                     velocity[3] = {0.125F, 0.25F, 1.5F};
         memcpy(local->pos, pos, sizeof(pos));
         memcpy(local->orientation, facing, sizeof(facing));
         memcpy(local->velocity, velocity, sizeof(velocity));
       },
       [] { weapon_grenade_throw(10.5F); }, false,
       "06 05  00 00 20 40  00 00 C9 42 00 C0 48 43 00 00 B6 41  00 00 C0 BE 00 00 E0 3F 00 00 00 "
       "3F"},
      // On top of block (300, 5, 200): cell (300, 6, 200) is wire (300, 200, 57).
      {"block action: build",
       [] {
         test_player_slot(LOCAL)->held_tool = TOOL_BLOCK;
         test_player_slot(LOCAL)->weapon_input = PLAYER_INPUT_PRIMARY;
         look_down_at(300, 5, 200, 10.5F);
       },
       [] { session_local_actions(100); }, false,
       "0D 05 00  2C 01 00 00  C8 00 00 00  39 00 00 00"},
      // Two swings of the spade at block (300, 11, 200): wire (300, 200, 52).
      {"block action: destroy",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->held_tool = TOOL_SPADE;
         local->weapon_input = PLAYER_INPUT_PRIMARY;
         const float at[3] = {300.5F, 10, 198.5F};
         memcpy(local->visual_pos, at, sizeof(at));
         camera_set_angles(0, 1.5707964F);
         map_set(300, 11, 200, 0x808080);
       },
       [] {
         weapon_spade_update(LOCAL, 100);
         weapon_spade_update(LOCAL, 100.25F);
       },
       false, "0D 05 01  2C 01 00 00  C8 00 00 00  34 00 00 00"},
      // The spade held on block (302, 12, 201) for over a second: wire (302, 201, 51).
      {"block action: dig",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->held_tool = TOOL_SPADE;
         local->weapon_input = PLAYER_INPUT_SECONDARY;
         const float at[3] = {302.5F, 11, 199.5F};
         memcpy(local->visual_pos, at, sizeof(at));
         camera_set_angles(0, 1.5707964F);
         map_set(302, 12, 201, 0x808080);
       },
       [] {
         weapon_spade_update(LOCAL, 100);
         weapon_spade_update(LOCAL, 101.1F);
       },
       false, "0D 05 02  2E 01 00 00  C9 00 00 00  33 00 00 00"},
      // Dragged from cell (300, 6, 200) to cell (302, 7, 202).
      {"block line",
       [] {
         test_player_slot(LOCAL)->held_tool = TOOL_BLOCK;
         test_local([&](auto& lp) { lp.blocks = 10; });
         map_set(302, 6, 202, 0x808080);
         look_down_at(300, 5, 200, 10.5F);
       },
       [] {
         hud_game.on_key(BIND_AIM, GLFW_PRESS, 0, 0);
         camera_place(302.5F, 11.5F, 202.5F);
         hud_game.on_key(BIND_AIM, GLFW_RELEASE, 0, 0);
       },
       false, "0E 05  2C 01 00 00 C8 00 00 00 39 00 00 00  2E 01 00 00 CA 00 00 00 38 00 00 00"},
      // The colour picked from a block of red 0x12, green 0x34, blue 0x56 goes blue first.
      {"set colour",
       [] {
         struct player* local = test_player_slot(LOCAL);
         local->held_tool = TOOL_BLOCK;
         const float at[3] = {300.5F, 8, 200.5F};
         memcpy(local->visual_pos, at, sizeof(at));
         look_down_at(300, 5, 200, 9.1F);
       },
       [] { key(BIND_CUBE_COLOR_SAMPLE); }, false, "08 05 56 34 12"},
      {"chat to all",
       [] {
         chat_mode = 1;
         snprintf(chat_input, sizeof(chat_input), "gg");
       },
       [] { key(BIND_ENTER); }, false, "11 05 00  67 67 00"},
      {"chat to the team",
       [] {
         chat_mode = 2;
         snprintf(chat_input, sizeof(chat_input), "Hi team");
       },
       [] { key(BIND_ENTER); }, false, "11 05 01  48 69 20 74 65 61 6D 00"},
      // Team 0 (key 1), then the SMG (key 2); the gun in hand, the block colour blue first.
      {"existing player: joining",
       [] {
         session_open_menu(1);
         snprintf(settings.name, sizeof(settings.name), "Tess");
         const uint8_t color[3] = {0x12, 0x34, 0x56};
         memcpy(test_player_slot(LOCAL)->block_color, color, 3);
       },
       [] {
         key(BIND_TOOL_SPADE);
         key(BIND_TOOL_BLOCK);
       },
       false, "09 05 00 01 02  00 00 00 00  56 34 12  54 65 73 73 00"},
      // In the game, key 3 in the team menu is the spectators.
      {"change team",
       [] {
         network_joined = true;
         session_open_menu(1);
       },
       [] { key(BIND_TOOL_GUN); }, false, "1D 05 FF"},
      {"change weapon",
       [] {
         network_joined = true;
         session_open_menu(2);
       },
       [] { key(BIND_TOOL_GUN); }, false, "1E 05 02"},
      {"weapon reload",
       [] {
         test_local([&](auto& lp) {
           lp.magazine = 3;
           lp.reserve = 40;
         });
       },
       [] { key(BIND_RELOAD); }, false, "1C 05 03 28"},
  };

  // The once-a-frame sender sends what changed since it last sent: it is told the rows' common
  // state first (its position waits a second between two).
  fresh();
  arrange_local_baseline();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
  while (std::chrono::steady_clock::now() < until) {
    network_send_local();
    network_update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    arrange_local_baseline();
    r.arrange();
    if (!r.every_frame)
      r.send();
    expect_sent(r.name, hex_bytes(r.hex), r.every_frame ? r.send : nullptr);
  }
}

TEST_F(Wire, EveryMessageTheClientReads) {
  struct row {
    const char* name;
    void (*arrange)(bytes& message); // the game before, and the message's computed tail
    const char* hex;                 // id first
    void (*check)();                 // the state it must leave
    const char* reply = nullptr;     // the answer it must send, id first
    const char* reply_text = "";     // text the answer ends with
  };
  auto none = [](bytes&) {};
  static const row rows[] = {
      {"position", none, "00  00 00 C9 42  00 C0 48 43  00 00 B6 41",
       [] {
         const float* p = players[LOCAL].pos;
         EXPECT_EQ(p[0], 100.5F);
         EXPECT_EQ(p[1], 40.25F);
         EXPECT_EQ(p[2], 200.75F);
       }},
      {"orientation", none, "01  00 00 00 BF  00 00 80 3E  00 00 40 3F",
       [] {
         const float* o = players[LOCAL].orientation;
         EXPECT_EQ(o[0], -0.5F);
         EXPECT_EQ(o[1], -0.75F);
         EXPECT_EQ(o[2], 0.25F);
       }},
      {"input", none, "03 07 95",
       [] {
         EXPECT_EQ(players[OTHER].input_keys, 0x95);
         EXPECT_EQ(players[OTHER].jump, 1);
         EXPECT_EQ(players[LOCAL].input_keys, 0);
       }},
      {"weapon input", none, "04 07 02",
       [] {
         EXPECT_EQ(players[OTHER].weapon_input, PLAYER_INPUT_SECONDARY);
         EXPECT_NE(players[OTHER].secondary_time, -5);
         EXPECT_EQ(players[OTHER].primary_time, -5);
       }},
      {"set tool", none, "07 07 01", [] { EXPECT_EQ(players[OTHER].held_tool, TOOL_BLOCK); }},
      {"set colour", none, "08 07 56 34 12",
       [] {
         const uint8_t* c = players[OTHER].block_color;
         EXPECT_EQ(hex_text(bytes(c, c + 3)), "12 34 56");
       }},
      // Player 9: team 1, shotgun, grenade in hand, 291 points, colour blue first, "Kim".
      {"existing player", none, "09 09 01 02 03  23 01 00 00  56 34 12  4B 69 6D 00",
       [] {
         const struct player* p = &players[9];
         EXPECT_TRUE(p->connected && p->alive);
         EXPECT_EQ(p->team, 1);
         EXPECT_EQ(p->weapon, 2);
         EXPECT_EQ(p->held_tool, TOOL_GRENADE);
         EXPECT_EQ(p->score, 291);
         EXPECT_EQ(hex_text(bytes(p->block_color, p->block_color + 3)), "12 34 56");
         EXPECT_STREQ(p->name, "Kim");
         EXPECT_EQ(p->magazine, 6);
         EXPECT_EQ(p->reserve, 48);
       }},
      // Wire (300, 200, 57) is cell (300, 6, 200); player 7 builds in 0x654321.
      {"block action: build", none, "0D 07 00  2C 01 00 00  C8 00 00 00  39 00 00 00",
       [] { EXPECT_EQ(map_get(300, 6, 200), 0x654321u); }},
      {"block action: destroy", [](bytes&) { fill(300, 1, 200, 300, 6, 200); },
       "0D 07 01  2C 01 00 00  C8 00 00 00  39 00 00 00",
       [] {
         map_collapse_wait();
         EXPECT_TRUE(map_isair(300, 6, 200));
         EXPECT_FALSE(map_isair(300, 5, 200));
       }},
      // Wire z 58 is layer 5: the dig takes layers 4 to 6.
      {"block action: dig", [](bytes&) { fill(300, 1, 200, 301, 8, 200); },
       "0D 07 02  2C 01 00 00  C8 00 00 00  3A 00 00 00",
       [] {
         map_collapse_wait();
         for (int y = 4; y <= 6; y++)
           EXPECT_TRUE(map_isair(300, y, 200)) << "layer " << y;
         EXPECT_FALSE(map_isair(300, 3, 200));
         EXPECT_FALSE(map_isair(300, 7, 200));
         EXPECT_FALSE(map_isair(301, 5, 200));
       }},
      // A grenade at cell (300, 5, 200) clears the 3 x 3 x 3 cells around it.
      {"block action: grenade", [](bytes&) { fill(298, 1, 198, 302, 8, 202); },
       "0D 07 03  2C 01 00 00  C8 00 00 00  3A 00 00 00",
       [] {
         map_collapse_wait();
         int cleared = 0;
         for (int x = 299; x <= 301; x++)
           for (int y = 4; y <= 6; y++)
             for (int z = 199; z <= 201; z++)
               cleared += map_isair(x, y, z);
         EXPECT_EQ(cleared, 27);
         const int kept[6][3] = {{298, 5, 200}, {302, 5, 200}, {300, 3, 200},
                                 {300, 7, 200}, {300, 5, 198}, {300, 5, 202}};
         for (const auto& k : kept)
           EXPECT_FALSE(map_isair(k[0], k[1], k[2])) << k[0] << " " << k[1] << " " << k[2];
       }},
      // From wire (300, 200, 57) to (302, 202, 55): cells (300, 6, 200) to (302, 8, 202).
      {"block line", none,
       "0E 07  2C 01 00 00 C8 00 00 00 39 00 00 00  2E 01 00 00 CA 00 00 00 37 00 00 00",
       [] {
         EXPECT_EQ(map_get(300, 6, 200), 0x654321u);
         EXPECT_EQ(map_get(302, 8, 202), 0x654321u);
       }},
      // From a block to itself: that block, even where one stands.
      {"block line: one block", [](bytes&) { map_set(300, 6, 200, 0x808080); },
       "0E 07  2C 01 00 00 C8 00 00 00 39 00 00 00  2C 01 00 00 C8 00 00 00 39 00 00 00",
       [] {
         EXPECT_EQ(map_get(300, 6, 200), 0x654321u);
         EXPECT_TRUE(map_isair(300, 7, 200));
       }},
      // Player 7 shoots the local player in the head; the respawn takes 9 s.
      {"kill action", none, "10 05 07 01 09",
       [] {
         EXPECT_FALSE(players[LOCAL].alive);
         EXPECT_TRUE(players[OTHER].alive);
         EXPECT_EQ(players[OTHER].score, 4);
         EXPECT_EQ(local_player.respawn_delay, 9);
         EXPECT_STREQ(chat_lines[1][0], "Ola killed Tess (Headshot)");
         EXPECT_EQ(local_player.damage_source[0], 50);
         EXPECT_EQ(local_player.damage_source[2], 60);
       }},
      {"chat to all", none, "11 07 00  68 65 6C 6C 6F 00",
       [] {
         EXPECT_STREQ(chat_lines[0][0], "Ola (Green): hello");
         EXPECT_EQ(chat_colors[0][0], (unsigned)CHAT_WHITE);
       }},
      {"chat to the team", none, "11 07 01  67 6F 00",
       [] {
         EXPECT_STREQ(chat_lines[0][0], "Ola (Green): go");
         EXPECT_EQ(chat_colors[0][0], 0x563412u);
       }},
      // From the server: the reason of the disconnect to come.
      {"chat: system", none, "11 FF 02  47 72 69 65 66 69 6E 67 00",
       [] {
         EXPECT_STREQ(network_kick_reason, "Griefing");
         EXPECT_STREQ(chat_lines[0][0], "");
       }},
      {"chat: red banner", none, "11 FF 03  41 00",
       [] {
         EXPECT_STREQ(banner_text, "A");
         EXPECT_EQ(banner_color, (unsigned)CHAT_RED);
         EXPECT_STREQ(chat_lines[0][0], "");
       }},
      {"chat: white banner", none, "11 FF 04  42 00",
       [] {
         EXPECT_STREQ(banner_text, "B");
         EXPECT_EQ(banner_color, (unsigned)CHAT_WHITE);
       }},
      {"chat: yellow beep", none, "11 FF 05  43 00",
       [] {
         EXPECT_STREQ(banner_text, "C");
         EXPECT_EQ(banner_color, (unsigned)CHAT_YELLOW);
       }},
      {"chat: red beep", none, "11 FF 06  44 00",
       [] {
         EXPECT_STREQ(banner_text, "D");
         EXPECT_EQ(banner_color, (unsigned)CHAT_RED);
         EXPECT_STREQ(chat_lines[0][0], "");
       }},
      {"player left", none, "14 07",
       [] {
         EXPECT_FALSE(players[OTHER].connected);
         EXPECT_TRUE(players[LOCAL].connected);
         EXPECT_STREQ(chat_lines[0][0], "Ola disconnected");
       }},
      // Territory 2 lies at (200, 330): sector D6. Team 1 takes it; not the winning one.
      {"territory capture", [](bytes&) { territories(); }, "15 02 00 01",
       [] {
         EXPECT_EQ(match.territory.territories[2].team, 1);
         EXPECT_EQ(match.territory.territories[1].team, 0);
         EXPECT_STREQ(chat_lines[0][0], "Green have captured D6");
         EXPECT_STREQ(banner_text, "");
       }},
      // Territory 2, team 1, falling at 2 a second, three quarters taken.
      {"progress bar", [](bytes&) { territories(); }, "16 02 01 FE  00 00 40 3F",
       [] {
         EXPECT_EQ(match.progress.territory, 2);
         EXPECT_EQ(match.progress.team, 1);
         EXPECT_EQ(match.progress.rate, -2.0F);
         EXPECT_EQ(match.progress.progress, 0.75F);
       }},
      {"intel capture", none, "17 07 00",
       [] {
         EXPECT_EQ(match.intel.team_1_score, 3);
         EXPECT_EQ(match.intel.team_2_score, 5);
         EXPECT_EQ(players[OTHER].score, 13);
         EXPECT_STREQ(chat_lines[0][0], "Ola has captured the Blue Intel");
         EXPECT_STREQ(banner_text, "");
       }},
      {"intel pickup", none, "18 07",
       [] {
         EXPECT_EQ(match.intel.intel_held, 1);
         EXPECT_EQ(match.intel.team_1_intel[0], OTHER);
         EXPECT_STREQ(chat_lines[0][0], "Ola has the Blue Intel");
       }},
      {"restock", none, "1A",
       [] {
         EXPECT_EQ(local_player.health, 100);
         EXPECT_EQ(local_player.blocks, 50);
         EXPECT_EQ(local_player.grenades, 3);
         EXPECT_EQ(local_player.magazine, 30);
         EXPECT_EQ(local_player.reserve, 120);
       }},
      // Red 0x12, green 0x34, blue 0x56 come last, blue first.
      {"fog colour", none, "1B AA 56 34 12",
       [] {
         EXPECT_EQ(fog_color[0], 0x12 / 255.0F);
         EXPECT_EQ(fog_color[1], 0x34 / 255.0F);
         EXPECT_EQ(fog_color[2], 0x56 / 255.0F);
       }},
      {"weapon reload", none, "1C 05 04 21",
       [] {
         EXPECT_EQ(local_player.magazine, 4);
         EXPECT_EQ(local_player.reserve, 33);
       }},
      {"change weapon", none, "1E 07 01", [] { EXPECT_EQ(players[OTHER].weapon, 1); }},
      {"handshake init", none, "1F 12 34 56 78", [] {}, "20 12 34 56 78"},
      {"version request", none, "21", [] {}, "22 63 00 01 04", CORVANE_CLIENT_VERSION},
      {"ext info", none, "3C 02  C0 01  05 02", [] {}, "3C 03  C0 01  C1 01  C2 01"},
      // A map of 0x12345 bytes, checksum 0xDEADBEEF, not in the cache: it is to be sent.
      // Player 7 to wire (110.5, 120.25, 20), facing (0.6, 0, -0.8): up and along x.
      {"world update", none,
       "02  07  00 00 DD 42  00 80 F0 42  00 00 A0 41  9A 99 19 3F  00 00 00 00  CD CC 4C BF",
       [] {
         const struct player* p = &players[OTHER];
         EXPECT_EQ(p->pos[0], 110.5F);
         EXPECT_EQ(p->pos[1], 43.0F);
         EXPECT_EQ(p->pos[2], 120.25F);
         EXPECT_FLOAT_EQ(p->orientation[0], 0.6F);
         EXPECT_FLOAT_EQ(p->orientation[1], 0.8F);
         EXPECT_EQ(p->orientation[2], 0.0F);
         EXPECT_EQ(players[LOCAL].pos[0], 90) << "the local player predicts itself";
       }},
      // (0, 0, 0) facing (1, 0, 0): too far away to be told where.
      {"world update: out of range", none,
       "02  07  00 00 00 00  00 00 00 00  00 00 00 00  00 00 80 3F  00 00 00 00  00 00 00 00",
       [] {
         EXPECT_EQ(players[OTHER].pos[0], 50);
         EXPECT_EQ(players[OTHER].pos[1], 30);
         EXPECT_TRUE(players[OTHER].out_of_range);
       }},
      // Health 50, hit, from wire (10.5, 20.25, 30).
      {"set hp", none, "05 32 01  00 00 28 41  00 00 A2 41  00 00 F0 41",
       [] {
         EXPECT_EQ(local_player.health, 50);
         EXPECT_NEAR(local_player.damage_time, clock_now(), 1);
         EXPECT_EQ(local_player.damage_source[0], 10.5F);
         EXPECT_EQ(local_player.damage_source[1], 33.0F);
         EXPECT_EQ(local_player.damage_source[2], 20.25F);
       }},
      // Fuse 2.5 at wire (100.5, 200.75, 30.25), velocity (0.5, -0.25, 1.5).
      {"grenade", none,
       "06 07  00 00 20 40  00 00 C9 42  00 C0 48 43  00 00 F2 41  00 00 00 3F  00 00 80 BE  00 "
       "00 C0 3F",
       [] {
         struct grenade g = {};
         ASSERT_EQ(grenades.count, 1u);
         locked_array_update(&grenades, &g, [](void* item, void* out) {
           *(struct grenade*)out = *(const struct grenade*)item;
           return false;
         });
         EXPECT_EQ(g.fuse, 2.5F);
         EXPECT_EQ(hex_text(bytes((uint8_t*)g.pos, (uint8_t*)g.pos + 12)),
                   "00 00 C9 42 00 00 03 42 00 C0 48 43")
             << "(100.5, 32.75, 200.75)";
         EXPECT_EQ(g.velocity[0], 0.5F);
         EXPECT_EQ(g.velocity[1], -1.5F);
         EXPECT_EQ(g.velocity[2], -0.25F);
       }},
      // Team 2's base to wire (300.5, 310.25, 50), kept in wire axes.
      {"move object", none, "0B 03 01  00 40 96 43  00 20 9B 43  00 00 48 42",
       [] {
         const uint8_t* b = match.intel.team_2_base;
         EXPECT_EQ(hex_text(bytes(b, b + 12)), "00 40 96 43 00 20 9B 43 00 00 48 42");
         EXPECT_TRUE(match_placed(3));
         EXPECT_FALSE(match_placed(2));
       }},
      // Player 7 (team 2) carried team 1's intel and drops it at wire (100.5, 200.75, 30.25).
      {"intel drop",
       [](bytes&) {
         test_match([&](auto& mr) {
           mr.intel.intel_held = 1;
           mr.intel.team_1_intel[0] = OTHER;
         });
       },
       "19 07  00 00 C9 42  00 C0 48 43  00 00 F2 41",
       [] {
         EXPECT_EQ(match.intel.intel_held, 0);
         const uint8_t* i = match.intel.team_1_intel;
         EXPECT_EQ(hex_text(bytes(i, i + 12)), "00 00 C9 42 00 C0 48 43 00 00 F2 41");
         EXPECT_TRUE(match_placed(0));
         EXPECT_STREQ(chat_lines[0][0], "Ola has dropped the Blue Intel");
       }},
      // Player 9, shotgun, team 2, at wire (100.5, 200.75, 30.25), "Kim".
      {"create player", none, "0C 09 02 01  00 00 C9 42  00 C0 48 43  00 00 F2 41  4B 69 6D 00",
       [] {
         const struct player* p = &players[9];
         EXPECT_TRUE(p->connected && p->alive);
         EXPECT_EQ(p->team, 1);
         EXPECT_EQ(p->weapon, 2);
         EXPECT_EQ(p->held_tool, TOOL_GUN);
         EXPECT_EQ(p->pos[0], 100.5F);
         EXPECT_EQ(p->pos[1], 32.75F);
         EXPECT_EQ(p->pos[2], 200.75F);
         EXPECT_EQ(p->orientation[0], -1) << "team 2 faces -x";
         EXPECT_STREQ(p->name, "Kim");
         EXPECT_EQ(hex_text(bytes(p->block_color, p->block_color + 3)), "6F 6F 6F");
         EXPECT_FALSE(p->out_of_range);
       }},
      // Player 5; fog, team colours blue first; "Wolves", "Bears"; intel mode, 2-3 of 10;
      // held bit 0: team 2's intel carried, by player 7 (its field); team 1's at (7, 190, 63);
      // the bases at (218, 297, 55) and (304, 312, 55).
      {"state data", none,
       "0F 05  30 20 10  03 02 01  06 05 04  57 6F 6C 76 65 73 00 00 00 00  42 65 61 72 73 00 "
       "00 00 00 00  00  02 03 0A 01  00 00 E0 40 00 00 3E 43 00 00 7C 42  07 00 00 00 00 00 00 "
       "00 00 00 00 00  00 00 5A 43 00 80 94 43 00 00 5C 42  00 00 98 43 00 00 9C 43 00 00 5C 42",
       [] {
         EXPECT_EQ(local_player.id, 5);
         EXPECT_FLOAT_EQ(fog_color[0], 0x10 / 255.0F);
         EXPECT_FLOAT_EQ(fog_color[2], 0x30 / 255.0F);
         EXPECT_STREQ(match.team_1.name, "Wolves");
         EXPECT_STREQ(match.team_2.name, "Bears");
         EXPECT_EQ(match.team_1.red, 1);
         EXPECT_EQ(match.team_1.blue, 3);
         EXPECT_EQ(match.team_2.red, 4);
         EXPECT_EQ(hex_text(bytes(model_team_colors[0], model_team_colors[0] + 3)), "01 02 03")
             << "team voxels wear the teams' colours";
         EXPECT_EQ(hex_text(bytes(model_team_colors[1], model_team_colors[1] + 3)), "04 05 06");
         EXPECT_EQ(match.mode, MODE_INTEL);
         EXPECT_EQ(match.intel.team_1_score, 2);
         EXPECT_EQ(match.intel.team_2_score, 3);
         EXPECT_EQ(match.intel.capture_limit, 10);
         EXPECT_EQ(match.intel.intel_held, 2) << "team 2's intel is carried";
         EXPECT_EQ(match.intel.team_2_intel[0], OTHER);
         const uint8_t* i = match.intel.team_1_intel;
         EXPECT_EQ(hex_text(bytes(i, i + 12)), "00 00 E0 40 00 00 3E 43 00 00 7C 42");
         EXPECT_TRUE(match_placed(0) && match_placed(2) && match_placed(3));
         EXPECT_EQ(session.menu, 1) << "the team menu opens";
       }},
      {"map start", none, "12  45 23 01 00  EF BE AD DE  68 69 6C 6C 73 00",
       [] {
         EXPECT_TRUE(network_map_downloading);
         EXPECT_EQ(network_map_expected, 0x12345u);
       },
       "1F 00"},
      // The same with the checksum of a map in the cache: it is loaded from there.
      {"map start: cached",
       [](bytes& m) {
         uint32_t crc = cache_flat_map(&cached_world);
         for (int k = 0; k < 4; k++)
           m.push_back((uint8_t)(crc >> (8 * k)));
         m.push_back(0);
       },
       "12  45 23 01 00",
       [] {
         for (int z = 0; z < 64; z++)
           ASSERT_EQ(map_isair(256, 63 - z, 300), !vxlgen_is_solid(&cached_world, 256, 300, z))
               << "wire z " << z;
       },
       "1F 01"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    bytes m = hex_bytes(r.hex);
    r.arrange(m);
    receive(m);
    r.check();
    if (r.reply) {
      bytes expected = hex_bytes(r.reply);
      expected.insert(expected.end(), r.reply_text, r.reply_text + strlen(r.reply_text));
      expect_sent(r.name, expected);
    }
  }
}

} // namespace
