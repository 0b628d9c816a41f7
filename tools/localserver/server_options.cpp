// The command line of localserver.
#include "server.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds the help text and turns the command line into a server_options. The parser walks the
// arguments once and writes each accepted value straight over what the caller put there, so
// defaults must be set before the call and a repeated option takes its last value. Two small
// helpers check numbers and colours and write their result only on success. Ranges and defaults
// named in the text are not derived from the code, so both have to be changed together.
static const char usage[] =
    "usage: localserver [options]\n"
    "A game server on 127.0.0.1 for local play and scripted tests.\n"
    "\n"
    "connection\n"
    "  --port N             game port, also answers HELLO and HELLOLAN pings (32887; 0 any)\n"
    "  --max-players N      players at most, 1 to 32 (32)\n"
    "  --refuse-v3          close connections asking for version 3 with code 3\n"
    "  --refuse-all CODE    close every connection with this disconnect code\n"
    "map\n"
    "  --map FILE           serve this .vxl file\n"
    "  --kind KIND          otherwise generate one: flat, hills, islands, water (hills)\n"
    "  --seed N             seed of the generated map (7)\n"
    "  --map-name NAME      name announced with the map (the file's name or the kind)\n"
    "  --short-map-start    announce the map with its size alone, without CRC-32 and name\n"
    "  --no-cache-skip      send the chunks even when the client has the map cached\n"
    "  --cache-wait S       seconds to wait for the client's cache answer (5)\n"
    "game\n"
    "  --mode MODE          intel or territory (intel)\n"
    "  --team1 NAME         name of team 1 (Blue), at most 10 characters\n"
    "  --team2 NAME         name of team 2 (Green)\n"
    "  --team1-color RRGGBB colour of team 1 (2C75B3)\n"
    "  --team2-color RRGGBB colour of team 2 (89B32C)\n"
    "  --fog RRGGBB         fog colour (80E8FF)\n"
    "  --respawn-time S     seconds from death to respawn (5)\n"
    "  --capture-limit N    intel captures that win (10)\n"
    "  --entries25          world updates with 25-byte entries that carry the player id\n"
    "  --handshake          send a handshake to each client after its map and log the return\n"
    "  --version-request    ask each client for its version and log the answer\n"
    "  --ext-info           send the extension list to each client and log its answer\n"
    "documents\n"
    "  --http-port N        HTTP port of the master list, version and news (32880; 0 any; -1 "
    "none)\n"
    "  --name TEXT          server name in the master list and the LAN answer\n"
    "                       (Corvane local server)\n"
    "  --version-text TEXT  body of /version (v0.1.4)\n"
    "  --country CC         country code in the master list (US)\n"
    "control\n"
    "  --control-port N     control channel on this TCP port of 127.0.0.1 (none; 0 any)\n"
    "  --control-stdin      control channel on standard input, answers on standard output\n"
    "  --log FILE           write every received message as a JSON line to FILE\n"
    "  --quiet              log only errors\n"
    "  --help               this text\n"
    "\n"
    "Control commands (one per line; each answers \"ok\" or \"error: ...\"):\n"
    "  send <player|all> <id> [hex]   kick <player> <code> [reason]   drop <player>\n"
    "  kill <player> [type] [killer]   map [file <path> | gen <kind> <seed>]   mode "
    "intel|territory\n"
    "  fog <r> <g> <b>   corrupt   truncate <bytes>   stall <bytes>   set <option> <value>\n"
    "  players   log on|off   help   quit\n"
    "\n"
    "Log lines (--log and \"log on\"), one JSON object each:\n"
    "  {\"time\":s,\"player\":n,\"id\":n,\"payload\":\"hex\"}      a message received, without its "
    "id byte\n"
    "  {\"time\":s,\"player\":n,\"event\":\"connect\",\"value\":version}  also join (value: "
    "team),\n"
    "                                           leave, refused (player -1)\n"
    "Readiness: the game port answers \"HELLO\" with \"HI\" once the server runs.\n";

// The text has static storage; the caller must not free it.
const char* server_usage() {
  return usage;
}

// Accepts a whole number from low to high, both included. Base 0 lets strtol read prefixes, so
// 0x10 is 16 and 010 is 8.
static bool number(const char* text, long low, long high, long* out) {
  char* end;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long v = strtol(text, &end, 0);
  // The empty string needs its own test, because there the end pointer also stands on a
  // terminator. Trailing text as in 12x fails on *end.
  if (!*text || *end || errno || v < low || v > high)
    return false;
  *out = v;
  return true;
}

static bool color(const char* text, uint8_t* out) {
  // The length is fixed so that short forms such as FFF are refused instead of being read as
  // 000FFF.
  if (strlen(text) != 6)
    return false;
  char* end;
  unsigned long v = strtoul(text, &end, 16);
  if (*end)
    return false;
  // Stored red first: 2C75B3 gives 2C, 75, B3.
  out[0] = (uint8_t)(v >> 16), out[1] = (uint8_t)(v >> 8), out[2] = (uint8_t)v;
  return true;
}

// Returns 1 to go on, 0 after an error was printed and 2 after the help. Options before a faulty
// one have already been written to o when it returns 0.
int server_parse_options(int argc, char** argv, struct server_options* o) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // Looks one argument ahead without taking it; the index moves past it only at the end of the
    // loop, if the option used it.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long v;
    bool used = true; // the option took the next argument
    // Options without a value are compared first, so that they also work as the last argument,
    // where value is null.
    if (!strcmp(a, "--help")) {
      fputs(usage, stdout);
      return 2;
    } else if (!strcmp(a, "--refuse-v3")) {
      o->refuse_v3 = true, used = false;
    } else if (!strcmp(a, "--short-map-start")) {
      o->map_crc = false, used = false;
    } else if (!strcmp(a, "--no-cache-skip")) {
      o->cache_skip = false, used = false;
    } else if (!strcmp(a, "--entries25")) {
      o->entries25 = true, used = false;
    } else if (!strcmp(a, "--handshake")) {
      o->handshake = true, used = false;
    } else if (!strcmp(a, "--version-request")) {
      o->version_request = true, used = false;
    } else if (!strcmp(a, "--ext-info")) {
      o->ext_info = true, used = false;
    } else if (!strcmp(a, "--control-stdin")) {
      o->control_stdin = true, used = false;
    } else if (!strcmp(a, "--quiet")) {
      o->quiet = true, used = false;
    } else if (!value) {
      // From here on value is not null, which the comparisons and helpers below depend on. An
      // unknown option in last place also ends here.
      fprintf(stderr, "localserver: unknown option or missing value: %s\n", a);
      return 0;
    } else if (!strcmp(a, "--port") && number(value, 0, 65535, &v)) {
      // When the range check fails, the chain goes on and no later name matches, so --port 70000
      // reaches the last branch and is reported with its value.
      o->port = (int)v;
    } else if (!strcmp(a, "--http-port") && number(value, -1, 65535, &v)) {
      // The lower limit is -1 here because that turns the HTTP listener off, while 0 lets the
      // system pick a port.
      o->http_port = (int)v;
    } else if (!strcmp(a, "--control-port") && number(value, -1, 65535, &v)) {
      o->control_port = (int)v;
    } else if (!strcmp(a, "--max-players") && number(value, 1, 32, &v)) {
      // The upper limit equals SERVER_SLOTS, the size of the player table; raising one calls for
      // the other.
      o->max_players = (int)v;
    } else if (!strcmp(a, "--refuse-all") && number(value, 0, 0x7FFFFFFF, &v)) {
      o->refuse_all = (int)v;
    } else if (!strcmp(a, "--map")) {
      o->map_path = value;
    } else if (!strcmp(a, "--kind")) {
      o->map_kind = value;
    } else if (!strcmp(a, "--seed") && number(value, 0, 0xFFFFFFFFL, &v)) {
      // The range check has already bounded the value to 32 bits, so the cast loses nothing.
      o->map_seed = (uint32_t)v;
    } else if (!strcmp(a, "--map-name")) {
      o->map_name = value;
    } else if (!strcmp(a, "--cache-wait") && number(value, 0, 3600, &v)) {
      o->cache_wait = (double)v;
    } else if (!strcmp(a, "--mode") && (!strcmp(value, "intel") || !strcmp(value, "territory"))) {
      // Gives 0 for intel and 1 for territory, the numbers srv.mode is tested against and sent as.
      o->mode = !strcmp(value, "territory");
    } else if (!strcmp(a, "--team1") && strlen(value) <= 10) {
      // The limit counts bytes, not letters, and matches the 10-byte name field of the state data.
      o->team_names[0] = value;
    } else if (!strcmp(a, "--team2") && strlen(value) <= 10) {
      o->team_names[1] = value;
    } else if (!strcmp(a, "--team1-color") && color(value, o->team_colors[0])) {
    } else if (!strcmp(a, "--team2-color") && color(value, o->team_colors[1])) {
    } else if (!strcmp(a, "--fog") && color(value, o->fog)) {
    } else if (!strcmp(a, "--respawn-time") && number(value, 0, 255, &v)) {
      o->respawn_time = (int)v;
    } else if (!strcmp(a, "--capture-limit") && number(value, 1, 255, &v)) {
      // 255 is the most that fits the single byte the state data has for the limit.
      o->capture_limit = (int)v;
    } else if (!strcmp(a, "--name")) {
      o->name = value;
    } else if (!strcmp(a, "--version-text")) {
      o->version_text = value;
    } else if (!strcmp(a, "--country")) {
      o->country = value;
    } else if (!strcmp(a, "--log")) {
      o->log_path = value;
    } else {
      // Reached by unknown names and by known ones whose value was refused. The colour options
      // have empty branches above because color writes into o itself.
      fprintf(stderr, "localserver: bad option or value: %s %s\n", a, value);
      return 0;
    }
    // Skips the value, so it is not read as an option even when it starts with dashes.
    if (used)
      i++;
  }
  return 1;
}
