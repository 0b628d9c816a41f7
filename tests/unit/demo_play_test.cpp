// Playing a demo: the marks its seek bar shows, and seeking with that bar's press and drag.
#include "game/demo_play.h"

#include "core/settings.h"
#include "game/camera.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "hud/hud_demo_bar.h"
#include "net/demo_file.h"
#include "net/protocol.h"
#include "reset_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct message {
  uint32_t ms;
  std::vector<uint8_t> bytes; // the id first
};

struct DemoPlay : ResetTest {
  std::string dir;
  void SetUp() override {
    static bool ready = (network_packets_register(), session_init(), true);
    (void)ready;
    ResetTest::SetUp();
    char path[] = "/tmp/corvane-demo-play-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir = path;
  }
  void TearDown() override {
    demo_play_close();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    ResetTest::TearDown();
  }
  // A demo (of a map explored offline, unless a recording player is named) with the recorder's
  // state at 0 and at last_ms, and the given messages between; opened for playing.
  void play(const char* name, const std::vector<message>& messages, uint32_t last_ms,
            uint8_t recorder = 255) {
    struct demo_header h = {};
    h.format_version = DEMO_FORMAT_VERSION;
    h.local_player_id = recorder;
    h.protocol_version = recorder == 255 ? 0 : 3;
    std::string path = dir + "/" + name;
    struct demo_writer* w = demo_writer_open(path.c_str(), &h);
    ASSERT_NE(w, nullptr);
    uint8_t local[DEMO_LOCAL_SIZE];
    struct demo_local_state s = {0, {256, 23, 256}, {1, 0, 0}, 0, 0, 2, 1};
    demo_local_encode(&s, local);
    demo_writer_record(w, 0, DEMO_RECORD_LOCAL, local, sizeof(local));
    for (const auto& m : messages)
      demo_writer_record(w, m.ms, DEMO_RECORD_MESSAGE, m.bytes.data(), m.bytes.size());
    demo_writer_record(w, last_ms, DEMO_RECORD_LOCAL, local, sizeof(local));
    ASSERT_TRUE(demo_writer_finish(w));
    const char* why = nullptr;
    ASSERT_TRUE(demo_play_open(path.c_str(), &why)) << (why ? why : "");
  }
};

std::vector<std::pair<double, int>> marks() {
  const struct demo_mark* m;
  size_t n = demo_play_marks(&m);
  std::vector<std::pair<double, int>> out;
  for (size_t k = 0; k < n; k++)
    out.push_back({m[k].seconds, m[k].kind});
  return out;
}

TEST_F(DemoPlay, KillsAndCapturesAreMarkedAtTheirTimesAndNothingElse) {
  play("marks.demo",
       {
           {1500, {PROTOCOL_KILL_ACTION, 1, 2, PROTOCOL_KILL_HEADSHOT, 5}},
           {2000, {PROTOCOL_KILL_ACTION, 1, 2}}, // too short to be one
           {2500, {PROTOCOL_CHAT, 1, 0, 'h', 'i', 0}},
           {3000, {PROTOCOL_INTEL_CAPTURE, 3, 0}},
           {4000, {PROTOCOL_TERRITORY_CAPTURE, 2, 1, 0}},
           {4250, {PROTOCOL_PLAYER_LEFT, 7}},
       },
       9000);
  std::vector<std::pair<double, int>> expected = {
      {1.5, DEMO_MARK_KILL}, {3.0, DEMO_MARK_CAPTURE}, {4.0, DEMO_MARK_CAPTURE}};
  EXPECT_EQ(marks(), expected);
  // Another demo's marks replace them; a closed one has none.
  play("other.demo", {{700, {PROTOCOL_KILL_ACTION, 4, 5, PROTOCOL_KILL_MELEE, 5}}}, 1000);
  expected = {{0.7, DEMO_MARK_KILL}};
  EXPECT_EQ(marks(), expected);
  demo_play_close();
  EXPECT_TRUE(marks().empty());
}

// Window points and the demo time under them, for a demo of 100 s: the bar runs over the middle
// half of an 800-wide window from 68 to 76 pixels above the bottom (and a little beyond),
// scaled by the window's height.
TEST_F(DemoPlay, TheBarFindsTheTimeUnderThePointer) {
  play("bar.demo", {}, 100000);
  struct {
    float w, h;
    double x, y;
    bool on;
    double seconds;
  } cases[] = {
      {800, 600, 400, 528, true, 50},   {800, 600, 200, 528, true, 0},
      {800, 600, 600, 528, true, 100},  {800, 600, 300, 519, true, 25},
      {800, 600, 300, 537, true, 25},   {800, 600, 400, 516, false, 0},
      {800, 600, 400, 540, false, 0},   {800, 600, 199, 528, false, 0},
      {800, 600, 601, 528, false, 0},   {1280, 720, 640, 633.6, true, 50},
      {1280, 720, 400, 633.6, true, 0}, {1280, 720, 399, 633.6, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x) +
                 "," + std::to_string(c.y));
    double seconds = -1;
    ASSERT_EQ(hud_demo_bar_time_at(c.w, c.h, c.x, c.y, &seconds), c.on);
    if (c.on)
      EXPECT_NEAR(seconds, c.seconds, 1e-6);
  }
}

TEST_F(DemoPlay, APressOnTheBarSeeksAndADragSeeksToWhereItEnds) {
  settings.window_width = 800;
  settings.window_height = 600;
  play("drag.demo", {}, 100000);
  EXPECT_FALSE(hud_demo_bar_press(400, 300)) << "the middle of the window is no bar";
  EXPECT_FALSE(hud_demo_bar_dragging());
  EXPECT_DOUBLE_EQ(demo_play_time(), 0);

  ASSERT_TRUE(hud_demo_bar_press(500, 528));
  EXPECT_TRUE(hud_demo_bar_dragging());
  EXPECT_NEAR(demo_play_time(), 75, 1e-6);
  // Off the bar's height and past its left end, the drag goes on to the start.
  hud_demo_bar_move(300, 528);
  hud_demo_bar_move(100, 300);
  hud_demo_bar_release();
  EXPECT_FALSE(hud_demo_bar_dragging());
  EXPECT_NEAR(demo_play_time(), 0, 1e-6);
  // After the release, moves seek nothing.
  hud_demo_bar_move(600, 528);
  EXPECT_NEAR(demo_play_time(), 0, 1e-6);
}

// A player's arrival in the game: id, weapon, team, its place in the server's axes, its name.
message create_player(uint32_t ms, uint8_t id) {
  message m = {ms, {PROTOCOL_CREATE_PLAYER, id, 0, 0}};
  for (float v : {256.5F, 256.5F, 20.0F}) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    m.bytes.insert(m.bytes.end(), b, b + 4);
  }
  for (char c : std::string("Rec"))
    m.bytes.push_back((uint8_t)c);
  m.bytes.push_back(0);
  return m;
}

TEST_F(DemoPlay, ASeekLandsInTheRecordingPlayersEyesOnceItIsInTheGame) {
  play("eyes.demo", {create_player(3000, 3)}, 10000, 3);
  ASSERT_FALSE(players[3].connected);
  EXPECT_EQ(camera.mode, CAMERA_FREE) << "the viewer waits over the map";
  EXPECT_FALSE(camera.eyes);
  demo_play_pause_toggle();
  ASSERT_TRUE(demo_play_paused());
  struct {
    double seconds;
    bool eyes;
  } steps[] = {{5, true}, {1, false}, {9, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.seconds);
    demo_play_seek(step.seconds);
    ASSERT_EQ((bool)players[3].connected, step.eyes);
    EXPECT_EQ(camera.eyes, step.eyes);
    EXPECT_EQ(camera.mode, step.eyes ? CAMERA_FOLLOW : CAMERA_FREE);
    if (step.eyes)
      EXPECT_EQ(camera.follow_id, 3);
  }
}

} // namespace
