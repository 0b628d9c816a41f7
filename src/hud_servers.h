// The server browser screen: the master list with pings, the news, the version check, and
// joining a server or opening a map file.
#pragma once

#include "ping.h"
#include "texture.h"

#include <cstddef>
#include <mutex>

// The listed servers; server_list_lock guards them against the ping thread.
extern struct server_entry* server_list;
extern int server_list_count;
extern int server_players_total;
extern std::mutex server_list_lock;

struct news_item {
  char caption[65];
  char url[129];
  float tile_size;
  unsigned int color; // red | green << 8 | blue << 16
  struct texture image;
  struct news_item* next;
};

// The news of this run, once fetched.
extern struct news_item* news_list;
// Set when the newest version differs from ours.
extern int servers_outdated;
extern char server_address_input[129];

// Where the master list, the newest version and the news come from: the build settings,
// pointed elsewhere only by tests.
extern const char* servers_list_url;
extern const char* servers_version_url;
extern const char* servers_news_url;

// Opens a map file offline (the game screen is up), or starts joining the server at the
// address (the browser shows the attempt); 0 when neither could begin.
int servers_join(const char* address, const char* name);
// The ping service's handler: adds a LAN server or stores a listed server's ping, then sorts.
void servers_ping_result(const struct server_entry* entry, float seconds, const char* identifier);
// LAN servers first, then more players, then the smaller ping (unknown first), then the name.
int server_compare(const void* a, const void* b);
// Whether the typed text occurs in the server's name, address, map or mode.
bool servers_match(const struct server_entry* entry, const char* filter);

// Replaces the list by the entries of a master list document (a JSON array); -1 when the
// document is not one, else the number of entries.
int servers_parse_list(const char* text, size_t size);
// The items of a news document (a JSON array) with their images decoded but not uploaded;
// items whose image is not a PNG are left out.
struct news_item* servers_parse_news(const char* text, size_t size);
void servers_free_news(struct news_item* list);
