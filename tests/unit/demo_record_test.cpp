#include "game/demo_record.h"

#include "reset_fixture.h"

#include "core/file.h"
#include "core/settings.h"
#include "game/chat.h"
#include "game/player.h"
#include "net/demo_file.h"
#include "net/protocol.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
