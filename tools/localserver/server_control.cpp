// The control channel: text commands, one per line, over TCP on 127.0.0.1 or standard input,
// through which tests script the server; and the log of what the clients sent.
#include "core/log.h"
#include "server_internal.h"
#include "vxlgen.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Keeps a list of connections, each with an input and an output buffer, and drives them without
// blocking. The server's loop gets the descriptors to wait on from server_control_poll_fds, then
// server_control_handle accepts, reads, runs complete lines, sends and removes what is closed.
// Each line goes through server_control_line, which acts on the shared srv state or calls the
// game's functions and appends its answer to a string. Log lines from server_control_log join the
// same output buffers as the answers, so one connection can carry both. server_control_init has to
// come first, as it creates the listener and the standard input entry.
int server_listen_tcp(int port);
int server_tcp_port(int fd);

// One source of commands. Both kinds live in the same list and differ only by fd.
struct control_connection {
  int fd; // -1: standard input, answered on standard output
  // in holds received bytes that do not yet form a complete line; out holds bytes not yet written,
  // which may span several passes.
  std::string in, out;
  bool log;
  // Only a mark: the last loop of server_control_handle closes and erases, so other code can set
  // it while walking the list.
  bool closed;
};

// In bytes, 1 MiB for an unfinished line and 64 MiB for unread output. The connection count
// includes the standard input entry.
enum { CONTROL_LINE_LIMIT = 1 << 20, CONTROL_OUT_LIMIT = 64 << 20, CONTROL_MAX_CONNECTIONS = 16 };

static int control_listener = -1;
static std::vector<control_connection> control_connections;

// Returns 0 only when the port cannot be bound; with the TCP channel switched off it still
// succeeds, with or without standard input.
int server_control_init() {
  if (srv.options.control_stdin)
    control_connections.push_back({-1, "", "", false, false});
  if (srv.options.control_port < 0)
    return 1;
  control_listener = server_listen_tcp(srv.options.control_port);
  if (control_listener < 0) {
    log_error("cannot bind the control port %d on 127.0.0.1", srv.options.control_port);
    return 0;
  }
  return 1;
}

// Leaves the list empty and the listener at -1, so a repeated call closes nothing twice. Standard
// input is not closed.
void server_control_shutdown() {
  for (control_connection& c : control_connections)
    if (c.fd >= 0)
      close(c.fd);
  control_connections.clear();
  if (control_listener >= 0)
    close(control_listener);
  control_listener = -1;
}

int server_control_port() {
  return server_tcp_port(control_listener);
}

bool server_control_logging() {
  if (srv.log_file)
    return true;
  for (const control_connection& c : control_connections)
    if (c.log)
      return true;
  return false;
}

void server_control_log(const std::string& line) {
  if (srv.log_file) {
    fputs(line.c_str(), srv.log_file);
    fputc('\n', srv.log_file);
    // Flushed line by line, so a test can read the file while the server is still running.
    fflush(srv.log_file);
  }
  for (control_connection& c : control_connections)
    if (c.log) {
      // Checked before appending, so the buffer stops growing here. The connection itself goes
      // away in the next server_control_handle.
      if (c.out.size() + line.size() > CONTROL_OUT_LIMIT) {
        c.closed = true; // a reader that never reads is let go
        continue;
      }
      c.out += line;
      c.out += '\n';
    }
}

// Splits off the next blank-separated word.
static std::string next_word(const char** text) {
  // Moves *text just past the word, so successive calls walk through the arguments. At the end of
  // the line it returns an empty string however often it is called, which is how optional
  // arguments show up as missing.
  const char* s = *text;
  while (*s == ' ' || *s == '\t')
    s++;
  const char* start = s;
  while (*s && *s != ' ' && *s != '\t')
    s++;
  *text = s;
  return std::string(start, (size_t)(s - start));
}

// Accepts the whole word or nothing, and leaves *out untouched on failure, so a default set by the
// caller survives. Base 0 lets strtol read "0x10" as 16 and "010" as 8.
static bool parse_int(const std::string& word, long low, long high, long* out) {
  if (word.empty())
    return false;
  char* end;
  // strtol reports overflow only through errno and never resets it, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long v = strtol(word.c_str(), &end, 0);
  // *end is nonzero when something follows the digits, as in "12a".
  if (*end || errno || v < low || v > high)
    return false;
  *out = v;
  return true;
}

// Two digits make a byte, high one first: "2c" gives 2 * 16 + 12 = 44. An empty word succeeds with
// no bytes, so a message can be sent without payload. On a bad digit the bytes before it stay in
// out.
static bool parse_hex(const std::string& word, std::vector<uint8_t>* out) {
  if (word.size() % 2)
    return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; k++) {
      char c = word[i + k];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0)
        return false;
      v = v * 16 + digit;
    }
    out->push_back((uint8_t)v);
  }
  return true;
}

// The range check must come first, because its result indexes srv.players. For an empty slot this
// fails although *out has been written.
static bool parse_player(const std::string& word, long* out) {
  return parse_int(word, 0, SERVER_SLOTS - 1, out) && srv.players[*out].present;
}

static bool parse_switch(const std::string& word, bool* out) {
  if (word == "on" || word == "1")
    *out = true;
  else if (word == "off" || word == "0")
    *out = false;
  else
    return false;
  return true;
}

// Names are printable ASCII; quotes and backslashes need escaping in JSON.
static std::string json_escape(const char* text) {
  std::string out;
  for (const char* c = text; *c; c++) {
    if (*c == '"' || *c == '\\')
      out += '\\';
    out += *c;
  }
  return out;
}

static void list_players(std::string* out) {
  for (int i = 0; i < SERVER_SLOTS; i++) {
    const struct server_player* p = &srv.players[i];
    if (!p->present)
      continue;
    // A name of up to 15 characters can double to 30 when every one needs a backslash.
    char line[256];
    snprintf(line, sizeof line,
             "{\"player\":%d,\"name\":\"%s\",\"team\":%d,\"weapon\":%d,\"joined\":%d,\"alive\":%d,"
             "\"hp\":%d,\"blocks\":%d,\"kills\":%u,\"map\":%d,\"x\":%.2f,\"y\":%.2f,\"z\":%.2f}\n",
             i, json_escape(p->name).c_str(), p->team, p->weapon, p->joined, p->alive, p->hp,
             p->blocks, p->kills, p->map_state, p->pos[0], p->pos[1], p->pos[2]);
    *out += line;
  }
}

// Options that can change while running.
static bool set_option(const std::string& name, const char* rest) {
  struct server_options& o = srv.options;
  while (*rest == ' ')
    rest++;
  // Taken before the value is split into words, as this text may contain blanks.
  if (name == "version-text") {
    o.version_text = rest;
    return true;
  }
  std::string value = next_word(&rest);
  long v;
  bool b;
  // A number that fails its range falls on to parse_switch and is refused there ("respawn-time
  // 300"). "respawn-time on" passes parse_switch but matches no switch name, so it ends in the
  // last else.
  if (name == "respawn-time" && parse_int(value, 0, 255, &v))
    o.respawn_time = (int)v;
  else if (name == "refuse-all" && parse_int(value, -1, 0x7FFFFFFF, &v))
    o.refuse_all = (int)v;
  else if (!parse_switch(value, &b))
    return false;
  else if (name == "refuse-v3")
    o.refuse_v3 = b;
  else if (name == "map-crc")
    o.map_crc = b;
  else if (name == "cache-skip")
    o.cache_skip = b;
  else if (name == "entries25")
    o.entries25 = b;
  else if (name == "handshake")
    o.handshake = b;
  else if (name == "version-request")
    o.version_request = b;
  else if (name == "ext-info")
    o.ext_info = b;
  else
    return false;
  return true;
}

static const char control_help[] =
    "send <player|all> <id> [payload hex]   a raw message\n"
    "kick <player> <code> [reason]          reason as a system chat from 255, then disconnect\n"
    "drop <player>                          forget the player without a disconnect\n"
    "kill <player> [type] [killer]          kill with that kill type (default 4, a fall)\n"
    "map [file <path> | gen <kind> <seed>]  change (or restart) the map for everyone\n"
    "mode intel|territory                   change the mode; restarts the map\n"
    "fog <red> <green> <blue>               fog colour to everyone\n"
    "corrupt                                garble the next map stream\n"
    "truncate <bytes>                       end the next map stream after that many bytes\n"
    "stall <bytes>                          stop the next map stream there, without state data\n"
    "set <option> <value>                   refuse-v3, refuse-all, map-crc, cache-skip, "
    "entries25,\n"
    "                                       handshake, version-request, ext-info, respawn-time,\n"
    "                                       version-text\n"
    "players                                one JSON line per player\n"
    "log on|off                             stream the message log to this connection\n"
    "quit                                   stop the server\n";

// Failing branches append an error line and return; the others reach the "ok" at the end, which
// also closes a multi-line answer such as that of "players". Blank lines and # comments get no
// answer at all, so a script must not wait for one.
void server_control_line(const char* line, std::string* out) {
  const char* rest = line;
  std::string command = next_word(&rest);
  long player, v;
  if (command.empty() || command[0] == '#')
    return;
  if (command == "help") {
    *out += control_help;
  } else if (command == "send") {
    std::string who = next_word(&rest);
    std::vector<uint8_t> payload;
    // The || chain runs left to right and each next_word consumes a word, so the order of the
    // tests is the order of the arguments.
    if ((who != "all" && !parse_player(who, &player)) || !parse_int(next_word(&rest), 0, 255, &v) ||
        !parse_hex(next_word(&rest), &payload)) {
      *out += "error: send <player|all> <id> [hex]\n";
      return;
    }
    if (who == "all")
      server_broadcast((uint8_t)v, payload.data(), payload.size());
    else
      server_send_now((int)player, (uint8_t)v, payload.data(), payload.size());
  } else if (command == "kick") {
    long code;
    if (!parse_player(next_word(&rest), &player) ||
        !parse_int(next_word(&rest), 0, 0x7FFFFFFF, &code)) {
      *out += "error: kick <player> <code> [reason]\n";
      return;
    }
    // The rest of the line is the reason, blanks included; it may be empty.
    while (*rest == ' ')
      rest++;
    server_kick((int)player, (int)code, rest);
  } else if (command == "drop") {
    if (!parse_player(next_word(&rest), &player)) {
      *out += "error: drop <player>\n";
      return;
    }
    server_drop((int)player);
  } else if (command == "kill") {
    bool ok = parse_player(next_word(&rest), &player);
    std::string type = next_word(&rest), by = next_word(&rest);
    // Without further words the player kills itself by a fall: "kill 3" gives victim 3, killer 3.
    // "kill 3 0 5" gives type 0 and killer 5. The killer's slot is only checked for range, not for
    // a present player.
    long killer = player;
    v = PROTOCOL_KILL_FALL;
    if (!ok || (!type.empty() && !parse_int(type, 0, 255, &v)) ||
        (!by.empty() && !parse_int(by, 0, SERVER_SLOTS - 1, &killer))) {
      *out += "error: kill <player> [type] [killer]\n";
      return;
    }
    server_kill((int)player, (int)killer, (int)v);
  } else if (command == "map") {
    std::string how = next_word(&rest);
    // A single word, so a path cannot contain blanks.
    std::string what = next_word(&rest);
    std::string seed_word = next_word(&rest);
    long seed = 1;
    if (how == "file") {
      int loaded = server_map_load_file(what.c_str());
      if (loaded < 0) {
        *out += "error: cannot open '" + what + "'\n";
        return; // the game goes on with the map it has
      }
      if (loaded == 0) {
        *out += "error: malformed map, serving what could be read\n";
        // The partly read map has already replaced the old one, so players need a restart here
        // too; the error line then stands in place of "ok".
        server_restart_game();
        return;
      }
    } else if (how == "gen") {
      if (vxlgen_kind_from_name(what.c_str()) < 0 ||
          (!seed_word.empty() && !parse_int(seed_word, 0, 0xFFFFFFFFL, &seed))) {
        *out += "error: map gen <kind> <seed>\n";
        return;
      }
      server_map_generate(what.c_str(), (uint32_t)seed);
    } else if (!how.empty()) {
      *out += "error: map [file <path> | gen <kind> <seed>]\n";
      return;
    }
    // A bare "map" comes straight here and restarts on the map already loaded.
    server_restart_game();
  } else if (command == "mode") {
    std::string mode = next_word(&rest);
    if (mode != "intel" && mode != "territory") {
      *out += "error: mode intel|territory\n";
      return;
    }
    srv.mode = mode == "intel" ? 0 : 1;
    server_restart_game();
  } else if (command == "fog") {
    // All three are parsed before the fog changes, so a bad third value leaves the old colour
    // whole.
    long c[3];
    for (int i = 0; i < 3; i++)
      if (!parse_int(next_word(&rest), 0, 255, &c[i])) {
        *out += "error: fog <red> <green> <blue>\n";
        return;
      }
    server_set_fog((uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2]);
  } else if (command == "corrupt") {
    srv.fault_corrupt = true;
  } else if (command == "truncate" || command == "stall") {
    if (!parse_int(next_word(&rest), 0, 0x7FFFFFFF, &v)) {
      *out += "error: " + command + " <bytes>\n";
      return;
    }
    (command == "truncate" ? srv.fault_truncate : srv.fault_stall) = v;
  } else if (command == "set") {
    std::string name = next_word(&rest);
    if (!set_option(name, rest)) {
      *out += "error: set <option> <value>\n";
      return;
    }
  } else if (command == "players") {
    list_players(out);
  } else if (command == "quit") {
    // Only asks the loop to end; the "ok" below is still queued and sent in the same pass of
    // server_control_handle.
    server_stop();
  } else if (command != "log") {
    *out += "error: unknown command '" + command + "'\n";
    return;
  }
  *out += "ok\n";
}

void server_control_poll_fds(std::vector<struct pollfd>* fds) {
  if (control_listener >= 0)
    fds->push_back({control_listener, POLLIN, 0});
  // POLLOUT is asked for only with output waiting, since a socket is nearly always writable and
  // poll would otherwise return at once each time.
  for (const control_connection& c : control_connections)
    fds->push_back({c.fd < 0 ? 0 : c.fd, (short)(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
}

// Runs every complete line and keeps the tail: from "fog 1 2 3\r\nkic" it runs the fog command and
// leaves "kic" for the next read.
static void handle_lines(control_connection* c) {
  size_t start = 0, end;
  while ((end = c->in.find('\n', start)) != std::string::npos) {
    std::string line = c->in.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    start = end + 1;
    const char* rest = line.c_str();
    std::string command = next_word(&rest);
    std::string answer;
    // Switched here because server_control_line does not know which connection a line came from.
    // With a valid switch the answer is still empty, and the call below adds only the "ok".
    if (command == "log") {
      bool on;
      if (parse_switch(next_word(&rest), &on))
        c->log = on;
      else
        answer = "error: log on|off\n";
    }
    if (answer.empty())
      server_control_line(line.c_str(), &answer);
    c->out += answer;
  }
  c->in.erase(0, start);
  // Measured after the complete lines are gone, so a large batch of short commands passes and only
  // one overlong line closes the connection.
  if (c->in.size() > CONTROL_LINE_LIMIT)
    c->closed = true;
}

void server_control_handle() {
  // At the limit, newcomers are left in the listener's queue until a connection goes away.
  while (control_listener >= 0 && control_connections.size() < CONTROL_MAX_CONNECTIONS) {
    int fd = accept4(control_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      break;
    control_connections.push_back({fd, "", "", false, false});
  }
  for (size_t i = 0; i < control_connections.size(); i++) {
    control_connection* c = &control_connections[i];
    char buffer[4096];
    if (c->fd < 0) {
      struct pollfd in = {0, POLLIN, 0};
      // Descriptor 0 may block, so a zero timeout asks first and a single read follows; the
      // sockets below are non-blocking and are read until empty.
      if (poll(&in, 1, 0) > 0) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n > 0)
          c->in.append(buffer, (size_t)n);
        else
          c->closed = true; // standard input ended: stop reading it
      }
    } else {
      ssize_t n;
      while ((n = recv(c->fd, buffer, sizeof buffer, 0)) > 0)
        c->in.append(buffer, (size_t)n);
      // Zero means the client finished sending. Lines it sent before that are still run, and one
      // attempt is made to send their answers before removal.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        c->closed = true;
    }
    handle_lines(c);
    c = &control_connections[i];
    if (!c->out.empty()) {
      // MSG_NOSIGNAL turns a vanished client into an error return; without it SIGPIPE could end
      // the whole server. What a partial write leaves stays in out for the next pass.
      ssize_t n = c->fd < 0 ? write(1, c->out.data(), c->out.size())
                            : send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
      if (n > 0)
        c->out.erase(0, (size_t)n);
      else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        c->closed = true, c->out.clear();
    }
  }
  for (size_t i = 0; i < control_connections.size();) {
    control_connection& c = control_connections[i];
    // A closed socket goes even with output left, while the standard input entry stays until its
    // answers have been written.
    if (c.closed && (c.out.empty() || c.fd >= 0)) {
      if (c.fd >= 0)
        close(c.fd);
      // The next entry moves into place i, so the index advances only when nothing was erased.
      control_connections.erase(control_connections.begin() + (long)i);
    } else {
      i++;
    }
  }
}
