// Feeds arbitrary bytes to the master list and news readers of the server browser: no crash,
// no read or write out of bounds, every kept text terminated within its field, and every
// news image decoded to the size it claims. The first byte picks the document.
#include "hud/hud_servers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const char* text = (const char*)data + 1;
  size_t length = size - 1;
  if (data[0] & 1) {
    int count = servers_parse_list(text, length);
    if (count >= 0 && count != server_list_count)
      abort();
    for (int k = 0; k < server_list_count; k++) {
      const struct server_entry* e = &server_list[k];
      if (!memchr(e->name, 0, sizeof(e->name)) || !memchr(e->map, 0, sizeof(e->map)) ||
          !memchr(e->game_mode, 0, sizeof(e->game_mode)) ||
          !memchr(e->identifier, 0, sizeof(e->identifier)) ||
          !memchr(e->country, 0, sizeof(e->country)) || e->ping != -1)
        abort();
    }
  } else {
    struct news_item* news = servers_parse_news(text, length);
    for (struct news_item* item = news; item; item = item->next) {
      if (!memchr(item->caption, 0, sizeof(item->caption)) ||
          !memchr(item->url, 0, sizeof(item->url)) || !item->image.pixels ||
          item->image.width <= 0 || item->image.height <= 0 ||
          !(item->tile_size >= 0 && item->tile_size <= 4))
        abort();
      // Touch the last pixel: the buffer holds the whole image.
      volatile uint8_t last =
          item->image.pixels[(size_t)item->image.width * item->image.height * 4 - 1];
      (void)last;
    }
    servers_free_news(news);
  }
  return 0;
}
