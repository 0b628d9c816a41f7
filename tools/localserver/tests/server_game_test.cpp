// The game over real ENet on loopback: joining, the map transfer, refusals, block edits, hits
// and chat.
#include "test_support.h"
#include "vxlgen.h"
#include "world/voxel.h"

#include <libdeflate.h>

// Builds the expected map locally. Generating from the same kind and seed gives the same bytes as
// the server's map, so JoinFlow can compare whole buffers instead of samples.
static bytes flat_map(uint32_t seed) {
  vxlgen_world world;
  vxlgen_generate(&world, VXLGEN_FLAT, seed);
  return vxlgen_encode(&world);
}

// Payload of packet 0, three floats in 12 bytes. z grows downward in this world, so the tests
// subtract from z to place a player above something.
static bytes position(float x, float y, float z) {
  bytes d;
  putf(&d, x);
  putf(&d, y);
  putf(&d, z);
  return d;
}

// One server configuration together with the size of the state packet it must produce: 83 bytes in
// mode 0 and 240 in mode 1.
struct join_case {
  bool crc;
  int mode;
  // Chooses between 25-byte world update entries that start with the player's id and 24-byte
  // entries whose place in the packet gives the slot.
  bool entries25;
  size_t state_length;
};

class JoinFlow : public ::testing::TestWithParam<join_case> {};

// Follows two clients through map transfer, state, join and creation under each configuration. The
// order matters: the first client has to be in the game before the second connects, or there would
// be no existing player to announce.
TEST_P(JoinFlow, MapStateAndCreation) {
  const join_case c = GetParam();
  server_options o;
  o.map_crc = c.crc;
  o.mode = c.mode;
  o.entries25 = c.entries25;
  o.team_names[0] = "Alpha";
  o.map_kind = "flat";
  o.map_seed = 3;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a;
  ASSERT_TRUE(a.connect(server.port));
  int chunks = 0;
  // The first argument says whether the client already holds the map. With false the chunks must
  // arrive, and their number is checked below.
  ASSERT_TRUE(a.load_map(false, &chunks));

  bytes map;
  // The map travels compressed, so it has to be inflated before it can be compared with the
  // generated bytes.
  ASSERT_TRUE(test_inflate(a.map_data, &map));
  EXPECT_TRUE(map == flat_map(3)) << "the served map is not the generated one";
  ASSERT_GE(a.map_start.size(), 4u);
  EXPECT_EQ(get32(a.map_start.data()), a.map_data.size());
  // Division rounded up, for chunks of at most 8192 bytes: 8192 bytes of data make (8192 + 8191) /
  // 8192 = 1 chunk, and 8193 bytes make 2.
  EXPECT_EQ((size_t)chunks, (a.map_data.size() + 8191) / 8192);
  // The long form holds a 4-byte compressed size, a 4-byte CRC and a NUL-terminated name, so 9
  // bytes is the least it can be; "flat" makes it 13. The CRC covers the inflated map, while the
  // size counts the compressed data.
  if (c.crc) {
    ASSERT_GE(a.map_start.size(), 9u);
    EXPECT_EQ(get32(a.map_start.data() + 4), libdeflate_crc32(0, map.data(), map.size()));
    EXPECT_STREQ((const char*)a.map_start.data() + 8, "flat");
    EXPECT_EQ(a.map_start.back(), 0);
  } else {
    EXPECT_EQ(a.map_start.size(), 4u);
  }

  // This has to be an ASSERT: the fixed offsets read below would run past the end of a shorter
  // packet.
  ASSERT_EQ(a.state.size(), c.state_length);
  EXPECT_EQ(a.state[0], 0); // the first player gets slot 0
  EXPECT_EQ(std::string((const char*)a.state.data() + 10, 5), "Alpha");
  EXPECT_EQ(a.state[15], 0); // names are padded with NULs to 10 bytes
  EXPECT_EQ(a.state[30], c.mode);

  ASSERT_TRUE(a.join(1, 2, "joe"));
  // A second player sees the first as existing, then both see its creation at team 2's side.
  test_client b;
  ASSERT_TRUE(b.connect(server.port));
  ASSERT_TRUE(b.load_map());
  // Slots are handed out from the lowest free one, so the second client gets 1 while the first
  // still holds 0.
  EXPECT_EQ(b.id, 1);
  message existing;
  // In this packet byte 1 is the team and byte 2 the weapon, matching join(1, 2, "joe"), and the
  // name starts at byte 11.
  ASSERT_TRUE(b.expect(9, &existing));
  EXPECT_EQ(existing.payload[0], 0);
  EXPECT_EQ(existing.payload[1], 1);
  EXPECT_EQ(existing.payload[2], 2);
  EXPECT_STREQ((const char*)existing.payload.data() + 11, "joe");
  ASSERT_TRUE(b.join(0, 0, "ann"));
  message created;
  // A creation has the weapon in byte 1 and the team in byte 2, the other way round from the
  // existing player packet. Three floats of position start at byte 3, which puts the name at 3 +
  // 12 = 15.
  ASSERT_TRUE(a.expect(12, &created));
  EXPECT_EQ(created.payload[0], 1);
  EXPECT_EQ(created.payload[2], 0);
  EXPECT_LT(getf(created.payload.data() + 3), 128.0f); // team 1 spawns on the low-x side
  EXPECT_STREQ((const char*)created.payload.data() + 15, "ann");

  // World updates carry both players, by slot or with their ids.
  message update;
  ASSERT_TRUE(a.expect(2, &update));
  // Two players make 50 bytes with ids, the second id being at byte 25, or 48 bytes without them.
  // The size alone tells the two forms apart.
  if (c.entries25) {
    ASSERT_EQ(update.payload.size(), 2u * 25);
    EXPECT_EQ(update.payload[0], 0);
    EXPECT_EQ(update.payload[25], 1);
  } else {
    EXPECT_EQ(update.payload.size(), 2u * 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, JoinFlow,
                         ::testing::Values(join_case{true, 0, false, 83},
                                           join_case{false, 0, true, 83},
                                           join_case{true, 1, false, 240}),
                         [](const auto& info) {
                           // Produces CrcIntel, ShortIntelEntries25 and CrcTerritory. GoogleTest
                           // needs these names to be unique, so a new case that differs only in
                           // state_length would clash with an old one.
                           return std::string(info.param.crc ? "Crc" : "Short") +
                                  (info.param.mode ? "Territory" : "Intel") +
                                  (info.param.entries25 ? "Entries25" : "");
                         });

struct cache_case {
  bool skip_option;
  bool client_has_map;
  bool chunks_expected;
};

class CacheSkip : public ::testing::TestWithParam<cache_case> {};

// Chunks may be left out only when the server has the option on and the client says it has the
// map. If either is missing, the transfer has to happen.
TEST_P(CacheSkip, ChunksOnlyWhenNeeded) {
  const cache_case c = GetParam();
  server_options o;
  o.cache_skip = c.skip_option;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a;
  ASSERT_TRUE(a.connect(server.port));
  // Starts at -1, so a count that load_map never filled in can't pass for a received chunk.
  int chunks = -1;
  ASSERT_TRUE(a.load_map(c.client_has_map, &chunks));
  EXPECT_EQ(chunks > 0, c.chunks_expected);
  // The state has to arrive even when the chunks were skipped, since the client can't join without
  // it.
  EXPECT_EQ(a.state.size(), 83u);
}

INSTANTIATE_TEST_SUITE_P(Answers, CacheSkip,
                         ::testing::Values(cache_case{true, true, false},
                                           cache_case{true, false, true},
                                           cache_case{false, true, true}),
                         [](const auto& info) {
                           return std::string(info.param.skip_option ? "Skip" : "NoSkip") +
                                  (info.param.client_has_map ? "Cached" : "Missing");
                         });

// Each case starts its own server, because the refusal options are given at start. Version 7 is
// refused with code 3 although no option asks for it, while version 4 still gets in when refuse_v3
// is set.
TEST(Refusal, VersionsAndCodes) {
  struct {
    bool refuse_v3;
    // -1 turns this off; another value is the disconnect code sent whatever the version, as with
    // 20 for version 3 and 1 for version 4.
    int refuse_all;
    int version;
    int code; // -1: accepted
  } cases[] = {{false, -1, 3, -1}, {true, -1, 3, 3}, {true, -1, 4, -1},
               {false, 20, 3, 20}, {false, 1, 4, 1}, {false, -1, 7, 3}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " refuse_v3 " << c.refuse_v3);
    server_options o;
    o.refuse_v3 = c.refuse_v3;
    o.refuse_all = c.refuse_all;
    test_server server;
    ASSERT_TRUE(server.start(o));
    test_client a;
    // The result is left unchecked on purpose: a refused client may or may not see a connect event
    // before the disconnect.
    a.connect(server.port, c.version);
    if (c.code < 0) {
      EXPECT_TRUE(a.load_map());
    } else {
      // The connect event may come first; the disconnect with the code follows.
      for (int i = 0; i < 300 && a.disconnect_code < 0; i++)
        a.pump(10, true);
      EXPECT_EQ(a.disconnect_code, c.code);
    }
  }
}

// With one slot, the second client must be turned away with code 4, and the slot must become
// usable again after the first leaves.
TEST(Refusal, FullServer) {
  server_options o;
  o.max_players = 1;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a, b;
  ASSERT_TRUE(a.connect(server.port));
  b.connect(server.port);
  for (int i = 0; i < 300 && b.disconnect_code < 0; i++)
    b.pump(10, true);
  EXPECT_EQ(b.disconnect_code, 4);
  // The slot is free again once the first player has gone.
  enet_peer_disconnect(a.peer, 0);
  // Waits for the disconnect to finish before the next client tries. Connecting earlier could
  // still find the server full.
  for (int i = 0; i < 300 && a.connected; i++)
    a.pump(10, true);
  test_client c;
  ASSERT_TRUE(c.connect(server.port));
  EXPECT_TRUE(c.load_map());
  // Slot 0 again, so the freed slot is reused rather than the next number taken.
  EXPECT_EQ(c.id, 0);
}

// Payload of packet 13, 14 bytes: player slot, action, then x, y and z as 32-bit integers at bytes
// 2, 6 and 10. The slot is fixed at 0, so comparing an echo with this works only when the sender
// is the first player. Action 0 builds and 1 digs.
static bytes block_action(int action, int x, int y, int z) {
  bytes d = {0, (uint8_t)action};
  put32(&d, (uint32_t)x);
  put32(&d, (uint32_t)y);
  put32(&d, (uint32_t)z);
  return d;
}

TEST(Blocks, EchoedAppliedAndServedToTheNextJoiner) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_client a;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  bytes map;
  ASSERT_TRUE(test_inflate(a.map_data, &map));
  struct voxel_map before;
  voxel_map_create(&before, 512, 512, 64, map.data(), map.size());
  // Scans down from the sky at z 0 to the first solid block, so top is the surface and top - 1 the
  // air just above it. The height found at 100,100 also serves for 200,200 because the map is
  // flat.
  int top = 0;
  while (!voxel_map_is_solid(&before, 100, 100, top))
    top++;
  voxel_map_free(&before);

  // Sent before the build, which takes the colour set at that moment. The bytes 33 22 11 come back
  // as 0x112233 in the map check below.
  a.send(8, {0, 0x33, 0x22, 0x11});               // blue, green, red
  a.send(13, block_action(0, 100, 100, top - 1)); // build on the ground
  a.send(13, block_action(1, 200, 200, top));     // dig a hole
  a.send(13, block_action(1, 10, 10, 63));        // the bottom layer stays
  a.send(13, block_action(0, 600, 10, 10));       // outside the map
  message echo;
  ASSERT_TRUE(a.expect(13, &echo));
  EXPECT_EQ(echo.payload, block_action(0, 100, 100, top - 1));
  ASSERT_TRUE(a.expect(13, &echo));
  EXPECT_EQ(echo.payload, block_action(1, 200, 200, top));
  EXPECT_FALSE(a.expect(13, &echo, 300)); // the two refused actions are not echoed

  // A newcomer downloads the map as it is now, so its copy shows whether the edits reached the
  // served world and not just the echoes.
  test_client b;
  ASSERT_TRUE(b.connect(server.port));
  ASSERT_TRUE(b.load_map());
  bytes edited;
  ASSERT_TRUE(test_inflate(b.map_data, &edited));
  // The CRC has to be computed from the edited map; one kept from the original would fail here.
  EXPECT_EQ(get32(b.map_start.data() + 4), libdeflate_crc32(0, edited.data(), edited.size()));
  struct voxel_map m;
  ASSERT_TRUE(voxel_map_create(&m, 512, 512, 64, edited.data(), edited.size()));
  EXPECT_TRUE(voxel_map_is_solid(&m, 100, 100, top - 1));
  // The mask drops the top byte, which isn't part of the colour being tested.
  EXPECT_EQ(voxel_map_get_color(&m, 100, 100, top - 1) & 0xFFFFFF, 0x112233u);
  EXPECT_FALSE(voxel_map_is_solid(&m, 200, 200, top));
  EXPECT_TRUE(voxel_map_is_solid(&m, 10, 10, 63));
  voxel_map_free(&m);
}

TEST(Combat, HitsKillAndRespawn) {
  server_options o;
  // A wait that isn't zero leaves a time in which the target is dead, which the third hit below
  // needs.
  o.respawn_time = 1;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a, b;
  ASSERT_TRUE(a.connect_and_join(server.port, 0, 0, "shooter"));
  ASSERT_TRUE(b.connect_and_join(server.port, 1, 0, "target"));
  a.send(5, {(uint8_t)b.id, 0}); // rifle to the torso: 49
  message hp;
  ASSERT_TRUE(b.expect(5, &hp));
  ASSERT_EQ(hp.payload.size(), 14u);
  // Health starts at 100, and 100 - 49 leaves 51.
  EXPECT_EQ(hp.payload[0], 51);
  EXPECT_EQ(hp.payload[1], 1);

  a.send(5, {(uint8_t)b.id, 1}); // the head: dead
  message kill;
  ASSERT_TRUE(a.expect(16, &kill));
  // Victim, killer, kill type and respawn time. Type 1 marks the head shot, and the last byte
  // repeats the respawn_time set above.
  EXPECT_EQ(kill.payload, (bytes{(uint8_t)b.id, (uint8_t)a.id, 1, 1}));
  a.send(5, {(uint8_t)b.id, 0}); // the dead take no more hits
  bool respawned = false;
  // Reads the inbox by hand because every message up to the respawn matters: a health packet in
  // between would mean the dead player was hit. It stops at the creation of this player.
  for (int i = 0; i < 300 && !respawned; i++) {
    b.pump(10, true);
    while (!b.inbox.empty() && !respawned) {
      message m = b.inbox.front();
      b.inbox.pop_front();
      EXPECT_NE(m.id, 5) << "a hit on a dead player was counted";
      respawned = m.id == 12 && m.payload[0] == b.id;
    }
  }
  ASSERT_TRUE(respawned);

  // A spade hit from a team mate does nothing; the enemy's spade kills with 80 + the earlier 49.
  b.send(5, {(uint8_t)a.id, 4});
  // Neither hit kills alone, since 80 and 49 are both below 100, so the kill also shows that
  // damage adds up.
  b.send(5, {(uint8_t)a.id, 0});
  ASSERT_TRUE(a.expect(16, &kill));
  EXPECT_EQ(kill.payload[0], a.id);
  EXPECT_EQ(kill.payload[2], 0); // the rifle, after the spade's 80 left 20
}

TEST(Chat, TeamChatStaysInTheTeam) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_client a, b, c;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  ASSERT_TRUE(b.connect_and_join(server.port, 0));
  ASSERT_TRUE(c.connect_and_join(server.port, 1));
  bytes team = {0, 1, 'h', 'i', 0};
  bytes all = {0, 0, 'a', 'l', 'l', 0};
  // The team line goes out first. If it leaked to the other team, it would be the first chat
  // packet there and the last comparison would fail.
  a.send(17, team);
  a.send(17, all);
  message m;
  ASSERT_TRUE(b.expect(17, &m));
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, 1, 'h', 'i', 0}));
  ASSERT_TRUE(b.expect(17, &m));
  EXPECT_EQ(m.payload[1], 0);
  // The other team gets the message to all as the first chat line.
  ASSERT_TRUE(c.expect(17, &m));
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, 0, 'a', 'l', 'l', 0}));
}

// Intel mode: take the other team's intel, lose it by dying, take it again and bring it home.
TEST(Objectives, IntelPickupDropAndCapture) {
  server_options o;
  // Lets the first capture end the round, which sets the winning byte in the capture packet.
  o.capture_limit = 1;
  o.respawn_time = 0;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  float intel[3], base[3];
  // Each position is three 4-byte floats, so k = 2 reads bytes 55 and 67 of the state.
  for (int k = 0; k < 3; k++) {
    intel[k] = getf(a.state.data() + 47 + 4 * k); // the second team's intel
    base[k] = getf(a.state.data() + 59 + 4 * k);  // the first team's base
  }
  EXPECT_GT(intel[0], 384);
  EXPECT_LT(base[0], 128);
  // No pickup request is sent: the server decides from the reported position alone. Subtracting
  // 1.25 puts the player above the intel.
  a.send(0, position(intel[0], intel[1], intel[2] - 1.25f));
  message m;
  ASSERT_TRUE(a.expect(24, &m));
  EXPECT_EQ(m.payload, bytes{(uint8_t)a.id});

  test_control control;
  ASSERT_TRUE(control.open(server.control_port));
  control.send_line("kill " + std::to_string(a.id));
  // The intel is dropped before the kill is announced, and the creation comes last; the test waits
  // for the three in that order.
  ASSERT_TRUE(a.expect(25, &m));
  ASSERT_EQ(m.payload.size(), 13u);
  EXPECT_EQ(m.payload[0], a.id);
  // The tolerance is wide because the intel lands where the player died, not exactly where it
  // first lay.
  EXPECT_NEAR(getf(m.payload.data() + 1), intel[0], 1.0f);
  ASSERT_TRUE(a.expect(16, &m));
  // Victim and killer are the same for a kill from the control channel, the type is 4, and the
  // respawn time is 0.
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, (uint8_t)a.id, 4, 0}));
  ASSERT_TRUE(a.expect(12, &m)); // back at once

  a.send(0, position(intel[0], intel[1], intel[2] - 1.25f));
  ASSERT_TRUE(a.expect(24, &m));
  a.send(0, position(base[0], base[1], base[2] - 1.25f));
  ASSERT_TRUE(a.expect(23, &m));
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, 1})); // the one capture wins
  ASSERT_TRUE(a.expect(11, &m));                   // the intel goes back
  EXPECT_EQ(m.payload[0], 1);
  // The tight tolerance shows a return to the original spot, unlike the drop checked above.
  EXPECT_NEAR(getf(m.payload.data() + 2), intel[0], 0.01f);
  ASSERT_TRUE(a.expect(26, &m)); // restocked at the base
}

TEST(Objectives, TerritoryProgress) {
  server_options o;
  o.mode = 1;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a;
  ASSERT_TRUE(a.connect_and_join(server.port, 1));
  ASSERT_EQ(a.state.size(), 240u);
  // The territory count. Entries follow from byte 32 and take 13 bytes each, three floats and an
  // owner; the 240-byte state has room for (240 - 32) / 13 = 16 of them.
  int count = a.state[31];
  ASSERT_GT(count, 2);
  // The first territory belongs to the first team; the second team starts taking it.
  const uint8_t* t = a.state.data() + 32;
  EXPECT_EQ(t[12], 0);
  a.send(0, position(getf(t), getf(t + 4), getf(t + 8) - 1.25f));
  message m;
  ASSERT_TRUE(a.expect(22, &m));
  ASSERT_EQ(m.payload.size(), 7u);
  EXPECT_EQ(m.payload[0], 0);
  EXPECT_EQ(m.payload[1], 1);
  // Read as signed, so a rate can also be negative. Here one player of the second team gives +1,
  // and progress starts from 0.
  EXPECT_EQ((int8_t)m.payload[2], 1);
  EXPECT_FLOAT_EQ(getf(m.payload.data() + 3), 0.0f);
}

TEST(Extras, HandshakeVersionRequestAndExtensions) {
  server_options o;
  o.handshake = o.version_request = o.ext_info = true;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a;
  ASSERT_TRUE(a.connect(server.port));
  // The three optional packets are awaited after the map without joining, so a client that never
  // picks a team still gets them.
  ASSERT_TRUE(a.load_map());
  message m;
  ASSERT_TRUE(a.expect(31, &m));
  EXPECT_EQ(m.payload.size(), 4u);
  ASSERT_TRUE(a.expect(33, &m));
  ASSERT_TRUE(a.expect(60, &m));
  ASSERT_GE(m.payload.size(), 1u);
  // A count byte followed by two bytes per extension: 3 extensions would make 7 bytes.
  EXPECT_EQ(m.payload.size(), 1u + 2 * m.payload[0]);
}

TEST(Combat, ReloadAndChangesOfTeamAndWeapon) {
  server_options o;
  o.respawn_time = 0;
  test_server server;
  ASSERT_TRUE(server.start(o));
  test_client a, b;
  ASSERT_TRUE(a.connect_and_join(server.port, 0, 0));
  ASSERT_TRUE(b.connect_and_join(server.port, 1, 1));
  // The rifle's magazine holds 10: 3 left and 50 in reserve make 10 and 43.
  a.send(28, {(uint8_t)a.id, 3, 50});
  message m;
  ASSERT_TRUE(a.expect(28, &m));
  // Filling the magazine takes 10 - 3 = 7 rounds, and 50 - 7 leaves 43.
  EXPECT_EQ(m.payload, (bytes{(uint8_t)a.id, 10, 43}));
  ASSERT_TRUE(b.expect(28, &m)); // the others hear the reload
  EXPECT_EQ(m.payload[0], a.id);

  // Changing weapon (30) or team (29) kills the player by their own hand, with type 6 or 5, and
  // then creates them anew. Both cases are watched from the first client, so the second one also
  // shows that others are told.
  struct {
    test_client* who;
    uint8_t id, value;
    uint8_t kill_type;
  } cases[] = {{&a, 30, 2, 6}, {&b, 29, 0, 5}};
  for (auto& c : cases) {
    c.who->send(c.id, {(uint8_t)c.who->id, c.value});
    ASSERT_TRUE(a.expect(16, &m));
    EXPECT_EQ(m.payload, (bytes{(uint8_t)c.who->id, (uint8_t)c.who->id, c.kill_type, 0}));
    ASSERT_TRUE(a.expect(12, &m)); // back with the new weapon or in the new team
    EXPECT_EQ(m.payload[0], c.who->id);
    // Byte 1 of a creation is the weapon and byte 2 the team, so the packet sent decides which one
    // to compare.
    EXPECT_EQ(c.id == 30 ? m.payload[1] : m.payload[2], c.value);
  }
}

TEST(Combat, GrenadeExplodesOnTheGround) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_client a, b;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  ASSERT_TRUE(b.connect_and_join(server.port, 1));
  bytes map;
  ASSERT_TRUE(test_inflate(a.map_data, &map));
  struct voxel_map world;
  voxel_map_create(&world, 512, 512, 64, map.data(), map.size());
  int top = 0;
  while (!voxel_map_is_solid(&world, 300, 300, top))
    top++;
  voxel_map_free(&world);
  // The target has to be in place before the grenade is thrown, since the blast is judged by the
  // position the server knows.
  b.send(0, position(301.5f, 300.5f, top - 2.25f)); // a block from where it lands

  // Thrower, fuse, position and velocity: 1 + 7 * 4 = 29 bytes. A height of top - 0.5 is the
  // middle of the air block above the surface, which is why the explosion is expected in block top
  // - 1.
  bytes g = {(uint8_t)a.id};
  putf(&g, 0.3f);                                                // fuse
  for (float v : {300.5f, 300.5f, top - 0.5f, 0.0f, 0.0f, 0.0f}) // resting on the ground
    putf(&g, v);
  a.send(6, g);
  message m;
  ASSERT_TRUE(b.expect(6, &m));
  EXPECT_EQ(m.payload, g);
  // The longer wait leaves ample time for the 0.3 second fuse.
  ASSERT_TRUE(a.expect(13, &m, 2000));
  EXPECT_EQ(m.payload[1], 3);
  EXPECT_EQ((int)get32(m.payload.data() + 2), 300);
  EXPECT_EQ((int)get32(m.payload.data() + 6), 300);
  EXPECT_EQ((int)get32(m.payload.data() + 10), top - 1);
  // The kill is credited to the thrower, with type 3 for a grenade.
  ASSERT_TRUE(a.expect(16, &m));
  EXPECT_EQ(m.payload[0], b.id);
  EXPECT_EQ(m.payload[1], a.id);
  EXPECT_EQ(m.payload[2], 3);
}
