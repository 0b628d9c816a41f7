// The server browser: joining a server, or opening a map file to look around offline.
#include "hud_servers.h"

#include "camera.h"
#include "chunk.h"
#include "file.h"
#include "hud.h"
#include "map.h"
#include "network.h"
#include "player.h"
#include "window.h"

#include <cstdlib>

int servers_join(const char* address, const char* name) {
  if (file_exists(address)) {
    size_t size = 0;
    unsigned char* data = file_load(address, &size);
    map_load(data, size);
    free(data);
    chunk_rebuild_all();
    struct player* local = &players[local_player_id];
    local->pos[0] = map_size_x / 2.0F;
    local->pos[1] = map_size_y - 1;
    local->pos[2] = map_size_z / 2.0F;
    camera_mode = CAMERA_FIRST_PERSON;
    window_set_title(address);
    hud_switch(&hud_game);
    return 1;
  }
  window_set_title(name);
  if (!network_connect_address(address))
    return 0;
  hud_switch(&hud_game);
  return 1;
}

// Entering the browser ends any game: the connection drops and the cursor is free.
static void servers_on_enter() {
  network_disconnect();
  window_set_title(nullptr);
  window_set_cursor_mode(1);
}

struct hud_screen hud_servers = {
    .on_enter = servers_on_enter,
};
