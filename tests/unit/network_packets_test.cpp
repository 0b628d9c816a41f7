#include "network_packets.h"

#include "chunk.h"
#include "main.h"
#include "map.h"
#include "map_debris.h"
#include "network.h"
#include "network_map.h"
#include "player.h"
#include "test_reset.h"
#include "vxlgen.h"
#include "window.h"
#include "world_load.h"

#include <cstring>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <vector>

namespace {

struct Packets : testing::Test {
  void SetUp() override {
    static bool ready = (network_packets_register(), true);
    (void)ready;
    test_reset();
  }
  static void receive(int id, const std::vector<uint8_t>& payload) {
    ASSERT_NE(packet_handlers[id], nullptr) << id;
    packet_handlers[id](payload.data(), payload.size());
  }
  static void put_float(std::vector<uint8_t>& out, float v) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
  static void put_int(std::vector<uint8_t>& out, int v) {
    for (int k = 0; k < 4; k++)
      out.push_back((uint8_t)(v >> (8 * k)));
  }
  // A whole map as a server streams it: the flat world, zlib-compressed.
  static std::vector<uint8_t> flat_map_stream() {
    struct vxlgen_world world;
    vxlgen_generate(&world, VXLGEN_FLAT, 1);
    std::vector<uint8_t> map = vxlgen_encode(&world);
    struct libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, map.size()));
    out.resize(libdeflate_zlib_compress(c, map.data(), map.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
  }
  static struct player* present(int id, float x, float y, float z) {
    struct player* p = &players[id];
    p->connected = p->alive = 1;
    p->pos[0] = x;
    p->pos[1] = y;
    p->pos[2] = z;
    return p;
  }
  static void block_action(int action, int x, int y, int z) {
    std::vector<uint8_t> m = {0, (uint8_t)action};
    put_int(m, x);
    put_int(m, z);
    put_int(m, 63 - y);
    receive(13, m);
  }
};

TEST_F(Packets, WorldUpdatesMoveOnlyLivingRemotePlayers) {
  // 600 bytes divide by 24 and by 25: the 24-byte form wins, entry i for player i.
  present(0, 1, 1, 1);            // the local player
  present(1, 100, 40, 100);       // moves
  present(2, 50, 30, 50);         // a tiny step: keeps its place, turns
  present(3, 9, 9, 9)->alive = 0; // dead
  std::vector<uint8_t> m;
  const float wire[25][3] = {{5, 5, 5}, {110, 120, 20}, {50.05F, 50, 33}, {7, 7, 7}};
  for (int i = 0; i < 25; i++) {
    for (float v : wire[i])
      put_float(m, v);
    put_float(m, 0);
    put_float(m, 1);
    put_float(m, 0);
  }
  ASSERT_EQ(m.size(), 600u);
  receive(2, m);
  EXPECT_FLOAT_EQ(players[0].pos[0], 1) << "the local player predicts itself";
  EXPECT_FLOAT_EQ(players[1].pos[0], 110);
  EXPECT_FLOAT_EQ(players[1].pos[1], 63 - 20);
  EXPECT_FLOAT_EQ(players[1].pos[2], 120);
  EXPECT_FLOAT_EQ(players[2].pos[0], 50);
  EXPECT_FLOAT_EQ(players[2].orientation[2], 1) << "the facing still turns";
  EXPECT_FLOAT_EQ(players[3].pos[0], 9);
  EXPECT_FALSE(players[4].connected) << "an empty slot stays empty";
  // A length of neither form is ignored.
  m.resize(30);
  receive(2, m);
}

TEST_F(Packets, BlockActionsKeepTheBottomLayers) {
  for (int y = 0; y <= 4; y++)
    map_set(100, y, 100, 0x808080);
  block_action(1, 100, 0, 100);
  EXPECT_FALSE(map_isair(100, 0, 100)) << "the bottom layer cannot be destroyed";

  // The spade's dig at layer 2 takes it and the one above, never layer 1. Layer 4 stays,
  // held up by a column beside it.
  for (int y = 1; y <= 4; y++)
    map_set(101, y, 100, 0x808080);
  block_action(2, 100, 2, 100);
  map_collapse_wait();
  EXPECT_FALSE(map_isair(100, 1, 100));
  EXPECT_TRUE(map_isair(100, 2, 100));
  EXPECT_TRUE(map_isair(100, 3, 100));
  EXPECT_FALSE(map_isair(100, 4, 100));

  // A grenade at layer 1 leaves layers 0 to 1 and clears layer 2 around it.
  for (int x = 199; x <= 201; x++)
    for (int y = 0; y <= 2; y++)
      map_set(x, y, 200, 0x808080);
  block_action(3, 200, 1, 200);
  for (int x = 199; x <= 201; x++) {
    EXPECT_FALSE(map_isair(x, 0, 200));
    EXPECT_FALSE(map_isair(x, 1, 200));
    EXPECT_TRUE(map_isair(x, 2, 200));
  }

  // Building takes the player's colour; unknown actions and short messages change nothing.
  const uint8_t red[3] = {200, 0, 0};
  memcpy(players[0].block_color, red, 3);
  block_action(0, 50, 10, 60);
  EXPECT_EQ(map_get(50, 10, 60), 200u);
  block_action(4, 50, 10, 60);
  receive(13, {0, 1, 5});
  EXPECT_EQ(map_get(50, 10, 60), 200u);
}

TEST_F(Packets, DestroyedBlocksLetWhatTheyHeldFall) {
  // A block in layer 12 on a support in layer 11, nothing else near; each destroying action
  // on the support leaves it floating.
  for (int action : {1, 2, 3}) {
    world_empty();
    map_set(300, 12, 300, 0x808080);
    map_set(300, 11, 300, 0x808080);
    int before = bqueue_size(&map_debris_queue);
    block_action(action, 300, action == 1 ? 11 : 10, 300);
    map_collapse_wait();
    EXPECT_TRUE(map_isair(300, 12, 300)) << "action " << action;
    EXPECT_EQ(bqueue_size(&map_debris_queue), before + 1) << "action " << action;
  }
}

TEST_F(Packets, BlockLinesFillOnlyAir) {
  const uint8_t blue[3] = {0, 0, 90};
  memcpy(players[0].block_color, blue, 3);
  map_set(10, 20, 30, 0x000011);
  map_set(12, 20, 30, 0x000011);
  auto line = [](int x1, int x2) {
    std::vector<uint8_t> m = {0};
    for (int v : {x1, 30, 63 - 20, x2, 30, 63 - 20})
      put_int(m, v);
    receive(14, m);
  };
  line(10, 10);
  EXPECT_EQ(map_get(10, 20, 30), 90u << 16) << "a line to itself replaces the block";
  line(9, 14);
  EXPECT_EQ(map_get(12, 20, 30), 0x000011u) << "a longer line never replaces";
  for (int x : {9, 11, 13, 14})
    EXPECT_EQ(map_get(x, 20, 30), 90u << 16) << x;
}

TEST_F(Packets, ChatLinesAndTheKickReason) {
  strcpy(match.team_1.name, "Blue");
  struct player* p = present(4, 0, 0, 0);
  strcpy(p->name, "Ann");
  auto chat = [](int sender, int type, const char* text) {
    std::vector<uint8_t> m = {(uint8_t)sender, (uint8_t)type};
    m.insert(m.end(), text, text + strlen(text) + 1);
    receive(17, m);
  };
  chat(4, 0, "hello");
  EXPECT_STREQ(chat_lines[0][0], "Ann (Blue): hello");
  EXPECT_EQ(chat_colors[0][0], 0xFFFFFFu);
  chat(9, 0, "who");
  EXPECT_STREQ(chat_lines[0][0], ": who") << "a sender not present has no name";

  // A system message from the server's own id is the reason of the coming kick.
  chat(255, 2, "Griefing is not allowed here");
  EXPECT_STREQ(chat_lines[0][0], ": who") << "no line for it";
  EXPECT_STREQ(network_kick_reason, "Griefing is not ");
  EXPECT_STREQ(network_reason_text(10), "Griefing is not ");

  // A text without its NUL ends with the payload.
  receive(17, {4, 7, 'o', 'k'});
  EXPECT_STREQ(chat_lines[0][0], "ok");
}

TEST_F(Packets, KillsScoresAndObjectives) {
  strcpy(match.team_1.name, "Blue");
  strcpy(match.team_2.name, "Green");
  struct player* a = present(1, 10, 30, 10);
  struct player* b = present(2, 20, 30, 20);
  strcpy(a->name, "Ann");
  strcpy(b->name, "Bo");
  b->team = 1;
  receive(16, {2, 1, 1, 5});
  EXPECT_EQ(a->score, 1);
  EXPECT_FALSE(b->alive);
  EXPECT_STREQ(chat_lines[1][0], "Ann killed Bo (Headshot)");
  receive(16, {1, 1, 3, 5});
  EXPECT_EQ(a->score, 1) << "no score for killing oneself";
  receive(16, {1, 2, 7, 5});
  EXPECT_STREQ(chat_lines[1][0], "Ann killed Ann (Grenade)") << "kill type 7 is ignored";

  // Intel mode: a winning capture announces the win, then both scores start over.
  match.mode = MODE_INTEL;
  match.intel.team_1_score = 4;
  receive(23, {1, 0});
  EXPECT_EQ(match.intel.team_1_score, 5);
  EXPECT_EQ(a->score, 11);
  EXPECT_STREQ(chat_lines[0][0], "Ann has captured the Green Intel");
  receive(23, {1, 1});
  EXPECT_STREQ(banner_text, "Blue Team Wins!");
  EXPECT_EQ(match.intel.team_1_score, 0);
  EXPECT_EQ(match.intel.team_2_score, 0);
  receive(24, {1});
  EXPECT_EQ(match.intel.intel_held, 2) << "Ann carries the other team's intel";

  // Territory mode: the sector of x = 130, y = 20 is C1; an index past the count is ignored.
  match.mode = MODE_TERRITORY;
  match.territory.territory_count = 1;
  match.territory.territories[0].x = 130;
  match.territory.territories[0].y = 20;
  receive(21, {0, 0, 1});
  EXPECT_STREQ(chat_lines[0][0], "Green have captured C1");
  EXPECT_EQ(match.territory.territories[0].team, 1);
  receive(21, {1, 0, 0});
  EXPECT_STREQ(chat_lines[0][0], "Green have captured C1");
  match.mode = MODE_INTEL;
}

TEST_F(Packets, OnlyPlayersWhoComeAfterTheJoinAreAnnounced) {
  auto create = [](int id, int team, const char* name) {
    std::vector<uint8_t> m = {(uint8_t)id, 0, (uint8_t)team};
    for (float v : {256.0F, 256.0F, 20.0F})
      put_float(m, v);
    m.insert(m.end(), name, name + strlen(name) + 1);
    receive(12, m);
  };
  auto existing = [](int id, int team, const char* name) {
    std::vector<uint8_t> m = {(uint8_t)id, (uint8_t)team, 0, 2, 0, 0, 0, 0, 10, 20, 30};
    m.insert(m.end(), name, name + strlen(name) + 1);
    receive(9, m);
  };
  auto last_line = [] { return std::string(chat_lines[0][0]); };
  chat_add(0, 0, "before");
  // A new map: the players are forgotten until the match state names the teams.
  std::vector<uint8_t> stream = flat_map_stream(), start;
  put_int(start, (int)stream.size());
  receive(18, start);
  receive(19, stream);
  create(6, 1, "Early");
  EXPECT_EQ(last_line(), "before") << "a spawn before the state, with no team names yet";

  std::vector<uint8_t> state = {0, 0, 0, 0, 255, 0, 0, 0, 255, 0};
  for (const char* name : {"Blue", "Green"}) {
    char field[10] = {};
    memcpy(field, name, strlen(name));
    state.insert(state.end(), field, field + 10);
  }
  state.push_back(MODE_INTEL);
  state.resize(31 + sizeof(match.intel));
  match.join_time = -50;
  receive(15, state);
  EXPECT_NEAR(match.join_time, window_clock(), 1) << "the game is timed from the state";

  // The server lists who is already there, before and after the state: no announcement.
  existing(3, 0, "Ann");
  existing(4, 255, "Eve");
  EXPECT_EQ(last_line(), "before");
  EXPECT_TRUE(players[3].connected);
  EXPECT_STREQ(players[3].name, "Ann");

  // The local player joins; from then on new players are announced, whichever message brings
  // them, and a respawn of someone present is not.
  create(0, 0, "Me");
  ASSERT_TRUE(network_joined);
  EXPECT_EQ(last_line(), "Me joined the Blue team");
  create(5, 1, "Cy");
  EXPECT_EQ(last_line(), "Cy joined the Green team");
  existing(7, 255, "Di");
  EXPECT_EQ(last_line(), "Di joined the Spectator team");
  create(3, 0, "Ann");
  EXPECT_EQ(last_line(), "Di joined the Spectator team");
  network_joined = false;
}

} // namespace
