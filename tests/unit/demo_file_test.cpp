/*
 * Checks the demo format by round trip: records go through the writer into a temporary folder, and
 * the bytes on disk are then read back by the record reader, the stepwise scan and the one-call
 * summary, which must agree on last time and cut. The same bytes are also shortened, altered or
 * extended to see where reading stops. Further tests make the writer fail part way or find its
 * name taken, and the last group renames and deletes files in a folder. The writer works under a
 * ".part" name and takes the real one only at finish, so finishing must come before any load.
 */
#include "net/demo_file.h"

#include "core/file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One record with its own copy of the payload. It serves as the writer's input and as the reader's
// result, so the two can be compared field by field.
struct written_record {
  uint32_t ms;
  uint8_t kind;
  std::vector<uint8_t> bytes;
};

struct DemoFile : ::testing::Test {
  char dir[64];
  std::string path;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must sit in a writable array and not in a
    // string literal.
    snprintf(dir, sizeof(dir), "/tmp/corvane-demo-file-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    path = std::string(dir) + "/a.demo";
  }
  void TearDown() override {
    // rmdir takes only an empty folder, so both names a writer can leave are removed first.
    // Removing one that does not exist merely fails, and the result is ignored.
    for (const char* name : {"/a.demo", "/a.demo.part"})
      remove((std::string(dir) + name).c_str());
    rmdir(dir);
  }
  static struct demo_header header() {
    struct demo_header h = {};
    h.format_version = DEMO_FORMAT_VERSION;
    h.protocol_version = 4;
    snprintf(h.client_version, sizeof(h.client_version), "Corvane (Linux) test");
    snprintf(h.server_address, sizeof(h.server_address), "zem://127.0.0.1:32887");
    h.start_time = 1798761600LL + (1LL << 33); // beyond 32 bits
    h.local_player_id = 7;
    return h;
  }
  // Writes the records and returns the file's bytes.
  std::vector<uint8_t> write(const std::vector<written_record>& records) {
    struct demo_header h = header();
    struct demo_writer* w = demo_writer_open(path.c_str(), &h);
    // EXPECT and not ASSERT, since a fatal gtest assertion returns no value and so fits only void
    // functions. The early return below keeps a null writer from being used.
    EXPECT_NE(w, nullptr);
    if (!w)
      return {};
    for (const written_record& r : records)
      demo_writer_record(w, r.ms, r.kind, r.bytes.data(), r.bytes.size());
    EXPECT_TRUE(demo_writer_finish(w));
    size_t size = 0;
    unsigned char* data = file_load(path.c_str(), &size);
    std::vector<uint8_t> out(data, data + size);
    free(data);
    return out;
  }
};

// Five records whose order the tests rely on: index 2 is the local state that gets decoded, and
// ends[3] is taken as the end of the one-byte message. Times repeat at 0 and at 40 because equal
// times are legal and only going backwards is not. The last payload, 300 bytes, needs more than
// one byte of the length field.
std::vector<written_record> sample_records() {
  uint8_t local[DEMO_LOCAL_SIZE];
  struct demo_local_state s = {3, {256.5F, 100.25F, 60}, {1, 0, 0}, 1, 2, 2, 1};
  demo_local_encode(&s, local);
  return {
      {0, DEMO_RECORD_MAP, {1, 2, 3, 4, 0x78, 0x9C}},
      {0, DEMO_RECORD_MESSAGE, {17, 3, 0, 'h', 'i', 0}},
      {40, DEMO_RECORD_LOCAL, std::vector<uint8_t>(local, local + sizeof(local))},
      {40, DEMO_RECORD_MESSAGE, {2}},
      {1250, DEMO_RECORD_MESSAGE, std::vector<uint8_t>(300, 9)},
  };
}

// Reads every complete record of the bytes; cut tells whether they ended inside one.
std::vector<written_record> read_all(const std::vector<uint8_t>& bytes, bool* cut) {
  struct demo_reader r;
  struct demo_header h;
  std::vector<written_record> out;
  // demo_reader_open returns null on success and a reason otherwise. On a refusal *cut is left as
  // the caller set it, so callers give it a starting value.
  if (demo_reader_open(&r, bytes.data(), bytes.size(), &h))
    return out;
  struct demo_record rec;
  while (demo_reader_next(&r, &rec))
    out.push_back({rec.ms, rec.kind, std::vector<uint8_t>(rec.data, rec.data + rec.length)});
  *cut = r.cut;
  return out;
}

TEST_F(DemoFile, WrittenRecordsReadBackWithTheHeader) {
  std::vector<written_record> records = sample_records();
  std::vector<uint8_t> bytes = write(records);
  EXPECT_EQ(access((path + ".part").c_str(), F_OK), -1) << "the .part is renamed";
  struct demo_reader r;
  struct demo_header h;
  ASSERT_EQ(demo_reader_open(&r, bytes.data(), bytes.size(), &h), nullptr);
  EXPECT_EQ(h.protocol_version, 4);
  EXPECT_STREQ(h.client_version, "Corvane (Linux) test");
  EXPECT_STREQ(h.server_address, "zem://127.0.0.1:32887");
  EXPECT_EQ(h.start_time, header().start_time);
  EXPECT_EQ(h.local_player_id, 7);
  // Starts as true so that the check below passes only if read_all really reached the end and
  // cleared it.
  bool cut = true;
  std::vector<written_record> back = read_all(bytes, &cut);
  EXPECT_FALSE(cut);
  ASSERT_EQ(back.size(), records.size());
  for (size_t k = 0; k < back.size(); k++) {
    EXPECT_EQ(back[k].ms, records[k].ms);
    EXPECT_EQ(back[k].kind, records[k].kind);
    EXPECT_EQ(back[k].bytes, records[k].bytes);
  }
  struct demo_local_state s;
  ASSERT_TRUE(demo_local_decode(back[2].bytes.data(), back[2].bytes.size(), &s));
  EXPECT_EQ(s.id, 3);
  EXPECT_FLOAT_EQ(s.pos[1], 100.25F);
  EXPECT_EQ(s.tool, 2);

  struct demo_info info;
  const char* why = nullptr;
  ASSERT_TRUE(demo_file_describe(path.c_str(), &info, &why));
  // A demo's length is the time of its last record, here the 300-byte message at 1250.
  EXPECT_EQ(info.length_ms, 1250U);
  EXPECT_FALSE(info.cut);
}

// Cut at every byte, the reader gives exactly the records wholly before the cut, says the rest
// is cut off, and never reads past the bytes it has (ASan runs check that).
TEST_F(DemoFile, ACutFileReadsToItsLastCompleteRecord) {
  std::vector<written_record> records = sample_records();
  std::vector<uint8_t> bytes = write(records);
  std::vector<size_t> ends;
  // The header's size is found by taking the records off the file's size: each is a 9-byte head
  // (time 4, kind 1, length 4) and its payload. Extending the head means changing this 9 and the
  // one below.
  size_t header_size = bytes.size();
  for (const written_record& r : records)
    header_size -= 9 + r.bytes.size();
  size_t at = header_size;
  for (const written_record& r : records)
    ends.push_back(at += 9 + r.bytes.size());
  // Starts at the end of the header, as a shorter file is refused at opening and has no records to
  // count.
  for (size_t n = header_size; n <= bytes.size(); n++) {
    // A copy of exactly n bytes, so that a read past them is caught.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + (long)n);
    bool cut = false;
    std::vector<written_record> back = read_all(part, &cut);
    // Counts the records that end at or before n. The first takes 9 + 6 = 15 bytes, so at
    // header_size + 14 none is whole and the file is cut, while at header_size + 15 one is whole
    // and nothing is cut.
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= n)
      whole++;
    ASSERT_EQ(back.size(), whole) << "cut at " << n;
    // A file ending just after the header or just after a record is not cut, because nothing in it
    // is incomplete. The test of whole comes first since whole - 1 would wrap round at zero.
    bool at_boundary = n == header_size || (whole > 0 && ends[whole - 1] == n);
    EXPECT_EQ(cut, !at_boundary) << "cut at " << n;
  }
  // The list's summary of a cut file says so too.
  FILE* f = fopen(path.c_str(), "wb");
  // Five bytes into the last record's 9-byte head, so the time at 1250 does not count and the
  // length stays at 40.
  fwrite(bytes.data(), 1, ends[3] + 5, f);
  fclose(f);
  struct demo_info info;
  const char* why = nullptr;
  ASSERT_TRUE(demo_file_describe(path.c_str(), &info, &why));
  EXPECT_TRUE(info.cut);
  EXPECT_EQ(info.length_ms, 40U);
}

// The file's length and cut as the list finds them: the header alone, then the record heads
// walked a step at a time, each step reading as little as it may.
struct scanned {
  uint32_t last_ms;
  bool cut;
  int steps;
};
scanned scan_file(const std::string& path) {
  struct demo_header h;
  struct demo_scan scan;
  const char* why = nullptr;
  EXPECT_TRUE(demo_scan_open(path.c_str(), &h, &scan, &why)) << (why ? why : "");
  // Starts at one because the call that reports the end returns true and leaves the loop
  // uncounted. The limit of a million keeps a walk that never ends from hanging the test.
  int steps = 1;
  while (!demo_scan_step(path.c_str(), &scan, 1) && steps < 1000000)
    steps++;
  return {scan.last_ms, scan.cut, steps};
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, n, f);
  fclose(f);
}

// Walking the record heads finds what reading every record does, cut anywhere, also where
// heads and records straddle the walk's window; a sparse tail of zeros is a cut.
TEST_F(DemoFile, TheListsWalkOverRecordHeadsAgreesWithTheReader) {
  std::vector<written_record> records = sample_records();
  // Mixes tiny and large payloads: k = 0 gives 1 byte, k = 1 gives 3997 and k = 38 gives 40886.
  // Times run from 2000 to 2390, after the samples' 1250 and before the 3000 where the small
  // records begin, so none goes backwards.
  for (uint32_t k = 0; k < 40; k++)
    records.push_back({2000 + k * 10, DEMO_RECORD_MESSAGE,
                       std::vector<uint8_t>(k % 3 ? 3000 + k * 997 : 1 + k, (uint8_t)k)});
  // Small records, whose heads fall across the window's edges.
  for (uint32_t k = 0; k < 15000; k++)
    records.push_back({3000 + k, DEMO_RECORD_MESSAGE, std::vector<uint8_t>(1 + k % 7, 2)});
  std::vector<uint8_t> bytes = write(records);
  ASSERT_GT(bytes.size(), 3u << 16) << "several windows";
  int most_steps = 0;
  // Each length is tried up to 1000, then strides keep the run short. 16411 is 16384 + 27, so the
  // cuts drift against power-of-two boundaries and do not land on the same offset each time. The
  // full length may be stepped over, so it is written separately after the loop.
  for (size_t n = 0; n <= bytes.size(); n += n < 1000 ? 1 : 16411) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + (long)n);
    struct demo_reader r;
    struct demo_header h;
    // Lengths too short for the header are skipped, since the reader has no result to compare
    // with.
    if (demo_reader_open(&r, part.data(), part.size(), &h))
      continue;
    struct demo_record rec;
    // The body is empty because only r.last_ms and r.cut, as they stand after the final call, are
    // wanted.
    while (demo_reader_next(&r, &rec)) {
    }
    write_file(path, bytes, n);
    scanned got = scan_file(path);
    EXPECT_EQ(got.last_ms, r.last_ms);
    EXPECT_EQ(got.cut, r.cut);
    most_steps = std::max(most_steps, got.steps);
    struct demo_info info;
    const char* why = nullptr;
    ASSERT_TRUE(demo_file_describe(path.c_str(), &info, &why));
    EXPECT_EQ(info.length_ms, r.last_ms);
    EXPECT_EQ(info.cut, r.cut);
  }
  EXPECT_GT(most_steps, 3) << "a small budget takes the walk over several steps";
  write_file(path, bytes, bytes.size());
  int whole_steps = scan_file(path).steps;
  // Lengthening a file with truncate adds a hole of 1 GiB that reads as zeros. A head of zeros has
  // time 0, which is before the last record's 17999, so the walk must stop at the first one, and
  // one step more than the whole file took is allowed for that.
  ASSERT_EQ(truncate(path.c_str(), (off_t)bytes.size() + (1 << 30)), 0);
  scanned sparse = scan_file(path);
  EXPECT_EQ(sparse.last_ms, records.back().ms);
  EXPECT_TRUE(sparse.cut);
  EXPECT_LE(sparse.steps, whole_steps + 1) << "the zeros are not read";
}

TEST_F(DemoFile, RefusesWhatIsNoDemoOrAnotherVersion) {
  std::vector<uint8_t> bytes = write(sample_records());
  struct demo_reader r;
  struct demo_header h;
  std::vector<uint8_t> vxl = {0x10, 0, 0x3E, 0};
  EXPECT_STREQ(demo_reader_open(&r, vxl.data(), vxl.size(), &h), "Not a demo file");
  EXPECT_STREQ(demo_reader_open(&r, bytes.data(), 0, &h), "Not a demo file");
  std::vector<uint8_t> newer = bytes;
  // Byte 8 is where the format version begins, and the expected message quotes the 2 put there.
  // The test has to change once version 2 is a supported one.
  newer[8] = 2;
  EXPECT_STREQ(demo_reader_open(&r, newer.data(), newer.size(), &h),
               "Demo version 2 is not supported");
  // Twelve bytes take in the start of the file and the version at byte 8 but not the rest, so the
  // reason differs from that for a file that is no demo.
  EXPECT_STREQ(demo_reader_open(&r, bytes.data(), 12, &h), "The demo's header is damaged");
}

// A record whose head makes no sense ends the demo there: a length beyond the cap, a time
// going backwards, an unknown kind, a local state of the wrong size.
TEST_F(DemoFile, AnImpossibleRecordEndsTheDemo) {
  // Each case breaks one rule and keeps the others: 10 comes after 1250, while the remaining cases
  // use the valid time 2000.
  struct bad_case {
    const char* what;
    written_record record;
  } cases[] = {
      {"time backwards", {10, DEMO_RECORD_MESSAGE, {2}}},
      {"unknown kind", {2000, 9, {2}}},
      {"empty message", {2000, DEMO_RECORD_MESSAGE, {}}},
      {"local of the wrong size", {2000, DEMO_RECORD_LOCAL, {1, 2, 3}}},
  };
  for (const bad_case& c : cases) {
    std::vector<written_record> records = sample_records();
    records.push_back(c.record);
    // A good record after the bad one shows that reading ends there. A reader that merely skipped
    // the bad one would return six records and not five.
    records.push_back({3000, DEMO_RECORD_MESSAGE, {2}});
    bool cut = false;
    std::vector<written_record> back = read_all(write(records), &cut);
    EXPECT_EQ(back.size(), sample_records().size()) << c.what;
    EXPECT_TRUE(cut) << c.what;
    // The writer does not replace a file, so the next case could not finish while this one exists.
    remove(path.c_str());
  }
  // A length field beyond the cap, written by hand.
  std::vector<uint8_t> bytes = write(sample_records());
  // Little-endian fields: the time is 65535, later than 1250, and the kind is valid, so only the
  // length, 0x7F000000 or 2130706432, is at fault.
  const uint8_t head[9] = {0xFF, 0xFF, 0, 0, DEMO_RECORD_MESSAGE, 0, 0, 0, 0x7F};
  bytes.insert(bytes.end(), head, head + sizeof(head));
  bool cut = false;
  EXPECT_EQ(read_all(bytes, &cut).size(), sample_records().size());
  EXPECT_TRUE(cut);
}

// A write that fails half way, at any of the recording's writes: the demo never takes its
// name, and its .part holds the bytes before the failure, read as a cut demo.
TEST_F(DemoFile, AFailedWriteLeavesACutPartAndNoDemo) {
  std::vector<uint8_t> whole = write(sample_records());
  remove(path.c_str());
  // Counts the writes a whole recording makes.
  auto record = [&](int fail_at) {
    struct demo_header h = header();
    // Set before opening so that writes made while opening count too. The number runs down with
    // each write, and the one that uses it up fails: 1 fails the first. Opening must still give a
    // writer then, and the failure comes out at finish.
    file_fail_write = fail_at;
    struct demo_writer* w = demo_writer_open(path.c_str(), &h);
    EXPECT_NE(w, nullptr);
    for (const written_record& r : sample_records())
      demo_writer_record(w, r.ms, r.kind, r.bytes.data(), r.bytes.size());
    bool finished = demo_writer_finish(w);
    // Read before the reset, as the caller works out the number of writes from what is left. The
    // reset keeps later writes from failing.
    int left = file_fail_write;
    file_fail_write = 0;
    return std::make_pair(finished, left);
  };
  // Must be larger than the number of writes in a recording, or the counting run itself would
  // fail.
  const int unreached = 1000;
  int writes = unreached - record(unreached).second;
  remove(path.c_str());
  // If the countdown did not move, writes would be 0 and the loop below would pass without testing
  // anything.
  ASSERT_GT(writes, 10);
  for (int n = 1; n <= writes; n++) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
    EXPECT_FALSE(record(n).first);
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "no demo under the name";
    size_t size = 0;
    unsigned char* data = file_read_regular((path + ".part").c_str(), 1 << 20, &size);
    ASSERT_NE(data, nullptr) << "the .part is kept";
    std::vector<uint8_t> part(data, data + size);
    free(data);
    // Also needed by the comparison below, which would run past the end of whole if part were
    // longer.
    ASSERT_LT(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "the bytes before it";
    struct demo_info info;
    const char* why = nullptr;
    // When the failure falls within the header, the .part may not open as a demo at all, and a
    // refusal is accepted.
    if (demo_file_describe((path + ".part").c_str(), &info, &why))
      EXPECT_TRUE(info.cut);
    // A .part left behind would make the next round's open return null.
    remove((path + ".part").c_str());
  }
}

// The two names are guarded at different moments: an existing .part stops the writer from opening,
// while a taken final name is refused only at finish, with the file there left untouched.
TEST_F(DemoFile, NeverReplacesAFile) {
  FILE* f = fopen((path + ".part").c_str(), "wb");
  fclose(f);
  struct demo_header h = header();
  EXPECT_EQ(demo_writer_open(path.c_str(), &h), nullptr);
  remove((path + ".part").c_str());
  f = fopen(path.c_str(), "wb");
  fputs("kept", f);
  fclose(f);
  struct demo_writer* w = demo_writer_open(path.c_str(), &h);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(demo_writer_finish(w)) << "the name was taken meanwhile";
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  EXPECT_EQ(std::string((char*)data, size), "kept");
  free(data);
}

// A folder of recordings for renaming and removing, with a folder beside it that no name may
// reach.
struct DemoFolder : ::testing::Test {
  char root[64];
  std::string dir;
  void SetUp() override {
    snprintf(root, sizeof(root), "/tmp/corvane-demo-folder-XXXXXX");
    ASSERT_NE(mkdtemp(root), nullptr);
    dir = std::string(root) + "/demos";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    put("demos/a.demo", "aaa");
    put("demos/b.demo", "bbb");
    put("outside.demo", "out");
  }
  void TearDown() override {
    // The whole tree goes at once, because a test may leave renamed files or a folder inside it.
    std::string rm = std::string("rm -rf ") + root;
    ASSERT_EQ(system(rm.c_str()), 0);
  }
  void put(const char* name, const char* text) {
    FILE* f = fopen((std::string(root) + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  // The file's text, or "-" when there is none.
  std::string got(const char* name) {
    size_t size = 0;
    uint8_t* data = file_read_regular((std::string(root) + "/" + name).c_str(), 64, &size);
    if (!data)
      return "-";
    std::string text((const char*)data, size);
    free(data);
    return text;
  }
};

TEST_F(DemoFolder, NamesStayInTheFolder) {
  // Only the length can be wrong with this name, as 'x' is an accepted character.
  static const std::string long_name(220, 'x');
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"fight.demo", true},
      {"best fight (2)", true},
      {"", false},
      {"   ", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"../outside", false},
      {"sub/x.demo", false},
      {"a\\b", false},
      {"tab\there", false},
      {"line\nbreak", false},
      {long_name.c_str(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check returns null for a good name and a reason for a bad one. It does not ask for the
    // ".demo" ending.
    EXPECT_EQ(demo_file_name_check(c.name) == nullptr, c.ok);
  }
}

// A rename adds ".demo" when it is not typed, never replaces a file, and never leaves the
// folder; a refused one leaves every file as it was.
TEST_F(DemoFolder, RenameNeverLeavesTheFolderNorReplacesAFile) {
  // The cases run in order on one file, the one holding "aaa": a.demo becomes fight.demo, then
  // final.demo, and the refusals after that must leave it there. "b" collides only once ".demo" is
  // added, which shows the ending goes on before the name is looked up. The old name is checked
  // like the new one, as "../outside.demo" shows.
  const struct {
    const char* from;
    const char* to;
    const char* why; // null: done
    const char* now; // the name the file has after
  } cases[] = {
      {"a.demo", "fight", nullptr, "fight.demo"},
      {"fight.demo", "final.demo", nullptr, "final.demo"},
      {"final.demo", "b", "A file of that name is already there", "final.demo"},
      {"final.demo", "b.demo", "A file of that name is already there", "final.demo"},
      {"final.demo", "../outside", "A name may not begin with '.'", "final.demo"},
      {"final.demo", "x/../../y", "A name may not hold '/' or '\\'", "final.demo"},
      {"../outside.demo", "inside", "A name may not begin with '.'", "final.demo"},
      {"gone.demo", "here", "The file is gone", "final.demo"},
      {"final.demo", "final", "The file already has that name", "final.demo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    char out[FILE_NAME_MAX] = "";
    const char* why = demo_file_rename(dir.c_str(), c.from, c.to, out, sizeof(out));
    // EXPECT_STREQ takes two null pointers as equal and null against a text as different, so one
    // line covers success and refusal.
    EXPECT_STREQ(why, c.why);
    if (!c.why)
      EXPECT_STREQ(out, c.now);
    EXPECT_EQ(got((std::string("demos/") + c.now).c_str()), "aaa");
    EXPECT_EQ(got("demos/b.demo"), "bbb");
    EXPECT_EQ(got("outside.demo"), "out");
  }
  EXPECT_EQ(got("demos/a.demo"), "-");
}

TEST_F(DemoFolder, DeleteRemovesOnlyTheNamedFileInTheFolder) {
  // The first name would lead to the real outside.demo if it were followed, so a missed check
  // would show in its text. The deletion that succeeds comes last.
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"../outside.demo", "A name may not begin with '.'"},
      {"x/../../outside.demo", "A name may not hold '/' or '\\'"},
      {"gone.demo", "The file is gone"},
      {"a.demo", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(demo_file_delete(dir.c_str(), c.name), c.why);
    EXPECT_EQ(got("demos/b.demo"), "bbb");
    EXPECT_EQ(got("outside.demo"), "out");
  }
  EXPECT_EQ(got("demos/a.demo"), "-");
  // A folder with a demo's name passes the name check, so the refusal has to come from looking at
  // what the name stands for.
  ASSERT_EQ(mkdir((dir + "/folder.demo").c_str(), 0755), 0);
  EXPECT_STREQ(demo_file_delete(dir.c_str(), "folder.demo"), "Not a file");
}

} // namespace
