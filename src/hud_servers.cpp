// The server browser: the master list with pings, the news tiles, the version check, and
// joining a server from the list, a tile or a typed address, or opening a map file offline.
#include "hud_servers.h"

#include "camera.h"
#include "chunk.h"
#include "endpoints.h"
#include "file.h"
#include "http.h"
#include "hud.h"
#include "log.h"
#include "main.h"
#include "map.h"
#include "network.h"
#include "network_packets.h"
#include "player.h"
#include "window.h"

#include <cJSON.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The array is malloc memory with server_list_count entries, and null when the count is 0. A
// resize may move it, so entries are addressed by index and not by a pointer kept across a resize.
struct server_entry* server_list = nullptr;
int server_list_count = 0;
int server_players_total = 0;
// Guards server_list, its count and the player total, which the ping thread's handler shares with
// this screen. It is not recursive: servers_resize and servers_sort expect it held, while
// servers_on_enter, servers_parse_list and servers_ping_result take it themselves and must be
// called without it.
std::mutex server_list_lock;
struct news_item* news_list = nullptr;
int servers_outdated = 0;
// Holds up to 128 characters and the terminator. The same text is the address to join and the
// filter on the rows below the box.
char server_address_input[129];
const char* servers_list_url = MASTER_LIST_URL;
const char* servers_version_url = VERSION_URL;
const char* servers_news_url = NEWS_URL;

// The documents being fetched, or none.
static struct http_transfer* request_list = nullptr;
static struct http_transfer* request_version = nullptr;
static struct http_transfer* request_news = nullptr;
// Set only by a completed fetch, so failed news is asked for again on the next entry.
static bool news_fetched = false;
// After a failed list everything is fetched again from this time on (-1: not waiting).
static float list_retry_time = -1;
static const float LIST_RETRY_SECONDS = 3;

static const mu_Color servers_text = {230, 230, 230, 255};

// Only a regular file that can be read is opened as a map: a directory typed into the box
// would load as an empty world, and a file that cannot be read would end the program.
static bool servers_map_file(const char* path) {
  struct stat st;
  return file_exists(path) && stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
         access(path, R_OK) == 0;
}

// Returns 1 once the game screen is active and 0 when the connection could not be started. The
// address is tried as a file path first, so an existing readable file wins over a server of the
// same spelling.
int servers_join(const char* address, const char* name) {
  if (servers_map_file(address)) {
    size_t size = 0;
    unsigned char* data = file_load(address, &size);
    map_load(data, size);
    free(data);
    chunk_rebuild_all();
    // The player starts in the middle of the map at its top layer: on a map 512 wide and 64 high
    // that is x 256, y 63.
    struct player* local = &players[local_player_id];
    local->pos[0] = map_size_x / 2.0F;
    local->pos[1] = map_size_y - 1;
    local->pos[2] = map_size_z / 2.0F;
    // No game offline: no objectives, whatever an earlier server's match held, and full health.
    match.mode = MODE_NONE;
    match.join_time = window_clock();
    local_health = 100;
    camera_mode = CAMERA_FIRST_PERSON;
    window_set_title(address);
    hud_switch(&hud_game);
    return 1;
  }
  // A typed address comes with a null name, the same value servers_on_enter passes when no server
  // is joined.
  window_set_title(name);
  if (!network_connect_address(address))
    return 0;
  hud_switch(&hud_game);
  return 1;
}

/* The list */

int server_compare(const void* a, const void* b) {
  // Order of the list when no column was clicked: LAN servers first, then more players, then lower
  // ping, then the name. So a LAN server with 0 players stands above a listed one with 30.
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

static int server_compare_players(const void* a, const void* b) {
  int x = ((const struct server_entry*)a)->players_current;
  // Operands are compared and not subtracted, so that extreme values from the list cannot
  // overflow. Fuller servers come first.
  int y = ((const struct server_entry*)b)->players_current;
  return x > y ? -1 : x < y ? 1 : 0;
}

static int server_compare_name(const void* a, const void* b) {
  return strcmp(((const struct server_entry*)a)->name, ((const struct server_entry*)b)->name);
}

static int server_compare_map(const void* a, const void* b) {
  return strcmp(((const struct server_entry*)a)->map, ((const struct server_entry*)b)->map);
}

static int server_compare_mode(const void* a, const void* b) {
  return strcmp(((const struct server_entry*)a)->game_mode,
                ((const struct server_entry*)b)->game_mode);
}

static int server_compare_ping(const void* a, const void* b) {
  int x = ((const struct server_entry*)a)->ping, y = ((const struct server_entry*)b)->ping;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Needs server_list_lock held. The empty list is a null pointer, which must not reach qsort.
static void servers_sort(int (*compare)(const void*, const void*)) {
  if (server_list_count > 0)
    qsort(server_list, (size_t)server_list_count, sizeof(struct server_entry), compare);
}

// A plain, case-sensitive substring search. An empty filter is found in every string, so an empty
// address box shows all rows.
bool servers_match(const struct server_entry* entry, const char* filter) {
  return strstr(entry->name, filter) || strstr(entry->identifier, filter) ||
         strstr(entry->map, filter) || strstr(entry->game_mode, filter);
}

// Room for count entries; running out of memory ends the program.
static void servers_resize(int count) {
  // Zero is handled apart because realloc to size 0 may return null, which would look like running
  // out of memory below.
  if (count == 0) {
    free(server_list);
    server_list = nullptr;
    server_list_count = 0;
    return;
  }
  // Entries that fit the new count keep their contents; added ones are uninitialized and must be
  // filled by the caller before the lock is released.
  void* list = realloc(server_list, (size_t)count * sizeof(struct server_entry));
  if (!list)
    log_alloc_failure("hud_serverlist_render", __LINE__);
  server_list = (struct server_entry*)list;
  server_list_count = count;
}

// Called in two forms. With an entry, a LAN server has answered and its row is replaced or
// appended. With a null entry and an identifier, only that row's ping is set, and an identifier no
// longer listed changes nothing.
void servers_ping_result(const struct server_entry* entry, float seconds, const char* identifier) {
  std::lock_guard<std::mutex> hold(server_list_lock);
  if (entry) {
    // A listed server that also answers on the LAN keeps one row, which becomes the LAN one.
    int k = 0;
    // An entry without an identifier cannot be told from others, so the search runs to the end and
    // the entry is appended.
    while (k < server_list_count &&
           (!entry->identifier[0] || strcmp(server_list[k].identifier, entry->identifier) != 0))
      k++;
    if (k == server_list_count)
      servers_resize(server_list_count + 1);
    server_list[k] = *entry;
  } else if (identifier) {
    for (int k = 0; k < server_list_count; k++) {
      if (strcmp(server_list[k].identifier, identifier) == 0) {
        // Seconds become whole milliseconds, rounded up: 0.0421 s is 42.1 ms and is stored as 43.
        server_list[k].ping = (int)ceilf(seconds * 1000.0F);
        log_info("ping of %s: %i ms", identifier, server_list[k].ping);
        break;
      }
    }
  }
  servers_sort(server_compare);
}

// Replaces the whole list and returns its new length, or -1 if the text is not a JSON array, in
// which case the old list stays. Parsing is done before the lock is taken, so the ping thread is
// not held up by it.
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
    // A negative count means the number of players is unknown (the row shows "-"), and must not
    // lower the total.
    if (server_list[k].players_current > 0)
      server_players_total += server_list[k].players_current;
  }
  cJSON_Delete(root);
  return count;
}

/* The news */

static void copy_text(char* dest, size_t size, const cJSON* value) {
  // A missing value or one of another type gives an empty string; text too long for dest is cut
  // and still terminated.
  const char* text = cJSON_IsString(value) ? value->valuestring : "";
  snprintf(dest, size, "%s", text);
}

// Builds a linked list in document order, which the caller frees with servers_free_news. Text that
// is no JSON array gives null, and an entry without a decodable image is left out while the rest
// are kept.
struct news_item* servers_parse_news(const char* text, size_t size) {
  cJSON* root = cJSON_ParseWithLength(text, size);
  struct news_item* first = nullptr;
  // Points at the link the next item goes into, first the head and then the last item's next, so
  // appending needs no special case for an empty list.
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
    copy_text(item->caption, sizeof(item->caption),
              cJSON_GetObjectItemCaseSensitive(object, "caption"));
    copy_text(item->url, sizeof(item->url), cJSON_GetObjectItemCaseSensitive(object, "url"));
    const cJSON* tile = cJSON_GetObjectItemCaseSensitive(object, "tilesize");
    const cJSON* color = cJSON_GetObjectItemCaseSensitive(object, "color");
    // The size is a height relative to the tile's width, held within 0 to 4: 9 becomes 4 and -2
    // becomes 0. The negated test also catches a value that is not a number, which becomes 0.
    item->tile_size = cJSON_IsNumber(tile) ? (float)tile->valuedouble : 0;
    if (!(item->tile_size >= 0 && item->tile_size <= 4))
      item->tile_size = item->tile_size > 4 ? 4 : 0;
    // The range is checked before the cast, as converting a double that does not fit an unsigned
    // int is undefined. 16777216 is one above the largest 24-bit color; anything outside becomes
    // white.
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
    // The link is read before the item is deleted. An item that reached the graphics side is
    // released through its texture, one that did not still owns its decoded pixels.
    struct news_item* next = list->next;
    if (list->image.texture_id)
      texture_release(&list->image);
    else
      free(list->image.pixels);
    delete list;
    list = next;
  }
}

// Counts from 0 and gives null past the end of the list.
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

// Entering the browser ends any game: the connection drops and the cursor is free. The list
// is fetched anew each time, the news once a run.
static void servers_on_enter() {
  // Pinging stops before the list is emptied, so that answers to the old round do not belong to
  // the new list.
  ping_stop();
  network_disconnect();
  window_set_title(nullptr);
  window_set_cursor_mode(1);
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    servers_resize(0);
    server_players_total = 0;
  }
  servers_outdated = 0;
  // Cancels a waiting retry. This also makes servers_retry, which comes through here, run once per
  // failed list.
  list_retry_time = -1;
  // Requests still in flight from an earlier entry are dropped, not left open.
  servers_release(&request_list);
  servers_release(&request_version);
  request_list = http_transfer_start(servers_list_url, 0);
  request_version = http_transfer_start(servers_version_url, 0);
  // News still in flight from an earlier entry is left to finish, unlike the list and the version.
  if (!news_fetched && !request_news)
    request_news = http_transfer_start(servers_news_url, 0);
  server_address_input[0] = 0;
}

static void servers_news_done() {
  // A failed fetch leaves the tiles as they are. On success the old list is freed before the new
  // one takes its place, and each image is turned into a texture here, not in servers_parse_news.
  if (request_news->status == HTTP_COMPLETED) {
    servers_free_news(news_list);
    news_list = servers_parse_news(request_news->response_data, request_news->response_size);
    for (struct news_item* item = news_list; item; item = item->next) {
      uint8_t* pixels = item->image.pixels;
      item->image.pixels = nullptr;
      texture_upload_pixels(&item->image, item->image.width, item->image.height, pixels, true);
    }
    news_fetched = true;
  }
  servers_release(&request_news);
}

static void servers_version_done() {
  if (request_version->status == HTTP_COMPLETED) {
    const char* newest = request_version->response_data;
    log_info("newest game version: %s", newest);
    log_info("current game version: %s", window_version);
    // The two texts must match exactly; any difference raises the notice. A failed request leaves
    // the flag at 0 from servers_on_enter.
    servers_outdated = strcmp(newest, window_version) != 0;
  }
  servers_release(&request_version);
}

// A failed list starts everything over, a few seconds later: an unreachable list is not asked
// for again every frame, and the LAN servers found meanwhile stay listed.
static void servers_list_done() {
  if (request_list->status != HTTP_COMPLETED) {
    servers_release(&request_list);
    // A failure at clock 10 is retried at 13. servers_poll compares the time each frame.
    list_retry_time = window_clock() + LIST_RETRY_SECONDS;
    // LAN servers answer whether or not there is a list.
    ping_start(servers_ping_result);
    ping_discover();
    return;
  }
  int count = servers_parse_list(request_list->response_data, request_list->response_size);
  log_info("master list: %i servers", count);
  servers_release(&request_list);
  ping_start(servers_ping_result);
  // The list was emptied on entry: the LAN servers are asked again.
  ping_discover();
  // The addresses are taken under the lock and pinged after it: the ping thread's handler
  // takes the same lock, and a full ping queue waits for that thread.
  std::vector<std::string> identifiers;
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    for (int k = 0; k < server_list_count; k++)
      identifiers.emplace_back(server_list[k].identifier);
  }
  // Entries whose identifier does not parse as an address stay listed but are not pinged.
  for (const std::string& identifier : identifiers) {
    char host[32];
    int port = 0;
    if (network_parse_address(identifier.c_str(), host, &port))
      ping_add(host, port, identifier.c_str());
  }
  // Parsing left the rows in the master list's order, and without this they would stay so until a
  // ping result sorts them.
  std::lock_guard<std::mutex> hold(server_list_lock);
  servers_sort(server_compare);
}

// Entering empties the list, so the LAN rows are copied out first and appended afterwards. The
// lock is let go around servers_on_enter, which takes it itself and would otherwise deadlock.
static void servers_retry() {
  std::vector<struct server_entry> lan;
  {
    std::lock_guard<std::mutex> hold(server_list_lock);
    for (int k = 0; k < server_list_count; k++)
      if (strcmp(server_list[k].country, "LAN") == 0)
        lan.push_back(server_list[k]);
  }
  servers_on_enter();
  std::lock_guard<std::mutex> hold(server_list_lock);
  servers_resize(server_list_count + (int)lan.size());
  // The copies fill the last slots of the grown list: with 2 LAN rows and an otherwise empty list,
  // those are slots 0 and 1.
  for (size_t k = 0; k < lan.size(); k++)
    server_list[server_list_count - (int)lan.size() + (int)k] = lan[k];
  servers_sort(server_compare);
}

// Runs once per frame while the browser is active. Each pointer is tested first because a finished
// transfer is released by its handler and a retry replaces the requests.
static void servers_poll() {
  if (list_retry_time >= 0 && window_clock() >= list_retry_time)
    servers_retry();
  if (request_news && http_transfer_poll(request_news) != HTTP_PENDING)
    servers_news_done();
  if (request_version && http_transfer_poll(request_version) != HTTP_PENDING)
    servers_version_done();
  if (request_list && http_transfer_poll(request_list) != HTTP_PENDING)
    servers_list_done();
}

/* Drawing */

static mu_Color servers_color(unsigned int rgb, bool dim) {
  // Red is the lowest byte: 0x0000FF is red and 0x00FFFF is yellow. Dimming halves each channel,
  // so 0xE6E6E6 goes from 230 to 115.
  int r = (int)(rgb & 0xFF), g = (int)(rgb >> 8 & 0xFF), b = (int)(rgb >> 16 & 0xFF);
  return dim ? mu_color(r / 2, g / 2, b / 2, 255) : mu_color(r, g, b, 255);
}

// The news tiles; the one clicked, or none.
static struct news_item* servers_news(mu_Context* ui) {
  int full = -1;
  mu_layout_row(ui, 1, &full, (int)(0.3F * (float)settings.window_height));
  mu_begin_panel(ui, "News", 0);
  struct news_item* clicked = nullptr;
  if (mu_Container* panel = mu_get_current_container(ui)) {
    float text_h = (float)ui->text_height(ui->style.font);
    int index = 0;
    // Icon ids above 62 are flags, so 31 tiles at most.
    for (struct news_item* item = news_list; item && index < 31; item = item->next, index++) {
      // Height follows from the panel's width less 4.125 text heights: a body 400 wide with text
      // 16 high leaves 334, and a tile size of 0.5 gives 167.
      int height = (int)(((float)panel->body.w - 4.125F * text_h) * item->tile_size);
      // At least 1, since the layout takes a height of 0 as its default row height.
      mu_layout_row(ui, 1, &full, height > 1 ? height : 1);
      // The icon id carries the position in the news list; servers_icon turns it back into the
      // item's image.
      if (mu_button(ui, "", 32 + index, 0))
        clicked = item;
      mu_layout_row(ui, 1, &full, 0);
      hud_menu_button(ui, item->caption, 0, MU_OPT_NOINTERACT | MU_OPT_NOFRAME,
                      servers_color(item->color, false));
    }
  }
  mu_end_panel(ui);
  return clicked;
}

// Cells of a list row: players, flag, name, map, mode, ping; without the flag the header's.
static void servers_columns(mu_Context* ui, int flag) {
  float w = 0.75F * (float)settings.window_width; // the main window's width
  int spacing = ui->style.spacing;
  // The flag and the gap after it are taken out of the name, so the map column starts at the same
  // place in header and rows. In a window 1600 wide the header's name is 501; with a flag of 24
  // and spacing of 4 the row has 24 + 4 + 473.
  int name = (int)(0.418F * w);
  if (flag)
    name -= flag + spacing;
  int widths[6] = {(int)(0.12F * w), flag, name, (int)(0.22F * w), (int)(0.117F * w), -1};
  if (flag)
    mu_layout_row(ui, 6, widths, 0);
  else {
    int header[5] = {widths[0], name, widths[3], widths[4], -1};
    mu_layout_row(ui, 5, header, 0);
  }
}

// The list panel; the row clicked is copied to join.
static bool servers_rows(mu_Context* ui, struct server_entry* join) {
  int full = -1;
  mu_layout_row(ui, 1, &full, -1);
  mu_begin_panel(ui, "Servers", 0);
  bool clicked = false;
  if (mu_get_current_container(ui)) {
    servers_columns(ui, 0);
    static const struct {
      const char* label;
      int (*compare)(const void*, const void*);
    } columns[] = {{"Players", server_compare_players},
                   {"Name", server_compare_name},
                   {"Map", server_compare_map},
                   {"Mode", server_compare_mode},
                   {"Ping", server_compare_ping}};
    for (const auto& column : columns) {
      // The lock is taken only for the sort and released again before the rows lock it. The chosen
      // order holds until the next sort by server_compare, such as on a ping result.
      if (mu_button(ui, column.label, 0, MU_OPT_ALIGNCENTER)) {
        std::lock_guard<std::mutex> hold(server_list_lock);
        servers_sort(column.compare);
      }
    }
    // Held while all rows are drawn, because a LAN answer on the ping thread may move the array
    // under the pointer e.
    std::lock_guard<std::mutex> hold(server_list_lock);
    if (server_list_count == 0) {
      mu_layout_row(ui, 1, &full, 0);
      mu_label(ui, "Fetching servers...");
    }
    int flag = ui->text_height(ui->style.font) * 3 / 2;
    for (int k = 0; k < server_list_count; k++) {
      const struct server_entry* e = &server_list[k];
      if (!servers_match(e, server_address_input))
        continue;
      servers_columns(ui, flag);
      // Empty and full servers are drawn at half brightness.
      bool dim = e->players_current == 0 || e->players_current == e->players_max;
      mu_Color text = servers_color(0xE6E6E6, dim);
      char count[32], ping[16];
      if (e->players_current < 0)
        snprintf(count, sizeof(count), "-");
      else
        snprintf(count, sizeof(count), "%i/%i", e->players_current, e->players_max);
      mu_Color ping_color = text;
      if (e->ping < 0) {
        snprintf(ping, sizeof(ping), "?");
      } else {
        snprintf(ping, sizeof(ping), "%ims", e->ping);
        // Up to 109 ms is green, 110 to 199 yellow, and from 200 on red.
        ping_color = servers_color(e->ping < 110   ? 0x00FF00
                                   : e->ping < 200 ? 0x00FFFF
                                                   : 0x0000FF,
                                   dim);
      }
      // A country without a flag gives a negative index and falls back to icon 63; flags begin at
      // 64.
      int index = texture_flag_lookup(e->country);
      // Widget ids are made from labels, so two rows with the same map or mode would share one id.
      // The row number keeps them apart.
      mu_push_id(ui, &k, sizeof(k));
      // The results are joined with |= and not ||, which would skip drawing the cells after a
      // clicked one.
      int res = hud_menu_button(ui, count, 0, MU_OPT_NOFRAME, text);
      res |= mu_button(ui, "", index < 0 ? 63 : 64 + index, MU_OPT_NOFRAME);
      res |= hud_menu_button(ui, e->name, 0, MU_OPT_NOFRAME, text);
      res |= hud_menu_button(ui, e->map, 0, MU_OPT_NOFRAME, text);
      res |= hud_menu_button(ui, e->game_mode, 0, MU_OPT_NOFRAME, text);
      res |= hud_menu_button(ui, ping, 0, MU_OPT_NOFRAME, ping_color);
      mu_pop_id(ui);
      // The entry is copied, since the list may change as soon as the lock is released.
      if (res && !clicked) {
        *join = *e;
        clicked = true;
      }
    }
  }
  mu_end_panel(ui);
  return clicked;
}

// The address box with "Join" and "Refresh"; true when the typed address is to be joined.
static bool servers_address_row(mu_Context* ui) {
  int pad = ui->style.padding, spacing = ui->style.spacing;
  int icon = ui->text_height(ui->style.font);
  int join_w = ui->text_width(ui->style.font, "Join", -1) + icon + 3 * pad;
  int refresh_w = ui->text_width(ui->style.font, "Refresh", -1) + icon + 3 * pad;
  // A negative width is measured from the right edge: the text box takes what the two buttons and
  // two gaps leave. With buttons of 60 and 80 and spacing 4 its width is given as -148.
  int widths[3] = {-(join_w + refresh_w + 2 * spacing), join_w, -1};
  mu_layout_row(ui, 3, widths, 0);
  // Enter in the box submits it and counts the same as the Join button.
  bool join = mu_textbox(ui, server_address_input, sizeof(server_address_input), 0) & MU_RES_SUBMIT;
  if (mu_button(ui, "Join", 16, 0))
    join = true;
  // Refreshing enters the screen anew, which also empties the box. It is ignored while a list is
  // still being fetched.
  if (mu_button(ui, "Refresh", 17, 0) && !request_list)
    servers_on_enter();
  return join;
}

static void servers_outdated_window(mu_Context* ui, float scale) {
  int w = (int)(350 * scale), h = (int)(200 * scale);
  // Centered across the window: at scale 2 in a window 1600 wide it is 700 wide and starts at 450.
  mu_Rect rect = {(settings.window_width - w) / 2, (int)(200 * scale), w, h};
  if (!mu_begin_window(ui, "NEW CLIENT VERSION AVAILABLE!", rect, 0))
    return;
  int full = -1;
  mu_layout_row(ui, 1, &full, 0);
  mu_text(ui, "Your game is outdated. Please update to the newest version to keep playing on "
              "all servers.");
  const int widths[] = {-(w / 2), -1};
  mu_layout_row(ui, 2, widths, 0);
  if (mu_button(ui, "Go to website", 0, MU_OPT_ALIGNCENTER))
    file_url(DOWNLOAD_URL);
  // Dismisses the notice until the next entry, where the version is checked again.
  if (mu_button(ui, "Close", 0, MU_OPT_ALIGNCENTER))
    servers_outdated = 0;
  mu_end_window(ui);
}

static void servers_disconnected_window(mu_Context* ui, float scale) {
  // Shown for banner_duration from banner_start, and not at all without a text.
  if (!banner_text[0] || window_clock() - banner_start >= banner_duration)
    return;
  int w = (int)(300 * scale), h = (int)(100 * scale);
  mu_Rect rect = {(settings.window_width - w) / 2, (int)(250 * scale), w, h};
  if (!mu_begin_window(ui, "Disconnected from server", rect, 0))
    return;
  int full = -1;
  mu_layout_row(ui, 1, &full, 0);
  mu_label(ui, "Reason:");
  mu_text(ui, banner_text);
  mu_end_window(ui);
}

static void servers_draw(mu_Context* ui, float scalex, float scaley) {
  char status[64];
  {
    // The status is formatted into a local buffer so that the lock is free again before
    // servers_rows takes it.
    std::lock_guard<std::mutex> hold(server_list_lock);
    if (server_list_count == 0)
      snprintf(status, sizeof(status), "No servers");
    else
      snprintf(status, sizeof(status), "%i players on %i servers", server_players_total,
               server_list_count);
  }
  struct news_item* tile = nullptr;
  struct server_entry row = {};
  bool join_row = false, join_typed = false;
  if (hud_menu_begin(ui, &hud_servers, status)) {
    if (news_list)
      tile = servers_news(ui);
    join_typed = servers_address_row(ui);
    join_row = servers_rows(ui, &row);
    mu_end_window(ui);
  }
  if (servers_outdated)
    servers_outdated_window(ui, scaley);
  servers_disconnected_window(ui, scaley);

  // Joining leaves this screen, so it waits until the frame is described.
  if (hud_active == &hud_servers) {
    if (tile) {
      if (strncmp(tile->url, "zem://", 6) == 0)
        servers_join(tile->url, tile->caption);
      else
        file_url(tile->url);
    } else if (join_typed) {
      servers_join(server_address_input, nullptr);
    } else if (join_row) {
      servers_join(row.identifier, row.name);
    }
  }
  // After a join the downloads wait for the next entry: a failed list must not start over
  // (and drop the connection) behind the game.
  if (hud_active == &hud_servers)
    servers_poll();
}

// Maps the icon ids used in this screen to textures: 16 and 17 for the buttons, 32 to 62 for news
// tiles, so 34 is the third item. A tile no longer in the list gives null, and other ids go to
// hud_menu_icon.
static struct texture* servers_icon(int id, char* square) {
  if (id == 16 || id == 17) {
    *square = 1;
    return id == 16 ? &texture_ui_join : &texture_ui_wait;
  }
  if (id >= 32 && id < 63) {
    struct news_item* item = servers_news_at(id - 32);
    return item ? &item->image : nullptr;
  }
  return hud_menu_icon(id, square);
}

struct hud_screen hud_servers = {
    .on_enter = servers_on_enter,
    .draw_overlay = servers_draw,
    .icon_image = servers_icon,
};
