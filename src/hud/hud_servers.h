// The server browser screen: the master list with pings, the news, the version check, and
// joining a server or opening a map file.
#pragma once

#include "net/ping.h"
#include "platform/texture.h"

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
// The CRC-32 of the news document fetched in this run, in hex; empty until one is.
extern char news_checksum[9];
// Whether news was fetched in this run that differs from the news last shown at exit (the
// setting news_seen); then its checksum is copied to checksum (9 bytes).
bool servers_news_unseen(char* checksum);
// Set when the newest version differs from ours.
extern int servers_outdated;
// The address box, for joining: a row's click puts its address there.
extern char server_address_input[129];
// The search box, which filters the rows; it holds the setting server_filter.
extern char servers_search_input[129];
// 1 while the list shows only the favourites.
extern int servers_favourites_only;
// The latest LAN discovery round the browser asked for.
extern int servers_lan_round;

// Opens a map file offline (the game screen is up), or starts joining the server at the
// address (the browser shows the attempt); 0 when neither could begin: a path that is not one
// whole map ("Not a valid map: <path>"), a file that is not there ("No such file: <path>"), or
// text that is neither, says so in a message window over the browser and at ERROR.
int servers_join(const char* address, const char* name);
// Text that can only be a file's path: one with a '/', or ending in ".vxl", without the scheme.
bool servers_names_file(const char* text);
// The ping service's handler: adds a LAN server or stores a listed server's ping; the list is
// sorted again before it is next drawn.
void servers_ping_result(const struct server_entry* entry, float seconds, const char* identifier);
// LAN servers first, then more players, then the smaller ping (unknown first), then the name.
int server_compare(const void* a, const void* b);
// Sorts the list if it changed: favourites first, then by the column of the setting
// server_sort in the direction of server_sort_descending, or by server_compare.
void servers_sort_list();
// Whether the typed text occurs in the server's name, address, map or mode, in any case.
bool servers_match(const struct server_entry* entry, const char* filter);
// Drops the LAN servers that did not answer the given discovery round; with grace set, those
// that answered the round before stay (the new round may not have been answered yet).
void servers_drop_stale_lan(int round, bool grace);

// Whether config.ini's [favourites] name the server at this address.
bool servers_is_favourite(const char* identifier);
// Adds the server to the favourites or removes it, and saves config.ini.
void servers_toggle_favourite(const struct server_entry* entry);

// Replaces the list by the entries of a master list document (a JSON array); -1 when the
// document is not one, else the number of entries.
int servers_parse_list(const char* text, size_t size);
// The items of a news document (a JSON array) with their images decoded but not uploaded;
// items whose image is not a PNG are left out.
struct news_item* servers_parse_news(const char* text, size_t size);
void servers_free_news(struct news_item* list);
