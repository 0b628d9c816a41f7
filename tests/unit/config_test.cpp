/*
 * These tests drive the reading, applying and saving of config.ini through real files. A test
 * usually writes a file with load(), which calls config_reload(), and then looks at three shared
 * globals: settings, the entry list config_file and the binding list config_keys. Tests that save
 * call config_save() and check the raw bytes or the map built by saved_entries(). A reload changes
 * just what the file names, so the round trips put settings_defaults() between save and reload;
 * otherwise a value still in memory could pass for one read back.
 */
#include "core/config.h"

#include "reset_fixture.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "endpoints.h"
#include "platform/window.h"
#include "stream_text.h"

#include <GLFW/glfw3.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <ini.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Binary mode keeps the CR LF pairs as they are on disk, which the layout checks depend on. A file
// that cannot be opened gives an empty string rather than an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs each test in a fresh directory holding the config.ini it writes.
struct ConfigTest : ResetTest {
  // The working directory belongs to the whole process, so TearDown needs this path to put it back
  // for the tests that follow.
  char saved_cwd[4096];
  std::string dir;
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    // mkdtemp writes the generated name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/corvane-config-XXXXXX";
    dir = mkdtemp(pattern);
    // load() and read_text() use the relative name config.ini, so the current directory alone
    // decides which file a test touches.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // A reload leaves settings that the file does not name as they were. Starting from the
    // defaults keeps the values of an earlier test out of this one.
    settings_defaults(&settings);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved_cwd), 0);
    ResetTest::TearDown();
  }
  // Writes the text as the whole of config.ini and applies it. The stream is a temporary,
  // destroyed at the end of its statement, so the file is flushed and closed before
  // config_reload() opens it. The settings are not reset here: a test that calls this in a loop
  // calls settings_defaults() first when it needs a clean start.
  void load(const std::string& text) {
    std::ofstream("config.ini", std::ios::binary) << text;
    config_reload();
  }
  // name -> (section, value) of what the saved file holds
  std::map<std::string, std::pair<std::string, std::string>> saved_entries() {
    std::map<std::string, std::pair<std::string, std::string>> entries;
    std::string text = read_text("config.ini"), section;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      // EXPECT does not stop the function, so the break below is needed: npos + 2 wraps round to
      // 1, and the loop would read the same text again without end.
      EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
      if (end == std::string::npos)
        break;
      std::string line = text.substr(pos, end - pos);
      pos = end + 2;
      // A blank line stands before a section header in the saved layout, the first one included.
      if (line.empty())
        continue;
      if (line[0] == '[') {
        // Takes off both brackets: "[client]" has 8 characters, and the 6 from index 1 are the
        // section name.
        section = line.substr(1, line.size() - 2);
        continue;
      }
      // A name is padded with spaces to 31 columns before "= ", so "vol" is followed by 28 spaces.
      // A line written without padding fails the check below, which is why the test with a very
      // long address looks for it in the raw text instead.
      size_t eq = line.find("= ");
      std::string name = line.substr(0, line.find(' '));
      EXPECT_EQ(eq, std::max<size_t>(31, name.size())) << line;
      // The map is keyed by name alone. If two sections hold the same name, or one section repeats
      // it, the last line read replaces the earlier one, so tests about such files search the text
      // or walk config_file.
      entries[name] = {section, line.substr(eq + 2)};
    }
    return entries;
  }
};

// A file with a single key changes that one setting, yet the save that follows writes the full set
// of client keys and named bindings, with defaults for what the file left out.
TEST_F(ConfigTest, MissingKeysKeepTheirDefaultsAndSavingWritesEveryKey) {
  load("[client]\nname = Alice\n");
  struct settings expected;
  settings_defaults(&expected);
  snprintf(expected.name, sizeof(expected.name), "Alice");
  // Comparing the bytes of the whole struct catches a change to a field that no check here names.
  // It also takes in the bytes behind the end of each string.
  EXPECT_EQ(memcmp(&settings, &expected, sizeof(expected)), 0);

  config_save();
  std::string text = read_text("config.ini");
  // rfind with position 0 can match at the start only, so this tests how the file begins. The 4
  // letters of "name" and 27 spaces make the 31 columns.
  EXPECT_EQ(text.rfind("\r\n[client]\r\nname" + std::string(27, ' ') + "= Alice\r\n", 0), 0u)
      << text;
  auto entries = saved_entries();
  const char* client_keys[] = {"name",
                               "xres",
                               "yres",
                               "windowed",
                               "multisamples",
                               "greedy_meshing",
                               "vsync",
                               "mouse_sensitivity",
                               "show_news",
                               "vol",
                               "show_fps",
                               "voxlap_models",
                               "force_displaylist",
                               "inverty",
                               "smooth_fog",
                               "ambient_occlusion",
                               "camera_fov",
                               "ui_scale",
                               "hold_down_sights",
                               "occlusion_culling",
                               "record_demos",
                               "demo_min_seconds"};
  for (const char* key : client_keys)
    EXPECT_EQ(entries[key].first, "client") << key;
  // A new file lists them in this order, then the browser's state and the news last shown.
  std::vector<std::string> order(std::begin(client_keys), std::end(client_keys));
  for (const char* key : {"server_filter", "server_sort", "server_sort_descending", "news_seen"})
    order.push_back(key);
  std::vector<std::string> written;
  // The 10 skips "[client]" and its CR LF, so the walk starts at the first key.
  size_t client = text.find("[client]\r\n") + 10;
  // The blank line before the next header makes "\r\n[" match exactly where the step past the last
  // key lands, and the loop ends there without taking the blank line for a key. This needs another
  // section after [client], which the bindings in [controls] provide.
  for (size_t at = client; at < text.find("\r\n[", client); at = text.find("\r\n", at) + 2)
    written.push_back(text.substr(at, text.find(' ', at) - at));
  EXPECT_EQ(written, order) << text;
  EXPECT_EQ(entries["mouse_sensitivity"].second, "5.000000");
  EXPECT_EQ(entries["camera_fov"].second, "70.000000");
  EXPECT_EQ(entries["windowed"].second, "1");
  int configurable = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    auto* pair = (struct config_key_pair*)list_get(&config_keys, k);
    // A binding with an empty name has no line in the file and cannot be configured.
    if (!*pair->name)
      continue;
    configurable++;
    EXPECT_EQ(entries[pair->name],
              std::make_pair(std::string("controls"), std::to_string(pair->key)));
  }
  // The 45 named bindings here and the 12 unnamed ones counted in BindingsSortByCategoryThenLabel
  // add up to the 57 in SettingsScreenDescribesTheWorkingCopy. A new binding changes two of these
  // three numbers, and the list of expected labels too if it has a name.
  EXPECT_EQ(configurable, 45);
  EXPECT_EQ(entries["move_forward"].second, "87");
}

// Each case is one line under [client]. Numbers outside their limits move to the nearest one, so
// vol = 25 becomes 10 and camera_fov = 50 becomes 70. Text behind a number is ignored, as in
// 1024px, and nan gives the default. windowed is kept as its opposite, fullscreen. For ui_scale, 0
// stands for auto, yet a written -1 is clamped to 0.75 and does not turn into auto.
TEST_F(ConfigTest, ValuesAreReadClampedAndInverted) {
  struct {
    const char* line;
    // The lambdas capture nothing and read the global settings, which is what lets them convert to
    // plain function pointers.
    bool (*check)();
  } cases[] = {
      {"vol = 25", [] { return settings.volume == 10; }},
      {"vol = -3", [] { return settings.volume == 0; }},
      {"vol = 7", [] { return settings.volume == 7; }},
      {"camera_fov = 50", [] { return settings.camera_fov == 70.0F; }},
      {"camera_fov = 120", [] { return settings.camera_fov == 100.0F; }},
      {"camera_fov = 85.5", [] { return settings.camera_fov == 85.5F; }},
      {"camera_fov = nan", [] { return settings.camera_fov == 70.0F; }},
      {"ui_scale = auto", [] { return settings.ui_scale == 0.0F; }},
      {"ui_scale = 1.25", [] { return settings.ui_scale == 1.25F; }},
      {"ui_scale = 0.5", [] { return settings.ui_scale == 0.75F; }},
      {"ui_scale = 3", [] { return settings.ui_scale == 2.0F; }},
      {"ui_scale = -1", [] { return settings.ui_scale == 0.75F; }},
      {"ui_scale = nan", [] { return settings.ui_scale == 0.0F; }},
      {"windowed = 0", [] { return settings.fullscreen == 1; }},
      {"windowed = 1", [] { return settings.fullscreen == 0; }},
      {"xres = 1024px", [] { return settings.window_width == 1024; }},
      {"inverty = 1", [] { return settings.invert_y == 1; }},
      {"mouse_sensitivity = 0.5", [] { return settings.mouse_sensitivity == 0.5F; }},
      // What earlier builds wrote into every file, at which the mouse barely turned.
      {"mouse_sensitivity = 0.002000", [] { return settings.mouse_sensitivity == 5.0F; }},
      {"mouse_sensitivity = 0.0021", [] { return settings.mouse_sensitivity == 0.0021F; }},
      {"name = AVeryLongPlayerNameIndeed",
       [] {
         // 15 characters are kept of the longer name, one less than the field's size, which leaves
         // room for the terminator.
         return !strcmp(settings.name, "AVeryLongPlaye"
                                       "r");
       }},
  };
  for (const auto& c : cases) {
    // Without this a line that was ignored could still pass, on the value left by the case before
    // it.
    settings_defaults(&settings);
    load(std::string("[client]\n") + c.line + "\n");
    EXPECT_TRUE(c.check()) << c.line;
  }
}

// A size the window cannot take falls back to 800 x 600, both sides, with a warning.
TEST_F(ConfigTest, WindowSizesOutsideOneTo16384FallBack) {
  // Both sides are judged together: a good xres of 1024 is dropped as well when yres is no number.
  // The pairs 16384 by 1 and 16385 by 768 stand on either side of the limits, and 99999999999 does
  // not fit an int at all.
  struct {
    const char* lines;
    int width, height;
  } cases[] = {
      {"xres = 1024\nyres = 768", 1024, 768},
      {"xres = 16384\nyres = 1", 16384, 1},
      {"xres = -640\nyres = 480", 800, 600},
      {"xres = 0\nyres = 480", 800, 600},
      {"xres = 1024\nyres = tall", 800, 600},
      {"xres = 2147483647\nyres = 2147483647", 800, 600},
      {"xres = 99999999999\nyres = 480", 800, 600},
      {"xres = 20000\nyres = 20000", 800, 600},
      {"xres = 16385\nyres = 768", 800, 600},
  };
  for (const auto& c : cases) {
    settings_defaults(&settings);
    // The log goes to a temporary file for the length of the load, so that the warning can be
    // searched for afterwards.
    FILE* file = tmpfile();
    log_set_file(file);
    load(std::string("[client]\n") + c.lines + "\n");
    // The logger has to let go of the file before it is closed below, or a later message would be
    // written to a closed stream.
    log_set_file(nullptr);
    std::string log = stream_text(file);
    fclose(file);
    EXPECT_EQ(settings.window_width, c.width) << c.lines;
    EXPECT_EQ(settings.window_height, c.height) << c.lines;
    // A width of 800 doubles as the mark of a case that falls back, so the warning must appear
    // there and nowhere else. A valid case added with a width of 800 would break this check.
    EXPECT_EQ(log.find("WARN") != std::string::npos, c.width == 800) << c.lines << "\n" << log;
  }
}

// The file says windowed while the field holds fullscreen, so the value is inverted once on
// reading and once on saving. Forgetting either turn would bring back a 1. The defaults in between
// set fullscreen to 0, so the 1 checked afterwards must come from the file.
TEST_F(ConfigTest, WindowedZeroSurvivesASave) {
  load("[client]\nwindowed = 0\n");
  config_save();
  settings_defaults(&settings);
  config_reload();
  EXPECT_EQ(settings.fullscreen, 1);
  EXPECT_EQ(saved_entries()["windowed"].second, "0");
}

// Key codes are read with the base their prefix gives: 0x20 is 32, and 0102 is octal, 64 + 2 = 66.
// Numbers without a prefix stay decimal.
TEST_F(ConfigTest, ControlsOverridesTakeBasePrefixes) {
  load("[controls]\njump = 0x20\nreload = 0102\nmove_forward = 87\nsprint = 70\n");
  EXPECT_EQ(config_key(BIND_JUMP)->key, 32);
  EXPECT_EQ(config_key(BIND_RELOAD)->key, 66);
  EXPECT_EQ(config_key(BIND_MOVE_FORWARD)->key, 87);
  EXPECT_EQ(config_key(BIND_SPRINT)->key, 70);
  // An override replaces the key and leaves the default beside it, which config_keys_reset() needs
  // later.
  EXPECT_EQ(config_key(BIND_SPRINT)->def, GLFW_KEY_LEFT_SHIFT);
  // The unnamed shift binding on the same default key is not configurable.
  EXPECT_EQ(config_key(BIND_SHIFT)->key, GLFW_KEY_LEFT_SHIFT);
}

// Unnamed bindings hold an empty name, so a plain comparison of names would match this line to one
// of them and set its key to 70. Comparing each key with its default shows that none was touched.
TEST_F(ConfigTest, AnEntryWithoutANameChangesNoBinding) {
  load("[controls]\n= 70\n");
  for (int k = 0; k < list_size(&config_keys); k++) {
    const struct config_key_pair* pair = (const struct config_key_pair*)list_get(&config_keys, k);
    EXPECT_EQ(pair->key, pair->def) << "binding " << pair->id;
  }
}

// Entries the program does not know must outlive a save, in their own sections and in their order.
// The key "name" appears in [extra] and in [client], so the save has to match by section as well
// as by name.
TEST_F(ConfigTest, UnknownEntriesAreWrittenBackUnchanged) {
  load("; a comment\n[extra]\nname = Carol\nsomething = else\n[client]\nname = Bob\n"
       "favourite_colour = blue\n[controls]\ndance = 77\n");
  // The player name is the one of [client]; a name elsewhere is another program's.
  snprintf(settings.name, sizeof(settings.name), "Dave");
  config_save();

  std::string text = read_text("config.ini");
  auto line = [](const std::string& name, const std::string& value) {
    return name + std::string(31 - name.size(), ' ') + "= " + value + "\r\n";
  };
  // The header and both lines are searched for as one string, so this also proves that they are
  // adjacent: the client keys missing from the file are not put between those it had.
  EXPECT_NE(text.find("[client]\r\n" + line("name", "Dave") + line("favourite_colour", "blue")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[controls]\r\n" + line("dance", "77")), std::string::npos) << text;
  EXPECT_NE(text.find("[extra]\r\n" + line("name", "Carol") + line("something", "else")),
            std::string::npos)
      << text;

  // And the saved file reads back to the same settings.
  settings_defaults(&settings);
  config_reload();
  EXPECT_STREQ(settings.name, "Dave");
}

// The last of a repeated key is the one applied, the one an edit changes and the only one saved;
// sections the program does not apply keep their repeated keys.
TEST_F(ConfigTest, RepeatedKeysSaveAsTheOneApplied) {
  // The file opens [client] twice and repeats keys both within a section and across the two. The
  // last value wins, so name is the second one, vol is 4 and jump is 71. The save joins both
  // [client] parts under one header.
  load("[client]\nname = First\nvol = 3\nname = Second\n[favourites]\nserver = zem://1:1 a\n"
       "server = zem://2:2 b\n[controls]\njump = 70\njump = 71\n[client]\nvol = 4\n");
  EXPECT_STREQ(settings.name, "Second");
  EXPECT_EQ(settings.volume, 4);
  EXPECT_EQ(config_key(BIND_JUMP)->key, 71);
  snprintf(settings.name, sizeof(settings.name), "Edited");
  config_save();

  std::string text = read_text("config.ini");
  // Counts the lines that begin with the given text. The newline in front ties the match to a line
  // start, and the space the callers put after a key keeps a longer key with the same beginning
  // from counting.
  auto count = [&text](const std::string& start) {
    int n = 0;
    for (size_t at = text.find("\n" + start); at != std::string::npos;
         at = text.find("\n" + start, at + 1))
      n++;
    return n;
  };
  EXPECT_EQ(count("name "), 1) << text;
  EXPECT_EQ(count("vol "), 1) << text;
  EXPECT_EQ(count("jump "), 1) << text;
  // [favourites] is a list in which the same key stands once per server, so dropping repeats there
  // would lose entries.
  EXPECT_EQ(count("server "), 2) << text;
  EXPECT_EQ(count("[client]"), 1) << text;
  settings_defaults(&settings);
  config_reload();
  EXPECT_STREQ(settings.name, "Edited");
  EXPECT_EQ(settings.volume, 4);
  EXPECT_EQ(config_key(BIND_JUMP)->key, 71);
}

TEST_F(ConfigTest, SectionsAndNamesAreCutTo31CharactersValuesTo255) {
  std::string longsection(40, 's'), longname(40, 'k'), longvalue(120, 'v');
  load("[" + longsection + "]\n" + longname + " = " + longvalue + "\n");
  // config_file keeps the entries in file order, so index 0 is the single line loaded. Its value
  // of 120 characters is below the limit and stays whole, while the section and name lose 9 of
  // their 40.
  auto* e = (struct config_entry*)list_get(&config_file, 0);
  EXPECT_EQ(std::string(e->section), std::string(31, 's'));
  EXPECT_EQ(std::string(e->name), std::string(31, 'k'));
  EXPECT_EQ(std::string(e->value), longvalue);
  // The name is new, so config_set() appends an entry, found at index 1. Passing the value
  // straight in tests the cut from 300 to 255 characters without going through the file.
  config_set("huge", std::string(300, 'h').c_str());
  e = (struct config_entry*)list_get(&config_file, 1);
  EXPECT_EQ(std::string(e->value), std::string(255, 'h'));
}

// The addresses are the build's unless the file names them; only then are they written back,
// whole even when longer than a padded line can hold.
TEST_F(ConfigTest, AddressesComeFromTheFileAndAreSavedOnlyWhereItHasThem) {
  load("[client]\nname = Zoe\n");
  EXPECT_STREQ(settings.master_list_url, MASTER_LIST_URL);
  EXPECT_STREQ(settings.lan_broadcast, LAN_BROADCAST_ADDRESS);
  config_save();
  auto entries = saved_entries();
  for (const char* key : {"master_list_url", "version_url", "news_url", "download_url",
                          "news_page_url", "lan_broadcast"})
    EXPECT_EQ(entries.count(key), 0u) << key << " was written without being asked for";

  std::string list = "http://127.0.0.1:40001/" + std::string(150, 'l') + ".json";
  // The part before the filler has 23 characters, and 23 + 150 + 5 gives 178. The assertion holds
  // the length fixed, since the test is about a value too long for a padded line.
  ASSERT_EQ(list.size(), 178u);
  load("[client]\nmaster_list_url = " + list +
       "\nversion_url = http://127.0.0.1:40001/v\nnews_url = http://127.0.0.1:40001/n\n"
       "download_url = http://127.0.0.1:40001/d\nnews_page_url = http://127.0.0.1:40001/p\n"
       "lan_broadcast = 127.0.0.1\n");
  EXPECT_EQ(settings.master_list_url, list);
  EXPECT_STREQ(settings.version_url, "http://127.0.0.1:40001/v");
  EXPECT_STREQ(settings.news_url, "http://127.0.0.1:40001/n");
  EXPECT_STREQ(settings.download_url, "http://127.0.0.1:40001/d");
  EXPECT_STREQ(settings.news_page_url, "http://127.0.0.1:40001/p");
  config_save();
  settings_defaults(&settings);
  config_reload();
  EXPECT_EQ(settings.master_list_url, list) << read_text("config.ini");
  EXPECT_STREQ(settings.news_page_url, "http://127.0.0.1:40001/p");
  // The search includes the line break on both sides and a single space before the equals sign, so
  // a cut address or a padded line would not match.
  EXPECT_NE(read_text("config.ini").find("\nmaster_list_url = " + list + "\r\n"), std::string::npos)
      << "a line too long to pad is written unpadded";
}

// The browser's filter and order, and entries added to or removed from a section, survive a
// save and a fresh read, and every other entry stays where it was.
TEST_F(ConfigTest, BrowserStateAndAddedEntriesSurviveASaveAndARead) {
  load("[client]\nname = Ann\n[favourites]\nserver = zem://1:1 One\n[extra]\nkeep = me\n");
  snprintf(settings.server_filter, sizeof(settings.server_filter), "CTF Tower");
  snprintf(settings.server_sort, sizeof(settings.server_sort), "ping");
  settings.server_sort_descending = 1;
  // The section exists already, so the new entry must join it. The next call names a section the
  // file does not have, which is then added at the end.
  config_add("favourites", "server", "zem://2:2 Two");
  config_add("later", "server", "zem://3:3");
  // Removal matches section, name and value together. The first call finds the entry, the second
  // finds it gone, and the third fails because that value stands under [later].
  EXPECT_TRUE(config_remove("favourites", "server", "zem://1:1 One"));
  EXPECT_FALSE(config_remove("favourites", "server", "zem://1:1 One"));
  EXPECT_FALSE(config_remove("extra", "server", "zem://3:3")) << "only its own section";
  config_save();

  settings_defaults(&settings);
  config_reload();
  EXPECT_STREQ(settings.name, "Ann");
  EXPECT_STREQ(settings.server_filter, "CTF Tower");
  EXPECT_STREQ(settings.server_sort, "ping");
  EXPECT_EQ(settings.server_sort_descending, 1);
  std::vector<std::string> order;
  for (int k = 0; k < list_size(&config_file); k++) {
    auto* e = (struct config_entry*)list_get(&config_file, k);
    // strcmp gives non-zero for a difference, so this keeps what is in neither section. The save
    // fills those two with the program's own keys, which would swamp the few entries this test
    // follows.
    if (strcmp(e->section, "client") && strcmp(e->section, "controls"))
      order.push_back(std::string(e->section) + "/" + e->name + "=" + e->value);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"favourites/server=zem://2:2 Two", "extra/keep=me",
                                             "later/server=zem://3:3"}));
  std::string text = read_text("config.ini");
  // The first and the last place of the header are the same when it stands in the file once.
  EXPECT_EQ(text.find("[favourites]"), text.rfind("[favourites]")) << "one section " << text;
}

// A save that fails, before its first byte or half way through the file, leaves the old file
// exactly as it was and nothing beside it; the next save that can write replaces it.
TEST_F(ConfigTest, SaveReplacesTheFileWholeOrNotAtAll) {
  const struct {
    const char* label;
    bool directory_in_the_way; // where the new file is written first
    int fail_at;               // the write that fails half way (file_fail_write)
  } cases[] = {
      {"a directory in the way", true, 0},
      {"the first line fails", false, 1},
      {"a line half way through fails", false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    load("[client]\nname = Eve\n");
    std::string before = read_text("config.ini");
    // A directory under the name of the temporary file makes it impossible to open that file for
    // writing, so this save fails before its first byte.
    if (c.directory_in_the_way)
      ASSERT_EQ(mkdir("config.ini.part", 0755), 0);
    snprintf(settings.name, sizeof(settings.name), "Mallory");
    // Works as a countdown: the write that brings it to 0 fails. With 40 the save has put many
    // lines into the temporary file before it breaks off. The directory case leaves it at 0, which
    // makes no write fail.
    file_fail_write = c.fail_at;
    testing::internal::CaptureStderr();
    config_save();
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_fail_write, 0) << "the failing write was reached";
    // A countdown that was not used up would make a later save fail, in this test or another, so
    // it is cleared even when the check above did not hold.
    file_fail_write = 0;
    EXPECT_EQ(read_text("config.ini"), before);
    EXPECT_NE(console.find("Could not save config.ini"), std::string::npos);
    // rmdir removes a directory only if it is empty, so this also shows that the save put nothing
    // inside, and it clears the way for the next one.
    if (c.directory_in_the_way)
      ASSERT_EQ(rmdir("config.ini.part"), 0);
    EXPECT_FALSE(access("config.ini.part", F_OK) == 0);

    // The failed save must not have lost the edit or left anything that blocks a retry. The same
    // settings are saved again without being changed in between.
    config_save();
    EXPECT_NE(read_text("config.ini").find("Mallory"), std::string::npos);
    EXPECT_FALSE(access("config.ini.part", F_OK) == 0);
  }
}

// What the file held and the program could not use is saved as what was applied instead.
TEST_F(ConfigTest, UnusableValuesAreSavedAsTheOnesApplied) {
  // The first cases hold text that is no usable number, overflow an int or lie outside the known
  // key codes: -5 is below -1, and 0x7fffffff fits an int but is no key. The last case is the
  // contrast: 0x20 is usable, so it is applied and saved in decimal as 32.
  const struct {
    const char* section;
    const char* line;
    const char* saved_name;
    const char* saved;
  } cases[] = {
      {"client", "mouse_sensitivity = nan", "mouse_sensitivity", "5.000000"},
      {"client", "camera_fov = inf", "camera_fov", "70.000000"},
      {"client", "vsync = 99999999999", "vsync", "1"},
      {"controls", "move_forward = 999999999999", "move_forward", "87"},
      {"controls", "jump = -5", "jump", "32"},
      {"controls", "reload = 0x7fffffff", "reload", "82"},
      {"controls", "sprint = 0x20", "sprint", "32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    settings_defaults(&settings);
    // The file is left holding the bad text, and only the save puts the applied value in its
    // place.
    load(std::string("[") + c.section + "]\n" + c.line + "\n");
    config_save();
    auto entries = saved_entries();
    EXPECT_EQ(entries[c.saved_name], std::make_pair(std::string(c.section), std::string(c.saved)));
  }
}

// Saving gives the new file the old one's permissions, and leaves a read-only file alone.
TEST_F(ConfigTest, SavingKeepsTheFilesMode) {
  // The first two modes let the owner write and the last two do not, so the loop covers a save
  // that replaces the file and one that must refuse.
  for (mode_t mode : {0600, 0640, 0444, 0400}) {
    SCOPED_TRACE(mode);
    load("[client]\nname = Eve\n");
    ASSERT_EQ(chmod("config.ini", mode), 0);
    std::string before = read_text("config.ini");
    snprintf(settings.name, sizeof(settings.name), "Mallory");
    testing::internal::CaptureStderr();
    config_save();
    std::string console = testing::internal::GetCapturedStderr();
    struct stat st;
    ASSERT_EQ(stat("config.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    // The owner's write bit alone decides what is expected: the new name in the file, or the old
    // bytes together with a message.
    bool writable = mode & S_IWUSR;
    EXPECT_EQ(read_text("config.ini").find("Mallory") != std::string::npos, writable);
    if (!writable) {
      EXPECT_EQ(read_text("config.ini"), before);
      EXPECT_NE(console.find("Could not save config.ini: the file is read-only"), std::string::npos)
          << console;
    }
    EXPECT_FALSE(access("config.ini.part", F_OK) == 0);
    // Gives the owner write permission again, since load() in the next round has to write to this
    // same file.
    ASSERT_EQ(chmod("config.ini", 0644), 0);
  }
}

TEST_F(ConfigTest, SettingsScreenDescribesTheWorkingCopy) {
  load("");
  // The rows point into whichever copy they are given: here one beside the settings in force.
  static struct settings working;
  working = settings;
  int shown = 0;
  // settings_screen_row() gives null past the last row, which ends the count. The total is
  // asserted before rows 4 and 21 are taken by position.
  while (settings_screen_row(shown))
    shown++;
  ASSERT_EQ(shown, 22);
  const struct settings_row* first = settings_screen_row(0);
  EXPECT_STREQ(first->label, "Player name");
  EXPECT_EQ(settings_field(&working, first), (void*)working.name);
  EXPECT_EQ(first->type, SETTING_TEXT);
  // The size counts the terminator, so a 16 byte field takes 15 characters, the length to which
  // ValuesAreReadClampedAndInverted sees a long name cut.
  EXPECT_EQ(first->size - 1, 15) << "characters";
  const struct settings_row* fov = settings_screen_row(4);
  EXPECT_EQ(settings_field(&working, fov), (void*)&working.camera_fov);
  EXPECT_EQ(fov->min, 70);
  EXPECT_EQ(fov->max, 100);
  EXPECT_FALSE(fov->unbounded);
  const struct settings_row* last = settings_screen_row(21);
  EXPECT_EQ(settings_field(&working, last), (void*)&working.force_displaylist);
  EXPECT_EQ(last->group, SETTING_GROUP_ADVANCED);

  config_reload(); // reloading rebuilds rather than appends
  // SetUp, load() and the call above come before this, so a reload that appended would leave a
  // multiple of 57.
  EXPECT_EQ(list_size(&config_keys), 57);
}

// A value of the row's field that is not its default, within its bounds and one a window takes.
void set_other_value(struct settings* s, const struct settings_row& row) {
  void* field = settings_field(s, &row);
  if (row.type == SETTING_INT) {
    // A bounded int takes its upper limit, or the lower one if the upper is already the default. A
    // bounded float takes the middle plus a quarter: limits of 70 and 100 give 85.25. Unbounded
    // fields move a fixed step away from their default.
    int def = (int)row.def;
    *(int*)field = row.unbounded ? def + 224 : def == (int)row.max ? (int)row.min : (int)row.max;
  } else if (row.type == SETTING_FLOAT) {
    *(float*)field = row.unbounded ? row.def + 2.5F : (row.min + row.max) / 2 + 0.25F;
  } else {
    // The key becomes part of the text, so two text fields swapped by mistake would show up as a
    // difference. A short field cuts the text at its size.
    snprintf((char*)field, (size_t)row.size, "x-%s", row.key);
  }
}

// Gives a field in the form the file uses, so ints, floats and strings can be compared in one way
// and directly against saved lines. Floats are therefore compared as printed, not bit by bit.
std::string row_text(const struct settings* s, const struct settings_row& row) {
  char text[256];
  settings_format(s, &row, text, sizeof(text));
  return text;
}

// Read from a file the defaults were saved into, every setting the file keeps is its default
// again, whatever it was before; the others (the addresses, not named) stay as they were.
TEST_F(ConfigTest, SavedDefaultsReadBackAsTheDefaults) {
  load("");
  config_save();
  // Both copies are taken while settings still holds the defaults. One stays as the reference and
  // the other is then changed row by row.
  struct settings defaults = settings, other = settings;
  for (int k = 0; k < settings_row_count; k++)
    set_other_value(&other, settings_rows[k]);
  settings = other;
  config_reload();
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    // Two kinds of row are absent from the saved file: those without a key, and those written only
    // if the file already names them. The reload must leave these at the other value.
    bool saved = *row.key && !(row.flags & SETTING_SAVED_IF_NAMED);
    // Guards the check below: if the other value printed the same as the default, a reload that
    // did nothing would pass.
    EXPECT_NE(row_text(&defaults, row), row_text(&other, row)) << row.key;
    EXPECT_EQ(row_text(&settings, row), row_text(saved ? &defaults : &other, row))
        << "row " << k << " " << row.key;
  }
}

// Every key is written from its field and read back into it, the addresses too once the file
// names them.
TEST_F(ConfigTest, EveryKeyRoundTripsItsValue) {
  load("");
  struct settings other = settings;
  for (int k = 0; k < settings_row_count; k++) {
    set_other_value(&other, settings_rows[k]);
    // Naming a key, even with an empty value, makes the file ask for it, so the addresses are
    // saved here too. The save then replaces the empty value with that of the field.
    if (*settings_rows[k].key)
      config_set(settings_rows[k].key, "");
  }
  settings = other;
  config_save();
  auto entries = saved_entries();
  // Clears the changed values from memory, so that they can match again below only by being read
  // from the file.
  settings_defaults(&settings);
  config_reload();
  for (int k = 0; k < settings_row_count; k++) {
    const struct settings_row& row = settings_rows[k];
    if (!*row.key)
      continue;
    EXPECT_EQ(entries[row.key], std::make_pair(std::string("client"), row_text(&other, row)));
    EXPECT_EQ(row_text(&settings, row), row_text(&other, row)) << row.key;
  }
}

TEST_F(ConfigTest, BindingsSortByCategoryThenLabel) {
  load("");
  std::vector<std::string> order;
  int unnamed = 0;
  for (int k = 0; k < list_size(&config_keys); k++) {
    auto* pair = (struct config_key_pair*)list_get(&config_keys, k);
    if (!*pair->name) {
      // The counter goes up only on unnamed bindings, so it equals k just as long as no named one
      // has come before.
      EXPECT_EQ(k, unnamed++) << "unnamed bindings sort first";
      continue;
    }
    order.push_back(std::string(pair->category) + "/" + pair->display);
  }
  EXPECT_EQ(unnamed, 12);
  // Sorted by category and then by label in character order, in which digits come before letters:
  // "10 s back" precedes "Faster". The labels shown to the player are sorted here, not the names
  // used in the file.
  std::vector<std::string> expected = {"Block/Color down",
                                       "Block/Color left",
                                       "Block/Color right",
                                       "Block/Color up",
                                       "Block/Pick color",
                                       "Demo/10 s back",
                                       "Demo/10 s forward",
                                       "Demo/Faster",
                                       "Demo/Pause",
                                       "Demo/Slower",
                                       "Game/Back to the centre",
                                       "Game/Chat",
                                       "Game/Command",
                                       "Game/Console",
                                       "Game/Follow nearest",
                                       "Game/Fullscreen",
                                       "Game/Hide HUD",
                                       "Game/Quit",
                                       "Game/Record demo",
                                       "Game/Screenshot",
                                       "Game/Team select",
                                       "Game/Volume down",
                                       "Game/Volume up",
                                       "Information/Map",
                                       "Information/Network stats",
                                       "Information/Score",
                                       "Movement/Backward",
                                       "Movement/Crouch",
                                       "Movement/Forward",
                                       "Movement/Jump",
                                       "Movement/Left",
                                       "Movement/Right",
                                       "Movement/Sneak",
                                       "Movement/Sprint",
                                       "Tools & Weapons/Aim / block line",
                                       "Tools & Weapons/Fire / use",
                                       "Tools & Weapons/Gun select",
                                       "Tools & Weapons/Last tool",
                                       "Tools & Weapons/Next tool",
                                       "Tools & Weapons/Previous tool",
                                       "Tools & Weapons/Reload",
                                       "Tools & Weapons/Select block",
                                       "Tools & Weapons/Select grenade",
                                       "Tools & Weapons/Select gun",
                                       "Tools & Weapons/Select spade"};
  EXPECT_EQ(order, expected);
}

TEST_F(ConfigTest, KeysTranslateBothWays) {
  load("");
  int out[8];
  // The second argument picks the direction: 0 goes from a key to its bindings, 1 from a binding
  // to its keys. The result is the number of matches, and a null output asks for that number
  // alone.
  ASSERT_EQ(config_key_translate(GLFW_KEY_Z, 0, out), 1);
  EXPECT_EQ(out[0], BIND_YES);
  // The order of the two keys is left open here, so either one passes.
  ASSERT_EQ(config_key_translate(BIND_YES, 1, out), 2);
  EXPECT_TRUE((out[0] == GLFW_KEY_Y && out[1] == GLFW_KEY_Z) ||
              (out[0] == GLFW_KEY_Z && out[1] == GLFW_KEY_Y));
  // V carries sneak and paste, in list order: the unnamed paste binding sorts first.
  ASSERT_EQ(config_key_translate(GLFW_KEY_V, 0, nullptr), 2);
  config_key_translate(GLFW_KEY_V, 0, out);
  EXPECT_EQ(out[0], BIND_PASTE);
  EXPECT_EQ(out[1], BIND_SNEAK);
  EXPECT_EQ(config_key_translate(GLFW_KEY_F8, 0, nullptr), 0);
  EXPECT_EQ(config_key(999), nullptr);
}

TEST_F(ConfigTest, SecondKeysAndMouseCodesReadAndRefuseBadValues) {
  // Codes from 1000 up stand for the mouse: 1003 is 1000 plus GLFW's index 3 for button 4, and
  // 1010 is the wheel turned up. A refused code leaves its slot at what it was, the default for a
  // first key and none for a second. dance_2 belongs to no binding and must not disturb the
  // others.
  load("[controls]\njump_2 = 1003\nfire = 1001\naim_2 = 1010\nreload_2 = 1012\n"
       "sprint_2 = 349\ncrouch = 1000\ncrouch_2 = 86\nmove_left_2 = -1\ndance_2 = 5\n");
  const struct {
    int id, key, key2;
  } cases[] = {
      {BIND_JUMP, GLFW_KEY_SPACE, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4},
      {BIND_FIRE, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT, GLFW_KEY_UNKNOWN},
      {BIND_AIM, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_RIGHT, CONFIG_WHEEL_UP},
      {BIND_RELOAD, GLFW_KEY_R, GLFW_KEY_UNKNOWN},          // 1012 is no code
      {BIND_SPRINT, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_UNKNOWN}, // past the last key
      {BIND_CROUCH, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT, GLFW_KEY_V},
      {BIND_MOVE_LEFT, GLFW_KEY_A, GLFW_KEY_UNKNOWN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_key(c.id)->key, c.key) << c.id;
    EXPECT_EQ(config_key(c.id)->key2, c.key2) << c.id;
  }
  // Either code of a binding finds it; an unknown key (-1) finds none of the unset ones.
  int out[8];
  // V is now the second key of crouch, besides its places on sneak and paste, which makes three.
  ASSERT_EQ(config_key_translate(GLFW_KEY_V, 0, out), 3);
  EXPECT_EQ(config_key_translate(CONFIG_WHEEL_UP, 0, out), 2) << "aim and the previous tool";
  ASSERT_EQ(config_key_translate(CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_4, 0, out), 1);
  EXPECT_EQ(out[0], BIND_JUMP);
  // Unset second keys hold the same -1 that GLFW reports for a key it does not know. Without a
  // special case such a key press would match the bindings that have no second key.
  EXPECT_EQ(config_key_translate(GLFW_KEY_UNKNOWN, 0, nullptr), 0);
  // The first key comes out ahead of the second, so V is at index 1.
  ASSERT_EQ(config_key_translate(BIND_CROUCH, 1, out), 2);
  EXPECT_EQ(out[1], GLFW_KEY_V);

  // Restores each first key from its default and clears the second ones. Fire shows it plainly:
  // the file had moved it to the right button, and it returns to the left.
  config_keys_reset();
  for (const auto& c : cases) {
    EXPECT_EQ(config_key(c.id)->key, config_key(c.id)->def) << c.id;
    EXPECT_EQ(config_key(c.id)->key2, GLFW_KEY_UNKNOWN) << c.id;
  }
  EXPECT_EQ(config_key(BIND_FIRE)->key, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT);
}

// How a build that knew only one key code per binding read [controls]: a line naming one of its
// bindings with a code from -1 to the last key replaced that key; anything else left it.
std::map<std::string, int> old_reader_keys(const std::string& text) {
  static const char* old_names[] = {"move_forward",
                                    "move_backward",
                                    "move_left",
                                    "move_right",
                                    "jump",
                                    "sprint",
                                    "cube_color_up",
                                    "cube_color_down",
                                    "cube_color_left",
                                    "cube_color_right",
                                    "tool_spade",
                                    "tool_block",
                                    "tool_gun",
                                    "tool_grenade",
                                    "view_score",
                                    "quit_game",
                                    "view_map",
                                    "crouch",
                                    "sneak",
                                    "volume_up",
                                    "volume_down",
                                    "reload",
                                    "chat_global",
                                    "fullscreen",
                                    "screenshot",
                                    "change_team",
                                    "change_weapon",
                                    "cube_color_sample",
                                    "chat_command",
                                    "hide_hud",
                                    "last_tool",
                                    "network_stats",
                                    "record_demo",
                                    "back_to_centre",
                                    "demo_pause",
                                    "demo_slower",
                                    "demo_faster",
                                    "demo_back",
                                    "demo_forward"};
  // Each name starts at 0, which here means that no line replaced the old default. 0 is not one of
  // GLFW's key codes, so it cannot be mistaken for a key that was read.
  std::map<std::string, int> keys;
  for (const char* name : old_names)
    keys[name] = 0;
  // ini_parse_string calls this once per entry and passes the map through as user. The lambda
  // captures nothing, so it converts to the plain function pointer the parser takes. Names outside
  // the map are passed over, which is how lines such as jump_2 have no effect.
  auto handler = [](void* user, const char* section, const char* name, const char* value) {
    auto* keys = (std::map<std::string, int>*)user;
    int key = 0;
    if (!strcmp(section, "controls") && keys->count(name) && text_to_int(value, 0, &key) &&
        key >= GLFW_KEY_UNKNOWN && key <= GLFW_KEY_LAST)
      (*keys)[name] = key;
    // inih takes a non-zero result as success, so a refused line is not reported as an error.
    return 1;
  };
  ini_parse_string(text.c_str(), handler, &keys);
  return keys;
}

TEST_F(ConfigTest, AnOlderBuildReadsTheFirstKeysOfANewFile) {
  // A file of an older build loads as it is, with no second keys.
  load("[controls]\njump = 70\nreload = 71\n");
  EXPECT_EQ(config_key(BIND_JUMP)->key, 70);
  for (int k = 0; k < list_size(&config_keys); k++)
    EXPECT_EQ(((struct config_key_pair*)list_get(&config_keys, k))->key2, GLFW_KEY_UNKNOWN);

  // config_key() gives a pointer into the live list, so these changes are what the save writes.
  // They cover a mouse button as second key, a wheel code as first key and plain second keys.
  config_key(BIND_JUMP)->key2 = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_5;
  config_key(BIND_RELOAD)->key = CONFIG_WHEEL_DOWN;
  config_key(BIND_RELOAD)->key2 = GLFW_KEY_K;
  config_key(BIND_SNEAK)->key2 = GLFW_KEY_B;
  config_save();
  std::string text = read_text("config.ini");
  auto old = old_reader_keys(text);
  EXPECT_EQ(old.size(), 39u) << "the new lines name no binding of the older build";
  for (const auto& [name, key] : old) {
    const struct config_key_pair* pair = nullptr;
    // Looks the old name up among the present bindings. A binding that has since been renamed
    // would stay null and fail the assertion below, because older builds could no longer find its
    // line.
    for (int k = 0; k < list_size(&config_keys); k++) {
      auto* p = (const struct config_key_pair*)list_get(&config_keys, k);
      if (name == p->name)
        pair = p;
    }
    ASSERT_NE(pair, nullptr) << name;
    if (name == "reload")
      EXPECT_EQ(key, 0) << "a wheel code is passed over, keeping the older build's default";
    else
      EXPECT_EQ(key, pair->key) << name;
  }
  // The new reader takes both codes back.
  config_reload();
  EXPECT_EQ(config_key(BIND_JUMP)->key, 70);
  EXPECT_EQ(config_key(BIND_JUMP)->key2, CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_5);
  EXPECT_EQ(config_key(BIND_RELOAD)->key, CONFIG_WHEEL_DOWN);
  EXPECT_EQ(config_key(BIND_RELOAD)->key2, GLFW_KEY_K);
  EXPECT_EQ(config_key(BIND_SNEAK)->key2, GLFW_KEY_B);
  EXPECT_EQ(config_key(BIND_CROUCH)->key2, GLFW_KEY_UNKNOWN);
  auto entries = saved_entries();
  // Button 5 has index 4 in GLFW, so its code is 1000 + 4.
  EXPECT_EQ(entries["jump_2"], std::make_pair(std::string("controls"), std::string("1004")));
  EXPECT_EQ(entries.count("crouch_2"), 0u) << "no line for a second key never set";

  // A second key cleared again is written as none, not left as it was.
  config_key(BIND_SNEAK)->key2 = GLFW_KEY_UNKNOWN;
  // The file still holds a sneak_2 line from the first save. Leaving it out of the update would
  // bring the old key back on the next reload, so -1 has to be written over it.
  config_save();
  EXPECT_EQ(saved_entries()["sneak_2"].second, "-1");
}

// Pressing jump is the counterpart here: it counts only while held, so the reset must leave it set
// while the map, the hidden HUD and the network stats return to 0.
TEST_F(ConfigTest, ResettingTogglesClearsOnlyToggleBindings) {
  load("");
  window_binding_set(BIND_VIEW_MAP, 1);
  window_binding_set(BIND_HIDE_HUD, 1);
  window_binding_set(BIND_NETWORK_STATS, 1);
  window_binding_set(BIND_JUMP, 1);
  window_binding_reset_toggles();
  EXPECT_EQ(window_key_state(BIND_VIEW_MAP), 0);
  EXPECT_EQ(window_key_state(BIND_HIDE_HUD), 0);
  EXPECT_EQ(window_key_state(BIND_NETWORK_STATS), 0);
  EXPECT_EQ(window_key_state(BIND_JUMP), 1);
  // Releases the binding by hand, since the reset does not, so that it is not left pressed once
  // the test ends.
  window_binding_set(BIND_JUMP, 0);
}

// The fresh directory has no config.ini because load() is not called. EXPECT_EXIT runs the reload
// in a child process, so its exit with code 1 does not end the test run, and the message is
// matched against what the child wrote to stderr.
TEST_F(ConfigTest, MissingFileEndsTheProgram) {
  EXPECT_EXIT(config_reload(), testing::ExitedWithCode(1),
              "ERROR: failed to open 'config.ini', exiting");
}

} // namespace
