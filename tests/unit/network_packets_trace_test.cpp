// What real servers send, replayed: the recorded traffic of two independent servers of the
// protocol, each line handed to the real message table in order as the connection would, with
// the game's state checked at the marks of each recording's timeline.

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/grenade.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "net/network.h"
#include "net/network_map.h"
#include "reset_fixture.h"
#include "stream_text.h"
#include "world/map.h"
#include "world/voxel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One line of a recording. Lines must be in rising order of ms, since Replay stops at the first
// one later than the time it was asked for.
struct trace_line {
  uint32_t ms;
  // Number of the receiving client within the recording, matched against Replay::client.
  int client;
  std::vector<uint8_t> bytes; // id byte first
};

// The recording of a server ("server-a"), or nothing when the shared fixtures are absent.
std::vector<trace_line> trace_read(const char* server) {
  // A missing file gives the same empty vector as a file with no readable line, and the tests take
  // either as a reason to skip.
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/traces/" + server + "/real-b-session.txt";
  std::vector<trace_line> lines;
  FILE* f = fopen(path.c_str(), "r");
  if (!f)
    return lines;
  // Room for 8388608 characters. The scan width below is one less, to leave a place for the
  // terminator, so the two numbers must change together. The buffer is on the heap because a line
  // with map data would be too much for the stack.
  std::string hex(8 << 20, '\0');
  unsigned ms;
  int client;
  // Reading ends at the end of the file or at the first line that does not give all three fields.
  while (fscanf(f, "%u %d %8388607s", &ms, &client, hex.data()) == 3) {
    trace_line l = {ms, client, {}};
    // Two hex digits make a byte: "0DFF" gives 0x0D, then 0xFF. Testing c[0] before c[1] keeps the
    // loop inside the string, and a single digit left at the end is dropped.
    for (const char* c = hex.c_str(); c[0] && c[1]; c += 2)
      l.bytes.push_back((uint8_t)strtoul(std::string(c, 2).c_str(), nullptr, 16));
    lines.push_back(std::move(l));
  }
  fclose(f);
  return lines;
}

// real-b.vxl as the store holds it.
bool real_map(struct voxel_map* out) {
  // On success the caller owns the map and must release it with voxel_map_free. The file may be at
  // most 1 << 24 bytes (16 MiB).
  size_t size = 0;
  const char* why = nullptr;
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  uint8_t* data = file_read_regular(path.c_str(), 1 << 24, &size, &why);
  if (!data)
    return false;
  // The sizes go in as x, z, y, with the height last. The file's bytes are freed right after,
  // whether the map could be built or not.
  int ok = voxel_map_create(out, map_size_x, map_size_z, map_size_y, data, size);
  free(data);
  return ok != 0;
}

// Whether the world holds the same blocks with the same colours as the map (the fourth byte of
// a colour is the server's own).
bool world_is(const struct voxel_map* expected) {
  // Held shared from the first comparison to the last, so that a thread that takes map_lock to
  // write cannot change the world halfway through.
  std::shared_lock<std::shared_mutex> lock(map_lock);
  // One bit for each block, 32 to a word, hence words * 4 bytes to compare. This settles which
  // blocks are solid before the slower look at the colours.
  size_t words = (size_t)map_size_x * map_size_z * map_size_y / 32;
  if (memcmp(map_data.solids, expected->solids, words * 4) != 0)
    return false;
  int groups = (map_size_x / 16) * (map_size_z / 16);
  for (int g = 0; g < groups; g++) {
    const struct voxel_chunk &a = map_data.chunks[g], &b = expected->chunks[g];
    if (a.length != b.length)
      return false;
    // The lengths are equal here, so k is valid in both lists. Blocks are compared place by place,
    // so both lists must also have the same order. For the colours 0xFFDF0000 and 0x00DF0000 the
    // XOR is 0xFF000000, which the mask turns into 0: they count as equal.
    for (int k = 0; k < a.length; k++)
      if (a.blocks[k].position != b.blocks[k].position ||
          ((a.blocks[k].color ^ b.blocks[k].color) & 0xFFFFFF) != 0)
        return false;
  }
  return true;
}

// Blocks in the server's axes.
bool air(int x, int y, int z) {
  // The server's z counts downwards and is the game's height mirrored; its y is the game's z. So
  // air(202, 309, 55) asks for the game's block (202, 8, 309).
  return map_isair(x, 63 - z, y) != 0;
}
uint32_t color(int x, int y, int z) {
  // The red byte is the lowest and the blue one the highest: a block colour of {0, 0, 0xDF} reads
  // as 0xDF0000.
  return map_get(x, 63 - z, y) & 0xFFFFFF;
}
// The carrier of a team's intel (0 or 1), or -1 when it is not carried.
int carrier(int team) {
  // While an intel is carried, the first byte of its field is the carrier's player id; otherwise
  // the field holds a position. The team's bit in intel_held tells which: with intel_held at 2,
  // team 0 gives -1 and team 1 gives team_2_intel[0].
  const uint8_t* field = team == 0 ? match.intel.team_1_intel : match.intel.team_2_intel;
  return (match.intel.intel_held >> team & 1) ? field[0] : -1;
}
// Whether a team's intel lies at this place, in the server's axes. The position read into p counts
// only if the intel is not carried, because a carried one has a player id in those bytes, and only
// if it has been placed. The tolerance allows for coordinates written with two decimals.
bool intel_at(int team, float x, float y, float z) {
  float p[3];
  match_position(team == 0 ? match.intel.team_1_intel : match.intel.team_2_intel, p);
  return carrier(team) < 0 && match_placed(team) && fabsf(p[0] - x) < 0.01F &&
         fabsf(p[1] - y) < 0.01F && fabsf(p[2] - z) < 0.01F;
}
// The newest line of the kill feed. It is returned as a std::string so that == in the marks
// compares the text and not pointers.
std::string kill_line() {
  return chat_lines[1][0];
}
// Whether a chat line among the newest says this.
bool chat_said(const char* text) {
  // The whole line must match, not a part of it. Kills are not found here: they go to
  // chat_lines[1], which kill_line() reads.
  for (const auto& line : chat_lines[0])
    if (strcmp(line, text) == 0)
      return true;
  return false;
}

// One recording as one of its clients received it.
struct Replay {
  // Borrowed, not owned: the vector must outlive the replay. Several replays can share one, as
  // each keeps its own place in it.
  const std::vector<trace_line>* lines;
  int client;
  // Index of the first line not yet handled. It only moves forward, so going back takes a new
  // Replay and a reset game.
  size_t next = 0;
  // The block colour the client's player picked, as the server relays it to the others: the
  // pick is made here as the player made it.
  bool picks_colors = true;

  // Handles the lines up to and including ms, then stops at the first later one. Asking for the
  // same ms again does nothing, so two marks can share a time. Asking for 46526 and then 46527
  // shows the hit apart from the kill that comes one millisecond later.
  void until(uint32_t ms) {
    for (; next < lines->size() && (*lines)[next].ms <= ms; next++) {
      const trace_line& l = (*lines)[next];
      const std::vector<uint8_t>& m = l.bytes;
      if (l.client != client) {
        // Other clients' lines are skipped, except a five byte message 8 that names the local
        // player: id, player, blue, green, red. With more than one other client the same pick can
        // come up again, which sets the same colour once more.
        if (picks_colors && m.size() == 5 && m[0] == 8 && m[1] == local_player.id &&
            players[local_player.id].connected) {
          // The message has blue first and the game wants red first, so 08 00 DF 00 00 becomes {0,
          // 0, 0xDF}.
          const uint8_t rgb[3] = {m[4], m[3], m[2]};
          player_set_block_color(local_player.id, rgb);
          network_send_block_color();
        }
        continue;
      }
      // The hook may be unset. It gets the raw bytes before the message table has changed the
      // game.
      if (network_on_message)
        network_on_message(m.data(), m.size());
      network_receive_message(m.data(), m.size());
    }
  }
  void to_end() {
    // No ms is greater than UINT32_MAX, so this runs through the last line.
    until(UINT32_MAX);
  }
};

// Sends the log to a temporary file for the length of a test, so that complaints() can read back
// what the game said about the traffic.
struct Trace : ResetTest {
  FILE* log = nullptr;
  void SetUp() override {
    // A static's initialiser runs once in the process, so the message table and the session are
    // set up for the first test only and then shared by the later ones.
    static bool ready = (network_packets_register(), session_init(), true);
    (void)ready;
    ResetTest::SetUp();
    log = tmpfile();
    ASSERT_NE(log, nullptr);
    log_set_file(log);
    log_set_quiet(true);
    log_set_level(LOG_INFO);
    network_forget_warnings();
  }
  void TearDown() override {
    // The logger lets go of the file before it is closed, so that nothing logged later is written
    // to a closed stream.
    log_set_file(nullptr);
    log_set_quiet(false);
    fclose(log);
    ResetTest::TearDown();
  }
  // Every warning and error logged, but the one the game gives for a weapon change of its own
  // player that the server reports.
  std::string complaints() {
    std::string text = stream_text(log), out;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      // The level is looked for with a space on both sides, so a longer word that contains WARN or
      // ERROR does not count.
      if ((line.find(" WARN ") != std::string::npos || line.find(" ERROR ") != std::string::npos) &&
          line.find("Unexpected ChangeWeaponPacket") == std::string::npos)
        out += line + "\n";
    }
    return out;
  }
};

// Declares the vector in the test's own scope and leaves the test when it is empty, so it must
// stand directly in the test's body. The server must be a string literal, as it is joined to the
// message at compile time; the demo test, which loops over a variable, does this check by hand.
#define NEED_TRACE(lines, server)                                                                  \
  std::vector<trace_line> lines = trace_read(server);                                              \
  if (lines.empty())                                                                               \
  GTEST_SKIP() << "the shared fixture traces/" server " is absent (" SHARED_FIXTURES_DIR ")"

// A check at a mark of the timeline: after every line up to ms.
struct mark {
  uint32_t ms;
  const char* what;
  // Called once, right after the replay reaches ms. Anything it captures by reference, such as the
  // expected map, must live until the marks are done.
  std::function<bool()> holds;
};

// The replay up to each mark in turn, then to its end.
void replay_marks(Replay& replay, const std::vector<mark>& marks) {
  // Marks must be in rising order of ms, because a replay cannot go back: an earlier mark after a
  // later one would see the later state. A mark that fails does not stop the ones after it.
  for (const mark& m : marks) {
    replay.until(m.ms);
    EXPECT_TRUE(m.holds()) << "at " << m.ms << " ms: " << m.what;
  }
  // Lines after the last mark are played too, so that complaints() covers the entire recording.
  replay.to_end();
}

// Replays one recording twice, once as each client, with the game reset in between. The same
// expected map serves both passes.
TEST_F(Trace, TheServerInCJoinsAndPlaysForBothClients) {
  NEED_TRACE(lines, "server-a");
  struct voxel_map real = {};
  ASSERT_TRUE(real_map(&real));
  Replay a = {&lines, 0};
  // The first client: its transfer, its own game.
  replay_marks(
      a,
      {
          {2468, "the map is real-b's and the match state named the teams",
           [&] {
             return !network_map_downloading && world_is(&real) && local_player.id == 0 &&
                    match.mode == MODE_INTEL && strcmp(match.team_1.name, "Blue Team") == 0 &&
                    strcmp(match.team_2.name, "Red Team") == 0 && match.team_1.blue == 255 &&
                    match.team_2.red == 255 && match.team_2.blue == 0 &&
                    match.intel.capture_limit == 10 && session.menu == 1;
           }},
          {2468, "the unwritten intels are not placed, the bases are",
           [] {
             // Indices 0 and 1 are the teams' intels, 2 and 3 their bases.
             return !match_placed(0) && !match_placed(1) && match_placed(2) && match_placed(3);
           }},
          {4671, "the intels are placed and the player created",
           [] {
             return intel_at(0, 206.09F, 299.41F, 55) && intel_at(1, 312.29F, 312.61F, 55) &&
                    network_joined && players[0].connected && players[0].team == 0 &&
                    strcmp(players[0].name, "CorvA") == 0;
           }},
          {11670, "the second player is announced, its team named once",
           [] {
             return players[1].connected && players[1].team == 1 && players[1].weapon == 1 &&
                    chat_said("CorvB joined the Red Team");
           }},
          {34000, "the other player stands where it was put, 12 blocks away",
           [] {
             // Player positions are in the game's axes: p[1] is the height, 63 - 52.64 = 10.36,
             // and p[2] is the server's y.
             const float* p = players[1].pos;
             return fabsf(p[0] - 211.5F) < 1 && fabsf(p[2] - 309.5F) < 1 &&
                    fabsf(p[1] - (63 - 52.64F)) < 1 && !players[1].out_of_range;
           }},
          {34384, "a headshot",
           [] {
             return kill_line() == "CorvA killed CorvB (Headshot)" && !players[1].alive &&
                    players[0].score == 1;
           }},
          {46526, "hit", [] { return local_player.health == 25; }},
          {46527, "killed",
           [] { return !players[0].alive && kill_line() == "CorvB killed CorvA (Headshot)"; }},
          {60079, "two blocks dug", [] { return air(202, 309, 55) && air(203, 309, 55); }},
          {65366, "both built again in the picked colour",
           [] {
             return !air(202, 309, 55) && !air(203, 309, 55) && color(203, 309, 55) == 0xDF0000 &&
                    color(202, 309, 55) == 0xDF0000;
           }},
          {67452, "a line built", [] { return !air(202, 309, 54) && !air(202, 310, 54); }},
          {70245, "a block shot away", [] { return air(202, 310, 54) && !air(202, 309, 54); }},
          {76752, "a grenade thrown", [] { return grenades.count == 1; }},
          {78959, "its burst",
           [] {
             return air(194, 309, 54) && air(195, 310, 55) &&
                    kill_line() == "CorvB killed CorvA (Grenade)";
           }},
          {81656, "chat to all", [] { return chat_said("CorvA (Blue Team): hello all from A"); }},
          {90491, "the Red intel picked up",
           [] { return carrier(1) == 0 && chat_said("CorvA has the Red Team Intel"); }},
          {94126, "the other player left", [] { return !players[1].connected; }},
          {105706, "the intel dropped where it fell",
           [] { return intel_at(1, 312.29F, 312.61F, 55); }},
          {116491, "picked up again", [] { return carrier(1) == 0; }},
          {120491, "captured",
           [] {
             return match.intel.team_1_score == 1 && match.intel.team_2_score == 0 &&
                    carrier(1) < 0 && match_placed(1) &&
                    chat_said("CorvA has captured the Red Team Intel") &&
                    local_player.health == 100;
           }},
          {124867, "a weapon change", [] { return kill_line() == "CorvB changed weapons"; }},
          {127715, "the other player left", [] { return !players[1].connected; }},
      });
  EXPECT_EQ(complaints(), "");

  // The second client, from its own transfer on; it rejoins while the Red intel is carried.
  test_reset();
  network_forget_warnings();
  Replay b = {&lines, 1};
  replay_marks(
      b, {
             {9478, "the player already there is listed, not announced",
              [&] {
                return world_is(&real) && local_player.id == 1 && players[0].connected &&
                       strcmp(players[0].name, "CorvA") == 0 &&
                       !chat_said("CorvA joined the Blue Team");
              }},
             {11670, "created", [] { return network_joined && players[1].team == 1; }},
             {64320, "the other's colour",
              [] {
                const uint8_t* c = players[0].block_color;
                return c[0] == 0 && c[1] == 0 && c[2] == 0xDF;
              }},
             {65366, "its blocks in its colour", [] { return color(203, 309, 55) == 0xDF0000; }},
             {96265, "back while the Red intel is carried: on the carrier, the Blue one placed",
              [] {
                // The block built at 65366 must still stand, so the map received on rejoining is
                // the world as played and not the original file.
                return !network_map_downloading && carrier(1) == 0 && carrier(0) < 0 &&
                       intel_at(0, 206.09F, 299.41F, 55) && !air(203, 309, 55);
              }},
             {98469, "created again", [] { return players[1].connected && players[1].alive; }},
             {105706, "the intel dropped", [] { return intel_at(1, 312.29F, 312.61F, 55); }},
             {120491, "captured", [] { return match.intel.team_1_score == 1; }},
         });
  EXPECT_EQ(complaints(), "");
  voxel_map_free(&real);
}

TEST_F(Trace, TheServerInPythonJoinsAndPlaysForEveryClient) {
  NEED_TRACE(lines, "server-b");
  struct voxel_map real = {};
  ASSERT_TRUE(real_map(&real));
  Replay a = {&lines, 0};
  replay_marks(
      a, {
             {1969, "the map is real-b's; teams and objectives",
              [&] {
                // This server gives the intels a place from the start, while the other one leaves
                // them unplaced until later.
                return world_is(&real) && strcmp(match.team_1.name, "Blue") == 0 &&
                       strcmp(match.team_2.name, "Green") == 0 && match.team_2.green == 255 &&
                       intel_at(0, 7, 190, 63) && intel_at(1, 428, 139, 63) && match_placed(2) &&
                       match_placed(3);
              }},
             {4903, "created in the water", [] { return network_joined && players[0].alive; }},
             {10236, "the second player", [] { return chat_said("CorvB joined the Green team"); }},
             {33186, "a headshot", [] { return kill_line() == "CorvA killed CorvB (Headshot)"; }},
             {48603, "killed back", [] { return kill_line() == "CorvB killed CorvA (Headshot)"; }},
             {63970, "dug", [] { return air(212, 308, 55) && air(212, 308, 56); }},
             {68836, "built in the picked colour",
              [] {
                return !air(212, 308, 54) && !air(212, 308, 55) && !air(212, 308, 56) &&
                       color(212, 308, 54) == 0xDF0000;
              }},
             {71437, "a line", [] { return !air(211, 308, 54) && !air(211, 309, 54); }},
             {76936, "dug a column", [] { return air(211, 308, 54) && air(212, 308, 54); }},
             {79670, "shot away", [] { return air(212, 308, 56); }},
             {87153, "shot away by the other", [] { return air(218, 308, 55); }},
             {96903, "a grenade's burst",
              [] { return local_player.health == 83 && air(194, 308, 54); }},
             {103102, "chat", [] { return chat_said("CorvA (Blue): hello all from A"); }},
             {121186, "the Green intel picked up",
              [] { return carrier(1) == 0 && chat_said("CorvA has the Green Intel"); }},
             {141003, "both intels carried", [] { return carrier(0) == 1 && carrier(1) == 0; }},
             {147987, "the Green intel dropped",
              [] { return intel_at(1, 428, 139, 63) && carrier(0) == 1; }},
             {154553, "back while the Blue intel is carried: on its carrier, the Green one placed",
              [] { return carrier(0) == 1 && intel_at(1, 428, 139, 63); }},
             {168986, "captured",
              [] { return match.intel.team_1_score == 1 && intel_at(1, 476, 293, 63); }},
             {173520, "captured back",
              [] {
                return match.intel.team_2_score == 1 && carrier(0) < 0 && intel_at(0, 38, 238, 63);
              }},
             {178087, "a weapon change", [] { return kill_line() == "CorvB changed weapons"; }},
             {183087, "with the shotgun", [] { return players[1].weapon == 2; }},
             {196569, "a team change", [] { return kill_line() == "CorvA changed teams"; }},
             {201570, "on the other team", [] { return players[0].team == 1; }},
         });
  EXPECT_EQ(complaints(), "");

  // The second client rejoins while the Green intel is carried.
  test_reset();
  network_forget_warnings();
  Replay b = {&lines, 1};
  replay_marks(b,
               {
                   {66136, "the other's colour", [] { return players[0].block_color[2] == 0xDF; }},
                   {68836, "its blocks in it", [] { return color(212, 308, 54) == 0xDF0000; }},
                   {130586, "back: the Green intel on its carrier, the Blue one placed",
                    [] { return carrier(1) == 0 && carrier(0) < 0 && intel_at(0, 7, 190, 63); }},
               });
  EXPECT_EQ(complaints(), "");

  // The third client only saw the state while both intels were carried.
  test_reset();
  network_forget_warnings();
  Replay c = {&lines, 2};
  // On the first client's timeline this lies after both intels were seen carried (141003) and
  // before the Green one is dropped (147987).
  c.until(144120);
  EXPECT_TRUE(carrier(0) == 1 && carrier(1) == 0 && local_player.id == 2);
  c.to_end();
  EXPECT_EQ(complaints(), "");
  voxel_map_free(&real);
}

// The same traffic recorded into a demo as it comes, and the demo played to its end: the game
// ends as the live one did.
TEST_F(Trace, ADemoOfRealTrafficEndsAsTheGameDid) {
  // Four runs: two servers with two clients each. Every run has a directory of its own, so the
  // single demo found in it must be the one just recorded.
  for (const char* server : {"server-a", "server-b"}) {
    std::vector<trace_line> lines = trace_read(server);
    if (lines.empty())
      GTEST_SKIP() << "the shared fixture traces are absent (" SHARED_FIXTURES_DIR ")";
    for (int client : {0, 1}) {
      SCOPED_TRACE(std::string(server) + " client " + std::to_string(client));
      char dir[] = "/tmp/corvane-trace-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      char cwd[4096];
      ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
      // The demo is found under "demos" relative to the working directory, so the run moves into
      // its temporary directory first.
      ASSERT_EQ(chdir(dir), 0);
      ASSERT_EQ(mkdir("demos", 0755), 0);

      test_reset();
      demo_record_init();
      settings.record_demos = 1;
      // The replay takes far less than the shortest recording kept.
      settings.demo_min_seconds = 0;
      Replay live = {&lines, client};
      // Up to the last message, before the client's own leave ends the game.
      live.to_end();
      // The test never starts a recording itself: it must have begun while the traffic was
      // replayed.
      ASSERT_TRUE(demo_recording());
      demo_record_stop();
      char* text = nullptr;
      size_t size = 0;
      // The stream's buffer and size are valid once it is closed. The buffer is then ours to free,
      // after its text is copied. The live state has to be summed up here, before the reset below
      // wipes it.
      FILE* summary = open_memstream(&text, &size);
      demo_state_summary(summary);
      fclose(summary);
      std::string expected(text, size);
      free(text);

      char names[4][FILE_NAME_MAX];
      // With room for four names, a surplus demo shows up as a count above 1.
      ASSERT_EQ(file_list("demos", ".demo", names, 4), 1);
      std::string path = std::string("demos/") + names[0];
      // The playback must build its state from the demo alone, with nothing left over from the
      // live replay.
      test_reset();
      const char* why = nullptr;
      ASSERT_TRUE(demo_play_open(path.c_str(), &why)) << path << ": " << (why ? why : "");
      // A copy of the state right after opening, which the seek back to 0 must restore.
      const struct local_player_state opened = local_player;
      // One past the length, so that the last message is played as well.
      demo_play_seek(demo_play_length() + 1);
      summary = open_memstream(&text, &size);
      demo_state_summary(summary);
      fclose(summary);
      std::string played(text, size);
      free(text);
      // A seek back plays the demo again from its start: nothing of the later game is left.
      ASSERT_NE(local_player.damage_time, opened.damage_time) << "the recorder was hit";
      demo_play_seek(0);
      EXPECT_EQ(local_player.damage_time, opened.damage_time);
      EXPECT_EQ(local_player.death_time, opened.death_time);
      EXPECT_EQ(local_player.last_shot, opened.last_shot);
      EXPECT_EQ(local_player.health, opened.health);
      demo_play_close();
      EXPECT_EQ(played, expected);
      // Guards against two summaries that agree only because both are empty: the game must have
      // had a kill.
      EXPECT_NE(expected.find("kill "), std::string::npos) << expected;

      // Back to the old directory before the temporary one is removed, so the process is not left
      // in a deleted directory.
      ASSERT_EQ(chdir(cwd), 0);
      std::string rm = std::string("rm -rf ") + dir;
      ASSERT_EQ(system(rm.c_str()), 0);
    }
  }
  EXPECT_EQ(complaints(), "");
}

} // namespace
