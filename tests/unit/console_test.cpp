// The console's core: splitting and running lines, the shown lines and the log's, the
// history and its file, completion.
#include "core/console.h"

#include "core/log.h"
#include "reset_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the commands and the fallback were given, one entry per run: the words joined by '|'.
std::vector<std::string> runs;
// Kept apart from the joined words so a test can check that the fallback also gets the raw line,
// with its quotes and spacing.
std::string fallback_line;

// The bar goes before every word but the first, so an empty word still shows: echo "" gives
// "echo|" while a bare echo gives "echo".
std::string joined(int argc, const char* const* argv) {
  std::string s;
  for (int k = 0; k < argc; k++)
    s += (k ? "|" : "") + std::string(argv[k]);
  return s;
}

void record_run(int argc, const char* const* argv) {
  runs.push_back(joined(argc, argv));
}

// Runs its own line again, without end.
void run_again(int, const char* const*) {
  // Recorded before the nested call, so the number of entries equals the number of levels that
  // were let through.
  runs.push_back("again");
  console_execute("again");
}

void run_exec(int argc, const char* const* argv) {
  if (argc > 1)
    console_exec_file(argv[1]);
}

void record_fallback(int argc, const char* const* argv, const char* line) {
  runs.push_back("fallback:" + joined(argc, argv));
  fallback_line = line;
}

// The lambdas in SetUp index these lists without a bounds check, so the closing nullptr has to
// stay last. The names are out of alphabetical order on purpose of the completion test, which
// expects them shown sorted.
const char* const setting_names[] = {"fov", "fog_smooth", "volume", "mouse_sensitivity", nullptr};
const char* const action_names[] = {"jump", "crouch", "console", nullptr};
const char* const key_names[] = {"SPACE", "LEFT_SHIFT", "LEFT_CONTROL", "F5", nullptr};

// The braces give the kind of completion for each word after the name, and the last two fields the
// folder and ending for file names. An empty folder means the working directory, as in exec, and
// empty braces mean the words complete to nothing, as in echo.
const struct console_command table[] = {
    {"echo", "[words]", "Records its words.", record_run, {}, nullptr, nullptr},
    {"bind",
     "<key> <action>",
     "Binds.",
     record_run,
     {CONSOLE_COMPLETE_KEY, CONSOLE_COMPLETE_ACTION},
     nullptr,
     nullptr},
    {"binds", "", "Lists binds.", record_run, {}, nullptr, nullptr},
    {"connect", "<address>", "Connects.", record_run, {}, nullptr, nullptr},
    {"help", "[command]", "Helps.", record_run, {CONSOLE_COMPLETE_COMMAND}, nullptr, nullptr},
    {"demo", "<file>", "Plays a demo.", record_run, {CONSOLE_COMPLETE_FILE}, "demos", ".demo"},
    {"again", "", "Runs itself.", run_again, {}, nullptr, nullptr},
    {"exec", "<file>", "Runs a file.", run_exec, {CONSOLE_COMPLETE_FILE}, "", ".cfg"},
};

std::vector<std::string> shown() {
  std::vector<std::string> out;
  for (int k = 0; k < console_line_count(); k++)
    out.push_back(console_line(k, nullptr));
  return out;
}

// With no lines shown, kind is left untouched, so callers that check it set it to -1 first.
std::string last_shown(int* kind = nullptr) {
  int n = console_line_count();
  return n ? console_line(n - 1, kind) : "";
}

void write_file(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the whole text is in the file
  // before a test reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a fresh temporary folder as its working directory, which is why the tests can
// use bare relative file names.
struct ConsoleTest : ResetTest {
  // mkdtemp replaces the X's in place, so this must be a writable array. The path is absolute and
  // still holds after a chdir.
  char dir[64] = "/tmp/corvane-console-XXXXXX";
  char old_dir[4096] = "";

  void SetUp() override {
    ResetTest::SetUp();
    // The records are globals and outlive a test, so what the previous one left has to go.
    runs.clear();
    fallback_line.clear();
    console_register(table, (int)(sizeof(table) / sizeof(table[0])));
    console_set_fallback(nullptr);
    console_set_names(CONSOLE_COMPLETE_SETTING, [](int i) { return setting_names[i]; });
    console_set_names(CONSOLE_COMPLETE_ACTION, [](int i) { return action_names[i]; });
    console_set_names(CONSOLE_COMPLETE_KEY, [](int i) { return key_names[i]; });
    ASSERT_TRUE(mkdtemp(dir));
    ASSERT_TRUE(getcwd(old_dir, sizeof(old_dir)));
    ASSERT_EQ(chdir(dir), 0);
  }
  void TearDown() override {
    // Takes off the hook that console_show_log puts on, so log lines from later tests do not land
    // in the console.
    log_set_hook(nullptr);
    console_register(nullptr, 0);
    console_set_fallback(nullptr);
    for (int kind = 0; kind < CONSOLE_COMPLETE_KINDS; kind++)
      console_set_names(kind, nullptr);
    // Step out of the temporary folder before it is removed, so the next test does not start in a
    // deleted directory.
    ASSERT_EQ(chdir(old_dir), 0);
    std::string rm = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(rm.c_str()), 0);
    ResetTest::TearDown();
  }
};

TEST_F(ConsoleTest, LinesSplitIntoWordsAndRunTheirCommand) {
  std::string long_line = "echo " + std::string(CONSOLE_TEXT_MAX, 'x');
  std::string many_words = "echo";
  std::string many_run = "echo";
  // Counts from 1 because echo is itself a word: many_words holds exactly CONSOLE_ARGS_MAX words
  // and must run, and the row that adds one more must be refused.
  for (int k = 1; k < CONSOLE_ARGS_MAX; k++) {
    many_words += " w";
    many_run += "|w";
  }
  // Quotes may open and close inside a word, so a"b c"d is the one word "ab cd", and a quote left
  // open reaches to the end of the line. ECHO is recorded as echo: the command is given its name
  // as the table spells it.
  struct {
    std::string line;
    std::string run;   // what ran, or "" for nothing
    std::string shown; // the shown line, or "" for none
  } cases[] = {
      {"echo a b", "echo|a|b", ""},
      {"  echo\t a   b  ", "echo|a|b", ""},
      {"ECHO x", "echo|x", ""}, // names in any case
      {"echo \"a b\" c", "echo|a b|c", ""},
      {"echo \"\"", "echo|", ""},
      {"echo a\"b c\"d", "echo|ab cd", ""},
      {"echo \"open to the end", "echo|open to the end", ""},
      {"   ", "", ""},
      {"", "", ""},
      {many_words, many_run, ""},
      {many_words + " w", "", "Too many words (at most 16)"},
      {long_line, "", "Line too long (at most 255 characters)"},
      {"nosuch x", "", "Unknown command: nosuch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    runs.clear();
    console_clear();
    console_execute(c.line.c_str());
    EXPECT_EQ(runs.size(), c.run.empty() ? 0u : 1u);
    // EXPECT_EQ does not stop the test, so the emptiness check keeps runs[0] from reading an empty
    // vector.
    if (!c.run.empty() && !runs.empty())
      EXPECT_EQ(runs[0], c.run);
    EXPECT_EQ(last_shown(), c.shown);
  }
}

TEST_F(ConsoleTest, UnknownCommandsGoToTheFallbackWithTheLineAsTyped) {
  console_set_fallback(record_fallback);
  console_execute("  votekick  \"bad player\" now");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "fallback:votekick|bad player|now");
  EXPECT_EQ(fallback_line, "  votekick  \"bad player\" now");
  console_execute("echo known");
  EXPECT_EQ(runs.back(), "echo|known");
  // A line taken by the fallback brings up no "Unknown command" message.
  EXPECT_EQ(console_line_count(), 0);
}

TEST_F(ConsoleTest, CommandsThatRunThemselvesStop) {
  console_execute("again");
  // Eight nested lines run and record themselves; the ninth is refused before run_again is
  // reached, which leaves the message checked below.
  EXPECT_EQ(runs.size(), 8u);
  int kind = -1;
  EXPECT_EQ(last_shown(&kind), "Commands nested too deep: again");
  EXPECT_EQ(kind, CONSOLE_FAILURE);
  // And the next line runs as usual.
  console_execute("echo after");
  EXPECT_EQ(runs.back(), "echo|after");
}

TEST_F(ConsoleTest, FilesRunLineByLineSkippingComments) {
  // Covers a CRLF ending, whose CR must not become part of "one", an indented comment, an empty
  // line and a last line with no newline.
  write_file("a.cfg",
             "echo one\r\n// echo comment\n  # echo hash\n\necho \"two words\"\necho last");
  EXPECT_TRUE(console_exec_file("a.cfg"));
  EXPECT_EQ(runs, (std::vector<std::string>{"echo|one", "echo|two words", "echo|last"}));
  EXPECT_EQ(console_line_count(), 0); // comments are not run as commands

  // A file that runs itself stops where lines nest too deep.
  write_file("self.cfg", "echo in\nexec self.cfg\n");
  runs.clear();
  EXPECT_TRUE(console_exec_file("self.cfg"));
  // Each level adds one "echo in", and run_exec records nothing itself, so the count is again the
  // nesting limit. The outer call still returns true, since the file itself could be read.
  EXPECT_EQ(runs.size(), 8u);
  EXPECT_EQ(last_shown(), "Commands nested too deep: exec");

  console_clear();
  EXPECT_FALSE(console_exec_file("missing.cfg"));
  EXPECT_EQ(last_shown(), "Could not run missing.cfg: no such file");
  // On Linux a directory can be opened for reading like a file, so it needs its own check and
  // message.
  ASSERT_EQ(mkdir("folder.cfg", 0755), 0);
  EXPECT_FALSE(console_exec_file("folder.cfg"));
  EXPECT_EQ(last_shown(), "Could not run folder.cfg: a directory");
}

TEST_F(ConsoleTest, ShownLinesAreCutSplitAndKeptNewest) {
  unsigned serial = console_line_serial();
  console_print(CONSOLE_WARNING, "first\nsecond\n");
  EXPECT_EQ(shown(), (std::vector<std::string>{"first", "second"}));
  // The serial rises by one for each line stored, not for each print: one call with two lines adds
  // 2, and the final newline adds no empty third line.
  EXPECT_EQ(console_line_serial(), serial + 2);
  int kind = -1;
  console_line(0, &kind);
  EXPECT_EQ(kind, CONSOLE_WARNING);

  // The 400 letters alone pass the limit, so the cut falls before the tab and one character is
  // left for the terminator.
  console_print(CONSOLE_PLAIN, "%s\ttab", std::string(400, 'y').c_str());
  EXPECT_EQ(last_shown(), std::string(CONSOLE_TEXT_MAX - 1, 'y'));
  // The literal is split because \x takes every hex digit that follows, and c is one: "\x01c"
  // would be a single character. The tab and the control character each come out as a space.
  console_print(CONSOLE_PLAIN, "a\tb\x01"
                               "c");
  EXPECT_EQ(last_shown(), "a b c");

  for (int k = 0; k < CONSOLE_LINES_KEPT + 10; k++)
    console_print(CONSOLE_PLAIN, "line %d", k);
  ASSERT_EQ(console_line_count(), CONSOLE_LINES_KEPT);
  EXPECT_STREQ(console_line(0, nullptr), "line 10");
  EXPECT_EQ(last_shown(), "line " + std::to_string(CONSOLE_LINES_KEPT + 9));
  EXPECT_STREQ(console_line(CONSOLE_LINES_KEPT, nullptr), "");

  serial = console_line_serial();
  console_clear();
  EXPECT_EQ(console_line_count(), 0);
  console_print(CONSOLE_PLAIN, "after");
  EXPECT_EQ(shown(), (std::vector<std::string>{"after"}));
  // Clearing empties the lines but does not set the serial back, so the only change is the one
  // line printed since.
  EXPECT_EQ(console_line_serial(), serial + 1);
}

TEST_F(ConsoleTest, LogLinesOfInfoAndAboveShowFromAnyThread) {
  log_set_quiet(true);
  console_show_log();
  // Joining before the lines are read makes sure that the thread has logged everything.
  std::thread([] {
    log_debug("not shown");
    log_info("loaded %d chunks", 12);
    log_warn("slow frame\nsecond part");
    log_error("failed");
  }).join();
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"loaded 12 chunks", "slow frame", "second part", "failed"}));
  int kind = -1;
  console_line(1, &kind);
  EXPECT_EQ(kind, CONSOLE_WARNING);
  // The error is at index 3, not 2, because the two-line warning takes up two shown lines.
  console_line(3, &kind);
  EXPECT_EQ(kind, CONSOLE_FAILURE);

  log_set_hook(nullptr);
  console_clear();
  log_info("after the hook");
  EXPECT_EQ(console_line_count(), 0);
}

TEST_F(ConsoleTest, HistoryKeepsTheNewestAndSurvivesItsFile) {
  console_history_add("echo 1");
  console_history_add("echo 1"); // the same as the newest
  console_history_add("   ");    // nothing typed
  console_history_add("echo 2");
  console_history_add("echo 1");
  // A repeat is dropped only when it equals the newest entry, so "echo 1" is kept again once "echo
  // 2" has come between.
  ASSERT_EQ(console_history_count(), 3);
  EXPECT_STREQ(console_history_at(0), "echo 1");
  EXPECT_STREQ(console_history_at(2), "echo 1");
  // Past the end the history gives a null pointer, unlike console_line, which gives an empty
  // string.
  EXPECT_EQ(console_history_at(3), nullptr);

  for (int k = 0; k < CONSOLE_HISTORY_KEPT + 5; k++)
    console_history_add(("line " + std::to_string(k)).c_str());
  ASSERT_EQ(console_history_count(), CONSOLE_HISTORY_KEPT);
  EXPECT_STREQ(console_history_at(0), "line 5");

  console_history_save("console_history.txt");
  // Empties the history in memory, so the entries checked next can only have come from the file.
  console_reset();
  EXPECT_EQ(console_history_count(), 0);
  console_history_load("console_history.txt");
  ASSERT_EQ(console_history_count(), CONSOLE_HISTORY_KEPT);
  EXPECT_STREQ(console_history_at(0), "line 5");
  EXPECT_STREQ(console_history_at(CONSOLE_HISTORY_KEPT - 1),
               ("line " + std::to_string(CONSOLE_HISTORY_KEPT + 4)).c_str());

  // A file from elsewhere: long lines cut, blank ones and CRs dropped, the newest kept.
  write_file("other.txt", "a\r\n\n" + std::string(300, 'z') + "\nb");
  console_history_load("other.txt");
  // Loading replaces the history instead of adding to it: the full list from before is gone.
  ASSERT_EQ(console_history_count(), 3);
  EXPECT_STREQ(console_history_at(0), "a");
  EXPECT_EQ(std::string(console_history_at(1)), std::string(CONSOLE_TEXT_MAX - 1, 'z'));
  EXPECT_STREQ(console_history_at(2), "b");

  // None yet: an empty history, and nothing shown.
  console_history_load("none.txt");
  EXPECT_EQ(console_history_count(), 0);
}

TEST_F(ConsoleTest, CompletionFillsTheWordOrTheSharedStartAndShowsTheNames) {
  ASSERT_EQ(mkdir("demos", 0755), 0);
  write_file("demos/match one.demo", "");
  write_file("demos/match two.demo", "");
  write_file("demos/other.demo", "");
  write_file("demos/notes.txt", "");
  write_file("auto.cfg", "");
  // One match fills in the whole word as listed, plus a space. Several fill in their shared start
  // and are shown: "bi" becomes "bind" without a space, since binds also fits. The first word is
  // matched against commands and settings but not actions, so "con" gives connect and not console.
  // The two match files share "match ", whose space calls for an opening quote; it stays open
  // until a single name is left.
  struct {
    const char* line;
    const char* completed;
    const char* shown; // the last line shown, "" for none
  } cases[] = {
      {"con", "connect ", ""},
      {"bi", "bind", "bind  binds"},
      {"fo", "fo", "fog_smooth  fov"},
      {"FOV", "fov ", ""},
      {"  vol", "  volume ", ""},
      {"", "",
       "again  bind  binds  connect  demo  echo  exec  fog_smooth  fov  help  mouse_sensitivity  "
       "volume"},
      {"bind left", "bind LEFT_", "LEFT_CONTROL  LEFT_SHIFT"},
      {"bind F5 c", "bind F5 c", "console  crouch"},
      {"bind F5 j", "bind F5 jump ", ""},
      {"bind F5 jump x", "bind F5 jump x", ""}, // a third word completes to nothing
      {"help bin", "help bind", "bind  binds"},
      {"demo o", "demo other.demo ", ""},
      {"demo m", "demo \"match ", "match one.demo  match two.demo"},
      {"demo \"match t", "demo \"match two.demo\" ", ""},
      {"exec ", "exec auto.cfg ", ""},
      {"echo a", "echo a", ""},
      {"zz", "zz", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    console_clear();
    // Completion edits the line in place, so the constant text is copied into a buffer first.
    char line[CONSOLE_TEXT_MAX];
    snprintf(line, sizeof(line), "%s", c.line);
    console_complete(line, sizeof(line));
    EXPECT_STREQ(line, c.completed);
    EXPECT_EQ(last_shown(), c.shown);
  }
}

TEST_F(ConsoleTest, CompletionNeverOutgrowsItsBuffer) {
  // "con" and its terminator take 4 of the 5 bytes, while "connect " would need 9. The line is
  // then left as it was, not filled with a cut-off name.
  char line[5] = "con";
  console_complete(line, sizeof(line)); // "connect " does not fit
  EXPECT_STREQ(line, "con");
  char full[4] = {'c', 'o', 'n', 'n'}; // no terminator within the buffer
  console_complete(full, sizeof(full));
  // Compared by length, because the array has no terminator to stop at.
  EXPECT_EQ(std::string(full, 4), "conn");
}

} // namespace
