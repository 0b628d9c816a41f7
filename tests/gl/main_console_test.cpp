// The program's console commands in the real window: lines against the settings, bindings and
// config.ini they leave, completion of their names, and the files they may name.
#include "main_console.h"
#include "ui_drive.h"

#include <GLFW/glfw3.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace ui_drive;

namespace {

// Each test types lines into the console and judges them by the text shown last, the global
// settings, the key list or the active screen. All of these, and config.ini with them, outlive a
// single line, so the table tests that run commands restore them through fresh() before each case.
// Setting and binding cases are checked twice, first as they are in memory and again after
// config_reload(), which catches a change that was applied but not saved. Completion is checked on
// the text it leaves in the caller's buffer. The last test is one long session whose steps depend
// on those before.
const char CONFIG[] = "[client]\nname = Tester\nxres = 800\nyres = 600\nvol = 10\n"
                      "camera_fov = 70\n[controls]\njump = 74\n";

// SetUp leaves the server list active, and later tests use that as the sign that a refused line
// changed no screen. The static helpers work on global state, so they need the window and console
// that SetUp prepared.
struct ConsoleCommandsTest : testing::Test {
  menu_window window;
  void SetUp() override {
    window.open(CONFIG);
    main_console_init();
    hud_switch(&hud_servers);
  }
  void TearDown() override {
    window.close();
  }
  // From the base config.ini again, with an empty console.
  static void fresh() {
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before config_reload() reads it.
    std::ofstream("config.ini") << CONFIG;
    // CONFIG names only some settings. Without the defaults first, one it leaves out, such as
    // show_fps, could keep the value of the case before.
    settings_defaults(&settings);
    config_reload();
    console_clear();
  }
  // The last shown line, and whether it says that something failed.
  static std::string last_line(bool* failed) {
    int kind = CONSOLE_PLAIN;
    // The index is -1 when nothing has been shown, so call this only after a line that prints
    // something.
    std::string line = console_line(console_line_count() - 1, &kind);
    *failed = kind == CONSOLE_FAILURE;
    return line;
  }
  // Runs the line in a fresh console and checks what it says last and whether that is a
  // failure.
  static void run_fresh(const char* line, const char* says, bool refused) {
    fresh();
    console_execute(line);
    bool failed;
    std::string said = last_line(&failed);
    // The text needs only to occur somewhere in the line, while the failure flag must match
    // exactly, so a refusal worded correctly but shown as plain text still fails.
    EXPECT_NE(said.find(says), std::string::npos) << said;
    EXPECT_EQ(failed, refused);
  }
};

// Gives the setting in its formatted form, which differs from what the console echoes: camera_fov
// 85.5 comes back as 85.500000. The key goes from settings_find() straight into the formatter, so
// it must name an existing setting.
std::string setting_text(const char* key) {
  char text[256];
  settings_format(&settings, settings_find(key), text, sizeof(text));
  return text;
}

// One line, the setting it is about, the value config.ini then holds, and what it says.
struct setting_case {
  const char* line;
  const char* key;
  const char* value;
  bool refused;
  const char* says; // a part of the last shown line
};

TEST_F(ConsoleCommandsTest, SettingLinesSetWhatTheRowTakesAndRefuseTheRest) {
  // A refused line expects the starting value, from CONFIG (vol 10, xres 800) or from the defaults
  // (mouse_sensitivity 5, windowed 1). SeventeenLetters is 16 characters long, one over the limit
  // of 15. 99999999999 does not fit a 32-bit int and is reported as no whole number, not as out of
  // range. The literal with \x01 is split because the b after it would otherwise be read as
  // another hex digit.
  const setting_case cases[] = {
      {"vol", "vol", "10", false, "vol = 10 (default 10, 0 to 10)"},
      {"vol 3", "vol", "3", false, "vol = 3"},
      {"VOL 4", "vol", "4", false, "vol = 4"},
      {"vol 11", "vol", "10", true, "vol: 11 is not from 0 to 10"},
      {"vol -1", "vol", "10", true, "not from 0 to 10"},
      {"vol 3.5", "vol", "10", true, "not a whole number"},
      {"vol 3x", "vol", "10", true, "not a whole number"},
      {"vol 99999999999", "vol", "10", true, "not a whole number"},
      {"camera_fov 85.5", "camera_fov", "85.500000", false, "camera_fov = 85.5"},
      {"camera_fov 101", "camera_fov", "70.000000", true, "not from 70 to 100"},
      {"camera_fov nan", "camera_fov", "70.000000", true, "not a number"},
      {"camera_fov inf", "camera_fov", "70.000000", true, "not a number"},
      {"mouse_sensitivity 2.5", "mouse_sensitivity", "2.500000", false, "mouse_sensitivity = 2.5"},
      {"mouse_sensitivity -1", "mouse_sensitivity", "5.000000", true, "not at least 0"},
      {"windowed 2", "windowed", "1", true, "not from 0 to 1"},
      {"xres 0", "xres", "800", true, "not from 1 to 16384"},
      {"xres 1024", "xres", "1024", false, "xres = 1024"},
      {"name \"Big Tester\"", "name", "Big Tester", false, "name = Big Tester"},
      {"name", "name", "Tester", false, "name = \"Tester\" (default \"DEV_CLIENT\", up to 15"},
      {"name SeventeenLetters", "name", "Tester", true, "is longer than 15 characters"},
      {"name a\x01"
       "b",
       "name", "Tester", true, "is not printable text"},
      {"master_list_url http://127.0.0.1:9/list.json", "master_list_url",
       "http://127.0.0.1:9/list.json", false, "master_list_url = http://127.0.0.1:9/list.json"},
      {"show_fps 1", "show_fps", "1", false, "show_fps = 1"},
      {"show_fps 1 2", "show_fps", "0", true, "Usage: show_fps [value]"},
      {"demo_min_seconds 0", "demo_min_seconds", "0", false, "demo_min_seconds = 0"},
  };
  for (const setting_case& c : cases) {
    // The checks inside run_fresh() report the same source line for all cases; the trace tells
    // which typed line failed.
    SCOPED_TRACE(c.line);
    run_fresh(c.line, c.says, c.refused);
    EXPECT_EQ(setting_text(c.key), c.value);
    // What was set is in config.ini, and what was refused is not.
    config_reload();
    EXPECT_EQ(setting_text(c.key), c.value);
  }
}

TEST_F(ConsoleCommandsTest, VolumeSetInTheConsoleReachesTheSettingsScreensCopy) {
  fresh();
  // The screen is opened while the volume is still 10, so a 6 in its edited copy can only come
  // from the command that follows.
  hud_switch(&hud_settings);
  console_execute("vol 6");
  EXPECT_EQ(hud_settings_edited.volume, 6);
}

// One line, the binding it leaves (by its [controls] name), its two codes, and what it says.
struct bind_case {
  const char* line;
  const char* action;
  // The first and second key of the action, where -1 means none. An action name ending in _2
  // addresses the second.
  int key, key2;
  bool refused;
  const char* says;
};

TEST_F(ConsoleCommandsTest, BindLinesChangeTheKeysAndConfigIni) {
  // Mouse buttons share one int range with keyboard keys, offset by CONFIG_MOUSE_BUTTON.
  const int left_button = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT;
  // CONFIG puts jump on J (74), so J means unchanged and Space means reset to the first keys.
  // Names match in any case, and an underscore can replace a space, as in left_button.
  // GLFW_KEY_WORLD_1 is code 161, hence "Key 161". A key alone, as in "bind J", is a question and
  // not an error. Where the action is unknown, jump is checked instead to show that nothing moved.
  const bind_case cases[] = {
      {"bind F7 record_demo", "record_demo", GLFW_KEY_F7, -1, false, "record_demo = F7, None"},
      {"bind f7 RECORD_DEMO_2", "record_demo", GLFW_KEY_F9, GLFW_KEY_F7, false, "F9, F7"},
      {"bind \"Left button\" jump_2", "jump", GLFW_KEY_J, left_button, false, "also bound to fire"},
      {"bind left_button jump", "jump", left_button, -1, false, "Left button is also bound"},
      // A demo's keys and a game's do not clash.
      {"bind Up demo_back", "demo_back", GLFW_KEY_UP, -1, false,
       "demo_back = Up, None (10 s back)"},
      {"bind \"Page Up\" reload", "reload", GLFW_KEY_PAGE_UP, -1, false, "reload = Page Up"},
      {"bind \"Key 161\" reload", "reload", GLFW_KEY_WORLD_1, -1, false, "reload"},
      {"bind None record_demo", "record_demo", -1, -1, false, "record_demo = None, None"},
      {"bind ; reload", "reload", GLFW_KEY_SEMICOLON, -1, false, "reload"},
      {"bind nokey jump", "jump", GLFW_KEY_J, -1, true, "No key named nokey"},
      {"bind F7 nothing", "jump", GLFW_KEY_J, -1, true, "No action named nothing"},
      {"bind F7 jump_3", "jump", GLFW_KEY_J, -1, true, "No action named jump_3"},
      {"bind \"Key 5000\" jump", "jump", GLFW_KEY_J, -1, true, "No key named Key 5000"},
      {"bind", "jump", GLFW_KEY_J, -1, true, "Usage: bind"},
      {"bind J", "jump", GLFW_KEY_J, -1, false, "J: jump"},
      {"unbind J", "jump", -1, -1, false, "J unbound from jump"},
      {"unbind Space", "jump", GLFW_KEY_J, -1, false, "Space is not bound"},
      {"unbind reload", "reload", -1, -1, false, "reload = None, None"},
      {"unbind F11_2", "jump", GLFW_KEY_J, -1, true, "No key or action named F11_2"},
      {"binds reset", "jump", GLFW_KEY_SPACE, -1, false, "first keys again"},
      {"binds reset jump", "jump", GLFW_KEY_SPACE, -1, false, "jump = Space, None (Jump)"},
      {"binds reset jump_2", "jump", GLFW_KEY_J, -1, true, "No action named jump_2"},
  };
  for (const bind_case& c : cases) {
    SCOPED_TRACE(c.line);
    run_fresh(c.line, c.says, c.refused);
    // Pass 0 sees the keys in force; the reload at its end makes pass 1 see what config.ini holds.
    for (int pass = 0; pass < 2; pass++) {
      // Looked up anew in each pass, so that no pointer into the list is kept across
      // config_reload().
      const struct config_key_pair* pair = nullptr;
      for (int k = 0; k < list_size(&config_keys); k++) {
        auto* p = (const struct config_key_pair*)list_get(&config_keys, k);
        if (!strcmp(p->name, c.action))
          pair = p;
      }
      // Ends the whole test, not just this case, because the lines below dereference the pair.
      ASSERT_NE(pair, nullptr);
      EXPECT_EQ(pair->key, c.key) << (pass ? "in config.ini" : "in force");
      EXPECT_EQ(pair->key2, c.key2) << (pass ? "in config.ini" : "in force");
      config_reload();
    }
  }
}

TEST_F(ConsoleCommandsTest, BindsListsEveryActionWithItsKeys) {
  fresh();
  console_execute("binds");
  bool jump = false, demo = false;
  // The listing has many lines in an order not fixed here, so all are searched instead of the last
  // one.
  for (int k = 0; k < console_line_count(); k++) {
    jump = jump || !strcmp(console_line(k, nullptr), "jump = J, None (Jump)");
    demo = demo || !strcmp(console_line(k, nullptr), "record_demo = F9, None (Record demo)");
  }
  EXPECT_TRUE(jump);
  EXPECT_TRUE(demo);
}

TEST_F(ConsoleCommandsTest, KeyNamesReadBackAsTheirCodes) {
  // Every name the completion offers is a name bind takes, and stands for one code.
  char line[CONSOLE_TEXT_MAX];
  // The cast gives the braced list a single element type, which the range-for needs to deduce it.
  for (int code : {GLFW_KEY_SPACE, GLFW_KEY_A, GLFW_KEY_F12, GLFW_KEY_KP_5, GLFW_KEY_PAGE_DOWN,
                   CONFIG_MOUSE_BUTTON + 4, (int)CONFIG_WHEEL_UP}) {
    char name[64];
    window_key_name(code, name, sizeof(name));
    int back = 0;
    EXPECT_TRUE(main_console_key_code(name, &back)) << name;
    EXPECT_EQ(back, code) << name;
  }
  int code = 0;
  EXPECT_FALSE(main_console_key_code("", &code));
  EXPECT_FALSE(main_console_key_code("!", &code));
  EXPECT_FALSE(main_console_key_code("Key -1", &code));
  // The open quote lets the key name contain a space; completion corrects the case, closes the
  // quote and adds a space.
  snprintf(line, sizeof(line), "bind \"wheel d");
  console_complete(line, sizeof(line));
  EXPECT_STREQ(line, "bind \"Wheel down\" ");
}

// The text typed, and the line completion makes of it.
struct completion_case {
  const char* typed;
  const char* completed;
};

TEST_F(ConsoleCommandsTest, CompletionOffersCommandsSettingsKeysActionsAndFiles) {
  // mkdir() fails if the folder exists, so the test must start in a folder without one.
  ASSERT_EQ(mkdir("maps", 0755), 0);
  ASSERT_EQ(mkdir("demos", 0755), 0);
  std::ofstream("maps/hills.vxl") << "x";
  std::ofstream("demos/first game.demo") << "x";
  std::ofstream("autoexec.cfg") << "";
  // A single match is finished with a space, ready for the next word; several matches grow only to
  // their common start, without one. What is offered depends on the position: record_d becomes the
  // setting record_demos as a first word, but the action record_demo after a key. A file name with
  // a space gets quotes.
  const completion_case cases[] = {
      {"disc", "disconnect "},
      {"demo_m", "demo_min_seconds "},
      {"record_d", "record_demos "},
      {"say_t", "say_team "},
      {"bind Spa", "bind Space "},
      {"bind Space record_d", "bind Space record_demo "},
      {"bind F1", "bind F1"}, // F1, F10 ... F19: the common start only
      {"unbind \"page d", "unbind \"Page Down\" "},
      {"unbind \"Page", "unbind \"Page "},
      {"help rec", "help reco"}, // record, record_demos, reconnect
      {"map h", "map hills.vxl "},
      {"demo f", "demo \"first game.demo\" "},
      {"exec au", "exec autoexec.cfg "},
      {"connect zem", "connect zem"},
  };
  for (const completion_case& c : cases) {
    char line[CONSOLE_TEXT_MAX];
    // Completion rewrites the line in place, so the literal is copied to a buffer with room to
    // grow.
    snprintf(line, sizeof(line), "%s", c.typed);
    console_complete(line, sizeof(line));
    EXPECT_STREQ(line, c.completed) << c.typed;
  }
}

TEST_F(ConsoleCommandsTest, FileNamesStayInTheirFolder) {
  // Files outside the folders, which a name must not reach.
  ASSERT_EQ(mkdir("maps", 0755), 0);
  ASSERT_EQ(mkdir("demos", 0755), 0);
  std::ofstream("outside.cfg") << "vol 1\n";
  // This file exists, so refusing it shows that the name itself is judged, not whether the file is
  // there.
  std::ofstream("maps/.hidden.vxl") << "x";
  for (const char* line :
       {"exec ../outside.cfg", "exec /etc/passwd", "exec .", "demo ../outside.cfg",
        "demo /dev/zero", "map ../outside.cfg", "map .hidden.vxl", "map \"sub\\x.vxl\""}) {
    SCOPED_TRACE(line);
    run_fresh(line, "Not a file name", true);
    EXPECT_EQ(hud_active, &hud_servers);
    // Had outside.cfg been run, the volume would be 1.
    EXPECT_EQ(settings.volume, 10);
  }
  fresh();
  // An acceptable name gets past that check and fails later with another message, which also shows
  // the folder and ending being added.
  console_execute("map absent");
  bool failed;
  EXPECT_EQ(last_line(&failed), "No such file: maps/absent.vxl");
  EXPECT_TRUE(failed);
}

TEST_F(ConsoleCommandsTest, ExecAndAutoexecRunTheirLines) {
  fresh();
  // Both comment styles must be skipped, and the file below has \r\n endings that must not become
  // part of the values.
  std::ofstream("keys.cfg") << "// the keys\nbind F8 reload\n# and the sound\nvol 2\n";
  std::ofstream("autoexec.cfg") << "show_fps 1\r\ncamera_fov 90\r\n";
  console_execute("exec keys");
  main_console_autoexec();
  // Reads config.ini back, so the checks below cover what the scripts saved.
  config_reload();
  EXPECT_EQ(config_key(BIND_RELOAD)->key, GLFW_KEY_F8);
  EXPECT_EQ(settings.volume, 2);
  EXPECT_EQ(settings.show_fps, 1);
  EXPECT_EQ(settings.camera_fov, 90.0F);
}

TEST_F(ConsoleCommandsTest, GameCommandsOutsideAGameSayWhy) {
  const completion_case cases[] = {
      {"record", "Not in a game: nothing to record"},
      {"record ../x", "Not a demo name: ../x (letters, digits, '-' and '_', at most 48)"},
      {"stop", "Not recording"},
      {"disconnect", "Not in a game"},
      {"say hello", "Not connected to a server"},
      {"votekick 3", "Unknown command: votekick (help lists them)"},
      {"connect", "Usage: connect <address>"},
      {"connect zem://", "Not a server address: zem://"},
      {"help nothing", "No command or setting named nothing"},
  };
  for (const completion_case& c : cases) {
    fresh();
    console_execute(c.typed);
    bool failed;
    // Compares the whole line, unlike run_fresh(), which accepts a part of it.
    EXPECT_EQ(last_line(&failed), c.completed) << c.typed;
    EXPECT_TRUE(failed) << c.typed;
    EXPECT_EQ(hud_active, &hud_servers) << c.typed;
  }
}

TEST_F(ConsoleCommandsTest, MapOpensOfflineAndANamedRecordingKeptPlays) {
  ASSERT_EQ(mkdir("maps", 0755), 0);
  ASSERT_EQ(mkdir("demos", 0755), 0);
  ASSERT_EQ(symlink(RUN_DIR "/maps/hills.vxl", "maps/hills.vxl"), 0);
  fresh();
  // The recordings below are stopped at once; a minimum length above zero could keep them from
  // being saved.
  console_execute("demo_min_seconds 0");
  console_execute("map hills");
  // The recording steps need a running game, so the test stops here if the map did not open.
  ASSERT_EQ(hud_active, &hud_game);
  console_execute("record my_game");
  EXPECT_TRUE(demo_recording());
  console_execute("record");
  bool failed;
  EXPECT_EQ(last_line(&failed), "Already recording (stop ends it)");
  console_execute("stop");
  EXPECT_FALSE(demo_recording());
  EXPECT_TRUE(file_exists("demos/my_game.demo"));
  // The same name again replaces nothing.
  console_execute("record my_game.demo");
  console_execute("stop");
  EXPECT_TRUE(file_exists("demos/my_game-2.demo"));
  // Text that is no address leaves the game as it was.
  console_execute("connect zem://");
  EXPECT_EQ(hud_active, &hud_game);
  // The recording plays; leaving it goes to the demos.
  console_execute("demo my_game");
  ASSERT_TRUE(demo_playing);
  console_execute("record");
  EXPECT_EQ(last_line(&failed), "A demo plays: it is not recorded again");
  // The same command that says "Not in a game" on the server list ends playback here.
  console_execute("disconnect");
  EXPECT_EQ(hud_active, &hud_demos);
  EXPECT_FALSE(demo_playing);
}

} // namespace
