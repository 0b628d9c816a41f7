// The demos tab in the real window: the files of demos/ as written by the recorder's writer,
// listed with their map, server, date, length and file, played, renamed and deleted from the list.
#include "ui_drive.h"

#include "core/log.h"
#include "game/demo_play.h"
#include "net/demo_file.h"
#include "stream_text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ui_drive;

namespace {

// A demo of the recording player's own state every 5 s up to last_ms, started at the given
// UTC time; cut ends it inside one more record.
void write_demo(const char* name, int64_t start_time, uint32_t last_ms, bool cut) {
  struct demo_header h = {};
  h.format_version = DEMO_FORMAT_VERSION;
  h.protocol_version = 3;
  snprintf(h.client_version, sizeof(h.client_version), "Corvane (Linux) test");
  snprintf(h.server_address, sizeof(h.server_address), "zem://127.0.0.1:32887");
  h.start_time = start_time;
  h.local_player_id = 255;
  std::string path = std::string("demos/") + name;
  struct demo_writer* w = demo_writer_open(path.c_str(), &h);
  ASSERT_NE(w, nullptr);
  uint8_t local[DEMO_LOCAL_SIZE];
  struct demo_local_state s = {0, {256, 23, 256}, {1, 0, 0}, 0, 0, 2, 1};
  demo_local_encode(&s, local);
  for (uint32_t ms = 0; ms <= last_ms + (cut ? 5000 : 0); ms += 5000)
    demo_writer_record(w, ms, DEMO_RECORD_LOCAL, local, sizeof(local));
  ASSERT_TRUE(demo_writer_finish(w));
  if (cut) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(truncate(path.c_str(), st.st_size - 3), 0);
  }
}

// A run directory with three files in demos/ that end in .demo (the newest, one cut short, and
// one that is no demo) and one still being written; dates show in a zone one hour east of UTC.
struct DemosTab : testing::Test {
  menu_window window;
  std::string saved_tz;
  bool had_tz = false;

  void SetUp() override {
    if (const char* tz = getenv("TZ")) {
      saved_tz = tz;
      had_tz = true;
    }
    setenv("TZ", "CET-1", 1);
    tzset();
    window.open("");
  }
  void TearDown() override {
    demo_play_close();
    window.close();
    if (had_tz)
      setenv("TZ", saved_tz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void write_files() {
    ASSERT_EQ(mkdir("demos", 0755), 0);
    write_demo("2026-12-20_19-42-05_hills.demo", 1797792125, 250000, true);
    write_demo("2026-12-21_08-05-00_flat-2.demo", 1797836700, 65000, false);
    std::ofstream("demos/2026-12-19_10-00-00_broken.demo") << "not a demo at all";
    // A recording cut off before it was put in place.
    write_demo("2026-12-18_10-00-00_wip.demo", 1797588000, 30000, false);
    ASSERT_EQ(
        rename("demos/2026-12-18_10-00-00_wip.demo", "demos/2026-12-18_10-00-00_wip.demo.part"), 0);
  }
  static void enter() {
    hud_switch(&hud_demos);
    frame();
    frame();
  }
};

TEST_F(DemosTab, ListsTheDemosNewestFirstWithMapDateAndLengthWhenEnteredOrRefreshed) {
  hud_switch(&hud_settings);
  frame();
  ASSERT_TRUE(click("Demos"));
  ASSERT_EQ(hud_active, &hud_demos);
  EXPECT_NE(text("No demos in demos/"), nullptr) << all_text();
  EXPECT_EQ(text("Demos")->color.b, 0) << "the current tab is yellow";

  write_files();
  frame();
  EXPECT_NE(text("No demos in demos/"), nullptr) << "the folder is read on entering, not per frame";
  ASSERT_TRUE(click("Refresh"));
  EXPECT_EQ(text("No demos in demos/"), nullptr) << all_text();
  EXPECT_NE(text("4 demos"), nullptr) << all_text();

  EXPECT_NE(beside("flat-2", "2026-12-21 08:05"), nullptr) << all_text();
  EXPECT_NE(beside("flat-2", "1:05"), nullptr) << all_text();
  EXPECT_NE(beside("hills", "2026-12-20 19:42"), nullptr) << all_text();
  EXPECT_NE(beside("hills", "4:10 (cut)"), nullptr) << all_text();
  ui_command* reason = beside("broken", "Not a demo file");
  ASSERT_NE(reason, nullptr) << all_text();
  EXPECT_LT(reason->color.r, text("hills")->color.r) << "a file that is no demo is greyed";
  EXPECT_EQ(reason->color.r, text("broken")->color.r);
  EXPECT_LT(text("flat-2")->pos.y, text("hills")->pos.y) << "newest first";
  EXPECT_LT(text("hills")->pos.y, text("broken")->pos.y);
  EXPECT_NE(beside("wip", "0:30 (cut)"), nullptr) << "an unfinished recording: " << all_text();
  EXPECT_LT(text("hills")->pos.y, text("wip")->pos.y);

  // A file written anew under its name is described anew.
  ASSERT_EQ(unlink("demos/2026-12-21_08-05-00_flat-2.demo"), 0);
  write_demo("2026-12-21_08-05-00_flat-2.demo", 1797836700, 125000, false);
  ASSERT_TRUE(click("Refresh"));
  EXPECT_NE(beside("flat-2", "2:05"), nullptr) << all_text();
}

TEST_F(DemosTab, ADoubleClickOrPlayPlaysTheDemoAndAFailureSaysWhyOverTheTab) {
  write_files();
  enter();
  ASSERT_TRUE(click("flat-2"));
  EXPECT_EQ(hud_active, &hud_demos) << "one click only picks the row";
  EXPECT_FALSE(demo_playing);
  ASSERT_TRUE(double_click("hills"));
  ASSERT_EQ(hud_active, &hud_game);
  EXPECT_TRUE(demo_playing);
  EXPECT_DOUBLE_EQ(demo_play_length(), 250.0) << "the row double-clicked";
  EXPECT_TRUE(demo_play_cut());

  demo_play_close();
  enter();
  ASSERT_TRUE(click("flat-2"));
  ASSERT_TRUE(click("Play"));
  ASSERT_EQ(hud_active, &hud_game);
  EXPECT_DOUBLE_EQ(demo_play_length(), 65.0) << "the row picked";

  demo_play_close();
  enter();
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  ASSERT_TRUE(double_click("broken"));
  log_set_file(nullptr);
  const char* why = "Not a demo file: demos/2026-12-19_10-00-00_broken.demo";
  EXPECT_EQ(hud_active, &hud_demos);
  EXPECT_FALSE(demo_playing);
  EXPECT_NE(text("Could not play"), nullptr) << all_text();
  // The window wraps the line after the colon.
  EXPECT_NE(text("Not a demo file:"), nullptr) << all_text();
  EXPECT_NE(text("demos/2026-12-19_10-00-00_broken.demo"), nullptr) << all_text();
  std::string logged = stream_text(log);
  fclose(log);
  EXPECT_NE(logged.find(std::string("ERROR")), std::string::npos) << logged;
  EXPECT_NE(logged.find(why), std::string::npos) << logged;
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(text("Could not play"), nullptr) << all_text();
  EXPECT_NE(text("broken"), nullptr);
}

// Listing reads a demo's header and record heads, never the whole file: a 1000 MiB file (its
// tail sparse, as a disk full of zeros) and a long recording of small records are listed at
// once, the long one's length following within frames.
TEST_F(DemosTab, ListingHugeDemosTakesMilliseconds) {
  ASSERT_EQ(mkdir("demos", 0755), 0);
  write_demo("2026-12-20_19-42-05_huge.demo", 1797792125, 250000, false);
  struct stat st;
  ASSERT_EQ(stat("demos/2026-12-20_19-42-05_huge.demo", &st), 0);
  ASSERT_EQ(truncate("demos/2026-12-20_19-42-05_huge.demo", 1000LL << 20), 0);
  // 40 MiB of the player's own state, one record every millisecond.
  uint32_t last_ms = 0;
  {
    struct demo_header h = {};
    h.format_version = DEMO_FORMAT_VERSION;
    h.start_time = 1797836700;
    h.local_player_id = 255;
    struct demo_writer* w = demo_writer_open("demos/2026-12-21_08-05-00_long.demo", &h);
    ASSERT_NE(w, nullptr);
    uint8_t local[DEMO_LOCAL_SIZE] = {};
    for (uint32_t ms = 0; demo_writer_size(w) < (40u << 20); ms++) {
      demo_writer_record(w, ms, DEMO_RECORD_LOCAL, local, sizeof(local));
      last_ms = ms;
    }
    ASSERT_TRUE(demo_writer_finish(w));
  }
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  log_set_file(log);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  hud_switch(&hud_demos);
  clock_gettime(CLOCK_MONOTONIC, &b);
  frame();
  log_set_file(nullptr);
  double ms = (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
  std::string logged = stream_text(log);
  fclose(log);
  printf("entering the tab: %.1f ms; %s\n", ms, logged.c_str());
  EXPECT_LT(ms, 300.0) << "the old whole-file reading took seconds";
  EXPECT_NE(beside("huge", "2026-12-20 19:42"), nullptr) << all_text();
  EXPECT_NE(beside("huge", "4:10 (cut)"), nullptr) << all_text();
  EXPECT_NE(beside("long", "2026-12-21 08:05"), nullptr) << all_text();
  char length[16];
  snprintf(length, sizeof(length), "%u:%02u", last_ms / 60000, last_ms / 1000 % 60);
  int frames = 0;
  for (; frames < 600 && !beside("long", length); frames++)
    frame();
  EXPECT_NE(beside("long", length), nullptr) << all_text();
  printf("the 40 MiB demo's length after %d more frames\n", frames);
}

// The file's text, or "-" when there is none.
std::string file_text(const char* path) {
  std::ifstream in(path);
  if (!in)
    return "-";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empties the focused text box of the question, then types the name.
void retype(const char* name) {
  for (int k = 0; k < 40; k++)
    key(GLFW_KEY_BACKSPACE);
  type(name);
}

// Each row names its server and file; "Delete" and "Rename" act only once the question over the
// list is answered, a refused name says why and changes nothing, and Esc or "Cancel" put the
// question away.
TEST_F(DemosTab, RenameAndDeleteAskFirstAndNeverLeaveTheFolderNorReplaceAFile) {
  write_files();
  enter();
  EXPECT_NE(beside("flat-2", "127.0.0.1:32887"), nullptr) << all_text();
  EXPECT_NE(text("File: 2026-12-21_08-05-00_flat-2.demo"), nullptr) << all_text();
  EXPECT_NE(text("File: 2026-12-19_10-00-00_broken.demo"), nullptr) << all_text();
  const char* flat = "demos/2026-12-21_08-05-00_flat-2.demo";
  const std::string flat_bytes = file_text(flat);

  ASSERT_TRUE(click("flat-2"));
  ASSERT_TRUE(click("Delete"));
  EXPECT_NE(text("Delete 2026-12-21_08-05-00_flat-2.demo for good?"), nullptr) << all_text();
  ASSERT_TRUE(click("Cancel"));
  EXPECT_EQ(text("Delete the demo?"), nullptr);
  EXPECT_EQ(file_text(flat), flat_bytes);
  ASSERT_TRUE(click("Delete"));
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(text("Delete the demo?"), nullptr) << "Esc answers no";
  EXPECT_EQ(file_text(flat), flat_bytes);
  ASSERT_TRUE(click("Delete"));
  ASSERT_TRUE(click("Delete", 1)) << all_text();
  EXPECT_EQ(file_text(flat), "-");
  EXPECT_EQ(text("flat-2"), nullptr) << all_text();
  EXPECT_NE(text("3 demos"), nullptr) << all_text();

  const char* hills = "demos/2026-12-20_19-42-05_hills.demo";
  const std::string hills_bytes = file_text(hills);
  ASSERT_TRUE(click("hills"));
  ASSERT_TRUE(click("Rename"));
  EXPECT_NE(text("New name for 2026-12-20_19-42-05_hills.demo:"), nullptr) << all_text();
  const struct {
    const char* typed;
    const char* why;
  } refused[] = {
      {"../escape", "A name may not begin with '.'"},
      {"sub/escape", "A name may not hold '/' or '\\'"},
      {"2026-12-19_10-00-00_broken", "A file of that name is already there"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.typed);
    retype(r.typed);
    ASSERT_TRUE(click("Rename", 1)) << all_text();
    EXPECT_NE(text(r.why), nullptr) << all_text();
    EXPECT_NE(text("Rename the demo"), nullptr) << "the question stays";
    EXPECT_EQ(file_text(hills), hills_bytes);
    EXPECT_EQ(file_text("demos/2026-12-19_10-00-00_broken.demo"), "not a demo at all");
  }
  EXPECT_EQ(file_text("escape.demo"), "-");
  retype("final fight");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(text("Rename the demo"), nullptr) << all_text();
  EXPECT_EQ(file_text(hills), "-");
  EXPECT_EQ(file_text("demos/final fight.demo"), hills_bytes);
  EXPECT_NE(text("File: final fight.demo"), nullptr) << all_text();
  EXPECT_NE(beside("final fight", "4:10 (cut)"), nullptr) << all_text();
}

} // namespace
