// The drop-down console's own keys: the history, completion, running the line, scrolling.
#include "hud/hud_console.h"

#include "reset_fixture.h"

#include <GLFW/glfw3.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the echo command received, one string per run. Its handler captures nothing, so it can only
// report through a global; SetUp empties it.
std::vector<std::string> ran;

const struct console_command table[] = {
    {"echo",
     "[words]",
     "Shows its words.",
     [](int argc, const char* const* argv) {
       std::string s;
       // Starts at 1 because argv[0] is the command's own name: "echo hi there" records "hi
       // there".
       for (int k = 1; k < argc; k++)
         s += (k > 1 ? " " : "") + std::string(argv[k]);
       ran.push_back(s);
     },
     {},
     nullptr,
     nullptr},
};

// Sends a fresh press of a key other than the console's own, and expects the console to use it up.
void press(int key) {
  EXPECT_TRUE(hud_console_key(key, GLFW_PRESS, false)) << key;
}

std::string input() {
  return hud_console_input;
}

// In a directory of its own, where the history file is written.
struct HudConsoleTest : ResetTest {
  // mkdtemp replaces the X's in place, so this must be a writable array; TearDown removes the
  // directory by the name left here.
  char dir[64] = "/tmp/corvane-hud-console-XXXXXX";
  char old_dir[4096] = "";
  void SetUp() override {
    ResetTest::SetUp();
    ran.clear();
    console_register(table, 1);
    ASSERT_TRUE(mkdtemp(dir));
    ASSERT_TRUE(getcwd(old_dir, sizeof(old_dir)));
    // The console opens only after the change of directory, so a history file with a relative name
    // is written here and not in the directory of the test run.
    ASSERT_EQ(chdir(dir), 0);
    hud_console_set_open(true);
  }
  void TearDown() override {
    console_register(nullptr, 0);
    // The old directory is restored before the temporary one is deleted, so the process never
    // stands in a directory that is gone.
    ASSERT_EQ(chdir(old_dir), 0);
    ASSERT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
    ResetTest::TearDown();
  }
};

TEST_F(HudConsoleTest, ReturnShowsKeepsAndRunsTheLine) {
  snprintf(hud_console_input, sizeof(hud_console_input), "echo hi there");
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(ran, (std::vector<std::string>{"hi there"}));
  EXPECT_EQ(input(), "");
  // The test's echo command prints nothing, so the one line is the console's own copy of the input
  // behind its "] " prompt.
  ASSERT_EQ(console_line_count(), 1);
  int kind = -1;
  EXPECT_STREQ(console_line(0, &kind), "] echo hi there");
  EXPECT_EQ(kind, CONSOLE_ECHO);
  std::stringstream file;
  // The file is read while the console is still open: a line is saved when it is run, not when the
  // console closes.
  file << std::ifstream(hud_console_history_file).rdbuf();
  EXPECT_EQ(file.str(), "echo hi there\n");

  // A blank line runs, shows and keeps nothing.
  snprintf(hud_console_input, sizeof(hud_console_input), "   ");
  press(GLFW_KEY_KP_ENTER);
  EXPECT_EQ(console_line_count(), 1);
  EXPECT_EQ(console_history_count(), 1);
}

TEST_F(HudConsoleTest, UpAndDownWalkTheHistoryAndComeBackToTheDraft) {
  console_history_add("first");
  console_history_add("second");
  // The entries were added directly and not typed, so the console is closed and opened again
  // before the walk. The draft is set after that, as the line being typed.
  hud_console_set_open(false);
  hud_console_set_open(true);
  snprintf(hud_console_input, sizeof(hud_console_input), "half typ");
  // Both ends hold: a third Up stays at "first", the oldest, and a Down too many stays at the
  // draft.
  const struct {
    int key;
    const char* line;
  } steps[] = {{GLFW_KEY_UP, "second"},   {GLFW_KEY_UP, "first"},      {GLFW_KEY_UP, "first"},
               {GLFW_KEY_DOWN, "second"}, {GLFW_KEY_DOWN, "half typ"}, {GLFW_KEY_DOWN, "half typ"}};
  for (const auto& s : steps) {
    press(s.key);
    EXPECT_EQ(input(), s.line);
  }
  // A line run goes to the end of the history, and Up finds it first.
  snprintf(hud_console_input, sizeof(hud_console_input), "echo third");
  press(GLFW_KEY_ENTER);
  press(GLFW_KEY_UP);
  EXPECT_EQ(input(), "echo third");
}

TEST_F(HudConsoleTest, TabCompletesTheLine) {
  snprintf(hud_console_input, sizeof(hud_console_input), "ec");
  press(GLFW_KEY_TAB);
  // The only match is completed with a space behind it, ready for the arguments.
  EXPECT_EQ(input(), "echo ");
}

TEST_F(HudConsoleTest, PagesAndTheWheelScrollWithinTheLines) {
  for (int k = 0; k < 50; k++)
    console_print(CONSOLE_PLAIN, "line %d", k);
  EXPECT_EQ(hud_console_scrolled(), 0);
  press(GLFW_KEY_PAGE_UP);
  int page = hud_console_scrolled();
  EXPECT_GT(page, 0);
  hud_console_scroll(1.0);
  // One notch of the wheel moves three lines.
  EXPECT_EQ(hud_console_scrolled(), page + 3);
  // New lines keep the view on the lines it shows.
  console_print(CONSOLE_PLAIN, "new");
  // The offset counts from the newest line, so it grows by one with the added line: page + 3
  // becomes page + 4.
  EXPECT_EQ(hud_console_scrolled(), page + 4);
  for (int k = 0; k < 20; k++)
    press(GLFW_KEY_PAGE_UP);
  int most = hud_console_scrolled();
  // There are 51 lines by now, and the offset stays below that, so at least the oldest line is
  // still counted in view.
  EXPECT_LT(most, 51);
  press(GLFW_KEY_PAGE_UP);
  EXPECT_EQ(hud_console_scrolled(), most) << "no further than the oldest line";
  // Twenty notches down are 60 lines, more than there are, so the offset must stop at 0 and not go
  // negative.
  for (int k = 0; k < 20; k++)
    hud_console_scroll(-1.0);
  EXPECT_EQ(hud_console_scrolled(), 0);
  press(GLFW_KEY_PAGE_DOWN);
  EXPECT_EQ(hud_console_scrolled(), 0);
}

TEST_F(HudConsoleTest, OtherKeysAreTheLinesAndEscCloses) {
  // False hands the key on: letters are typed into the line elsewhere, and a release is not used
  // even for a key whose press is.
  EXPECT_FALSE(hud_console_key(GLFW_KEY_A, GLFW_PRESS, false));
  EXPECT_FALSE(hud_console_key(GLFW_KEY_UP, GLFW_RELEASE, false));
  EXPECT_TRUE(hud_console_open);
  // The last argument says that the key is the one bound to the console. Its repeats are used up
  // without toggling, otherwise holding it would open and close the console in turn; only a fresh
  // press closes it.
  EXPECT_TRUE(hud_console_key(GLFW_KEY_F7, GLFW_REPEAT, true)) << "the console's key, held";
  EXPECT_TRUE(hud_console_open);
  EXPECT_TRUE(hud_console_key(GLFW_KEY_F7, GLFW_PRESS, true));
  EXPECT_FALSE(hud_console_open);
  hud_console_set_open(true);
  EXPECT_TRUE(hud_console_key(GLFW_KEY_ESCAPE, GLFW_PRESS, false));
  EXPECT_FALSE(hud_console_open);
}

} // namespace
