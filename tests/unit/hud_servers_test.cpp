// The server browser's list logic: ordering, filtering, the master list and news documents,
// and the ping results that arrive from the ping thread.
#include "hud/hud_servers.h"

#include "core/config.h"
#include "core/settings.h"
#include "reset_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Builds a list row by hand. Fields not set here are zero, so address, map and mode are empty and
// the row is no favourite; a LAN server is recognised by its country being "LAN".
struct server_entry entry(const char* name, int players, int ping, const char* country = "US") {
  struct server_entry e = {};
  snprintf(e.name, sizeof(e.name), "%s", name);
  e.players_current = players;
  e.players_max = 12;
  e.ping = ping;
  snprintf(e.country, sizeof(e.country), "%s", country);
  return e;
}

// The names in the list's present order, so that a test can compare a whole ordering at once.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (int k = 0; k < server_list_count; k++)
    out.emplace_back(server_list[k].name);
  return out;
}

// A PNG of 2 x 1 pixels, in base64.
const char tiny_png[] = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwH4QBEfcD/"
                        "ePF9e8AAAAASUVORK5CYII=";

// Each test works in a fresh directory with a config.ini of its own.
struct ServersTest : ResetTest {
  char saved_cwd[4096];
  void SetUp() override {
    ResetTest::SetUp();
    ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    char pattern[] = "/tmp/corvane-servers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Configuration is read and written as config.ini in the current directory, so the change must
    // come before the first load().
    ASSERT_EQ(chdir(pattern), 0);
    load("[client]\nname = Tester\n");
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_cwd), 0);
    ResetTest::TearDown();
  }
  static void load(const std::string& text) {
    // The stream is a temporary, closed and flushed at the end of this statement. The reload on
    // the next line therefore reads the complete file; a named stream still open here could leave
    // text unwritten.
    std::ofstream("config.ini", std::ios::binary) << text;
    config_reload();
  }
};

TEST_F(ServersTest, CompareOrdersLanThenPlayersThenPingThenName) {
  // Each pair: the first sorts before the second.
  struct {
    // An unknown ping is stored as -1 and so compares as less than any measured one. Byte order
    // puts "B" (66) before "a" (97).
    struct server_entry first, second;
    const char* why;
  } cases[] = {
      {entry("z", 0, 500, "LAN"), entry("a", 12, 10), "LAN before any listed server"},
      {entry("z", 5, 300), entry("a", 4, 10), "more players first"},
      {entry("z", 5, 40), entry("a", 5, 90), "same players: smaller ping first"},
      {entry("z", 5, -1), entry("a", 5, 10), "an unknown ping sorts first"},
      {entry("abc", 5, 40), entry("abd", 5, 40), "then by name"},
      {entry("B", 5, 40), entry("a", 5, 40), "names in byte order"},
  };
  for (const auto& c : cases) {
    EXPECT_LT(server_compare(&c.first, &c.second), 0) << c.why;
    // The reverse call must give the opposite sign, since a sort needs a comparison that agrees
    // with itself in both directions.
    EXPECT_GT(server_compare(&c.second, &c.first), 0) << c.why;
  }
  struct server_entry same = entry("a", 1, 1);
  EXPECT_EQ(server_compare(&same, &same), 0);
}

TEST_F(ServersTest, FilterLooksInNameAddressMapAndMode) {
  struct server_entry e = entry("Tower of Babel", 3, 50);
  snprintf(e.map, sizeof(e.map), "hallway");
  snprintf(e.game_mode, sizeof(e.game_mode), "ctf");
  snprintf(e.identifier, sizeof(e.identifier), "zem://16777343:32887");
  // The typed text must occur in one piece in one of the fields, without regard to case. Empty
  // text matches everything; "hallways" is longer than the map name and "tc" is not a run of
  // letters in "ctf", so both hide the server.
  struct {
    const char* typed;
    bool shown;
  } cases[] = {{"", true},           {"Babel", true}, {"hall", true},      {"ctf", true},
               {"32887", true},      {"babel", true}, {"TOWER OF", true},  {"HallWay", true},
               {"ZEM://1677", true}, {"tc", false},   {"hallways", false}, {"babel!", false}};
  for (const auto& c : cases)
    EXPECT_EQ(servers_match(&e, c.typed), c.shown) << "typed '" << c.typed << "'";
}

TEST_F(ServersTest, MasterListFillsEntriesWithCappedTextsAndCountsPlayers) {
  const char doc[] =
      R"([{"players_current":3,"players_max":12,"name":"0123456789012345678901234567890123456789",
           "map":"a map name far longer than twenty","game_mode":"babel mode","identifier":
           "zem://16777343:32887","country":"DEU"},
          {"players_max":8,"name":"second","map":"m","game_mode":"ctf",
           "identifier":"zem://1.2.3.4","country":"FR"},
          {"players_current":7,"players_max":8,"name":"third"}])";
  ASSERT_EQ(servers_parse_list(doc, strlen(doc)), 3);
  ASSERT_EQ(server_list_count, 3);
  // 3 + 7 = 10. The second server has no count and is stored with -1, which must not be subtracted
  // from the total.
  EXPECT_EQ(server_players_total, 10) << "a missing count adds nothing";
  const struct server_entry* e = &server_list[0];
  // Long texts are cut to fit their fields: the 40 characters of the name to 31, the map to 20 and
  // the mode to 7.
  EXPECT_STREQ(e->name, "0123456789012345678901234567890");
  EXPECT_STREQ(e->map, "a map name far longe");
  EXPECT_STREQ(e->game_mode, "babel m");
  EXPECT_STREQ(e->country, "DEU");
  EXPECT_EQ(e->ping, -1);
  EXPECT_EQ(server_list[1].players_current, -1);

  // Something other than an array leaves the list alone.
  EXPECT_EQ(servers_parse_list("{\"name\":1}", 10), -1);
  // Text that breaks off is treated like a document of the wrong kind, and the three entries read
  // before stay.
  EXPECT_EQ(servers_parse_list("[{", 2), -1);
  EXPECT_EQ(server_list_count, 3);
}

TEST_F(ServersTest, PlayerSumStopsAtTheLargestCount) {
  const char doc[] = R"([{"players_current":2147483647},{"players_current":5},
                         {"players_current":2147483647}])";
  ASSERT_EQ(servers_parse_list(doc, strlen(doc)), 3);
  // The first count is already the largest an int holds. Adding 5 would overflow, which is
  // undefined for signed numbers, so the sum stays at 2147483647.
  EXPECT_EQ(server_players_total, 2147483647);
}

TEST_F(ServersTest, PingResultsFillTheListFromAnotherThreadAndKeepItSorted) {
  const char doc[] =
      R"([{"players_current":2,"players_max":12,"name":"slow","identifier":"zem://a:1"},
                         {"players_current":2,"players_max":12,"name":"fast","identifier":"zem://b:2"},
                         {"players_current":9,"players_max":12,"name":"full","identifier":"zem://c:3"}])";
  ASSERT_EQ(servers_parse_list(doc, strlen(doc)), 3);
  struct server_entry lan = entry("lan party", 0, 3, "LAN");
  // A result comes in one of two forms: with a null entry it is a time for a listed server, found
  // by its address; with an entry it is a LAN server that brings its own row.
  std::thread pinger([&] {
    servers_ping_result(nullptr, 0.2501F, "zem://a:1");
    servers_ping_result(nullptr, 0.0401F, "zem://b:2");
    // An address that is not in the list adds no row.
    servers_ping_result(nullptr, 0.1F, "zem://unknown:9");
    servers_ping_result(&lan, 0.003F, nullptr);
  });
  // The list is read only after the thread has finished and servers_sort_list has run, in that
  // order.
  pinger.join();
  servers_sort_list();
  // LAN comes first, then the 9 players of "full"; "fast" and "slow" have 2 players each, so their
  // pings of 41 and 251 decide.
  EXPECT_EQ(names(), (std::vector<std::string>{"lan party", "full", "fast", "slow"}));
  // 0.0401 seconds are 40.1 milliseconds, and a begun millisecond counts whole.
  EXPECT_EQ(server_list[2].ping, 41) << "milliseconds rounded up";
  EXPECT_EQ(server_list[3].ping, 251);
  EXPECT_EQ(server_list[1].ping, -1);

  // The listed "full" server answers on the LAN too: still one row, now a LAN one.
  struct server_entry again = entry("full", 9, 12, "LAN");
  // The address, not the name, ties this reply to the listed row. Without it the server would
  // appear twice.
  snprintf(again.identifier, sizeof(again.identifier), "zem://c:3");
  servers_ping_result(&again, 0.002F, nullptr);
  servers_sort_list();
  // Both leading rows are LAN servers now, so the player count decides between them: 9 before 0.
  EXPECT_EQ(names(), (std::vector<std::string>{"full", "lan party", "fast", "slow"}));
  EXPECT_STREQ(server_list[0].country, "LAN");
}

// A LAN reply counts for the discovery round it answered: older ones go, and those of the round
// before only while the new round may still be answered.
TEST_F(ServersTest, LanServersOfOlderRoundsAreDropped) {
  const char doc[] =
      R"([{"players_current":1,"players_max":8,"name":"listed","identifier":"zem://9:9"}])";
  // Replies of rounds 3, 4 and 5 are in the list for each case. Round 5 keeps only its own, with
  // grace also round 4. Round 6 with grace keeps 5, and round 7 with grace would keep only 6, so
  // no LAN row is left. The listed server belongs to no round and stays.
  struct {
    int round;
    bool grace;
    std::vector<std::string> kept;
  } cases[] = {
      {5, false, {"lan 5", "listed"}},
      {5, true, {"lan 4", "lan 5", "listed"}},
      {6, true, {"lan 5", "listed"}},
      {7, true, {"listed"}},
  };
  for (const auto& c : cases) {
    // Reading the document again replaces the list, so no case sees rows left from the one before.
    ASSERT_EQ(servers_parse_list(doc, strlen(doc)), 1);
    for (int round : {3, 4, 5}) {
      struct server_entry lan = entry(("lan " + std::to_string(round)).c_str(), 1, 5, "LAN");
      // The round also serves as the port, which gives each reply an address of its own; with
      // equal addresses they would merge into one row.
      snprintf(lan.identifier, sizeof(lan.identifier), "zem://1:%d", round);
      lan.round = round;
      servers_ping_result(&lan, 0.005F, nullptr);
    }
    servers_drop_stale_lan(c.round, c.grace);
    std::vector<std::string> kept = names();
    // Sorted by name here, because the test is about which rows remain and not about their order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << "round " << c.round << (c.grace ? " with grace" : "");
  }
}

// Favourites are kept in config.ini: they survive a fresh read of the file, are known by any
// form of their address, and removing one keeps every other entry.
TEST_F(ServersTest, FavouritesRoundTripThroughConfig) {
  load("[client]\nname = Tester\nserver_filter = Tower\n[extra]\nkeep = this\n");
  struct server_entry one = entry("Tower of Babel", 3, 50), two = entry("Hallway", 0, -1);
  snprintf(one.identifier, sizeof(one.identifier), "zem://16777343:32887");
  snprintf(two.identifier, sizeof(two.identifier), "zem://16777343:32900");
  servers_toggle_favourite(&one);
  servers_toggle_favourite(&two);

  // The settings in memory are wiped first, so what is found after the reload can only have come
  // from the file.
  settings_defaults(&settings);
  config_reload();
  EXPECT_TRUE(servers_is_favourite("zem://16777343:32887"));
  EXPECT_TRUE(servers_is_favourite("zem://127.0.0.1:32900")) << "the dotted form of the address";
  EXPECT_FALSE(servers_is_favourite("zem://16777343:32888"));
  EXPECT_STREQ(settings.server_filter, "Tower");
  std::ifstream in("config.ini");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // An entry holds the address, a space and the server's name, and the file is written with \r\n
  // line ends.
  EXPECT_NE(text.find("zem://16777343:32887 Tower of Babel\r\n"), std::string::npos) << text;

  // The same call removes a server that is already a favourite.
  servers_toggle_favourite(&one);
  config_reload();
  EXPECT_FALSE(servers_is_favourite("zem://16777343:32887"));
  EXPECT_TRUE(servers_is_favourite("zem://16777343:32900"));
  std::vector<std::string> others;
  for (int k = 0; k < list_size(&config_file); k++) {
    auto* e = (struct config_entry*)list_get(&config_file, k);
    // Entries of the controls section are left out; the checks below concern the other sections.
    if (strcmp(e->section, "controls"))
      others.push_back(std::string(e->section) + "/" + e->name);
  }
  EXPECT_NE(std::find(others.begin(), others.end(), "client/name"), others.end());
  EXPECT_NE(std::find(others.begin(), others.end(), "extra/keep"), others.end());
  // Favourites share the entry name "server", so removal has to go by address. Exactly one must be
  // left of the two.
  EXPECT_EQ(std::count(others.begin(), others.end(), "favourites/server"), 1);
}

// Favourites come first; then the chosen column in its direction, whatever pings arrive.
TEST_F(ServersTest, SortingPutsFavouritesFirstThenTheChosenColumn) {
  const char doc[] =
      R"([{"players_current":2,"players_max":12,"name":"bravo","identifier":"zem://1:1"},
          {"players_current":9,"players_max":12,"name":"alpha","identifier":"zem://2:2"},
          {"players_current":5,"players_max":12,"name":"delta","identifier":"zem://3:3"},
          {"players_current":1,"players_max":12,"name":"charlie","identifier":"zem://4:4"}])";
  load("[client]\nname = Tester\n[favourites]\nserver = zem://3:3 delta\n");
  // "delta" is the favourite and leads in both directions: descending turns only the rest around.
  // With no column chosen the rest follows the usual order, here by players: 9, 2, 1.
  struct {
    const char* column;
    int descending;
    std::vector<std::string> order;
  } cases[] = {
      {"", 0, {"delta", "alpha", "bravo", "charlie"}},
      {"name", 0, {"delta", "alpha", "bravo", "charlie"}},
      {"name", 1, {"delta", "charlie", "bravo", "alpha"}},
      {"players", 0, {"delta", "charlie", "bravo", "alpha"}},
      {"ping", 0, {"delta", "bravo", "charlie", "alpha"}},
      {"ping", 1, {"delta", "alpha", "charlie", "bravo"}},
  };
  for (const auto& c : cases) {
    // Read anew for each case, so the late ping at the end of the last one is forgotten.
    ASSERT_EQ(servers_parse_list(doc, strlen(doc)), 4);
    snprintf(settings.server_sort, sizeof(settings.server_sort), "%s", c.column);
    settings.server_sort_descending = c.descending;
    // "delta" gets no ping and still stays on top in the ping cases, as being a favourite counts
    // before the column.
    servers_ping_result(nullptr, 0.010F, "zem://1:1");
    servers_ping_result(nullptr, 0.030F, "zem://2:2");
    servers_ping_result(nullptr, 0.020F, "zem://4:4");
    servers_sort_list();
    EXPECT_EQ(names(), c.order) << c.column << " " << c.descending;
    EXPECT_TRUE(server_list[0].favourite);
    // A late ping keeps the chosen order.
    servers_ping_result(nullptr, 0.001F, "zem://2:2");
    servers_sort_list();
    // "alpha" now has the smallest ping, which rightly moves it when ping is the chosen column, so
    // the order is compared only for the others.
    if (strcmp(c.column, "ping"))
      EXPECT_EQ(names(), c.order) << c.column << " after a ping";
  }
}

TEST_F(ServersTest, NewsItemsKeepTheirFieldsAndSkipImagesThatAreNotPng) {
  std::string doc =
      std::string(R"([{"caption":"Play here","url":"zem://16777343:32887","tilesize":0.5,)") +
      R"("color":65280,"image":")" + tiny_png + R"("},)" +
      R"({"caption":"broken","url":"http://127.0.0.1/","tilesize":1,"color":255,)" +
      R"("image":"bm90IGEgcG5n"},)" + R"({"caption":"no image"},)" + R"({"caption":")" +
      std::string(100, 'c') + R"(","url":")" + std::string(200, 'u') +
      R"(","tilesize":1e300,"color":-5,"image":")" + tiny_png + R"("}])";
  struct news_item* news = servers_parse_news(doc.c_str(), doc.size());
  ASSERT_NE(news, nullptr);
  EXPECT_STREQ(news->caption, "Play here");
  EXPECT_STREQ(news->url, "zem://16777343:32887");
  EXPECT_FLOAT_EQ(news->tile_size, 0.5F);
  // 65280 is 255 * 256, so only the middle byte of the color is set.
  EXPECT_EQ(news->color, 0x00FF00u);
  EXPECT_EQ(news->image.width, 2);
  EXPECT_EQ(news->image.height, 1);
  ASSERT_NE(news->image.pixels, nullptr);
  struct news_item* last = news->next;
  ASSERT_NE(last, nullptr) << "the undecodable and the imageless items are left out";
  EXPECT_EQ(last->next, nullptr);
  // The 100 characters of the caption are cut to 64 and the 200 of the address to 128.
  EXPECT_EQ(strlen(last->caption), 64u);
  EXPECT_EQ(strlen(last->url), 128u);
  EXPECT_FLOAT_EQ(last->tile_size, 4.0F) << "an absurd tile size is bounded";
  // A negative color is replaced and not masked: the low 24 bits of -5 would give 0xFFFFFB.
  EXPECT_EQ(last->color, 0xFFFFFFu);
  servers_free_news(news);

  EXPECT_EQ(servers_parse_news("{}", 2), nullptr);
  // Elements that are not objects are skipped, and when no item remains the result is null, as it
  // is for a document that is no array.
  EXPECT_EQ(servers_parse_news("[1,\"x\",null]", 12), nullptr);
}

} // namespace
