/*
 * Tests the logger by writing lines and reading them back from its two outputs, standard error and
 * a log file. Each fixture test gets a fresh temporary file as the log file, with the level at its
 * most verbose, and then narrows the level or silences the console as needed. Standard error is
 * captured around the calls, while the file is read either through its stream or directly from its
 * descriptor, which tells buffered text from written text. Fatal messages end the process, so they
 * are tested in death tests without the fixture.
 */
#include "core/log.h"

#include "reset_fixture.h"
#include "stream_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

struct LogTest : ResetTest {
  FILE* file = nullptr;
  void SetUp() override {
    ResetTest::SetUp();
    file = tmpfile();
    ASSERT_NE(file, nullptr);
    log_set_file(file);
    log_set_level(LOG_TRACE);
  }
  // The file is closed last, so the stream handed to the logger stays valid during the base
  // teardown.
  void TearDown() override {
    ResetTest::TearDown();
    fclose(file);
  }
};

TEST_F(LogTest, ConsoleAndFileLinesHaveTheirLayouts) {
  struct {
    int level;
    const char* console_name; // level name with the padding to six characters
    const char* file_name;    // level name in a field of five
  } cases[] = {
      {LOG_TRACE, "TRACE ", "TRACE"}, {LOG_DEBUG, "DEBUG ", "DEBUG"},
      {LOG_INFO, "INFO  ", "INFO "},  {LOG_WARN, "WARN  ", "WARN "},
      {LOG_ERROR, "ERROR ", "ERROR"}, {LOG_FATAL, "FATAL ", "FATAL"},
  };
  // The LOG_FATAL row relies on log_write returning at that level, since the checks after it need
  // a living process.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    // Both calls are needed: truncating leaves the stream's position where it was, and the next
    // line would land after a gap of NUL bytes.
    ftruncate(fileno(file), 0);
    rewind(file);
    testing::internal::CaptureStderr();
    log_write(c.level, "src/thing.cpp", 42, "value %d of %s", 7, "seven");
    std::string console = testing::internal::GetCapturedStderr();
    // Standard error is not a terminal here, so the line carries no colour escapes.
    EXPECT_TRUE(
        std::regex_match(console, std::regex(std::string("\\d\\d:\\d\\d:\\d\\d ") + c.console_name +
                                             "src/thing\\.cpp:42: value 7 of seven\n")))
        << console;
    std::string line = stream_text(file);
    EXPECT_TRUE(
        std::regex_match(line, std::regex(std::string("\\d{4}-\\d\\d-\\d\\d "
                                                      "\\d\\d:\\d\\d:\\d\\d ") +
                                          c.file_name + " src/thing\\.cpp:42: value 7 of seven\n")))
        << line;
  }
}

TEST_F(LogTest, LinesBelowTheLevelGoNowhere) {
  log_set_level(LOG_INFO);
  testing::internal::CaptureStderr();
  log_debug("hidden %d", 1);
  log_info("shown");
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.find("hidden"), std::string::npos);
  EXPECT_NE(console.find("shown"), std::string::npos);
  std::string text = stream_text(file);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("shown"), std::string::npos);
}

TEST_F(LogTest, QuietKeepsTheFileOnly) {
  log_set_quiet(true);
  testing::internal::CaptureStderr();
  log_warn("only in the file");
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, "");
  EXPECT_NE(stream_text(file).find("only in the file"), std::string::npos);
}

// What the file holds outside the stream's buffer, as a process killed now would leave it.
static std::string file_on_disk(FILE* file) {
  char buffer[4096];
  // pread goes past the stream's buffer and leaves the file offset alone, so looking does not
  // disturb later writes.
  ssize_t n = pread(fileno(file), buffer, sizeof(buffer), 0);
  return std::string(buffer, n > 0 ? (size_t)n : 0);
}

TEST_F(LogTest, WarningsAndErrorsReachTheFileAtOnce) {
  log_set_quiet(true);
  for (int level : {LOG_WARN, LOG_ERROR}) {
    SCOPED_TRACE(level);
    ftruncate(fileno(file), 0);
    rewind(file);
    log_info("an info line");
    // The stream holds it back, so what follows shows what the level does.
    EXPECT_EQ(file_on_disk(file), "");
    // One flush writes out the whole buffer, so the earlier info line must appear along with this
    // one.
    log_write(level, "src/thing.cpp", 42, "the level's line");
    std::string text = file_on_disk(file);
    EXPECT_NE(text.find("an info line"), std::string::npos) << text;
    EXPECT_NE(text.find("the level's line"), std::string::npos) << text;
  }
}

TEST(LogDeathTest, FatalAlwaysExits) {
  // EXPECT_EXIT runs the call in a child process and matches the pattern against its standard
  // error; "[^ ]+" stands for the source file and line.
  EXPECT_EXIT(log_alloc_failure("list_add", 12), testing::ExitedWithCode(1),
              "FATAL [^ ]+: Critical error: memory allocation failed \\(list_add:12\\)");
  EXPECT_EXIT(log_fatal("no way on: %d", 7), testing::ExitedWithCode(1),
              "FATAL [^ ]+: no way on: 7");
}

} // namespace
