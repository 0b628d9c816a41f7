/*
 * Tests the chat lines, their colours and the banner. chat_add and chat_addf push a line into a
 * channel of chat_lines and chat_colors, newest in slot 0, and channel 0 is also logged to stderr,
 * which the tests capture. chat_banner sets one shared banner that chat_banner_take hands out once
 * while it still has time left.
 */
#include "game/chat.h"

#include "reset_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using Chat = ResetTest;

TEST_F(Chat, KeepsTheNewestNineLinesPerChannel) {
  // Capture has to start before the adds, since it sees only what is written after it.
  testing::internal::CaptureStderr();
  for (int k = 0; k < 10; k++)
    chat_add(0, 0xFFFF00u + k, ("message " + std::to_string(k)).c_str());
  std::string console = testing::internal::GetCapturedStderr();
  for (int slot = 0; slot < CHAT_LINES; slot++) {
    // Ten lines go in, so the oldest, message 0, has dropped out and slot 8 holds message 1.
    EXPECT_EQ(std::string(chat_lines[0][slot]), "message " + std::to_string(9 - slot));
    EXPECT_EQ(chat_colors[0][slot], 0xFFFF00u + 9 - slot);
  }
  EXPECT_NE(console.find("message 9"), std::string::npos);

  testing::internal::CaptureStderr();
  // Used as a format, this text would read arguments that were not passed, and %n would write
  // through one.
  chat_add(1, 255, "killed by %s%n");
  console = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(chat_lines[1][0], "killed by %s%n");
  EXPECT_EQ(console, "") << "kill feed lines are not logged";
  EXPECT_STREQ(chat_lines[0][0], "message 9") << "channels are separate";

  // Chat text is logged as it stands, never as a format.
  testing::internal::CaptureStderr();
  chat_add(0, 255, "100% %s %n");
  console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("100% %s %n"), std::string::npos);
}

TEST_F(Chat, LongTextsAreCutToTheLine) {
  std::string text(400, 'x');
  chat_add(1, 0, text.c_str());
  // The 400 characters are cut to 255, which leaves room for the terminator.
  EXPECT_EQ(strlen(chat_lines[1][0]), 255u);
  chat_banner("RELOAD", 0.4F, 255);
  EXPECT_STREQ(banner_text, "RELOAD");
  EXPECT_FLOAT_EQ(banner_duration, 0.4F);
  EXPECT_EQ(banner_color, 255u);
}

// The browser takes a banner still showing (a connection's end) to keep it in its own window:
// once, and never one that is gone or empty.
TEST_F(Chat, TakesOnlyABannerStillShowing) {
  const struct {
    const char* name;
    const char* text;
    float seconds;
    // The size counts the terminator: 7 keeps the six letters of Kicked.
    size_t size;
    bool taken;
    const char* out;
  } cases[] = {
      {"showing", "Kicked", 10, 64, true, "Kicked"},
      {"cut to the buffer", "Kicked by admin", 10, 7, true, "Kicked"},
      {"time is up", "Kicked", 0, 64, false, "before"},
      {"empty", "", 10, 64, false, "before"},
  };
  for (const auto& c : cases) {
    chat_banner(c.text, c.seconds, CHAT_RED);
    // A known text, so a refused take that still wrote to the buffer is noticed.
    char out[64] = "before";
    EXPECT_EQ(chat_banner_take(out, c.size), c.taken) << c.name;
    EXPECT_STREQ(out, c.out) << c.name;
    EXPECT_FALSE(chat_banner_take(out, sizeof(out))) << c.name << ": taken only once";
  }
  chat_banner("Kicked", 10, CHAT_RED);
  chat_banner_clear();
  char out[64] = "before";
  EXPECT_FALSE(chat_banner_take(out, sizeof(out))) << "a cleared banner";
  EXPECT_STREQ(banner_text, "");
}

// The game's chat helpers format a line as printf does, cut to the line.
TEST_F(Chat, FormattedLinesAreCutToTheLine) {
  chat_addf(0, CHAT_RED, "%s has the %s Intel", "Deuce", "Blue");
  EXPECT_STREQ(chat_lines[0][0], "Deuce has the Blue Intel");
  EXPECT_EQ(chat_colors[0][0], (unsigned)CHAT_RED);
  // Longer than a line on its own, so the cut falls inside the inserted name.
  std::string name(300, 'n');
  chat_addf(1, CHAT_WHITE, "%s disconnected", name.c_str());
  EXPECT_EQ(strlen(chat_lines[1][0]), (size_t)CHAT_LINE_SIZE - 1);
}

} // namespace
