/*
 * Checks that the two game fonts are accepted and that copies damaged in one chosen way each are
 * refused. The helpers walk the TrueType layout, from table directory to table to glyph outline,
 * so that a case can overwrite exactly one field of an otherwise good font. A second test runs the
 * real loading path in child processes and expects it to end the program with a message naming the
 * file.
 */
#include "platform/font.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// TrueType numbers are big-endian. There is no bounds check, so the four bytes at this place must
// exist.
uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
  return (uint32_t)f[at] << 24 | (uint32_t)f[at + 1] << 16 | (uint32_t)f[at + 2] << 8 | f[at + 3];
}

void put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = (uint8_t)(v >> 8);
  f[at + 1] = (uint8_t)v;
}

// put16 keeps only the low 16 bits of its argument, so v can be passed whole for the second half.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  put16(f, at, v >> 16);
  put16(f, at + 2, v);
}

// The place of the table record with this tag.
size_t record_of(const std::vector<uint8_t>& f, const char* tag) {
  // The directory starts with 12 bytes, the table count at 4, followed by 16-byte records: tag,
  // checksum, offset at +8 and length at +12.
  size_t count = (size_t)f[4] << 8 | f[5];
  for (size_t k = 0; k < count; k++)
    if (!memcmp(&f[12 + 16 * k], tag, 4))
      return 12 + 16 * k;
  // The failure is recorded but the test runs on, so the first record's place is returned as a
  // usable index.
  ADD_FAILURE() << "no table " << tag;
  return 12;
}

size_t table_of(const std::vector<uint8_t>& f, const char* tag) {
  return get32(f, record_of(f, tag) + 8);
}

// Where in the file glyph k's outline starts (it must have one).
size_t outline_of(const std::vector<uint8_t>& f, size_t k) {
  // The index format is the 16-bit field at head + 50, so its low byte is at 51. Format 0 stores
  // 16-bit offsets divided by two, hence the doubling below; format 1 stores plain 32-bit offsets.
  bool long_offsets = f[table_of(f, "head") + 51] != 0;
  size_t loca = table_of(f, "loca");
  size_t at = long_offsets ? get32(f, loca + 4 * k)
                           : 2 * (size_t)(f[loca + 2 * k] << 8 | f[loca + 2 * k + 1]);
  size_t next = long_offsets ? get32(f, loca + 4 * k + 4)
                             : 2 * (size_t)(f[loca + 2 * k + 2] << 8 | f[loca + 2 * k + 3]);
  EXPECT_GE(next, at + 16) << "glyph " << k << " has an outline";
  return table_of(f, "glyf") + at;
}

TEST(FontCheck, TheGameFontsPassAndDamagedOnesAreRefused) {
  for (const char* name : {"Fixedsys.ttf", "Terminal.ttf"}) {
    std::vector<uint8_t> good = read_bytes(std::string(RUN_DIR) + "/fonts/" + name);
    // An unreadable file gives an empty vector, which the damage functions would index out of
    // range.
    ASSERT_GT(good.size(), 1000u) << name;
    EXPECT_EQ(font_check(good.data(), good.size()), nullptr) << name;

    struct {
      const char* what;
      void (*damage)(std::vector<uint8_t>& f);
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"no offset table", [](std::vector<uint8_t>& f) { f.resize(11); }},
        {"cut in half", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }},
        {"noise",
         [](std::vector<uint8_t>& f) {
           // A fixed seed gives the same noise on each run with the same C library.
           srand(7);
           for (uint8_t& b : f)
             b = (uint8_t)rand();
         }},
        {"a table directory past the end", [](std::vector<uint8_t>& f) { put16(f, 4, 0xFFFF); }},
        {"a table past the end",
         [](std::vector<uint8_t>& f) { put32(f, record_of(f, "glyf") + 12, 0x7FFFFFFF); }},
        {"a missing table",
         [](std::vector<uint8_t>& f) { memcpy(&f[record_of(f, "hmtx")], "xxxx", 4); }},
        {"no metrics", [](std::vector<uint8_t>& f) { put16(f, table_of(f, "hhea") + 34, 0); }},
        {"more glyphs than the index holds",
         [](std::vector<uint8_t>& f) { put16(f, table_of(f, "maxp") + 4, 0xFFFF); }},
        {"an unknown index format",
         [](std::vector<uint8_t>& f) { put16(f, table_of(f, "head") + 50, 7); }},
        {"a character map subtable past its table",
         [](std::vector<uint8_t>& f) { put32(f, table_of(f, "cmap") + 8, 0x00FFFFFF); }},
        {"a glyph index beyond the glyphs",
         [](std::vector<uint8_t>& f) {
           // Glyph 40's offset is overwritten in whichever format the font uses; the short value
           // 0xFFF0 stands for byte 131040.
           size_t loca = table_of(f, "loca"), head = table_of(f, "head");
           if (f[head + 51])
             put32(f, loca + 4 * 40, 0x7FFFFFF0);
           else
             put16(f, loca + 2 * 40, 0xFFF0);
         }},
        {"an inverted glyph box",
         [](std::vector<uint8_t>& f) {
           // A glyph starts with its contour count, then the box as left, bottom, right and top at
           // +2, +4, +6 and +8.
           size_t g = outline_of(f, 36);
           put16(f, g + 2, 2000); // left beyond the right
           put16(f, g + 6, 100);
         }},
        {"a glyph claiming many contours",
         [](std::vector<uint8_t>& f) { put16(f, outline_of(f, 36), 30000); }},
        {"a component placed beyond 16-bit coordinates",
         [](std::vector<uint8_t>& f) {
           // A contour count of -1 marks a composite glyph. Its first component follows the
           // 10-byte header: flags, glyph index, then the offsets. Flags 3 mean word-sized offsets
           // (1) that are x and y distances (2), so a point at x = 1 would land on 32768.
           size_t g = outline_of(f, 36);
           put16(f, g, 0xFFFF); // one component with word offsets: glyph 37, 32767 units right
           put16(f, g + 10, 3);
           put16(f, g + 12, 37);
           put16(f, g + 14, 32767);
           put16(f, g + 16, 0);
         }},
        {"a glyph built of itself",
         [](std::vector<uint8_t>& f) {
           // Without the word flag the offsets are the two bytes at +14, left as they were. What
           // matters is the index: following it without a limit would recurse forever.
           size_t g = outline_of(f, 36);
           put16(f, g, 0xFFFF); // one component, placed by x and y: glyph 36 again
           put16(f, g + 10, 2);
           put16(f, g + 12, 36);
         }},
    };
    for (const auto& c : cases) {
      // Each case damages a fresh copy, so the damage does not add up.
      std::vector<uint8_t> bad = good;
      c.damage(bad);
      EXPECT_NE(font_check(bad.data(), bad.size()), nullptr) << name << ": " << c.what;
    }
  }
}

// A damaged font file ends the program, naming the file, before anything reads it.
TEST(FontCheck, ADamagedFontEndsTheProgramNamingTheFile) {
  char pattern[] = "/tmp/corvane-font-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  ASSERT_EQ(mkdir((dir + "/fonts").c_str(), 0755), 0);
  std::ofstream(dir + "/fonts/Fixedsys.ttf", std::ios::binary) << std::string(5000, 'x');
  // Nothing writes to this pipe, so an ordinary blocking open for reading would hang instead of
  // failing.
  ASSERT_EQ(mkfifo((dir + "/fonts/Terminal.ttf").c_str(), 0644), 0);
  // Each face gets its own child, which keeps the chdir out of the test process. Exit codes 2 (no
  // chdir) and 0 (font accepted) both differ from the expected 1.
  for (int face : {FONT_FIXEDSYS, FONT_TERMINAL})
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0)
            exit(2);
          font_init();
          font_select(face);
          font_find(16);
          exit(0);
        },
        testing::ExitedWithCode(1),
        face == FONT_FIXEDSYS ? "Font fonts/Fixedsys.ttf cannot be used: not a TrueType font"
                              : "Font fonts/Terminal.ttf cannot be used");
}

} // namespace
