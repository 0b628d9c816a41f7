#include "game/match.h"
#include "game/network_packets.h"
#include "game/session.h"

#include "game/chat.h"
#include "game/map_debris.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_map.h"
#include "platform/clock.h"
#include "render/chunk.h"
#include "reset_fixture.h"
#include "stream_text.h"
#include "vxlgen.h"
#include "world/map.h"
#include "world/map_collapse.h"
#include "world_load.h"

#include "core/log.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "hud/hud.h"
#include "main_display.h"
#include "net/protocol.h"
#include "net/protocol_messages.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <map>
#include <vector>

namespace {

struct Packets : ResetTest {
  void SetUp() override {
    static bool ready = (network_packets_register(), session_init(), true);
    (void)ready;
    ResetTest::SetUp();
  }
  // Everything a message from the server may change, as bytes.
  static std::vector<uint8_t> game_state() {
    std::vector<uint8_t> s;
    auto add = [&s](const void* p, size_t n) {
      s.insert(s.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    };
    add(players, sizeof(players));
    add(&match, sizeof(match));
    add(&local_player.health, sizeof(local_player.health));
    add(local_player.damage_source, sizeof(local_player.damage_source));
    add(fog_color, sizeof(fog_color));
    add(&grenades.count, sizeof(grenades.count));
    add(&local_player.id, sizeof(local_player.id));
    return s;
  }
  // Whether everything that moves is somewhere: no position or speed is NaN or infinite.
  static bool world_finite() {
    auto finite = [](const float* v) {
      return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    for (const struct player& p : players)
      if (!finite(p.pos) || !finite(p.velocity))
        return false;
    bool all = true;
    locked_array_update(&grenades, &all, [](void* item, void* user) {
      const struct grenade* g = (const struct grenade*)item;
      for (int k = 0; k < 3; k++)
        *(bool*)user &= std::isfinite(g->pos[k]) && std::isfinite(g->velocity[k]);
      return false;
    });
    return all;
  }
  // One world tick of everything that moves.
  static void world_tick() {
    const float tick = 1.0F / 60.0F;
    players_update(tick, true);
    grenades_update(tick);
    players_update(tick, false);
    particles_update(tick);
    map_debris_update(tick);
  }
  static void receive(int id, const std::vector<uint8_t>& payload) {
    ASSERT_NE(network_message_table[id], nullptr) << id;
    std::vector<uint8_t> m = {(uint8_t)id};
    m.insert(m.end(), payload.begin(), payload.end());
    network_receive_message(m.data(), m.size());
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
    struct player* p = test_player_slot(id);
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
  // A length of neither form is ignored, silently.
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  log_set_quiet(true);
  std::vector<uint8_t> before = game_state();
  m.resize(30);
  receive(2, m);
  EXPECT_TRUE(game_state() == before) << "a message of 30 bytes moved someone";
  std::string text = stream_text(log);
  log_set_file(nullptr);
  log_set_quiet(false);
  fclose(log);
  EXPECT_EQ(text.find(" WARN "), std::string::npos) << text;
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
  player_set_block_color(0, red);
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
    // Each action needs the world empty again, or blocks from the round before could hold the
    // upper one.
    world_empty();
    map_set(300, 12, 300, 0x808080);
    map_set(300, 11, 300, 0x808080);
    // Compared with the size before, because the groups of earlier rounds may still be queued.
    int before = bqueue_size(&map_collapse_groups);
    // Action 1 takes the very block it names, so it aims at the support in layer 11. The other two
    // also reach one layer up, so they aim at 10: that takes the support and leaves layer 12 for
    // the collapse to bring down.
    block_action(action, 300, action == 1 ? 11 : 10, 300);
    map_collapse_wait();
    EXPECT_TRUE(map_isair(300, 12, 300)) << "action " << action;
    EXPECT_EQ(bqueue_size(&map_collapse_groups), before + 1) << "action " << action;
  }
}

TEST_F(Packets, BlockLinesFillOnlyAir) {
  const uint8_t blue[3] = {0, 0, 90};
  player_set_block_color(0, blue);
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
  test_match([&](auto& mr) { strcpy(mr.team_1.name, "Blue"); });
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
  test_match([&](auto& mr) {
    strcpy(mr.team_1.name, "Blue");
    strcpy(mr.team_2.name, "Green");
  });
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
  test_match([&](auto& mr) {
    mr.mode = MODE_INTEL;
    mr.intel.team_1_score = 4;
  });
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
  test_match([&](auto& mr) {
    mr.mode = MODE_TERRITORY;
    mr.territory.territory_count = 1;
    mr.territory.territories[0].x = 130;
    mr.territory.territories[0].y = 20;
  });
  receive(21, {0, 0, 1});
  EXPECT_STREQ(chat_lines[0][0], "Green have captured C1");
  EXPECT_EQ(match.territory.territories[0].team, 1);
  receive(21, {1, 0, 0});
  EXPECT_STREQ(chat_lines[0][0], "Green have captured C1");
}

// Whatever a server has driven them to, scores stop at the top of their range.
TEST_F(Packets, ScoresAtTheTopOfTheirRangeStayThere) {
  struct row {
    const char* name;
    int id;
    std::vector<uint8_t> payload;
    int score_before, score_after;   // player 1's
    uint8_t team_before, team_after; // team 1's capture count
  };
  const int top = 2147483647;
  const std::vector<row> rows = {
      {"a kill", 16, {2, 1, 1, 5}, top, top, 0, 0},
      {"a kill one short of the top", 16, {2, 1, 1, 5}, top - 1, top, 0, 0},
      {"a capture", 23, {1, 0}, top - 3, top, 255, 255},
      {"a capture ten short of the top", 23, {1, 0}, top - 10, top, 254, 255},
      // A player who is there already: a score past the signed range is clamped.
      {"an existing player",
       9,
       {1, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 10, 20, 30, 'A', 0},
       0,
       top,
       0,
       0},
      {"an existing player at the top",
       9,
       {1, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0x7F, 10, 20, 30, 'A', 0},
       0,
       top,
       0,
       0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    ResetTest::SetUp();
    test_match([&](auto& mr) {
      mr.mode = MODE_INTEL;
      mr.intel.capture_limit = 255;
    });
    struct player* a = present(1, 10, 30, 10);
    present(2, 20, 30, 20)->team = 1;
    a->score = c.score_before;
    test_match([&](auto& mr) { mr.intel.team_1_score = c.team_before; });
    receive(c.id, c.payload);
    EXPECT_EQ(a->score, c.score_after);
    EXPECT_EQ(match.intel.team_1_score, c.team_after);
    // A second one changes nothing more.
    if (c.id != 9) {
      receive(c.id, c.payload);
      EXPECT_EQ(a->score, top);
      EXPECT_EQ(match.intel.team_1_score, c.team_after);
    }
  }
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
  test_match([&](auto& mr) { mr.join_time = -50; });
  receive(15, state);
  EXPECT_NEAR(match.join_time, clock_now(), 1) << "the game is timed from the state";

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
}

// A game in either mode with two more players, as the messages below expect it. The log and
// the dropped-message warnings stay as the test has them.
static void arrange(uint8_t mode) {
  for (int id = 0; id < PLAYERS_MAX; id++)
    test_player(id, [](struct player& p) { memset(&p, 0, sizeof(p)); });
  players_reset();
  local_set_id(0);
  Packets::present(0, 100, 30, 100);
  Packets::present(1, 10, 30, 10)->team = 0;
  Packets::present(2, 20, 30, 20)->team = 1;
  test_match([&](auto& mr) {
    memset(&mr, 0, sizeof(mr));
    mr.mode = mode;
    mr.territory.territory_count = mode == MODE_TERRITORY ? 2 : 0;
    mr.placed = 0xFFFF;
  });
  test_local([&](auto& lp) {
    lp.health = 100;
    memset(lp.damage_source, 0, sizeof(lp.damage_source));
  });
  locked_array_update(&grenades, nullptr, [](void*, void*) { return true; });
}

// Appends the values in order, four bytes each, for messages built outside the fixture.
static void put_floats(std::vector<uint8_t>& m, std::initializer_list<float> values) {
  for (float v : values) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    m.insert(m.end(), b, b + 4);
  }
}

// The match state of a mode with every position at (10, 20, 30).
static std::vector<uint8_t> state_data(uint8_t mode) {
  std::vector<uint8_t> m = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Both name fields are full of letters and have no NUL within their ten bytes, so a reader must
  // stop at the field's end. Byte 30 then becomes the mode.
  m.resize(31, 'A');
  m[30] = mode;
  if (mode == MODE_INTEL) {
    // Four bytes after the head put the first float at 31 + 4 = 35, where the tests below damage
    // it.
    m.insert(m.end(), {1, 2, 10, 0});
    for (int k = 0; k < 4; k++)
      put_floats(m, {10, 20, 30});
  } else {
    // The count says 2, yet 16 entries of 13 bytes follow, so the message has its full length of
    // 32 + 16 * 13 = 240 bytes.
    m.push_back(2);
    for (int k = 0; k < 16; k++) {
      put_floats(m, {10, 20, 30});
      m.push_back(1);
    }
  }
  return m;
}

// How servers speak of what they do not know: a player too far away to be seen comes as
// (0, 0, 0) facing (1, 0, 0), and one whose facing they have not heard yet as facing zeros.
TEST_F(Packets, WorldUpdatesOfPlayersTheServerCannotPlace) {
  present(0, 1, 1, 1);
  test_player_slot(1)->orientation[0] = 1;
  present(1, 100, 40, 100);
  present(2, 50, 30, 50)->orientation[2] = 1;
  auto update = [](std::initializer_list<float> one, std::initializer_list<float> two) {
    std::vector<uint8_t> m(24, 0);
    put_floats(m, one);
    put_floats(m, two);
    receive(2, m);
  };
  update({0, 0, 0, 1, 0, 0}, {60, 70, 33, 0, 0, 0});
  EXPECT_FLOAT_EQ(players[1].pos[0], 100) << "not moved to the corner";
  EXPECT_FLOAT_EQ(players[1].pos[1], 40);
  EXPECT_TRUE(players[1].out_of_range) << "off the maps";
  EXPECT_FLOAT_EQ(players[2].pos[0], 60) << "the position is news";
  EXPECT_FLOAT_EQ(players[2].pos[2], 70);
  EXPECT_FLOAT_EQ(players[2].orientation[2], 1) << "the facing it had is kept";
  EXPECT_FALSE(players[2].out_of_range);
  update({120, 130, 30, 0, 1, 0}, {60, 70, 33, 0, 1, 0});
  EXPECT_FLOAT_EQ(players[1].pos[0], 120) << "back in range";
  EXPECT_FALSE(players[1].out_of_range);
}

// A move of an object the mode does not have changes nothing, and its position, one no object
// could have, is not warned of either.
TEST_F(Packets, AMoveOfAnObjectTheModeHasNotIsNotLookedAt) {
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  log_set_quiet(true);
  const struct {
    uint8_t mode, object;
  } cases[] = {{MODE_INTEL, 4}, {MODE_TERRITORY, 2}, {MODE_NONE, 0}};
  for (const auto& c : cases) {
    arrange(c.mode);
    std::vector<uint8_t> before = game_state(), m = {c.object, 1};
    put_floats(m, {1e30F, 20, 30});
    receive(PROTOCOL_MOVE_OBJECT, m);
    EXPECT_TRUE(game_state() == before) << (int)c.mode << " " << (int)c.object;
  }
  log_set_file(nullptr);
  std::string text = stream_text(log);
  fclose(log);
  EXPECT_EQ(text.find("cannot be used"), std::string::npos) << text;
}

// The match state the record writes (into a demo's snapshot) reads back as the same record:
// carriers in the fields the servers put them, objectives not placed still not placed.
TEST_F(Packets, TheMatchStateWrittenReadsBackTheSame) {
  arrange(MODE_INTEL);
  receive(15, state_data(MODE_INTEL));
  test_match([&](auto& mr) {
    mr.intel.intel_held = 2; // team 2's intel, carried by player 4
    memset(mr.intel.team_2_intel, 0, 12);
    mr.intel.team_2_intel[0] = 4;
    mr.placed = 1 | 4; // team 1's intel and base; team 2's base is nowhere
    memset(mr.intel.team_2_base, 0, 12);
  });
  struct match_record written = match;
  struct protocol_state_data fields = {};
  match_state_fields(&fields);
  uint8_t state[PROTOCOL_SIZE_STATE_DATA + sizeof(match.territory)];
  size_t length = protocol_write_state_data(state, sizeof(state), &fields);
  ASSERT_EQ(length, PROTOCOL_SIZE_STATE_DATA + sizeof(match.intel));
  EXPECT_EQ(state[PROTOCOL_SIZE_STATE_DATA + 3], PROTOCOL_HELD_TEAM_2_INTEL)
      << "as servers write the carried intels";
  test_match([&](auto& mr) { memset(&mr, 0, sizeof(mr)); });
  receive(15, std::vector<uint8_t>(state, state + length));
  EXPECT_EQ(memcmp(&match.intel, &written.intel, sizeof(match.intel)), 0);
  EXPECT_EQ(match.placed, written.placed);
  EXPECT_STREQ(match.team_1.name, written.team_1.name);
  EXPECT_STREQ(match.team_2.name, written.team_2.name);
}

// Whether every objective the record has placed is somewhere finite.
static bool objectives_finite() {
  for (int k = 0; k < 16; k++) {
    if (!match_placed(k))
      continue;
    float p[3];
    if (match.mode == MODE_INTEL && k < 4) {
      const uint8_t* fields[4] = {match.intel.team_1_intel, match.intel.team_2_intel,
                                  match.intel.team_1_base, match.intel.team_2_base};
      match_position(fields[k], p);
    } else {
      const auto& t = match.territory.territories[k];
      p[0] = t.x, p[1] = t.y, p[2] = t.z;
    }
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return false;
  }
  return true;
}

static int placed_count(int mask) {
  return __builtin_popcount(match.placed & mask);
}

TEST_F(Packets, AFloatThatCannotBeUsedIsReplacedAloneAndTheRestApplied) {
  struct row {
    const char* name;
    int id;
    uint8_t mode;
    std::vector<uint8_t> payload;
    std::vector<size_t> floats; // offsets of the message's floats
    // What must hold after the message with a bad float at the offset: the rest applied, the
    // bad field replaced as it should be.
    bool (*applied)(size_t at);
    size_t quiet_below = 0; // floats before this offset are not looked at: no warning
    // An objective's position of NaN is how servers leave it unset: not placed, no warning.
    bool nan_unset = false;
  };
  std::vector<row> rows;
  auto message = [](std::initializer_list<uint8_t> head, std::initializer_list<float> values,
                    std::initializer_list<uint8_t> tail = {}) {
    std::vector<uint8_t> m = head;
    put_floats(m, values);
    m.insert(m.end(), tail);
    return m;
  };
  auto offsets = [](size_t first, size_t count, size_t skip_at = 0, size_t skip = 0) {
    std::vector<size_t> out;
    for (size_t k = 0, at = first; k < count; k++, at += 4) {
      if (skip && k == skip_at)
        at += skip;
      out.push_back(at);
    }
    return out;
  };
  rows.push_back({"position", 0, MODE_INTEL, message({}, {100, 100, 30}), offsets(0, 3),
                  [](size_t) { return players[0].pos[0] == 100 && players[0].pos[2] == 100; }});
  rows.push_back({"orientation", 1, MODE_INTEL, message({}, {0, 1, 0}), offsets(0, 3),
                  [](size_t) { return players[0].orientation[2] == 0; }});
  // Entry 0 is the local player's: not looked at. Entry 1 is skipped, entry 2 applied.
  rows.push_back(
      {"world update", 2, MODE_INTEL,
       message({}, {0, 0, 0, 1, 0, 0, 5, 5, 5, 1, 0, 0, 110, 120, 20, 0, 1, 0}), offsets(0, 12),
       [](size_t at) {
         const float* p2 = players[2].pos;
         bool skipped = at < 24 || players[1].pos[0] == 10;
         return p2[0] == 110 && p2[1] == 43 && p2[2] == 120 && skipped && players[0].pos[0] == 100;
       },
       24});
  rows.push_back(
      {"health", 5, MODE_INTEL, message({50, 1}, {10, 20, 30}), offsets(2, 3),
       [](size_t) { return local_player.health == 50 && local_player.damage_source[0] == 0; }});
  rows.push_back({"grenade", 6, MODE_INTEL, message({1}, {3, 100, 100, 30, 0.1F, 0.2F, 0.3F}),
                  offsets(1, 7), [](size_t at) {
                    // A position nowhere leaves the grenade out; a fuse or velocity is clamped.
                    bool placed_field = at >= 5 && at < 17;
                    return grenades.count == (placed_field ? 0u : 2u); // received twice
                  }});
  rows.push_back({"object moved", 11, MODE_INTEL, message({0, 0}, {10, 20, 30}), offsets(2, 3),
                  [](size_t) { return !match_placed(0) && match_placed(1); }, 0, true});
  rows.push_back(
      {"territory moved", 11, MODE_TERRITORY, message({0, 1}, {10, 20, 30}), offsets(2, 3),
       [](size_t) { return !match_placed(0) && match.territory.territories[0].team == 1; }, 0,
       true});
  rows.push_back({"player created", 12, MODE_INTEL, message({5, 0, 0}, {100, 100, 30}, {'Z', 0}),
                  offsets(3, 3), [](size_t) {
                    return players[5].connected && strcmp(players[5].name, "Z") == 0 &&
                           players[5].out_of_range;
                  }});
  rows.push_back({"intel state", 15, MODE_TERRITORY, state_data(MODE_INTEL), offsets(35, 12),
                  [](size_t at) {
                    return match.mode == MODE_INTEL && match.intel.capture_limit == 10 &&
                           strcmp(match.team_1.name, "AAAAAAAAAA") == 0 &&
                           !match_placed((int)(at - 35) / 12) && placed_count(15) == 3;
                  },
                  0, true});
  // The first two territories' positions; each is followed by its team byte.
  rows.push_back(
      {"territory state", 15, MODE_INTEL, state_data(MODE_TERRITORY), offsets(32, 6, 3, 1),
       [](size_t) { return match.mode == MODE_TERRITORY && placed_count(3) == 1; }, 0, true});
  rows.push_back(
      {"progress", 22, MODE_TERRITORY, message({0, 0, 1}, {0.5F}), offsets(3, 1), [](size_t) {
         return match.progress.rate == 1 && match.progress.progress >= 0 &&
                match.progress.progress <= 1;
       }});
  rows.push_back(
      {"intel dropped", 25, MODE_INTEL, message({1}, {10, 20, 30}), offsets(1, 3),
       [](size_t) { return !match_placed(1) && match_placed(0) && !(match.intel.intel_held & 2); },
       0, true});

  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  log_set_quiet(true);
  const float bad[] = {NAN, INFINITY, -INFINITY, 1e30F, -1e30F, -1e10F};
  for (const row& r : rows) {
    arrange(r.mode);
    std::vector<uint8_t> before = game_state();
    receive(r.id, r.payload);
    EXPECT_TRUE(game_state() != before) << r.name << ": the sound message is applied";
    for (size_t at : r.floats) {
      for (float v : bad) {
        arrange(r.mode);
        network_forget_warnings();
        long mark = ftell(log);
        std::vector<uint8_t> m = r.payload;
        memcpy(m.data() + at, &v, 4);
        receive(r.id, m);
        receive(r.id, m);
        std::string text = stream_text(log).substr((size_t)mark);
        fseek(log, 0, SEEK_END);
        SCOPED_TRACE(std::string(r.name) + ": " + std::to_string(v) + " at offset " +
                     std::to_string(at));
        EXPECT_EQ(text.find("Dropped message"), std::string::npos) << text;
        size_t first = text.find("cannot be used");
        if (at < r.quiet_below || (r.nan_unset && std::isnan(v))) {
          EXPECT_EQ(first, std::string::npos) << text;
        } else {
          ASSERT_NE(first, std::string::npos) << "warned of";
          EXPECT_EQ(text.find("cannot be used", first + 1), std::string::npos) << "once";
        }
        EXPECT_TRUE(r.applied(at));
        EXPECT_TRUE(objectives_finite());
        world_tick();
        ASSERT_TRUE(world_finite());
      }
    }
  }
  log_set_file(nullptr);
  log_set_quiet(false);
  fclose(log);
}

// A server that leaves an intel's position unwritten (a carrier byte, then 0xFF bytes) and
// more bytes after the state than the mode needs: the transfer still ends, the teams, the
// player's id and the mode go through, and the intels wait to be placed.
TEST_F(Packets, AMatchStateWithUnwrittenIntelsClosesTheTransfer) {
  arrange(MODE_TERRITORY);
  receive(18, {0x10, 0, 0, 0});
  ASSERT_TRUE(network_map_downloading);
  std::vector<uint8_t> chunk = flat_map_stream();
  receive(19, chunk);
  std::vector<uint8_t> state = state_data(MODE_INTEL);
  state[0] = 7;
  state[34] = 0;
  for (size_t field : {35u, 47u}) {
    state[field] = 0;
    memset(state.data() + field + 1, 0xFF, 11);
  }
  state.resize(state.size() + 20, 0x3F);
  session_close_menu();
  receive(15, state);
  EXPECT_FALSE(network_map_downloading);
  EXPECT_EQ(banner_text[0], 0) << banner_text;
  EXPECT_EQ(session.menu, 1) << "the team menu opens";
  EXPECT_EQ(local_player.id, 7);
  EXPECT_EQ(match.mode, MODE_INTEL);
  EXPECT_STREQ(match.team_2.name, "AAAAAAAAAA");
  EXPECT_FALSE(match_placed(0));
  EXPECT_FALSE(match_placed(1));
  EXPECT_TRUE(match_placed(2) && match_placed(3)) << "the bases are where they were sent";
  receive(11, [] {
    std::vector<uint8_t> m = {1, 1};
    put_floats(m, {300, 310, 50});
    return m;
  }());
  EXPECT_TRUE(match_placed(1)) << "placed once moved";
}

TEST_F(Packets, ATooShortMessageIsDroppedWholeWithOneWarningPerId) {
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  log_set_quiet(true);
  network_forget_warnings();
  std::vector<std::pair<int, std::vector<uint8_t>>> cases;
  for (int id = 0; id < 256; id++)
    if (const struct network_message* m = network_message_table[id]; m && m->min_length > 0)
      cases.push_back({id, std::vector<uint8_t>(m->min_length - 1u, 1)});
  // A list shorter than it says: three extensions in two bytes.
  cases.push_back({60, {3, 0xC0, 1}});
  ASSERT_GT(cases.size(), 25u);
  for (const auto& [id, payload] : cases) {
    arrange(MODE_INTEL);
    std::vector<uint8_t> before = game_state();
    receive(id, payload);
    receive(id, payload);
    EXPECT_TRUE(game_state() == before) << "message " << id << " of " << payload.size() << " bytes";
  }
  std::string text = stream_text(log);
  log_set_file(nullptr);
  log_set_quiet(false);
  fclose(log);
  // One warning line per id, however often its message comes.
  std::map<int, int> warned;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    int id;
    size_t at = line.find("Dropped message ");
    if (at != std::string::npos && sscanf(line.c_str() + at, "Dropped message %d of", &id) == 1) {
      EXPECT_NE(line.find(" WARN "), std::string::npos) << line;
      warned[id]++;
    }
  }
  for (const auto& c : cases)
    EXPECT_EQ(warned[c.first], 1) << "message " << c.first;
}

} // namespace
