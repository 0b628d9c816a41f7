// The server browser: the master list, the LAN servers and the favourites with their pings,
// the news tiles, the version check, why a download failed, and joining a server from the
// list, a tile or a typed address, or opening a map file offline.
#include "hud/hud_servers.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "hud/hud.h"
#include "hud/hud_connecting.h"
#include "hud/hud_name.h"
#include "net/http.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "world/chunk_mesh.h"
#include "world/map.h"
#include "world/voxel.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <atomic>
#include <cJSON.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct server_entry* server_list = nullptr;
int server_list_count = 0;
int server_players_total = 0;
std::mutex server_list_lock;
struct news_item* news_list = nullptr;
char news_checksum[9];
int servers_outdated = 0;
char server_address_input[129];
char servers_search_input[129];
int servers_favourites_only = 0;
int servers_lan_round = 0;

// A document being fetched, and why its last attempt failed (kept until one succeeds).
struct servers_download {
  const char* what; // what could not be done: "fetch the server list"
  struct http_transfer* request;
  char error[160];
};

static struct servers_download download_list = {"fetch the server list", nullptr, ""};
static struct servers_download download_version = {"check for a newer version", nullptr, ""};
static struct servers_download download_news = {"fetch the news", nullptr, ""};
static bool news_fetched = false;
static bool version_checked = false;
// After a failed list it is fetched again from this time on (-1: not waiting).
static float list_retry_time = -1;
static const float LIST_RETRY_SECONDS = 3;
// The LAN servers of the round before are shown this long after a new round was asked for.
static const float LAN_ANSWER_SECONDS = 1.5F;
static float lan_round_time = -100;
// The rows were pinged since the browser was entered, while the list could not be had.
static bool rows_pinged = false;
// The row last clicked (its address and name), and when: a second click on it soon after joins.
static char servers_selected[sizeof(server_entry::identifier)];
static char servers_selected_name[sizeof(server_entry::name)];
static float servers_selected_time = -100;
static const float SERVERS_DOUBLE_CLICK_SECONDS = 0.5F;
// A changed filter is saved once it has not changed for a second (-1: nothing to save).
static float filter_save_time = -1;
// The list changed since it was last sorted; set by the ping thread too.
static std::atomic<bool> servers_unsorted;

static const ui_color servers_notice = {255, 190, 60, 255};
static const ui_color servers_star_on = {255, 210, 0, 255};
static const ui_color servers_star_off = {150, 150, 150, 255};
static const ui_color servers_selected_color = {255, 230, 120, 255};

enum { ICON_STAR = 18, ICON_STAR_EMPTY = 19 };

// What the browser's message window says until it is closed; empty for none.
static char servers_message[300];
// Why the last connection ended, shown until it is closed; empty for none.
static char servers_disconnect_reason[sizeof(banner_text)];

// Shows "<what>: <text>" in the message window over the browser, and logs it at ERROR with
// the detail.
static void servers_refuse(const char* what, const char* text, const char* detail) {
  snprintf(servers_message, sizeof(servers_message), "%s: %s", what, text);
  log_error("%s (%s)", servers_message, detail);
}

bool servers_names_file(const char* text) {
  text += strspn(text, " \t");
  size_t n = strlen(text);
  if (strncasecmp(text, "zem://", 6) == 0)
    return false;
  return strchr(text, '/') || (n >= 4 && strcasecmp(text + n - 4, ".vxl") == 0);
}

int servers_join(const char* address, const char* name) {
  servers_message[0] = 0;
  servers_disconnect_reason[0] = 0;
  // Whatever is at that path is opened as a map, and refused unless it is a whole one: a
  // directory, FIFO or device is never read, nor more than the largest map can take; a link
  // that leads nowhere, or round in a loop, is a file that cannot be read.
  struct stat st;
  if (lstat(address, &st) == 0) {
    const char* why = nullptr;
    if (!session_open_map_file(address, &why)) {
      servers_refuse("Not a valid map", address, why);
      return 0;
    }
    demo_record_offline(address);
    window_set_title(address);
    hud_switch(&hud_game);
    return 1;
  }
  if (servers_names_file(address)) {
    servers_refuse("No such file", address, strerror(errno));
    return 0;
  }
  // One join at a time: the connecting window is over the browser until it ends.
  if (hud_connecting_pending())
    return 0;
  if (hud_connecting_start(address, name, false))
    return 1;
  servers_refuse("Not a server address or a map file", address, "neither");
  return 0;
}

/* The list */

int server_compare(const void* a, const void* b) {
  const struct server_entry* x = (const struct server_entry*)a;
  const struct server_entry* y = (const struct server_entry*)b;
  bool lan_x = strcmp(x->country, "LAN") == 0, lan_y = strcmp(y->country, "LAN") == 0;
  if (lan_x != lan_y)
    return lan_x ? -1 : 1;
  if (x->players_current != y->players_current)
    return x->players_current > y->players_current ? -1 : 1;
  if (x->ping != y->ping)
    return x->ping < y->ping ? -1 : 1;
  return strcmp(x->name, y->name);
}

static int compare_int(int x, int y) {
  return x < y ? -1 : x > y ? 1 : 0;
}

// The columns that sort, by their title and the name config.ini keeps; compare is ascending.
static const struct {
  const char* title;
  const char* key;
  int (*compare)(const struct server_entry* x, const struct server_entry* y);
  bool descending_first; // the direction of the first click
} servers_columns_sorted[] = {
    {"Players", "players",
     [](const server_entry* x, const server_entry* y) {
       return compare_int(x->players_current, y->players_current);
     },
     true},
    {"Name", "name",
     [](const server_entry* x, const server_entry* y) { return strcmp(x->name, y->name); }, false},
    {"Map", "map",
     [](const server_entry* x, const server_entry* y) { return strcmp(x->map, y->map); }, false},
    {"Mode", "mode",
     [](const server_entry* x, const server_entry* y) {
       return strcmp(x->game_mode, y->game_mode);
     },
     false},
    {"Ping", "ping",
     [](const server_entry* x, const server_entry* y) { return compare_int(x->ping, y->ping); },
     false},
};
enum { SERVERS_COLUMNS = sizeof(servers_columns_sorted) / sizeof(servers_columns_sorted[0]) };

// The column the list is sorted by, or -1 for the default order.
static int servers_sort_column() {
  for (int k = 0; k < SERVERS_COLUMNS; k++)
    if (!strcmp(settings.server_sort, servers_columns_sorted[k].key))
      return k;
  return -1;
}

static int servers_order(const struct server_entry* x, const struct server_entry* y, int column) {
  if (x->favourite != y->favourite)
    return x->favourite ? -1 : 1;
  int c = 0;
  if (column >= 0) {
    c = servers_columns_sorted[column].compare(x, y);
    if (settings.server_sort_descending)
      c = -c;
  }
  if (!c)
    c = server_compare(x, y);
  // The address last, so that rows equal in all else keep one order from frame to frame.
  return c ? c : strcmp(x->identifier, y->identifier);
}

bool servers_match(const struct server_entry* entry, const char* filter) {
  return strcasestr(entry->name, filter) || strcasestr(entry->identifier, filter) ||
         strcasestr(entry->map, filter) || strcasestr(entry->game_mode, filter);
}

// Room for count entries; running out of memory ends the program.
static void servers_resize(int count) {
  if (count == 0) {
    free(server_list);
    server_list = nullptr;
    server_list_count = 0;
    return;
  }
  void* list = realloc(server_list, (size_t)count * sizeof(struct server_entry));
  if (!list)
    log_alloc_failure("hud_serverlist_render", __LINE__);
  server_list = (struct server_entry*)list;
  server_list_count = count;
}

// The same game server: the addresses name one host and port, whichever form they take.
static bool servers_same_address(const char* a, const char* b) {
  char host_a[NETWORK_HOST_SIZE], host_b[NETWORK_HOST_SIZE];
  int port_a = 0, port_b = 0;
  if (network_parse_address(a, host_a, &port_a) && network_parse_address(b, host_b, &port_b))
    return port_a == port_b && !strcmp(host_a, host_b);
  return !strcmp(a, b);
}

// The row of the server at the address, or -1; under server_list_lock.
static int servers_find(const char* identifier) {
  for (int k = 0; k < server_list_count; k++)
    if (servers_same_address(server_list[k].identifier, identifier))
      return k;
  return -1;
}

// Adds the entries that have no row yet; under server_list_lock.
static void servers_add_missing(const std::vector<struct server_entry>& entries) {
  for (const struct server_entry& entry : entries) {
    if (servers_find(entry.identifier) >= 0)
      continue;
    servers_resize(server_list_count + 1);
    server_list[server_list_count - 1] = entry;
  }
  servers_unsorted = true;
}

void servers_ping_result(const struct server_entry* entry, float seconds, const char* identifier) {
  std::lock_guard<std::mutex> hold(server_list_lock);
  if (entry) {
    // A listed server that also answers on the LAN keeps one row, which becomes the LAN one.
    int k = entry->identifier[0] ? servers_find(entry->identifier) : -1;
    if (k < 0) {
      servers_resize(server_list_count + 1);
      k = server_list_count - 1;
      server_list[k] = {};
    }
    char favourite = server_list[k].favourite;
    server_list[k] = *entry;
    server_list[k].favourite = favourite;
  } else if (identifier) {
    for (int k = 0; k < server_list_count; k++) {
      if (strcmp(server_list[k].identifier, identifier) == 0) {
        server_list[k].ping = (int)ceilf(seconds * 1000.0F);
        log_info("ping of %s: %i ms", identifier, server_list[k].ping);
        break;
      }
    }
  }
  servers_unsorted = true;
}

void servers_drop_stale_lan(int round, bool grace) {
  std::lock_guard<std::mutex> hold(server_list_lock);
  int kept = 0;
  for (int k = 0; k < server_list_count; k++) {
    const struct server_entry* e = &server_list[k];
    if (strcmp(e->country, "LAN") == 0 && e->round != round && !(grace && e->round == round - 1))
      continue;
    server_list[kept++] = *e;
  }
  if (kept != server_list_count) {
    servers_resize(kept);
    servers_unsorted = true;
  }
}

/* The favourites: [favourites] entries "server = <address> <name>" in config.ini */

static bool servers_favourite_entry(const struct config_entry* e) {
  return !strcmp(e->section, "favourites") && !strcmp(e->name, "server");
}

// The address and name of a favourite's value; false when it names no address.
static bool servers_favourite_split(const char* value, struct server_entry* entry) {
  *entry = {};
  size_t length = strcspn(value, " \t");
  if (length == 0 || length >= sizeof(entry->identifier))
    return false;
  memcpy(entry->identifier, value, length);
  const char* name = value + length + strspn(value + length, " \t");
  text_copy(entry->name, sizeof(entry->name), name);
  entry->players_current = -1;
  entry->ping = -1;
  entry->favourite = 1;
  return true;
}

static std::vector<struct server_entry> servers_favourites() {
  std::vector<struct server_entry> out;
  for (int k = 0; k < list_size(&config_file); k++) {
    const struct config_entry* e = (const struct config_entry*)list_get(&config_file, k);
    struct server_entry entry;
    if (servers_favourite_entry(e) && servers_favourite_split(e->value, &entry))
      out.push_back(entry);
  }
  return out;
}

bool servers_is_favourite(const char* identifier) {
  for (const struct server_entry& f : servers_favourites())
    if (servers_same_address(f.identifier, identifier))
      return true;
  return false;
}

void servers_toggle_favourite(const struct server_entry* entry) {
  bool removed = false;
  for (int k = 0; k < list_size(&config_file); k++) {
    // A copy: removing the entry moves the ones after it.
    struct config_entry e = *(const struct config_entry*)list_get(&config_file, k);
    struct server_entry f;
    if (servers_favourite_entry(&e) && servers_favourite_split(e.value, &f) &&
        servers_same_address(f.identifier, entry->identifier)) {
      config_remove(e.section, e.name, e.value);
      removed = true;
      k--;
    }
  }
  if (!removed) {
    char value[sizeof(entry->identifier) + sizeof(entry->name) + 1];
    snprintf(value, sizeof(value), "%s %s", entry->identifier, entry->name);
    config_add("favourites", "server", value);
  }
  config_save();
  servers_unsorted = true;
}

void servers_sort_list() {
  if (!servers_unsorted.exchange(false))
    return;
  std::vector<struct server_entry> favourites = servers_favourites();
  int column = servers_sort_column();
  std::lock_guard<std::mutex> hold(server_list_lock);
  for (int k = 0; k < server_list_count; k++) {
    server_list[k].favourite = 0;
    for (const struct server_entry& f : favourites)
      if (servers_same_address(f.identifier, server_list[k].identifier))
        server_list[k].favourite = 1;
  }
  std::sort(server_list, server_list + server_list_count,
            [column](const server_entry& x, const server_entry& y) {
              return servers_order(&x, &y, column) < 0;
            });
}

int servers_parse_list(const char* text, size_t size) {
  cJSON* root = cJSON_ParseWithLength(text, size);
  if (!cJSON_IsArray(root)) {
    cJSON_Delete(root);
    return -1;
  }
  int count = cJSON_GetArraySize(root);
  std::lock_guard<std::mutex> hold(server_list_lock);
  servers_resize(count);
  server_players_total = 0;
  int k = 0;
  for (const cJSON* item = root->child; item && k < count; item = item->next, k++) {
    ping_entry_from_json(item, &server_list[k]);
    // A server may claim any count: the sum stops at the largest int.
    int claimed = server_list[k].players_current;
    if (claimed > 0)
      server_players_total =
          claimed > INT_MAX - server_players_total ? INT_MAX : server_players_total + claimed;
  }
  cJSON_Delete(root);
  servers_unsorted = true;
  return count;
}

/* The news */

// The text of a JSON string, or an empty one.
static const char* json_string(const cJSON* value) {
  return cJSON_IsString(value) ? value->valuestring : "";
}

struct news_item* servers_parse_news(const char* text, size_t size) {
  cJSON* root = cJSON_ParseWithLength(text, size);
  struct news_item* first = nullptr;
  struct news_item** tail = &first;
  const cJSON* items = cJSON_IsArray(root) ? root : nullptr;
  const cJSON* object;
  cJSON_ArrayForEach(object, items) {
    const cJSON* image = cJSON_GetObjectItemCaseSensitive(object, "image");
    if (!cJSON_IsObject(object) || !cJSON_IsString(image))
      continue;
    // The image text is the parser's own copy and is decoded where it lies.
    size_t bytes = base64_decode(image->valuestring, strlen(image->valuestring));
    int width = 0, height = 0;
    uint8_t* pixels = texture_decode_png(image->valuestring, bytes, &width, &height);
    if (!pixels)
      continue;
    struct news_item* item = new (std::nothrow) news_item();
    CHECK_ALLOCATION_ERROR(item);
    text_copy(item->caption, sizeof(item->caption),
              json_string(cJSON_GetObjectItemCaseSensitive(object, "caption")));
    text_copy(item->url, sizeof(item->url),
              json_string(cJSON_GetObjectItemCaseSensitive(object, "url")));
    const cJSON* tile = cJSON_GetObjectItemCaseSensitive(object, "tilesize");
    const cJSON* color = cJSON_GetObjectItemCaseSensitive(object, "color");
    item->tile_size = cJSON_IsNumber(tile) ? (float)tile->valuedouble : 0;
    if (!(item->tile_size >= 0 && item->tile_size <= 4))
      item->tile_size = item->tile_size > 4 ? 4 : 0;
    item->color = cJSON_IsNumber(color) && color->valuedouble >= 0 && color->valuedouble < 16777216
                      ? (unsigned int)color->valuedouble
                      : 0xFFFFFF;
    item->image.width = width;
    item->image.height = height;
    item->image.pixels = pixels;
    *tail = item;
    tail = &item->next;
  }
  cJSON_Delete(root);
  return first;
}

void servers_free_news(struct news_item* list) {
  while (list) {
    struct news_item* next = list->next;
    if (list->image.texture_id)
      texture_release(&list->image);
    else
      free(list->image.pixels);
    delete list;
    list = next;
  }
}

bool servers_news_unseen(char* checksum) {
  if (!news_checksum[0] || !strcmp(news_checksum, settings.news_seen))
    return false;
  text_copy(checksum, 9, news_checksum);
  return true;
}

static struct news_item* servers_news_at(int index) {
  struct news_item* item = news_list;
  for (; item && index > 0; index--)
    item = item->next;
  return item;
}

/* Entering and the downloads */

static void servers_release(struct http_transfer** request) {
  if (*request)
    http_transfer_free(*request);
  *request = nullptr;
}

// Starts fetching the document; an empty address fetches nothing.
static void servers_download_start(struct servers_download* d, const char* url) {
  servers_release(&d->request);
  if (url[0])
    d->request = http_transfer_start(url, 0);
}

// Keeps the reason of a failure for the screen; a new reason is logged.
static void servers_download_failed(struct servers_download* d, const char* url,
                                    const char* reason) {
  if (strcmp(d->error, reason) != 0)
    log_warn("Could not %s from %s: %s", d->what, url, reason);
  text_copy(d->error, sizeof(d->error), reason);
  servers_release(&d->request);
}

static void servers_download_done(struct servers_download* d) {
  d->error[0] = 0;
  servers_release(&d->request);
}

// Asks the LAN again; the rows of the round before stay a moment for their servers to answer.
static void servers_discover() {
  servers_lan_round = ping_discover();
  lan_round_time = clock_now();
}

// With or without a list: the LAN servers are asked for again and, with ping set, every listed
// server and favourite not timed yet is pinged.
static void servers_list_ready(bool ping) {
  ping_start(servers_ping_result);
  servers_discover();
  if (!ping)
    return;
  // The addresses are taken under the lock and pinged after it: the ping thread's handler
  // takes the same lock, and a full ping queue waits for that thread.
  std::vector<std::string> identifiers;
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    for (int k = 0; k < server_list_count; k++)
      if (strcmp(server_list[k].country, "LAN") != 0 && server_list[k].ping < 0)
        identifiers.emplace_back(server_list[k].identifier);
  }
  for (const std::string& identifier : identifiers) {
    char host[NETWORK_HOST_SIZE];
    int port = 0;
    if (network_parse_address(identifier.c_str(), host, &port))
      ping_add(host, port, identifier.c_str());
  }
}

// The rows that outlive a new list: the LAN servers heard and the favourites with their pings.
static std::vector<struct server_entry> servers_heard() {
  std::vector<struct server_entry> kept;
  std::lock_guard<std::mutex> hold(server_list_lock);
  for (int k = 0; k < server_list_count; k++)
    if (strcmp(server_list[k].country, "LAN") == 0 || server_list[k].favourite)
      kept.push_back(server_list[k]);
  return kept;
}

// Fetches the list anew, with the version and the news where they are still wanted. Started
// over, the list keeps only the favourites; retried, it keeps what was heard meanwhile.
static void servers_fetch(bool retry) {
  std::vector<struct server_entry> kept;
  if (retry)
    kept = servers_heard();
  std::vector<struct server_entry> favourites = servers_favourites();
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    servers_resize(0);
    server_players_total = 0;
    servers_add_missing(kept);
    servers_add_missing(favourites);
  }
  list_retry_time = -1;
  servers_download_start(&download_list, settings.master_list_url);
  if (!retry || !version_checked)
    servers_download_start(&download_version, settings.version_url);
  if (!news_fetched && !download_news.request)
    servers_download_start(&download_news, settings.news_url);
  if (!retry)
    rows_pinged = false;
  // No list to wait for: the LAN and the favourites are all there is.
  if (!settings.master_list_url[0])
    servers_list_ready(true);
}

// Entering the browser ends any game: the connection drops and the cursor is free. The list
// is fetched anew each time, the news once a run; the search box shows the kept filter.
static void servers_on_enter() {
  ping_stop();
  if (hud_connecting_pending())
    hud_connecting_cancel();
  demo_record_stop();
  demo_play_close();
  network_disconnect();
  window_set_title(nullptr);
  window_set_cursor_mode(1);
  servers_outdated = 0;
  version_checked = false;
  text_copy(servers_search_input, sizeof(servers_search_input), settings.server_filter);
  servers_fetch(false);
}

// Saves the filter and the order now if they changed.
static void servers_save_view() {
  if (filter_save_time < 0)
    return;
  filter_save_time = -1;
  config_save();
}

static void servers_news_done() {
  struct http_transfer* request = download_news.request;
  if (request->status == HTTP_COMPLETED) {
    servers_free_news(news_list);
    news_list = servers_parse_news(request->response_data, request->response_size);
    for (struct news_item* item = news_list; item; item = item->next) {
      uint8_t* pixels = item->image.pixels;
      item->image.pixels = nullptr;
      texture_upload_pixels(&item->image, item->image.width, item->image.height, pixels, true);
    }
    news_fetched = true;
    int items = 0;
    for (struct news_item* item = news_list; item; item = item->next)
      items++;
    if (news_list)
      snprintf(news_checksum, sizeof(news_checksum), "%08x",
               (unsigned)libdeflate_crc32(0, request->response_data, request->response_size));
    log_info("news: %i items, checksum %s", items, news_checksum[0] ? news_checksum : "none");
    servers_download_done(&download_news);
  } else {
    servers_download_failed(&download_news, settings.news_url, request->error);
  }
}

static void servers_version_done() {
  struct http_transfer* request = download_version.request;
  if (request->status == HTTP_COMPLETED) {
    const char* newest = request->response_data;
    log_info("newest game version: %s", newest);
    log_info("current game version: %s", window_version);
    servers_outdated = strcmp(newest, window_version) != 0;
    version_checked = true;
    servers_download_done(&download_version);
  } else {
    servers_download_failed(&download_version, settings.version_url, request->error);
  }
}

// A failed list is fetched again a few seconds later: an unreachable list is not asked for
// again every frame, and the LAN servers and favourites stay listed and are pinged meanwhile.
static void servers_list_done() {
  struct http_transfer* request = download_list.request;
  std::vector<struct server_entry> kept = servers_heard();
  int count = request->status == HTTP_COMPLETED
                  ? servers_parse_list(request->response_data, request->response_size)
                  : -1;
  if (count < 0) {
    servers_download_failed(&download_list, settings.master_list_url,
                            request->status == HTTP_COMPLETED ? "not a server list"
                                                              : request->error);
    list_retry_time = clock_now() + LIST_RETRY_SECONDS;
    // The favourites are pinged once, not at every try.
    servers_list_ready(!rows_pinged);
    rows_pinged = true;
  } else {
    log_info("master list: %i servers", count);
    servers_download_done(&download_list);
    std::lock_guard<std::mutex> hold(server_list_lock);
    servers_add_missing(kept);
    servers_add_missing(servers_favourites());
  }
  if (count >= 0)
    servers_list_ready(true);
}

static void servers_poll() {
  float now = clock_now();
  if (list_retry_time >= 0 && now >= list_retry_time)
    servers_fetch(true);
  if (filter_save_time >= 0 && now >= filter_save_time)
    servers_save_view();
  if (download_news.request && http_transfer_poll(download_news.request) != HTTP_PENDING)
    servers_news_done();
  if (download_version.request && http_transfer_poll(download_version.request) != HTTP_PENDING)
    servers_version_done();
  if (download_list.request && http_transfer_poll(download_list.request) != HTTP_PENDING)
    servers_list_done();
}

/* Drawing */

static ui_color servers_color(unsigned int rgb, bool dim) {
  int r = (int)(rgb & 0xFF), g = (int)(rgb >> 8 & 0xFF), b = (int)(rgb >> 16 & 0xFF);
  return dim ? ui_rgba(r / 2, g / 2, b / 2, 255) : ui_rgba(r, g, b, 255);
}

// The news tiles; the one clicked, or none.
static struct news_item* servers_news(ui_context* ui) {
  int full = -1;
  ui_layout_row(ui, 1, &full, (int)(0.3F * (float)settings.window_height));
  ui_begin_panel(ui, "News", 0);
  struct news_item* clicked = nullptr;
  if (ui_container* panel = ui_get_current_container(ui)) {
    float text_h = (float)ui->text_height(ui->style.font);
    int index = 0;
    // Icon ids above 62 are flags, so 31 tiles at most.
    for (struct news_item* item = news_list; item && index < 31; item = item->next, index++) {
      int height = (int)(((float)panel->body.w - 4.125F * text_h) * item->tile_size);
      ui_layout_row(ui, 1, &full, height > 1 ? height : 1);
      if (ui_button(ui, "", 32 + index, 0))
        clicked = item;
      ui_layout_row(ui, 1, &full, 0);
      hud_menu_button(ui, item->caption, 0, UI_OPT_NOINTERACT | UI_OPT_NOFRAME,
                      servers_color(item->color, false));
    }
  }
  ui_end_panel(ui);
  return clicked;
}

// Cells of a list row: star, players, flag, name, map, mode, ping; without the flag the
// header's. The star's cell is as wide as the flag's.
static void servers_columns(ui_context* ui, int star, bool flag) {
  float w = 0.75F * (float)settings.window_width; // the main window's width
  int spacing = ui->style.spacing;
  int name = (int)(0.418F * w) - star - spacing;
  if (flag)
    name -= star + spacing;
  int widths[7] = {star, (int)(0.12F * w), star, name, (int)(0.22F * w), (int)(0.117F * w), -1};
  if (flag)
    ui_layout_row(ui, 7, widths, 0);
  else {
    int header[6] = {star, widths[1], name, widths[4], widths[5], -1};
    ui_layout_row(ui, 6, header, 0);
  }
}

// The column titles, the sorted one marked with its direction; a click sorts by a column, and
// again reverses it. The order is kept in config.ini.
static void servers_header(ui_context* ui, int star) {
  servers_columns(ui, star, false);
  ui_label(ui, "");
  int sorted = servers_sort_column();
  for (int k = 0; k < SERVERS_COLUMNS; k++) {
    char title[32];
    snprintf(title, sizeof(title), "%s%s", servers_columns_sorted[k].title,
             k != sorted                       ? ""
             : settings.server_sort_descending ? " v"
                                               : " ^");
    ui_push_id(ui, &k, sizeof(k));
    bool clicked = ui_button(ui, title, 0, UI_OPT_ALIGNCENTER);
    ui_pop_id(ui);
    if (!clicked)
      continue;
    if (k == sorted) {
      settings_set_server_sort(settings.server_sort, !settings.server_sort_descending);
    } else {
      settings_set_server_sort(servers_columns_sorted[k].key,
                               servers_columns_sorted[k].descending_first);
    }
    servers_unsorted = true;
    filter_save_time = 0;
    servers_save_view();
  }
}

// One row under server_list_lock, the selected one in its own colour; 1 when a cell was
// clicked, 2 for the star.
static int servers_row(ui_context* ui, const struct server_entry* e, int k, int star) {
  servers_columns(ui, star, true);
  bool dim = e->players_current == 0 || e->players_current == e->players_max;
  bool selected = servers_selected[0] && !strcmp(e->identifier, servers_selected);
  ui_color text = selected ? servers_selected_color : servers_color(0xE6E6E6, dim);
  char count[32], ping[16];
  if (e->players_current < 0)
    snprintf(count, sizeof(count), "-");
  else
    snprintf(count, sizeof(count), "%i/%i", e->players_current, e->players_max);
  ui_color ping_color = text;
  if (e->ping < 0) {
    snprintf(ping, sizeof(ping), "?");
  } else {
    snprintf(ping, sizeof(ping), "%ims", e->ping);
    ping_color = servers_color(e->ping < 110 ? 0x00FF00 : e->ping < 200 ? 0x00FFFF : 0x0000FF, dim);
  }
  if (selected)
    ping_color = text;
  int index = texture_flag_lookup(e->country);
  ui_push_id(ui, &k, sizeof(k));
  int starred = hud_menu_button(ui, "", e->favourite ? ICON_STAR : ICON_STAR_EMPTY, UI_OPT_NOFRAME,
                                e->favourite ? servers_star_on : servers_star_off);
  int res = hud_menu_button(ui, count, 0, UI_OPT_NOFRAME, text);
  res |= ui_button(ui, "", index < 0 ? 63 : 64 + index, UI_OPT_NOFRAME);
  res |= hud_menu_button(ui, e->name, 0, UI_OPT_NOFRAME, text);
  res |= hud_menu_button(ui, e->map, 0, UI_OPT_NOFRAME, text);
  res |= hud_menu_button(ui, e->game_mode, 0, UI_OPT_NOFRAME, text);
  res |= hud_menu_button(ui, ping, 0, UI_OPT_NOFRAME, ping_color);
  ui_pop_id(ui);
  return starred ? 2 : res ? 1 : 0;
}

// Clears the search and the favourites toggle, so that every row shows.
static void servers_clear_filter() {
  servers_search_input[0] = 0;
  settings_set_server_filter("");
  servers_favourites_only = 0;
  filter_save_time = 0;
}

// Under the rows the filter hides some of: how many, and a button that shows them.
static void servers_hidden_row(ui_context* ui, int hidden) {
  char line[64];
  char count[24];
  snprintf(line, sizeof(line), "%s hidden by the filter",
           hud_count(count, sizeof(count), hidden, "server"));
  int clear_w = ui->text_width(ui->style.font, "Clear filter", -1) + 4 * ui->style.padding;
  int widths[2] = {-(clear_w + ui->style.spacing), -1};
  ui_layout_row(ui, 2, widths, 0);
  hud_menu_label(ui, line, servers_notice);
  if (ui_button(ui, "Clear filter", 0, UI_OPT_ALIGNCENTER))
    servers_clear_filter();
}

// The list panel, leaving a row below it; the row clicked is copied to clicked.
static bool servers_rows(ui_context* ui, struct server_entry* clicked_row) {
  servers_drop_stale_lan(servers_lan_round, clock_now() - lan_round_time < LAN_ANSWER_SECONDS);
  servers_sort_list();
  int full = -1;
  // Room for the row below, which must end inside the window, or the window would scroll.
  int below = ui->text_height(ui->style.font) + 2 * ui->style.padding + ui->style.spacing;
  ui_layout_row(ui, 1, &full, -below);
  ui_begin_panel(ui, "Servers", 0);
  bool clicked = false, starred = false;
  struct server_entry star_entry = {};
  if (ui_get_current_container(ui)) {
    int star = ui->text_height(ui->style.font) * 3 / 2;
    servers_header(ui, star);
    std::lock_guard<std::mutex> hold(server_list_lock);
    int shown = 0, hidden = 0;
    for (int k = 0; k < server_list_count; k++) {
      const struct server_entry* e = &server_list[k];
      if (!servers_match(e, servers_search_input) || (servers_favourites_only && !e->favourite)) {
        hidden++;
        continue;
      }
      shown++;
      int res = servers_row(ui, e, k, star);
      if (res == 2 && !starred) {
        star_entry = *e;
        starred = true;
      } else if (res == 1 && !clicked) {
        *clicked_row = *e;
        clicked = true;
      }
    }
    if (shown == 0) {
      // A failed list says so above; otherwise the list is on its way, empty, or filtered.
      const char* empty = server_list_count > 0    ? "No servers match"
                          : download_list.error[0] ? nullptr
                          : download_list.request  ? "Fetching servers..."
                                                   : "No servers";
      if (empty) {
        ui_layout_row(ui, 1, &full, 0);
        ui_label(ui, empty);
      }
    }
    if (hidden > 0)
      servers_hidden_row(ui, hidden);
  }
  ui_end_panel(ui);
  if (starred)
    servers_toggle_favourite(&star_entry);
  return clicked && !starred;
}

// Why a document could not be had, one line each, the list's with its next try.
static void servers_notices(ui_context* ui) {
  int full = -1;
  for (const struct servers_download* d : {&download_list, &download_version, &download_news}) {
    if (!d->error[0])
      continue;
    char line[320];
    if (d == &download_list && list_retry_time >= 0)
      snprintf(line, sizeof(line), "Could not %s: %s, retrying in %i s", d->what, d->error,
               (int)ceilf(fmaxf(list_retry_time - clock_now(), 0)));
    else if (d == &download_list)
      snprintf(line, sizeof(line), "Could not %s: %s, retrying", d->what, d->error);
    else
      snprintf(line, sizeof(line), "Could not %s: %s", d->what, d->error);
    ui_layout_row(ui, 1, &full, 0);
    hud_menu_button(ui, line, 0, UI_OPT_NOINTERACT | UI_OPT_NOFRAME, servers_notice);
  }
}

// The width of the labels in front of the address and search boxes.
static int servers_label_width(ui_context* ui) {
  return ui->text_width(ui->style.font, "Address", -1) + 2 * ui->style.padding;
}

// The address box with "Join" and "Refresh"; true when the typed address is to be joined.
static bool servers_address_row(ui_context* ui) {
  int pad = ui->style.padding, spacing = ui->style.spacing;
  int icon = ui->text_height(ui->style.font);
  int join_w = ui->text_width(ui->style.font, "Join", -1) + icon + 3 * pad;
  int refresh_w = ui->text_width(ui->style.font, "Refresh", -1) + icon + 3 * pad;
  int widths[4] = {servers_label_width(ui), -(join_w + refresh_w + 2 * spacing), join_w, -1};
  ui_layout_row(ui, 4, widths, 0);
  ui_label(ui, "Address");
  bool join = ui_textbox(ui, server_address_input, sizeof(server_address_input), 0) & UI_RES_SUBMIT;
  if (ui_button(ui, "Join", 16, 0))
    join = true;
  if (ui_button(ui, "Refresh", 17, 0) && !download_list.request)
    servers_on_enter();
  return join;
}

// The search box, whose text filters the rows and is kept in config.ini, with the favourites
// toggle; then the notices.
static void servers_search_row(ui_context* ui) {
  int icon = ui->text_height(ui->style.font);
  int favourites_w =
      ui->text_width(ui->style.font, "Favourites", -1) + icon + 3 * ui->style.padding;
  int widths[3] = {servers_label_width(ui), -(favourites_w + ui->style.spacing), -1};
  ui_layout_row(ui, 3, widths, 0);
  ui_label(ui, "Search");
  ui_textbox(ui, servers_search_input, sizeof(servers_search_input), 0);
  if (strcmp(servers_search_input, settings.server_filter) != 0) {
    settings_set_server_filter(servers_search_input);
    filter_save_time = clock_now() + 1;
  }
  ui_checkbox(ui, "Favourites", &servers_favourites_only);
  servers_notices(ui);
}

// A click on a row selects it and puts its address into the address box; a second click on
// it soon after joins it.
static bool servers_select(const struct server_entry* row) {
  float now = clock_now();
  bool again = !strcmp(row->identifier, servers_selected) &&
               now - servers_selected_time < SERVERS_DOUBLE_CLICK_SECONDS;
  text_copy(servers_selected, sizeof(servers_selected), row->identifier);
  text_copy(servers_selected_name, sizeof(servers_selected_name), row->name);
  text_copy(server_address_input, sizeof(server_address_input), row->identifier);
  servers_selected_time = again ? -100 : now;
  return again;
}

// Below the list: "Quit" at the right ends the program as closing the window does.
static void servers_bottom_row(ui_context* ui) {
  int quit_w = ui->text_width(ui->style.font, "Quit", -1) + 4 * ui->style.padding;
  int widths[2] = {-(quit_w + ui->style.spacing), -1};
  ui_layout_row(ui, 2, widths, 0);
  ui_label(ui, "");
  if (ui_button(ui, "Quit", 0, UI_OPT_ALIGNCENTER)) {
    servers_save_view();
    window_request_close();
  }
}

static void servers_outdated_window(ui_context* ui, float scale) {
  int w = (int)(350 * scale), h = (int)(200 * scale);
  ui_rect rect = {(settings.window_width - w) / 2, (int)(200 * scale), w, h};
  if (!ui_begin_window(ui, "NEW CLIENT VERSION AVAILABLE!", rect, 0))
    return;
  int full = -1;
  ui_layout_row(ui, 1, &full, 0);
  ui_text(ui, "Your game is outdated. Please update to the newest version to keep playing on "
              "all servers.");
  const int widths[] = {-(w / 2), -1};
  ui_layout_row(ui, 2, widths, 0);
  if (ui_button(ui, "Go to website", 0, UI_OPT_ALIGNCENTER))
    file_url(settings.download_url);
  if (ui_button(ui, "Close", 0, UI_OPT_ALIGNCENTER))
    servers_outdated = 0;
  ui_end_window(ui);
}

// The reason a connection ended comes as a banner; it stays here until Close or Esc.
static void servers_disconnected_window(ui_context* ui, float scale) {
  chat_banner_take(servers_disconnect_reason, sizeof(servers_disconnect_reason));
  if (servers_disconnect_reason[0] &&
      hud_menu_notice(ui, scale, 340, 120, "Disconnected from server",
                      "Reason:", servers_disconnect_reason, "Close"))
    servers_disconnect_reason[0] = 0;
}

static void servers_message_window(ui_context* ui, float scale) {
  if (hud_menu_notice(ui, scale, 440, 110, "Could not join", servers_message, nullptr, "Close"))
    servers_message[0] = 0;
}

static void servers_draw(ui_context* ui, float scalex, float scaley) {
  char status[64], status_short[24];
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    hud_count(status_short, sizeof(status_short), server_list_count, "server");
    if (server_list_count == 0)
      snprintf(status, sizeof(status), "No servers");
    else {
      char people[24];
      snprintf(status, sizeof(status), "%s on %s",
               hud_count(people, sizeof(people), server_players_total, "player"), status_short);
    }
  }
  struct news_item* tile = nullptr;
  struct server_entry row = {};
  bool row_clicked = false, join_typed = false;
  if (hud_menu_begin(ui, &hud_servers, status, status_short)) {
    if (news_list)
      tile = servers_news(ui);
    join_typed = servers_address_row(ui);
    servers_search_row(ui);
    row_clicked = servers_rows(ui, &row);
    servers_bottom_row(ui);
    ui_end_window(ui);
  }
  // The dialogs are sized with their text, at the interface's scale.
  float scale = hud_scale();
  // The name question comes first; the version's window waits behind it.
  if (servers_outdated && hud_name_phase != 1)
    servers_outdated_window(ui, scale);
  if (servers_message[0])
    servers_message_window(ui, scale);
  else if (!hud_connecting_draw(ui, scale) && !hud_name_draw(ui, scale))
    servers_disconnected_window(ui, scale);

  // Joining leaves this screen, so it waits until the frame is described.
  bool join_row = row_clicked && servers_select(&row);
  if (tile || join_typed || join_row)
    servers_save_view();
  if (hud_active == &hud_servers) {
    if (tile) {
      if (strncmp(tile->url, "zem://", 6) == 0)
        servers_join(tile->url, tile->caption);
      else
        file_url(tile->url);
    } else if (join_typed) {
      // The address of the selected row joins under the row's name.
      bool selected = servers_selected[0] && !strcmp(server_address_input, servers_selected);
      servers_join(server_address_input, selected ? servers_selected_name : nullptr);
    } else if (join_row) {
      servers_join(row.identifier, row.name);
    }
  }
  // During and after a join the downloads wait: a failed list must not start over (and drop
  // the connection) behind the attempt or the game.
  if (hud_active == &hud_servers && !hud_connecting_pending())
    servers_poll();
}

static struct texture* servers_icon(int id, char* square) {
  if (id == 16 || id == 17) {
    *square = 1;
    return id == 16 ? &texture_ui_join : &texture_ui_wait;
  }
  if (id == ICON_STAR || id == ICON_STAR_EMPTY) {
    *square = 1;
    return id == ICON_STAR ? &texture_ui_star : &texture_ui_star_empty;
  }
  if (id >= 32 && id < 63) {
    struct news_item* item = servers_news_at(id - 32);
    return item ? &item->image : nullptr;
  }
  return hud_menu_icon(id, square);
}

static void servers_on_key(int id, int action, int ctrl, int key) {
  // Esc closes the message window first, then the joining window, the name question, and
  // the reason of the last disconnect.
  bool esc = id == BIND_QUIT_GAME && action == GLFW_PRESS;
  if (servers_message[0] && esc) {
    servers_message[0] = 0;
    return;
  }
  if (!hud_connecting_on_key(id, action) && !hud_name_on_key(id, action) && esc)
    servers_disconnect_reason[0] = 0;
}

struct hud_screen hud_servers = {
    .on_enter = servers_on_enter,
    .draw_overlay = servers_draw,
    .on_key = servers_on_key,
    .icon_image = servers_icon,
};
