// What the server browser asks for besides the game: the ping answers on the game port and the
// documents over HTTP/1.0 (master list, version, news, download page, news page).
#include "core/log.h"
#include "server_internal.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Answers the server browser over a small non-blocking HTTP server and over datagrams on the game
// port. On each round the main loop can collect descriptors to poll and then call the handler,
// which accepts waiting clients, reads their requests and sends the answers. A connection moves
// from reading to writing when its out string is filled, and it is closed once that is sent, on
// failure or when its time is up. The JSON documents are built anew from srv for each request, and
// the LAN answer shares its fields with the master list.
struct web_connection {
  int fd;
  // An empty out means that the request is still being read; polling, eviction and the handler all
  // decide by it.
  std::string in, out;
  // Bytes of out already sent, so a partial send goes on where it stopped.
  size_t sent;
  double since;
};

// The size is checked before each read of up to 4096 bytes, so a request can reach 8191 + 4096 =
// 12287 bytes before reading stops.
enum { WEB_MAX_CONNECTIONS = 64, WEB_REQUEST_LIMIT = 8192 };
// A connection has this long to send its whole request, and this long in all to be answered:
// slow clients cannot hold the table against honest ones.
static const double WEB_REQUEST_SECONDS = 2, WEB_CONNECTION_SECONDS = 10;

static int web_listener = -1;
static std::vector<web_connection> web_connections;

// A TCP listener on 127.0.0.1; port 0 picks one.
int server_listen_tcp(int port) {
  // Must not block: server_web_handle accepts until there is nothing left and would otherwise hang
  // there.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  int one = 1;
  // Lets a restarted server bind its port while connections of the last run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&address, sizeof address) < 0 || listen(fd, 128) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Asks the socket for its port, which is the only way to learn it when port 0 was requested.
// Returns -1 when there is no socket.
int server_tcp_port(int fd) {
  struct sockaddr_in address = {};
  socklen_t length = sizeof address;
  if (fd < 0 || getsockname(fd, (struct sockaddr*)&address, &length) < 0)
    return -1;
  return ntohs(address.sin_port);
}

int server_web_init() {
  // A negative port turns the documents off, which counts as success.
  if (srv.options.http_port < 0)
    return 1;
  web_listener = server_listen_tcp(srv.options.http_port);
  if (web_listener < 0) {
    log_error("cannot bind the HTTP port %d on 127.0.0.1", srv.options.http_port);
    return 0;
  }
  return 1;
}

void server_web_shutdown() {
  for (web_connection& c : web_connections)
    close(c.fd);
  web_connections.clear();
  if (web_listener >= 0)
    close(web_listener);
  // With the list cleared and the listener at -1, a second shutdown closes nothing again.
  web_listener = -1;
}

int server_http_port() {
  return server_tcp_port(web_listener);
}

// Counts present slots, so players whose map is still loading are included.
static int player_count() {
  int n = 0;
  for (int i = 0; i < SERVER_SLOTS; i++)
    n += srv.players[i].present;
  return n;
}

static const char* mode_name() {
  return srv.mode == 0 ? "ctf" : "tc";
}

// The game address in the numeric form: the host's bytes, least significant first, 127.0.0.1.
static std::string own_identifier() {
  // Gives 127 + 16777216 = 16777343, written as one decimal number.
  uint32_t host = 127u | 0u << 8 | 0u << 16 | 1u << 24;
  return "zem://" + std::to_string(host) + ":" + std::to_string(server_game_port());
}

// Takes over the value: it is deleted here and the caller must not use it afterwards.
static std::string json_text(cJSON* value) {
  char* text = cJSON_PrintUnformatted(value);
  CHECK_ALLOCATION_ERROR(text);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(value);
  return out;
}

static void add_server_fields(cJSON* object) {
  cJSON_AddStringToObject(object, "name", srv.options.name.c_str());
  cJSON_AddStringToObject(object, "game_mode", mode_name());
  cJSON_AddStringToObject(object, "map", srv.map_name.c_str());
  cJSON_AddNumberToObject(object, "players_current", player_count());
  cJSON_AddNumberToObject(object, "players_max", srv.options.max_players);
}

std::string server_lan_json() {
  cJSON* object = cJSON_CreateObject();
  add_server_fields(object);
  return json_text(object);
}

static std::string master_list_json() {
  cJSON* list = cJSON_CreateArray();
  cJSON* object = cJSON_CreateObject();
  add_server_fields(object);
  cJSON_AddStringToObject(object, "identifier", own_identifier().c_str());
  cJSON_AddStringToObject(object, "country", srv.options.country.c_str());
  // The list owns the object from here on, so deleting the list in json_text frees both.
  cJSON_AddItemToArray(list, object);
  return json_text(list);
}

static std::string base64(const uint8_t* data, size_t length) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    // Missing bytes at the end count as zero and their characters become '='. The two bytes of HI
    // make 0x484900, which gives SEk=.
    uint32_t v = data[i] << 16 | (i + 1 < length ? data[i + 1] << 8 : 0) |
                 (i + 2 < length ? data[i + 2] : 0);
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += i + 1 < length ? table[v >> 6 & 63] : '=';
    out += i + 2 < length ? table[v & 63] : '=';
  }
  return out;
}

// A news tile: a diagonal gradient between two colours with a light frame.
static std::string tile_png(uint32_t a, uint32_t b) {
  const int w = 128, h = 64;
  std::vector<uint8_t> pixels((size_t)w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* px = &pixels[((size_t)y * w + x) * 4];
      // Runs from 0 at the top left to 253 * 255 / 256 = 252 at the bottom right; x = 64, y = 32
      // gives 127, the middle of the blend.
      int t = (x + 2 * y) * 255 / (w + 2 * h);
      bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      for (int c = 0; c < 3; c++) {
        // The lowest byte is red, the reverse of the RRGGBB options: 0xB3752C has red 2C and blue
        // B3.
        int ca = a >> (8 * c) & 255, cb = b >> (8 * c) & 255;
        px[c] = frame ? 240 : (uint8_t)((ca * (255 - t) + cb * t) / 255);
      }
      px[3] = 255;
    }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only yields the size needed; the second writes. If either
  // fails, the news item goes out with an empty image.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    return "";
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr))
    return "";
  return base64(png.data(), size);
}

static std::string news_json() {
  // Uses the port really bound, so the links also work when port 0 was requested.
  std::string page = "http://127.0.0.1:" + std::to_string(server_http_port()) + "/news";
  struct {
    const char* caption;
    std::string url;
    double tilesize;
    uint32_t color, from, to;
  } items[] = {
      {"Play on the local server", own_identifier(), 0.5, 0xFFFFFF, 0xB3752C, 0x2CB389},
      {"What is new", page, 0.25, 0x00FFFF, 0x303030, 0x8080C0},
      {"Maps of the week", page, 0.25, 0xFFFFFF, 0x2C8C2C, 0x1C3C6C},
  };
  cJSON* list = cJSON_CreateArray();
  for (auto& item : items) {
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "caption", item.caption);
    cJSON_AddStringToObject(object, "url", item.url.c_str());
    cJSON_AddNumberToObject(object, "tilesize", item.tilesize);
    cJSON_AddNumberToObject(object, "color", item.color);
    cJSON_AddStringToObject(object, "image", tile_png(item.from, item.to).c_str());
    cJSON_AddItemToArray(list, object);
  }
  return json_text(list);
}

// The body is inserted as markup, while the title appears both in the head and as the heading.
static std::string html_page(const char* title, const char* body) {
  return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title +
         "</title></head>\n<body><h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

static std::string response(int code, const char* reason, const char* type,
                            const std::string& body) {
  // The length counts the bytes of the body and has to match it exactly, since clients may stop
  // reading there.
  return "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

static std::string answer(const std::string& request) {
  if (request.compare(0, 4, "GET ") != 0)
    return response(400, "Bad Request", "text/plain", "bad request\n");
  size_t end = request.find(' ', 4);
  // If no space follows, the path ends at the carriage return, and with neither it runs to the end
  // of the request.
  if (end == std::string::npos)
    end = request.find('\r', 4);
  std::string path = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
  // The query is cut off before comparing, so /version?x=1 is answered like /version.
  size_t query = path.find('?');
  if (query != std::string::npos)
    path.resize(query);
  if (path == "/serverlist.json")
    return response(200, "OK", "application/json", master_list_json());
  if (path == "/version")
    return response(200, "OK", "text/plain", srv.options.version_text);
  if (path == "/news.json")
    return response(200, "OK", "application/json", news_json());
  if (path == "/download")
    return response(
        200, "OK", "text/html",
        html_page("Download",
                  ("<p>The newest client is " + srv.options.version_text + ".</p>").c_str()));
  if (path == "/news")
    return response(200, "OK", "text/html",
                    html_page("News", "<p>A local server is running on 127.0.0.1.</p>"));
  return response(404, "Not Found", "text/plain", "not found\n");
}

void server_web_poll_fds(std::vector<struct pollfd>* fds) {
  if (web_listener >= 0)
    fds->push_back({web_listener, POLLIN, 0});
  // Waits for writability only when there is an answer; an idle socket is nearly always writable
  // and would wake the poll at once.
  for (const web_connection& c : web_connections)
    fds->push_back({c.fd, (short)(c.out.empty() ? POLLIN : POLLOUT), 0});
}

// Reads what the connection has sent and, once its request is whole, prepares the answer;
// false when it closed or failed before sending one.
static bool web_receive(web_connection* c) {
  char buffer[4096];
  ssize_t n = 0;
  while (c->in.size() < WEB_REQUEST_LIMIT && (n = recv(c->fd, buffer, sizeof buffer, 0)) > 0)
    c->in.append(buffer, (size_t)n);
  // Zero from recv means that the peer has closed its sending side. A stop at the size limit
  // leaves n positive.
  bool closed = n == 0;
  // Headers end at a blank line, with or without carriage returns. A peer that closed after
  // sending something, or filled the limit, is answered from what has arrived.
  if (c->in.find("\r\n\r\n") != std::string::npos || c->in.find("\n\n") != std::string::npos ||
      c->in.size() >= WEB_REQUEST_LIMIT || (closed && !c->in.empty())) {
    c->out = answer(c->in);
    return true;
  }
  // Having nothing to read yet is normal and keeps the connection; other errors end it.
  return !closed && (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK);
}

// Makes room in a full table: the oldest connection that has not yet sent a whole request
// goes (one that has sent it meanwhile is answered instead); false when all are answering.
static bool web_evict_idle() {
  for (;;) {
    web_connection* oldest = nullptr;
    for (web_connection& c : web_connections)
      if (c.out.empty() && (!oldest || c.since < oldest->since))
        oldest = &c;
    if (!oldest)
      return false;
    // Reads once more before giving up on it. If the request is now complete, the connection has
    // an answer and is no longer a candidate, so the loop ends after a finite number of rounds.
    if (web_receive(oldest) && !oldest->out.empty())
      continue;
    close(oldest->fd);
    // The pointer difference is the index; the pointer is no longer valid after the erase.
    web_connections.erase(web_connections.begin() + (oldest - web_connections.data()));
    return true;
  }
}

void server_web_handle() {
  double now = server_now();
  while (web_listener >= 0) {
    int fd = accept4(web_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      break;
    // In a full table the new client is turned away only when all 64 connections have answers to
    // send.
    if (web_connections.size() >= WEB_MAX_CONNECTIONS && !web_evict_idle()) {
      close(fd);
      continue;
    }
    web_connections.push_back({fd, "", "", 0, now});
  }
  for (size_t i = 0; i < web_connections.size();) {
    web_connection& c = web_connections[i];
    bool done = now - c.since > WEB_CONNECTION_SECONDS;
    // Reads before looking at the time, so a request that is complete by now is answered even
    // after the two seconds.
    if (!done && c.out.empty())
      done = !web_receive(&c) || (c.out.empty() && now - c.since > WEB_REQUEST_SECONDS);
    if (!done && !c.out.empty()) {
      ssize_t n = 0;
      // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end
      // the process.
      while (c.sent < c.out.size() &&
             (n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL)) > 0)
        c.sent += (size_t)n;
      // A full send buffer is no failure: the rest goes out in a later round.
      if (c.sent >= c.out.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        done = true;
    }
    if (done) {
      close(c.fd);
      // The next connection moves into index i, so i stays as it is.
      web_connections.erase(web_connections.begin() + (long)i);
    } else {
      i++;
    }
  }
}

// Datagrams on the game port that are not ENet's: "HELLO" gets "HI", "HELLOLAN" the server's
// JSON description.
int server_intercept(ENetHost* host, ENetEvent* event) {
  const uint8_t* data = host->receivedData;
  size_t length = host->receivedDataLength;
  std::string reply;
  // Both lengths are compared exactly, so HELLOLAN is not taken for HELLO.
  if (length == 5 && memcmp(data, "HELLO", 5) == 0)
    reply = "HI";
  else if (length == 8 && memcmp(data, "HELLOLAN", 8) == 0)
    reply = server_lan_json();
  else
    return 0;
  ENetBuffer buffer;
  buffer.data = (void*)reply.data();
  buffer.dataLength = reply.size();
  enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
  // 1 tells ENet that the datagram is dealt with; the 0 above lets it handle the datagram as its
  // own.
  return 1;
}
