/*
 * Checks the chat history and banner, the fixed random sequence and the default settings. Chat
 * lines live in global arrays indexed by channel and slot, with the newest in slot 0, and nothing
 * here clears them between tests, so each test reads only what it has just written.
 */
#include "core/rand.h"
#include "core/settings.h"
#include "game/chat.h"

#include "core/log.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Chat, KeepsTheNewestNineLinesPerChannel) {
  testing::internal::CaptureStderr();
  for (int k = 0; k < 10; k++)
    chat_add(0, 0xFFFF00u + k, ("message " + std::to_string(k)).c_str());
  std::string console = testing::internal::GetCapturedStderr();
  for (int slot = 0; slot < CHAT_LINES; slot++) {
    // Ten messages were added, so message 0 has dropped out; slot 0 holds message 9 and slot 1
    // message 8, each with its own colour.
    EXPECT_EQ(std::string(chat_lines[0][slot]), "message " + std::to_string(9 - slot));
    EXPECT_EQ(chat_colors[0][slot], 0xFFFF00u + 9 - slot);
  }
  EXPECT_NE(console.find("message 9"), std::string::npos);

  testing::internal::CaptureStderr();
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

TEST(Chat, LongTextsAreCutToTheLine) {
  std::string text(400, 'x');
  chat_add(1, 0, text.c_str());
  // The 400 characters are cut to 255.
  EXPECT_EQ(strlen(chat_lines[1][0]), 255u);
  chat_banner("RELOAD", 0.4F, 255);
  EXPECT_STREQ(banner_text, "RELOAD");
  EXPECT_FLOAT_EQ(banner_duration, 0.4F);
  EXPECT_EQ(banner_color, 255u);
}

TEST(Random, FixedSequenceStartsAt41) {
  // Without the reset, numbers drawn earlier in the process would shift the sequence.
  rand_reset();
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected)
    EXPECT_EQ(rand_next(), value);
}

TEST(Settings, DefaultsAreTheDocumentedOnes) {
  struct settings s;
  settings_defaults(&s);
  EXPECT_STREQ(s.name, "DEV_CLIENT");
  EXPECT_EQ(s.window_width, 800);
  EXPECT_EQ(s.window_height, 600);
  EXPECT_EQ(s.volume, 10);
  EXPECT_EQ(s.show_news, 1);
  EXPECT_FLOAT_EQ(s.mouse_sensitivity, 5.0F);
  EXPECT_FLOAT_EQ(s.camera_fov, 70.0F);
  EXPECT_FLOAT_EQ(s.render_distance, 128.0F);
  // The four switches combined give 0 only if each of them is 0.
  EXPECT_EQ(s.fullscreen | s.vsync | s.multisamples | s.ambient_occlusion, 0);
}

} // namespace
