// The window over the browser while a server is being joined, and what follows the attempt.
#include "hud/hud_connecting.h"

#include "core/config.h"
#include "core/log.h"
#include "core/text.h"
#include "game/chat.h"
#include "game/session.h"
#include "hud/hud.h"
#include "net/network.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>

// PENDING: the window over the browser waits for the server's answer; IN_GAME: the game screen
// shows what the connection brings during its first second, which a refusal may still end.
enum { CONNECTING_NONE, CONNECTING_PENDING, CONNECTING_IN_GAME, CONNECTING_FAILED };
static int connecting_phase = CONNECTING_NONE;
static bool connecting_exit_on_failure = false;
static char connecting_address[160];
static char connecting_name[64];
static bool connecting_named = false;
static char connecting_reason[64];

bool hud_connecting_start(const char* address, const char* name, bool exit_on_failure) {
  if (!network_connect_start(address))
    return false;
  text_copy(connecting_address, sizeof(connecting_address), address);
  connecting_named = name != nullptr;
  text_copy(connecting_name, sizeof(connecting_name), name ? name : "");
  connecting_exit_on_failure = exit_on_failure;
  connecting_phase = CONNECTING_PENDING;
  window_set_title(name);
  return true;
}

bool hud_connecting_pending() {
  return connecting_phase == CONNECTING_PENDING || connecting_phase == CONNECTING_IN_GAME;
}

void hud_connecting_cancel() {
  if (hud_connecting_pending()) {
    network_connect_cancel();
    window_set_title(nullptr);
  }
  connecting_phase = CONNECTING_NONE;
}

// The failure stays on screen until dismissed; the banner that says the same goes with it.
static void connecting_dismiss() {
  connecting_phase = CONNECTING_NONE;
  chat_banner_hide();
}

// The server closed the connection within its first second, as one that does not speak the
// version does: nothing it brought stays (its players and its team menu; the next attempt
// starts the map's transfer over), and the browser shows the next version's attempt going on,
// or why the attempt failed.
static void connecting_back_to_browser() {
  session_connection_refused();
  // Entering the browser would cancel an attempt it took for its own.
  connecting_phase = CONNECTING_NONE;
  hud_switch(&hud_servers);
  connecting_phase = CONNECTING_PENDING;
  window_set_title(connecting_named ? connecting_name : nullptr);
}

void hud_connecting_update() {
  if (connecting_phase != CONNECTING_PENDING && connecting_phase != CONNECTING_IN_GAME)
    return;
  int state = network_connect_state();
  // The game screen comes as soon as the connection is up.
  if (connecting_phase == CONNECTING_PENDING &&
      (state == NETWORK_CONNECT_UP || state == NETWORK_CONNECT_DONE)) {
    connecting_phase = CONNECTING_IN_GAME;
    hud_switch(&hud_game);
  }
  if (connecting_phase == CONNECTING_IN_GAME) {
    if (state == NETWORK_CONNECT_UP)
      return;
    if (state == NETWORK_CONNECT_DONE) {
      network_connect_cancel();
      connecting_phase = CONNECTING_NONE;
      log_info("Connection to %s successful", connecting_address);
      return;
    }
    connecting_back_to_browser();
  }
  if (state == NETWORK_CONNECT_PENDING)
    return;
  text_copy(connecting_reason, sizeof(connecting_reason),
            state == NETWORK_CONNECT_FAILED ? network_connect_reason() : "Cancelled");
  network_connect_cancel();
  window_set_title(nullptr);
  log_error("Could not connect to %s: %s", connecting_address, connecting_reason);
  if (connecting_exit_on_failure) {
    log_error("Error: Connection failed (use --help for instructions)");
    exit(1);
  }
  connecting_phase = CONNECTING_FAILED;
}

bool hud_connecting_draw(ui_context* ui, float scale) {
  if (connecting_phase != CONNECTING_PENDING && connecting_phase != CONNECTING_FAILED)
    return false;
  char line1[200], line2[100];
  if (connecting_phase == CONNECTING_FAILED) {
    snprintf(line1, sizeof(line1), "Could not connect to %s", connecting_address);
    snprintf(line2, sizeof(line2), "Reason: %s", connecting_reason);
    if (hud_menu_notice(ui, scale, 340, 130, "Could not connect", line1, line2, "Close"))
      connecting_dismiss();
  } else {
    const char* name = network_connect_looking_up();
    if (name)
      snprintf(line1, sizeof(line1), "Looking up %s...", name);
    else
      snprintf(line1, sizeof(line1), "Connecting to %s...", connecting_address);
    if (hud_menu_notice(ui, scale, 340, 130, "Joining", line1, nullptr, "Cancel"))
      hud_connecting_cancel();
  }
  return true;
}

bool hud_connecting_on_key(int id, int action) {
  if ((connecting_phase != CONNECTING_PENDING && connecting_phase != CONNECTING_FAILED) ||
      id != BIND_QUIT_GAME || action != GLFW_PRESS)
    return false;
  if (connecting_phase == CONNECTING_FAILED)
    connecting_dismiss();
  else
    hud_connecting_cancel();
  return true;
}
