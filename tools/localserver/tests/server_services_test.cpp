// Everything around the game: ping answers, the HTTP documents and the control channel.
#include "test_support.h"

#include <cjson/cJSON.h>

#include <memory>

using json_ptr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The result owns the whole tree, and items looked up in it are borrowed, so it has to outlive
// them. Malformed text or an empty answer gives null, which callers check before reading fields.
static json_ptr parse(const std::string& text) {
  return json_ptr(cJSON_Parse(text.c_str()), cJSON_Delete);
}

// Returns what follows the first blank line, skipping the 4 characters of the separator. A
// response without one counts as having an empty body.
static std::string body_of(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// Pings are plain datagrams to the same port that ENet uses. The checks on mode, map and player
// limit also pin the server's defaults, since only the name is set here.
TEST(Pings, HelloAndLan) {
  server_options o;
  o.name = "ping test";
  test_server server;
  ASSERT_TRUE(server.start(o));
  EXPECT_EQ(test_udp_ask(server.port, "HELLO"), "HI");
  json_ptr lan = parse(test_udp_ask(server.port, "HELLOLAN"));
  ASSERT_TRUE(lan && cJSON_IsObject(lan.get()));
  EXPECT_STREQ(cJSON_GetObjectItem(lan.get(), "name")->valuestring, "ping test");
  EXPECT_STREQ(cJSON_GetObjectItem(lan.get(), "game_mode")->valuestring, "ctf");
  EXPECT_STREQ(cJSON_GetObjectItem(lan.get(), "map")->valuestring, "flat");
  EXPECT_EQ(cJSON_GetObjectItem(lan.get(), "players_current")->valueint, 0);
  EXPECT_EQ(cJSON_GetObjectItem(lan.get(), "players_max")->valueint, 32);
  // Other datagrams get no answer, and the game port still takes connections.
  EXPECT_EQ(test_udp_ask(server.port, "HELLOX", 300), "");
  test_client a;
  EXPECT_TRUE(a.connect(server.port));
}

TEST(Http, Documents) {
  server_options o;
  o.version_text = "v9.9.9";
  test_server server;
  ASSERT_TRUE(server.start(o));
  // The server list and a news item must both carry this exact string, so it is built once from
  // the port in use.
  const std::string identifier = "zem://16777343:" + std::to_string(server.port);

  std::string list = test_http_get(server.http_port, "/serverlist.json");
  // rfind with position 0 can match only at the start, which makes it a prefix test. The status
  // text after the code is left open.
  EXPECT_EQ(list.rfind("HTTP/1.0 200 ", 0), 0u) << list;
  EXPECT_NE(list.find("Content-Type: application/json\r\n"), std::string::npos);
  json_ptr servers = parse(body_of(list));
  ASSERT_TRUE(servers && cJSON_GetArraySize(servers.get()) == 1);
  cJSON* entry = cJSON_GetArrayItem(servers.get(), 0);
  EXPECT_EQ(cJSON_GetObjectItem(entry, "identifier")->valuestring, identifier);
  // Only the presence and type of these fields are checked, so changing a default value doesn't
  // break the test.
  for (const char* key : {"name", "map", "game_mode", "country"})
    EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItem(entry, key))) << key;
  for (const char* key : {"players_current", "players_max"})
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(entry, key))) << key;

  EXPECT_EQ(body_of(test_http_get(server.http_port, "/version")), "v9.9.9");

  json_ptr news = parse(body_of(test_http_get(server.http_port, "/news.json")));
  ASSERT_TRUE(news && cJSON_GetArraySize(news.get()) >= 1);
  // One news item has to link to this very server. The flag gathers that over all items, while the
  // other checks apply to each one.
  bool joins_self = false;
  cJSON* item;
  cJSON_ArrayForEach(item, news.get()) {
    std::string url = cJSON_GetObjectItem(item, "url")->valuestring;
    joins_self = joins_self || url == identifier;
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(item, "tilesize")));
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItem(item, "color")));
    EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItem(item, "caption")));
    // base64 of the PNG signature 89 50 4E 47 0D 0A 1A 0A
    EXPECT_EQ(std::string(cJSON_GetObjectItem(item, "image")->valuestring).rfind("iVBORw0KGgo", 0),
              0u);
  }
  EXPECT_TRUE(joins_self);

  for (const char* page : {"/news", "/download"}) {
    std::string r = test_http_get(server.http_port, page);
    EXPECT_EQ(r.rfind("HTTP/1.0 200 ", 0), 0u) << page;
    EXPECT_NE(r.find("<html>"), std::string::npos) << page;
  }
  EXPECT_EQ(test_http_get(server.http_port, "/missing").rfind("HTTP/1.0 404 ", 0), 0u);
}

TEST(Control, KickRawSendLogAndDrop) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_control control;
  ASSERT_TRUE(control.open(server.control_port));
  // Logging has to be on before the clients connect, or the join searched for below would be
  // missed.
  control.send_line("log on");
  EXPECT_EQ(control.read_line(), "ok");
  test_client a, b;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  ASSERT_TRUE(b.connect_and_join(server.port, 1));

  // The log shows what the client sent: its join, as a JSON line.
  bool seen_join = false;
  // Skips other log lines until the join is found. An empty line means that nothing more arrived,
  // so a missing join ends the loop instead of hanging it.
  for (std::string line; !seen_join && !(line = control.read_line()).empty();) {
    json_ptr entry = parse(line);
    if (entry && cJSON_GetObjectItem(entry.get(), "id") &&
        cJSON_GetObjectItem(entry.get(), "id")->valueint == 9)
      seen_join = cJSON_GetObjectItem(entry.get(), "player")->valueint == a.id &&
                  std::string(cJSON_GetObjectItem(entry.get(), "payload")->valuestring)
                          .rfind("0000000200000000", 0) == 0 &&
                  cJSON_IsNumber(cJSON_GetObjectItem(entry.get(), "time"));
  }
  EXPECT_TRUE(seen_join);
  control.send_line("log off");

  // Two hex digits make a byte, so the client must receive exactly the four bytes 00 33 22 11.
  control.send_line("send " + std::to_string(a.id) + " 27 00332211");
  message fog;
  ASSERT_TRUE(a.expect(27, &fog));
  EXPECT_EQ(fog.payload, (bytes{0, 0x33, 0x22, 0x11}));
  // Both lines must fail, one for a player that isn't there and one for a digit that isn't hex.
  // Their answers stay unread until the end of the test.
  control.send_line("send 40 27 00");
  control.send_line("send all 27 0g");

  // The number after the player is the disconnect code, and the rest of the line, spaces included,
  // is the reason. It arrives as a chat message from 255 before the connection closes, so the
  // player can still read it.
  control.send_line("kick " + std::to_string(a.id) + " 10 Go away now");
  message reason;
  ASSERT_TRUE(a.expect(17, &reason));
  EXPECT_EQ(reason.payload,
            (bytes{255, 2, 'G', 'o', ' ', 'a', 'w', 'a', 'y', ' ', 'n', 'o', 'w', 0}));
  for (int i = 0; i < 300 && a.connected; i++)
    a.pump(10, true);
  EXPECT_EQ(a.disconnect_code, 10);
  message left;
  ASSERT_TRUE(b.expect(20, &left));
  EXPECT_EQ(left.payload, bytes{(uint8_t)a.id});

  // A dropped player hears nothing; the others hear that it left.
  control.send_line("drop " + std::to_string(b.id));
  // A new player joining shows that the server keeps working after the drop.
  test_client c;
  ASSERT_TRUE(c.connect_and_join(server.port, 0));
  b.pump(300);
  // Still -1: unlike the kick, the drop sent this client no disconnect.
  EXPECT_EQ(b.disconnect_code, -1);

  std::string answers;
  // Reads until nothing arrives within the wait. Answers come in the order of the commands, so one
  // string checks all six; the first "ok", for "log on", was read earlier.
  for (std::string line; (line = control.read_line(500)) != "";)
    if (line[0] != '{') // log lines still on their way before "log off"
      answers += line + "\n";
  // log off, send, the two bad sends, kick, drop
  EXPECT_EQ(
      answers,
      "ok\nok\nerror: send <player|all> <id> [hex]\nerror: send <player|all> <id> [hex]\nok\nok\n");
}

// A fault is set first and shows up in the next map transfer. The territory case comes last and
// must inflate, which also shows that earlier faults don't stick.
TEST(Control, MapChangeAndFaults) {
  test_server server;
  ASSERT_TRUE(server.start(server_options{}));
  test_control control;
  ASSERT_TRUE(control.open(server.control_port));
  test_client a;
  ASSERT_TRUE(a.connect_and_join(server.port, 0));
  struct {
    const char* command;
    bool inflates;
  } cases[] = {{"corrupt", false}, {"truncate 1000", false}, {"mode territory", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    control.send_line(c.command);
    EXPECT_EQ(control.read_line(), "ok");
    // The faults need a map change to take effect, while the mode command starts a new transfer
    // itself.
    if (std::string(c.command).rfind("mode", 0) != 0) {
      control.send_line("map gen flat 2");
      EXPECT_EQ(control.read_line(), "ok");
    }
    // The transfer has to complete even for a damaged map; the damage shows only when the data is
    // inflated.
    ASSERT_TRUE(a.load_map());
    bytes map;
    EXPECT_EQ(test_inflate(a.map_data, &map), c.inflates);
  }
  // The state kept from the last transfer has the territory size and mode 1, so the mode change
  // reached the client.
  EXPECT_EQ(a.state.size(), 240u);
  EXPECT_EQ(a.state[30], 1);
  // After the map change the player has to join again.
  control.send_line("players");
  // Each player is listed as one JSON line and "ok" ends the list, so with one client connected
  // exactly two lines are read.
  json_ptr player = parse(control.read_line());
  ASSERT_TRUE(player);
  EXPECT_EQ(cJSON_GetObjectItem(player.get(), "player")->valueint, a.id);
  EXPECT_EQ(cJSON_GetObjectItem(player.get(), "joined")->valueint, 0);
  EXPECT_EQ(control.read_line(), "ok");
  control.send_line("fog 1 2 3");
  message fog;
  ASSERT_TRUE(a.expect(27, &fog));
  // The command takes red, green, blue, and the packet carries them reversed after a leading 0: 1
  // 2 3 becomes 0, 3, 2, 1.
  EXPECT_EQ(fog.payload, (bytes{0, 3, 2, 1}));
}
