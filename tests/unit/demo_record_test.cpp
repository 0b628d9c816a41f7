#include "game/demo_record.h"

#include "reset_fixture.h"

#include "core/file.h"
#include "core/settings.h"
#include "game/chat.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "hex_bytes.h"
#include "net/demo_file.h"
#include "net/network.h"
#include "net/protocol.h"
#include "world/map.h"
#include "world_load.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test records in a fresh directory of its own, with a demos/ folder.
struct DemoRecord : ResetTest {
  char saved_cwd[4096];
  char dir[64];
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    snprintf(dir, sizeof(dir), "/tmp/corvane-demo-record-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(mkdir("demos", 0755), 0);
    demo_record_init();
    settings.record_demos = 1;
    // The tests' recordings last far less than the default shortest kept.
    settings.demo_min_seconds = 0;
  }
  void TearDown() override {
    ResetTest::TearDown();
    ASSERT_EQ(chdir(saved_cwd), 0);
    std::string rm = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(rm.c_str()), 0);
  }
  // The chat line of channel 0 that starts with prefix, or empty.
  static std::string chat_line(const char* prefix) {
    for (const auto& line : chat_lines[0])
      if (!strncmp(line, prefix, strlen(prefix)))
        return line;
    return "";
  }
};

// A write that fails stops the recording in the same frame and says why on screen; the REC
// mark (demo_recording) goes, and what was written before plays to its last whole record.
TEST_F(DemoRecord, AFailedWriteStopsTheRecordingAndKeepsWhatWasWritten) {
  const struct {
    const char* label;
    int fail_at;            // file_fail_write: a write half done, then failing
    rlim_t file_size_limit; // 0: none; else writes past it fail (EFBIG)
    const char* shown;
  } cases[] = {
      {"a write fails half way", 200, 0, "Recording stopped: write error"},
      {"the file may not grow", 0, 8192, "Recording stopped: the file is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    chat_clear();
    demo_record_offline("maps/somewhere.vxl");
    ASSERT_TRUE(demo_recording());
    char names[4][FILE_NAME_MAX];
    ASSERT_EQ(file_list("demos", ".demo.part", names, 4), 1);
    std::string part = std::string("demos/") + names[0];

    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    if (c.file_size_limit) {
      struct rlimit limit = before;
      limit.rlim_cur = c.file_size_limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    file_fail_write = c.fail_at;
    // Far more than the writer buffers, so that the bytes reach the disk.
    for (int k = 0; k < 20000; k++)
      demo_record_block_color();
    demo_record_frame();
    int left = file_fail_write;
    file_fail_write = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    signal(SIGXFSZ, was);
    EXPECT_EQ(left, 0) << "the failing write was reached";

    EXPECT_FALSE(demo_recording()) << "the REC mark is gone";
    EXPECT_NE(chat_line(c.shown), "") << chat_lines[0][0] << " / " << chat_lines[0][1];
    EXPECT_NE(chat_line("What was recorded is kept in").find(part), std::string::npos);

    size_t size = 0;
    uint8_t* data = file_read_regular(part.c_str(), 1 << 24, &size);
    ASSERT_NE(data, nullptr) << part;
    struct demo_reader reader;
    struct demo_header header;
    EXPECT_EQ(demo_reader_open(&reader, data, size, &header), nullptr);
    struct demo_record record;
    ASSERT_TRUE(demo_reader_next(&reader, &record));
    EXPECT_EQ(record.kind, DEMO_RECORD_OFFLINE);
    EXPECT_EQ(std::string((const char*)record.data, record.length), "maps/somewhere.vxl");
    size_t colours = 0;
    while (demo_reader_next(&reader, &record))
      colours += record.kind == DEMO_RECORD_MESSAGE && record.data[0] == PROTOCOL_SET_COLOR;
    EXPECT_GT(colours, 50u) << "what was written before the failure reads back";
    free(data);
    // Nothing more is written, and a new frame starts nothing.
    demo_record_frame();
    EXPECT_FALSE(demo_recording());
    ASSERT_EQ(unlink(part.c_str()), 0);
  }
}

// A recording that ends before the shortest length kept leaves no file (nor its .part) and says
// so; one that lasts long enough, or any with the setting at 0, is put in place.
TEST_F(DemoRecord, ARecordingShorterThanTheSettingIsNotKept) {
  const struct {
    int min_seconds;
    unsigned lasts_ms;
    bool kept;
  } cases[] = {
      {0, 0, true},
      {1, 0, false},
      {1, 1100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min_seconds) + " s, lasting " + std::to_string(c.lasts_ms));
    chat_clear();
    settings.demo_min_seconds = c.min_seconds;
    demo_record_offline("maps/somewhere.vxl");
    ASSERT_TRUE(demo_recording());
    usleep(c.lasts_ms * 1000);
    demo_record_stop();
    EXPECT_FALSE(demo_recording());
    char names[4][FILE_NAME_MAX];
    EXPECT_EQ(file_list("demos", ".demo.part", names, 4), 0);
    int count = file_list("demos", ".demo", names, 4);
    ASSERT_EQ(count, c.kept ? 1 : 0);
    EXPECT_EQ(chat_line("Saved demo demos/") != "", c.kept);
    EXPECT_EQ(chat_line("Demo not kept: 0 s is shorter than 1 s") != "", !c.kept);
    if (count)
      ASSERT_EQ(unlink((std::string("demos/") + names[0]).c_str()), 0);
  }
}

// Hexadecimal text written with spaces as hex_text writes it.
std::string spaced(const char* text) {
  return hex_text(hex_bytes(text));
}

// A recording started in a game begins with the server's messages that set up the match as it
// stands, byte for byte as a server would send them: the match state (colours reversed, the
// carried intel's carrier, an objective not placed as 0xFF), every present player with score
// and colour, where everyone is by slot order (in wire axes) and the local health.
TEST_F(DemoRecord, AGameRecordingStartsWithTheMatchAsTheServerWouldSendIt) {
  world_empty();
  network_connected = true;
  local_set_id(2);
  const float fog[3] = {0.2F, 0.4F, 0.6F};
  memcpy(fog_color, fog, sizeof(fog));
  test_match([&](auto& mr) {
    mr.team_1 = {"Blue", 0x10, 0x20, 0x30};
    mr.team_2 = {"Green", 0x40, 0x50, 0x60};
    mr.mode = MODE_INTEL;
    struct match_intel* m = &mr.intel;
    m->team_1_score = 3, m->team_2_score = 4, m->capture_limit = 5;
    m->intel_held = 1; // team 1's intel, carried by player 2
    memset(m->team_1_intel, 0, 12);
    m->team_1_intel[0] = 2;
    const float a[3] = {1.5F, 2.0F, -1.0F}, b[3] = {100.0F, 0.25F, 10.0F};
    memcpy(m->team_2_intel, a, 12);
    memcpy(m->team_2_base, b, 12);
    mr.placed = 2 | 8; // team 1's base is nowhere
  });
  const struct {
    int id;
    bool connected;
    uint8_t team, weapon, tool;
    int score;
    uint8_t rgb[3];
    const char* name;
    float pos[3], facing[3];
  } present[] = {
      {0, true, 0, 0, 2, 7, {1, 2, 3}, "Zero", {0, 63, 0}, {1, 0, 0}},
      {1, false, 0, 0, 0, 0, {}, "", {0, 63, 0}, {1, 0, 0}},
      {2, true, 1, 2, 3, 0x102, {0x11, 0x22, 0x33}, "Me", {1.5F, 64, 2}, {100, -10, 0.25F}},
  };
  for (const auto& p : present) {
    test_player(p.id, [&p](struct player& q) {
      q.connected = p.connected;
      q.team = p.team, q.weapon = p.weapon, q.held_tool = p.tool, q.score = p.score;
      memcpy(q.block_color, p.rgb, 3);
      snprintf(q.name, sizeof(q.name), "%s", p.name);
      memcpy(q.pos, p.pos, sizeof(p.pos));
      memcpy(q.orientation, p.facing, sizeof(p.facing));
    });
  }
  local_set_health(77);
  const float source[3] = {1.5F, 64, 2};
  test_local([&](auto& lp) { memcpy(lp.damage_source, source, sizeof(source)); });

  demo_record_toggle();
  ASSERT_TRUE(demo_recording());
  demo_record_stop();
  network_connected = false;
  char names[4][FILE_NAME_MAX];
  ASSERT_EQ(file_list("demos", ".demo", names, 4), 1);
  std::string path = std::string("demos/") + names[0];
  size_t size = 0;
  uint8_t* data = file_read_regular(path.c_str(), 1 << 24, &size);
  ASSERT_NE(data, nullptr) << path;
  struct demo_reader reader;
  struct demo_header header;
  EXPECT_EQ(demo_reader_open(&reader, data, size, &header), nullptr);
  std::vector<std::string> messages;
  struct demo_record record;
  while (demo_reader_next(&reader, &record))
    if (record.kind == DEMO_RECORD_MESSAGE)
      messages.push_back(hex_text(record.data, record.length));
  free(data);

  const char* A = "0000C03F 00000040 000080BF ";
  const char* B = "0000C842 0000803E 00002041 ";
  const char* corner = "00000000 00000000 00000000 0000803F 00000000 00000080 ";
  const std::string expected[] = {
      spaced((std::string("0F 02 99 66 33  30 20 10  60 50 40  426C7565 000000000000 "
                          "477265656E 0000000000  00  03 04 05 02  02 0000000000 0000000000 00 ") +
              A + "FFFFFFFF FFFFFFFF FFFFFFFF " + B)
                 .c_str()),
      spaced("09 00 00 00 02 07000000 03 02 01 5A65726F"),
      spaced("09 02 01 02 03 02010000 33 22 11 4D65"),
      spaced((std::string("02 ") + corner + corner + A + B).c_str()),
      spaced((std::string("05 4D 00 ") + A).c_str()),
  };
  ASSERT_EQ(messages.size(), std::size(expected));
  for (size_t k = 0; k < messages.size(); k++)
    EXPECT_EQ(messages[k], expected[k]) << "message " << k;
}

} // namespace
