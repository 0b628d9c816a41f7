/*
 * Checks the helpers that put text into fixed buffers. Appending replaces each unprintable
 * character by one question mark, copying does not, and both cut what does not fit and keep room
 * for the terminator.
 */
#include "core/text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Text, EveryCharacterBeyondPrintableAsciiIsOneQuestionMark) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"hello, world ~", "hello, world ~"},
      {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "??????"}, // six Cyrillic letters
      {"\xc4\x80x", "?x"},                                            // U+0100, no NUL
      {"a\tb\x7f", "a?b?"},                                           // control bytes
      {"\xf0\x9f\x98\x80!", "?!"},                                    // four bytes, one character
      {"\xff\xc3x", "??x"},                                           // malformed lead bytes
  };
  for (const auto& c : cases) {
    char buffer[32] = "";
    text_append_printable(buffer, sizeof(buffer), c.in);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  EXPECT_EQ(text_printable(0x100), '?');
  EXPECT_EQ(text_printable(0), '?');
  EXPECT_EQ(text_printable('A'), 'A');
}

TEST(Text, CopyCutsToTheBufferAndAlwaysTerminates) {
  const struct {
    const char* text;
    size_t size;
    const char* expected;
  } cases[] = {
      {"name", 16, "name"}, {"longer name", 5, "long"}, {"", 4, ""}, {nullptr, 4, ""}, {"x", 1, ""},
  };
  for (const auto& c : cases) {
    // One byte more than the largest size in the table, so buffer[c.size] exists even for 16.
    char buffer[17];
    // The marker shows a write past the given size. With size 1 the terminator alone fits, so "x"
    // becomes empty and buffer[1] keeps its '#'.
    memset(buffer, '#', sizeof(buffer));
    text_copy(buffer, c.size, c.text);
    EXPECT_STREQ(buffer, c.expected) << (c.text ? c.text : "null") << " in " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "nothing written past the size";
  }
}

TEST(Text, AppendingStopsAtTheBufferEnd) {
  // Three letters are there already and one byte is for the terminator, which leaves room for four
  // more.
  char buffer[8] = "abc";
  text_append_printable(buffer, sizeof(buffer), "defghijk");
  EXPECT_STREQ(buffer, "abcdefg");
}

} // namespace
