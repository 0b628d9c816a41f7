#include "core/file.h"

#include "core/log.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// mkdtemp replaces the X's in place, so the pattern is a writable array rather than a pointer to a
// literal.
std::string temp_dir() {
  char pattern[] = "/tmp/corvane-file-XXXXXX";
  return mkdtemp(pattern);
}

// The temporary stream is destroyed at the end of the statement, which closes the file before the
// caller reads it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(File, LoadAddsATerminatorAndReportsTheSize) {
  std::string dir = temp_dir();
  write_file(dir + "/empty", "");
  write_file(dir + "/bytes", std::string("a\0b", 3));

  size_t size = 99;
  unsigned char* empty = file_load((dir + "/empty").c_str(), &size);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(empty[0], 0);
  free(empty);

  unsigned char* bytes = file_load((dir + "/bytes").c_str(), &size);
  EXPECT_EQ(size, 3u);
  // Four bytes for a size of three: the last is the added terminator, which the size leaves out.
  EXPECT_EQ(memcmp(bytes, "a\0b\0", 4), 0);
  free(bytes);

  EXPECT_TRUE(file_exists((dir + "/empty").c_str()));
  EXPECT_FALSE(file_exists((dir + "/missing").c_str()));
}

// The file's bytes, or "(none)" when there is no file.
std::string read_file(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0)
    return "(none)";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes in three pieces, the nth of which fails half way when fail_at is n: the name holds the
// old file or the whole new one, never part of it. A .part that cannot be named is removed when
// it would replace, and left (for what it holds) when it must not.
TEST(FileOut, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const struct {
    const char* label;
    bool replace, old_there;
    int fail_at;
    bool ok;
    const char* name_holds;
    const char* part_holds;
  } cases[] = {
      {"replaced", true, true, 0, true, "new bytes here", "(none)"},
      {"first write fails", true, true, 1, false, "old file", "(none)"},
      {"second write fails", true, true, 2, false, "old file", "(none)"},
      {"last write fails, nothing there", true, false, 3, false, "(none)", "(none)"},
      {"named where the name is free", false, false, 0, true, "new bytes here", "(none)"},
      {"a taken name is kept", false, true, 0, false, "old file", "new bytes here"},
      {"second write fails, kept as .part", false, false, 2, false, "(none)", "new byt"},
  };
  std::string dir = temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir + "/out.bin", part = path + ".part";
    unlink(path.c_str());
    unlink(part.c_str());
    if (c.old_there)
      write_file(path, "old file");
    struct file_out out;
    ASSERT_TRUE(file_out_open(&out, path.c_str(), !c.replace));
    file_fail_write = c.fail_at;
    for (const char* piece : {"new ", "bytes ", "here"})
      file_out_put(&out, piece, strlen(piece));
    file_fail_write = 0;
    EXPECT_EQ(file_out_finish(&out, c.replace), c.ok);
    EXPECT_EQ(read_file(path), c.name_holds);
    EXPECT_EQ(read_file(part), c.part_holds);
  }
}

TEST(FileOut, AtomicWriteReplacesOrKeepsTheOldFile) {
  std::string dir = temp_dir(), path = dir + "/config.ini";
  write_file(path, "old file");
  file_fail_write = 1;
  EXPECT_FALSE(file_write_atomic(path.c_str(), "new bytes", 9));
  file_fail_write = 0;
  EXPECT_EQ(read_file(path), "old file");
  EXPECT_EQ(read_file(path + ".part"), "(none)");
  EXPECT_TRUE(file_write_atomic(path.c_str(), "new bytes", 9));
  EXPECT_EQ(read_file(path), "new bytes");
  EXPECT_EQ(read_file(path + ".part"), "(none)");
  // An exclusive open never takes over a .part that is there.
  write_file(path + ".part", "cut");
  struct file_out out;
  EXPECT_FALSE(file_out_open(&out, path.c_str(), true));
  EXPECT_EQ(read_file(path + ".part"), "cut");
  EXPECT_FALSE(file_out_open(&out, (dir + "/" + std::string(300, 'a')).c_str(), false))
      << "a path too long";
}

// Only a regular file is read; whatever stands in its place instead (a FIFO, with a writer or
// without, a device, a directory, a link to one of those) is refused at once, untouched.
TEST(File, TheRegularFileReaderReadsOnlyRegularFilesAndNeverWaits) {
  std::string dir = temp_dir();
  write_file(dir + "/small", "abc");
  write_file(dir + "/large", "abcd");
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/fed").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", (dir + "/link").c_str()), 0);
  // A writer holds the second FIFO open with bytes waiting in it (O_RDWR opens it at once).
  int writer = open((dir + "/fed").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "waiting", 7), 7);
  const struct {
    const char* label;
    std::string path;
    const char* bytes; // read, or none
    const char* why;
  } cases[] = {
      {"a regular file at the limit", dir + "/small", "abc", nullptr},
      {"one byte over the limit", dir + "/large", nullptr, "too large"},
      {"nothing there", dir + "/missing", nullptr, "no such file"},
      {"a directory", dir + "/folder", nullptr, "a directory"},
      {"a FIFO with no writer", dir + "/fifo", nullptr, "not a regular file"},
      {"a FIFO with a writer and bytes", dir + "/fed", nullptr, "not a regular file"},
      {"a link to a FIFO", dir + "/link", nullptr, "not a regular file"},
      {"a device that never ends", "/dev/zero", nullptr, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    size_t size = 99;
    const char* why = "unset";
    unsigned char* data = file_read_regular(c.path.c_str(), 3, &size, &why);
    EXPECT_STREQ(why, c.why);
    EXPECT_EQ(data != nullptr, c.bytes != nullptr);
    if (data && c.bytes) {
      EXPECT_EQ(std::string((const char*)data, size), c.bytes);
      EXPECT_EQ(data[size], 0);
    } else {
      EXPECT_EQ(size, 0u);
    }
    free(data);
  }
  // What waited in the FIFO is still there for its reader.
  char back[8] = {};
  EXPECT_EQ(read(writer, back, sizeof(back)), 7);
  EXPECT_STREQ(back, "waiting");
  close(writer);
}

// A file the program cannot start without ends it with the file's name and why, also when
// something else stands in its place.
TEST(FileDeathTest, LoadOfWhatIsNoRegularFileEndsTheProgram) {
  std::string dir = temp_dir();
  ASSERT_EQ(mkfifo((dir + "/config.ini").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir + "/model.kv6").c_str(), 0755), 0);
  for (const char* name : {"config.ini", "model.kv6"}) {
    std::string path = dir + "/" + name;
    const char* kind = name[0] == 'c' ? "not a regular file" : "a directory";
    EXPECT_EXIT(file_load(path.c_str()), testing::ExitedWithCode(1),
                "ERROR: failed to open '" + path + "' \\(" + kind + "\\), exiting");
  }
}

TEST(FileDeathTest, LoadOfAMissingFileEndsTheProgram) {
  EXPECT_EXIT(file_load("/nonexistent/config.ini"), testing::ExitedWithCode(1),
              "ERROR: failed to open '/nonexistent/config.ini', exiting");
}

TEST(File, DirectoriesAreCreatedAndFound) {
  std::string dir = temp_dir() + "/logs";
  EXPECT_FALSE(file_dir_exists(dir.c_str()));
  EXPECT_EQ(file_dir_create(dir.c_str()), 1);
  EXPECT_TRUE(file_dir_exists(dir.c_str()));
  EXPECT_EQ(file_dir_create(dir.c_str()), 1); // already there: still 1
}

// Only regular files (and links to them) with the suffix; past the cap the greatest names stay.
TEST(File, ListsRegularFilesWithASuffixGreatestFirstUpToTheCap) {
  std::string dir = temp_dir();
  for (const char* name : {"b.demo", "d.demo", "a.demo", "c.demo", "e.demo.part", "f.txt"})
    write_file(dir + "/" + name, "x");
  // Of the four entries made here only i.demo counts, because its target is a regular file; with
  // the four plain .demo files that makes five.
  ASSERT_EQ(mkdir((dir + "/g.demo").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/h.demo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("a.demo", (dir + "/i.demo").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir + "/j.demo").c_str()), 0);

  char names[8][FILE_NAME_MAX];
  ASSERT_EQ(file_list(dir.c_str(), ".demo", names, 8), 5);
  const char* all[] = {"i.demo", "d.demo", "c.demo", "b.demo", "a.demo"};
  for (int k = 0; k < 5; k++)
    EXPECT_STREQ(names[k], all[k]) << k;
  ASSERT_EQ(file_list(dir.c_str(), ".demo", names, 2), 2);
  EXPECT_STREQ(names[0], "i.demo");
  EXPECT_STREQ(names[1], "d.demo");
  EXPECT_EQ(file_list((dir + "/missing").c_str(), ".demo", names, 8), -1);
}

TEST(File, ByteReadersAreLittleEndianAtAnyOffset) {
  // From offset 5 the bytes 00 00 80 3F form 0x3F800000, which is the float 1.0.
  const unsigned char bytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(buffer_read16(bytes, 1), 0x0201);
  EXPECT_EQ(buffer_read32(bytes, 1), 0x04030201u);
  EXPECT_EQ(buffer_readf(bytes, 5), 1.0F);
}

TEST(File, Base64DecodesInPlaceAndStopsAtPadding) {
  struct {
    const char* text;
    const char* bytes;
    size_t count;
  } cases[] = {
      {"TWFu", "Man", 3},
      {"TWE=", "Ma", 2},
      {"TQ==", "M", 1},
      {"", "", 0},
      {"aGVsbG8gd29ybGQ=", "hello world", 11},
      {"/+8=", "\xff\xef", 2},
  };
  for (const auto& c : cases) {
    char buffer[64];
    strcpy(buffer, c.text);
    // Four characters give three bytes, less one for each '=': 16 characters with one '=' give 12
    // - 1 = 11.
    size_t n = base64_decode(buffer, strlen(c.text));
    EXPECT_EQ(n, c.count) << c.text;
    EXPECT_EQ(memcmp(buffer, c.bytes, c.count), 0) << c.text;
  }
}

// A stand-in browser opener on the PATH that records its arguments, one per line.
struct FileUrlTest : testing::Test {
  std::string dir, saved_path;
  void SetUp() override {
    dir = temp_dir();
    saved_path = getenv("PATH") ? getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
  }
  void install_opener() {
    std::string script = dir + "/xdg-open";
    // The arguments go to args.tmp first and are then renamed, so a reader that sees args sees all
    // of it.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir +
                           "/args.tmp\"\nmv \"" + dir + "/args.tmp\" \"" + dir + "/args\"\n");
    chmod(script.c_str(), 0755);
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
  }
  // The opener may still be running when file_url returns, so this polls for up to 200 * 10 ms = 2
  // s. If the file does not appear, the result is an empty string and the caller's comparison
  // fails.
  std::string wait_for_args() {
    std::string path = dir + "/args";
    for (int k = 0; k < 200 && !file_exists(path.c_str()); k++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FileUrlTest, AddressIsOneArgumentAndNeverShellText) {
  install_opener();
  std::string marker = dir + "/pwned";
  // A shell would split this at the space and the & and run touch. Reaching the opener whole, it
  // comes back as a single line, and the marker file stays absent.
  std::string address = "http://127.0.0.1/a b?x=1&y=$(touch " + marker + ");touch " + marker;
  file_url(address.c_str());
  EXPECT_EQ(wait_for_args(), address + "\n");
  EXPECT_FALSE(file_exists(marker.c_str()));
}

TEST_F(FileUrlTest, MissingOpenerIsLogged) {
  setenv("PATH", dir.c_str(), 1); // no xdg-open there
  testing::internal::CaptureStderr();
  file_url("http://127.0.0.1/");
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("ERROR"), std::string::npos) << console;
  EXPECT_NE(console.find("http://127.0.0.1/"), std::string::npos) << console;
}

} // namespace
