/*
 * Tests the HTTP client from URL splitting up to whole transfers over loopback sockets. The URL
 * and request-text cases need no server; the others start a transfer, drive it with finish() until
 * it stops being pending, then compare the status, header fields, body and error text left in it.
 * Answers come from the project's local server, from canned_server, which plays fixed bytes from a
 * thread, or from a socket that listens and stays silent. Tests that lower the global receive
 * limit or timeout use the HttpTransfer fixture, and a transfer is freed by the test that started
 * it.
 */
#include "net/http.h"

#include "local_server.h"
#include "net/ping.h"
#include "reset_fixture.h"

#include <chrono>
#include <cjson/cJSON.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(HttpUrl, SplitsHostPortAndPath) {
  // A host of 255 characters is the longest accepted and 256 is already refused, so these two URLs
  // test the limit from both sides. The port cases in the table do the same with 15 and 16 digits.
  std::string long_host = "http://" + std::string(256, 'h') + "/x";
  std::string longest_host = "http://" + std::string(255, 'h') + "/x";
  struct {
    std::string url;
    bool ok;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"http://127.0.0.1/serverlist.json", true, "127.0.0.1", "80", "/serverlist.json"},
      {"http://127.0.0.1:32880/news.json", true, "127.0.0.1", "32880", "/news.json"},
      {"http://localhost:8080", true, "localhost", "8080", ""},
      {"http://localhost", true, "localhost", "80", ""},
      // A colon in the path does not end the host.
      {"http://127.0.0.1/a:b", true, "127.0.0.1", "80", "/a:b"},
      {longest_host, true, nullptr, "80", "/x"},
      {long_host, false, nullptr, nullptr, nullptr},
      {"http://h:123456789012345/x", true, "h", "123456789012345", "/x"},
      {"http://h:1234567890123456/x", false, nullptr, nullptr, nullptr},
      {"http://h:/x", false, nullptr, nullptr, nullptr},
      {"http://h:80a/x", false, nullptr, nullptr, nullptr},
      {"http:///x", false, nullptr, nullptr, nullptr},
      {"https://127.0.0.1/x", false, nullptr, nullptr, nullptr},
      {"ftp://127.0.0.1/x", false, nullptr, nullptr, nullptr},
      {"127.0.0.1/x", false, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    char host[HTTP_HOST_SIZE] = "", port[HTTP_PORT_SIZE] = "";
    const char* path = nullptr;
    ASSERT_EQ(http_split_url(c.url.c_str(), host, port, &path), c.ok) << c.url;
    // A URL that cannot be split still yields a transfer: the error shows at the first poll, so a
    // caller handles it like a network failure and must free the transfer as usual.
    if (!c.ok) {
      struct http_transfer* request = http_transfer_start(c.url.c_str(), 0);
      ASSERT_NE(request, nullptr) << c.url;
      EXPECT_EQ(http_transfer_poll(request), HTTP_FAILED) << c.url;
      EXPECT_STREQ(request->error, "not a usable http:// address") << c.url;
      http_transfer_free(request);
      continue;
    }
    // A null host in the table marks the 255-character case, where only the length is compared.
    if (c.host)
      EXPECT_STREQ(host, c.host) << c.url;
    else
      EXPECT_EQ(strlen(host), 255u);
    EXPECT_STREQ(port, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
  // A null URL is refused before the output pointers are used, as they are null here too.
  EXPECT_FALSE(http_split_url(nullptr, nullptr, nullptr, nullptr));
}

TEST(HttpRequest, TextNamesPathHostAndPort) {
  // With its slash this path is 401 characters long, and the request must carry it uncut.
  std::string long_path = "/" + std::string(400, 'p');
  struct {
    std::string url;
    std::string text;
  } cases[] = {
      {"http://127.0.0.1/serverlist.json",
       "GET /serverlist.json HTTP/1.0\r\nHost: 127.0.0.1:80\r\n\r\n"},
      {"http://127.0.0.1:9/version", "GET /version HTTP/1.0\r\nHost: 127.0.0.1:9\r\n\r\n"},
      {"http://127.0.0.1:9", "GET / HTTP/1.0\r\nHost: 127.0.0.1:9\r\n\r\n"},
      {"http://127.0.0.1:9" + long_path,
       "GET " + long_path + " HTTP/1.0\r\nHost: 127.0.0.1:9\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // The value given at the start comes back unchanged in the transfer, so a caller can tell its
    // requests apart by it.
    struct http_transfer* request = http_transfer_start(c.url.c_str(), 42);
    ASSERT_NE(request, nullptr) << c.url;
    // The text is built from request_length, so a wrong length fails here even when the characters
    // are right.
    EXPECT_EQ(std::string(request->request, request->request_length), c.text);
    EXPECT_EQ(request->value, 42);
    EXPECT_EQ(request->status, HTTP_PENDING);
    // This transfer was never polled: freeing one that is still pending is allowed.
    http_transfer_free(request);
  }
}

// Polls the way the browser does, once a "frame", until the request is not pending.
int finish(struct http_transfer* request) {
  // A transfer that never ends must fail the test, not hang it. After 20 seconds the loop stops
  // and the status returned is still HTTP_PENDING, which the callers' comparisons reject.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (http_transfer_poll(request) == HTTP_PENDING && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The result is read from the transfer and not from the last poll, so the field is tested along
  // with the return value.
  return request->status;
}

// The limits the tests shorten are put back after each.
using HttpTransfer = ResetTest;

TEST_F(HttpTransfer, LocalServerDocuments) {
  local_server server;
  server.start(true);
  // The port is asked for after start(), once the server is running.
  std::string base = "http://127.0.0.1:" + std::to_string(server_http_port());

  struct http_transfer* version = http_transfer_start((base + "/version").c_str(), 0);
  ASSERT_NE(version, nullptr);
  ASSERT_EQ(finish(version), HTTP_COMPLETED);
  EXPECT_EQ(version->status_code, 200);
  EXPECT_STREQ(version->reason_phrase, "OK");
  EXPECT_STREQ(version->content_type, "text/plain");
  // The size counts the six characters of "v0.1.4" and not the zero behind them, which the string
  // comparison on the next line relies on.
  EXPECT_EQ(version->response_size, 6u);
  EXPECT_STREQ(version->response_data, "v0.1.4");
  // Polling a finished transfer again changes nothing and gives the same result, so a caller may
  // poll once too often.
  EXPECT_EQ(http_transfer_poll(version), HTTP_COMPLETED);
  http_transfer_free(version);

  // The master list, read into entries the way the browser reads it.
  struct http_transfer* list = http_transfer_start((base + "/serverlist.json").c_str(), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(finish(list), HTTP_COMPLETED);
  EXPECT_STREQ(list->content_type, "application/json");
  cJSON* array = cJSON_ParseWithLength(list->response_data, list->response_size);
  ASSERT_TRUE(cJSON_IsArray(array));
  ASSERT_EQ(cJSON_GetArraySize(array), 1);
  struct server_entry entry;
  ping_entry_from_json(cJSON_GetArrayItem(array, 0), &entry);
  // The entry is read after the JSON tree is gone, so ping_entry_from_json must leave no pointer
  // into the tree in it.
  cJSON_Delete(array);
  EXPECT_STREQ(entry.name, "Corvane local server");
  EXPECT_STREQ(entry.game_mode, "ctf");
  EXPECT_STREQ(entry.country, "US");
  EXPECT_EQ(entry.identifier, "zem://16777343:" + std::to_string(server_game_port()));
  EXPECT_EQ(entry.players_current, 0);
  EXPECT_EQ(entry.players_max, 32);
  // No ping has been measured yet, which the list shows as -1.
  EXPECT_EQ(entry.ping, -1);
  http_transfer_free(list);

  // A 404 fails although its body arrived.
  struct http_transfer* missing = http_transfer_start((base + "/nothing").c_str(), 0);
  ASSERT_NE(missing, nullptr);
  ASSERT_EQ(finish(missing), HTTP_FAILED);
  EXPECT_EQ(missing->status_code, 404);
  EXPECT_STREQ(missing->reason_phrase, "Not Found");
  EXPECT_STREQ(missing->response_data, "not found\n");
  // The error text is put together from the status code and the reason phrase.
  EXPECT_STREQ(missing->error, "status 404 Not Found");
  http_transfer_free(missing);
}

// A one-connection server on a free loopback port: reads the request up to its blank line,
// answers with fixed bytes and closes.
struct canned_server {
  int listener = -1;
  int port = 0;
  // Written by the server thread without a lock, so it may be read only after that thread is
  // joined; received() sees to that.
  std::string request;
  std::thread thread;

  // The socket listens before the thread starts. A client may therefore connect as soon as the
  // constructor returns: the system queues the connection until accept() takes it.
  explicit canned_server(std::string response) {
    listener = loopback_socket(SOCK_STREAM, &port);
    EXPECT_GE(listener, 0);
    EXPECT_EQ(listen(listener, 1), 0);
    // The response is captured by copy because the parameter is gone once the constructor returns.
    // The thread also keeps this pointer, so the object must stay where it is until the join.
    thread = std::thread([this, response] {
      struct pollfd entry = {listener, POLLIN, 0};
      // If no client connects, the thread gives up after 20 seconds, so the join in the destructor
      // cannot wait forever.
      if (poll(&entry, 1, 20000) != 1)
        return;
      int fd = accept(listener, nullptr, nullptr);
      char buffer[1024];
      ssize_t n;
      // The search covers all that has arrived so far, so a blank line split over two reads is
      // still found. A client that closes early, or a read error, ends the loop as well.
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = recv(fd, buffer, sizeof(buffer), 0)) > 0)
        request.append(buffer, (size_t)n);
      size_t sent = 0;
      // One send may take only part of a large response, so the rest is sent from where it
      // stopped. MSG_NOSIGNAL turns a client that has already closed into an error return; without
      // it SIGPIPE would end the test program.
      while (sent < response.size() &&
             (n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL)) > 0)
        sent += (size_t)n;
      // Closing marks the end of the body for responses without a Content-Length.
      close(fd);
    });
  }
  ~canned_server() {
    // The thread is joined first because it uses the listener, and because destroying a
    // std::thread that is still joinable terminates the program.
    received();
    close(listener);
  }
  // What the client sent, once the server is done.
  const std::string& received() {
    // A test may call this before the destructor does; the second call finds nothing to join and
    // just returns the text.
    if (thread.joinable())
      thread.join();
    return request;
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/doc";
  }
};

TEST_F(HttpTransfer, ResponsesAreJudgedByTheirHeader) {
  struct {
    const char* name;
    // A std::string, because one response holds a NUL. Its length is given by hand: 15 characters
    // of status line, 4 of line ends and 3 of body make 22.
    std::string response;
    int status;
    // The code is 0 where the header could not be read. A body cut short keeps its 200 although
    // the transfer fails, so the code alone does not tell success.
    int code;
    const char* reason;
    const char* type;
    std::string body;
    const char* error;
  } cases[] = {
      {"plain", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", HTTP_COMPLETED, 200,
       "OK", "text/plain", "hello", ""},
      {"no reason, any-case name", "HTTP/1.1 204\r\ncontent-type:  a/b\r\n\r\n", HTTP_COMPLETED,
       204, "", "a/b", "", ""},
      {"body with a NUL", std::string("HTTP/1.0 200 OK\r\n\r\na\0b", 22), HTTP_COMPLETED, 200, "OK",
       "", std::string("a\0b", 3), ""},
      {"declared length cuts", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcd", HTTP_COMPLETED,
       200, "OK", "", "ab", ""},
      {"redirect", "HTTP/1.0 301 Moved Permanently\r\n\r\n", HTTP_FAILED, 301, "Moved Permanently",
       "", "", "status 301 Moved Permanently"},
      {"error without reason", "HTTP/1.0 503\r\n\r\n", HTTP_FAILED, 503, "", "", "", "status 503"},
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", HTTP_FAILED, 200, "OK", "",
       "", "response cut short"},
      {"no end of header", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", HTTP_FAILED, 0, "",
       "", "", "bad response"},
      {"not HTTP", "hello world\r\n\r\nbody", HTTP_FAILED, 0, "", "", "", "bad response"},
      {"no status code", "HTTP/1.0 OK\r\n\r\n", HTTP_FAILED, 0, "", "", "", "bad response"},
      {"nothing", "", HTTP_FAILED, 0, "", "", "", "empty response"},
  };
  // A declared length decides how much body counts: with 2 declared and "abcd" sent the transfer
  // completes with "ab", with 10 declared and "abc" sent it fails. Without a declared length the
  // body runs to the close.
  for (const auto& c : cases) {
    canned_server server(c.response);
    struct http_transfer* request = http_transfer_start(server.url().c_str(), 0);
    ASSERT_NE(request, nullptr) << c.name;
    EXPECT_EQ(finish(request), c.status) << c.name;
    EXPECT_EQ(request->status_code, c.code) << c.name;
    EXPECT_STREQ(request->reason_phrase, c.reason) << c.name;
    EXPECT_STREQ(request->content_type, c.type) << c.name;
    EXPECT_STREQ(request->error, c.error) << c.name;
    // The body is compared only for completed transfers. Even an empty one, as with the 204, has a
    // buffer that is not null.
    if (c.status == HTTP_COMPLETED) {
      ASSERT_NE(request->response_data, nullptr) << c.name;
      EXPECT_EQ(std::string(request->response_data, request->response_size), c.body) << c.name;
      // A zero follows the body, outside the counted size, so text can be used as a C string.
      EXPECT_EQ(request->response_data[request->response_size], 0) << c.name;
    }
    http_transfer_free(request);
    // The request is compared after received() has joined the server thread, which is what makes
    // reading it here correct.
    EXPECT_EQ(server.received(),
              "GET /doc HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n")
        << c.name;
  }
}

TEST_F(HttpTransfer, LargeBodyArrivesWholeAndTooLargeFails) {
  // A letter at every 997th byte marks the position: byte 0 is 'a', byte 997 is 'j' (997 % 26 =
  // 9), byte 1994 is 's'. A piece lost, repeated or swapped on the way moves these marks and fails
  // the comparison.
  std::string body(300000, 'x');
  for (size_t i = 0; i < body.size(); i += 997)
    body[i] = (char)('a' + i % 26);
  std::string response = "HTTP/1.0 200 OK\r\n\r\n" + body;
  {
    canned_server server(response);
    struct http_transfer* request = http_transfer_start(server.url().c_str(), 0);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(finish(request), HTTP_COMPLETED);
    EXPECT_EQ(std::string(request->response_data, request->response_size), body);
    http_transfer_free(request);
  }
  // The same response that just completed must now fail, so the lowered limit is the only
  // difference.
  http_receive_limit = 100000;
  {
    canned_server server(response);
    struct http_transfer* request = http_transfer_start(server.url().c_str(), 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(finish(request), HTTP_FAILED);
    EXPECT_STREQ(request->error, "response larger than 100000 bytes");
    // The buffer may pass the limit by one step of 4096 bytes and one more byte, 104097 in all. It
    // must not have grown to the 300019 bytes of the whole response.
    EXPECT_LE(request->buffer_size, http_receive_limit + 4096 + 1);
    // The server thread may still be sending the rest at this point, and its destructor joins it
    // at the end of the block, so the transfer is freed first.
    http_transfer_free(request);
  }
}

TEST_F(HttpTransfer, RefusedConnectionFails) {
  // A port that was just free: nothing listens there.
  int port = 0;
  int fd = loopback_socket(SOCK_STREAM, &port);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  struct http_transfer* request = http_transfer_start(url.c_str(), 0);
  // Starting succeeds even here; the refusal comes out through polling.
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(finish(request), HTTP_FAILED);
  EXPECT_STREQ(request->error, "connection refused");
  http_transfer_free(request);
}

// The tests are built with addresses of their own: by default every download goes to a port of
// 127.0.0.1 below those any test's server is given, where nothing answers, and no LAN discovery
// goes out. No test meets a server it did not start, such as a game at the build's addresses.
TEST_F(HttpTransfer, TheTestsDefaultAddressesLeadNowhere) {
  for (const char* url : {settings.master_list_url, settings.version_url, settings.news_url,
                          settings.download_url, settings.news_page_url}) {
    char host[HTTP_HOST_SIZE], port[HTTP_PORT_SIZE];
    const char* path;
    ASSERT_TRUE(http_split_url(url, host, port, &path)) << url;
    EXPECT_STREQ(host, "127.0.0.1") << url;
    EXPECT_LT(atoi(port), 1024) << url;
    struct http_transfer* request = http_transfer_start(url, 0);
    EXPECT_EQ(finish(request), HTTP_FAILED) << url;
    EXPECT_STREQ(request->error, "connection refused") << url;
    http_transfer_free(request);
  }
  EXPECT_STREQ(settings.lan_broadcast, "");
}
// A server that takes the connection and never answers: the request gives up in time.
TEST_F(HttpTransfer, SilentServerTimesOut) {
  int port = 0;
  int listener = loopback_socket(SOCK_STREAM, &port);
  ASSERT_GE(listener, 0);
  // The test never accepts. The system completes the connection from the listen queue, so the
  // client connects, sends its request and then waits for an answer.
  ASSERT_EQ(listen(listener, 1), 0);
  // Set before the transfer starts, so that its whole life falls under the short timeout.
  http_timeout_seconds = 0.3F;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  struct http_transfer* request = http_transfer_start(url.c_str(), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(request), HTTP_FAILED);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_STREQ(request->error, "timed out");
  // The clock here is started just after the transfer, so the measured time can fall a little
  // short of 0.3 seconds. The upper bound leaves room for a slow machine and is still far below
  // the 20 seconds after which finish() gives up.
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 5.0);
  http_transfer_free(request);
  close(listener);
}

} // namespace
