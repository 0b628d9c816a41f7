// tracereplay: plays what a recorded server sent to one of its clients to the next client that
// connects, line by line at the recorded pace (or faster), and ignores what the client says.
// A recording has one line per message: "<ms> <client> <hex bytes, id byte first>".
#include <enet/enet.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Replays one client's recorded messages over ENet to whoever connects on loopback. read_trace
// loads that client's lines into memory before the port opens, main waits for a client, and each
// line is sent when its time since the first kept line, divided by the speed, has passed. While
// waiting, main runs serve, which handles network events and sets or clears the caller's peer
// pointer; a client that leaves ends the replay.
static const char usage[] =
    "usage: tracereplay --trace FILE --client N [options]\n"
    "Plays the messages a recorded server sent to client N to the next client that connects\n"
    "on 127.0.0.1, at their recorded times, ignoring what the client sends.\n"
    "  --port N      game port (32887; 0 any, printed as \"port N\")\n"
    "  --from MS     start at the recording's first line for the client at or after MS\n"
    "  --speed X     play X times as fast (1)\n"
    "  --hold S      keep the connection this many seconds after the last line (30)\n";

struct line {
  double ms;
  std::vector<uint8_t> bytes;
};

// Returns false only when the file cannot be opened. Reading stops at the first line that does not
// fit the format and keeps the lines before it, and a message with an odd number of digits is
// skipped.
static bool read_trace(const char* path, int client, double from, std::vector<line>* out) {
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "tracereplay: cannot read %s: %s\n", path, strerror(errno));
    return false;
  }
  // The buffer holds 8388608 characters and the scan takes at most 8388607, which leaves room for
  // the terminating zero.
  std::string hex(8 << 20, '\0');
  double ms;
  int who;
  while (fscanf(f, "%lf %d %8388607s", &ms, &who, hex.data()) == 3) {
    size_t n = strlen(hex.c_str());
    if (who != client || ms < from || n < 2 || n % 2)
      continue;
    line l = {ms, {}};
    for (size_t k = 0; k < n; k += 2) {
      char byte[3] = {hex[k], hex[k + 1], 0};
      l.bytes.push_back((uint8_t)strtoul(byte, nullptr, 16));
    }
    out->push_back(std::move(l));
  }
  fclose(f);
  return true;
}

// Serves events for this long; false when the client left.
static bool serve(ENetHost* host, ENetPeer** peer, int ms) {
  ENetEvent event;
  while (enet_host_service(host, &event, (enet_uint32)ms) > 0) {
    // Only the first event is waited for; the rest of the loop drains what is already queued, so
    // the call can return well before ms has passed.
    ms = 0;
    if (event.type == ENET_EVENT_TYPE_CONNECT && !*peer) {
      *peer = event.peer;
      printf("connected\n");
      fflush(stdout);
    } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(event.packet);
    } else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == *peer) {
      *peer = nullptr;
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  const char* trace = nullptr;
  int client = -1, port = 32887;
  double from = 0, speed = 1, hold = 30;
  for (int k = 1; k < argc; k++) {
    bool more = k + 1 < argc;
    if (strcmp(argv[k], "--trace") == 0 && more)
      trace = argv[++k];
    else if (strcmp(argv[k], "--client") == 0 && more)
      client = atoi(argv[++k]);
    else if (strcmp(argv[k], "--port") == 0 && more)
      port = atoi(argv[++k]);
    else if (strcmp(argv[k], "--from") == 0 && more)
      from = atof(argv[++k]);
    else if (strcmp(argv[k], "--speed") == 0 && more)
      speed = atof(argv[++k]);
    else if (strcmp(argv[k], "--hold") == 0 && more)
      hold = atof(argv[++k]);
    else {
      fputs(usage, strcmp(argv[k], "--help") == 0 ? stdout : stderr);
      return strcmp(argv[k], "--help") == 0 ? 0 : 1;
    }
  }
  // Written as !(speed > 0) so that NaN is refused too.
  if (!trace || client < 0 || port < 0 || port > 65535 || !(speed > 0)) {
    fputs(usage, stderr);
    return 1;
  }
  std::vector<line> lines;
  if (!read_trace(trace, client, from, &lines))
    return 1;
  if (lines.empty()) {
    fprintf(stderr, "tracereplay: no line for client %d in %s\n", client, trace);
    return 1;
  }
  if (enet_initialize() != 0)
    return 1;
  ENetAddress address = {};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = (enet_uint16)port;
  ENetHost* host = enet_host_create(&address, 1, 1, 0, 0);
  if (!host || enet_host_compress_with_range_coder(host) != 0) {
    fprintf(stderr, "tracereplay: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // With port 0 the system picks the port, so the real one is read back from the socket.
  ENetAddress bound;
  enet_socket_get_address(host->socket, &bound);
  printf("port %u\n%zu lines for client %d\n", bound.port, lines.size(), client);
  fflush(stdout);

  ENetPeer* peer = nullptr;
  while (!peer)
    serve(host, &peer, 100);
  auto start = std::chrono::steady_clock::now();
  double first = lines[0].ms;
  for (const line& l : lines) {
    for (;;) {
      double now =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      // With the first line at 5000 ms and speed 2, a line at 5600 ms is due 300 ms after the
      // client connected.
      double due = (l.ms - first) / speed;
      if (now >= due)
        break;
      // The added 1 rounds the wait up: 0.4 ms would become 0 and the loop would spin until the
      // line is due.
      if (!serve(host, &peer, (int)(due - now) + 1)) {
        printf("the client left\n");
        return 0;
      }
    }
    ENetPacket* packet =
        enet_packet_create(l.bytes.data(), l.bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer, 0, packet);
    enet_host_flush(host);
  }
  printf("replayed\n");
  fflush(stdout);
  for (int k = 0; k < (int)(hold * 10) && serve(host, &peer, 100);)
    k++;
  if (peer) {
    enet_peer_disconnect(peer, 0);
    // The disconnect is only queued above; serving sends it and gives the client up to 500 ms to
    // answer.
    serve(host, &peer, 500);
  }
  enet_host_destroy(host);
  enet_deinitialize();
  return 0;
}
