// The window over the browser while a server is being joined, and what follows the attempt.
#include "hud_connecting.h"

#include "config.h"
#include "hud.h"
#include "log.h"
#include "main.h"
#include "network.h"
#include "window.h"

#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>

// Runs one attempt to join a server as a small state machine. A successful start enters the
// pending phase, and repeated polling of the network then leads to the game screen or to the
// failed phase. The window drawn over the browser reads that phase to choose its title, text and
// button, and cancelling or dismissing returns to the idle phase. Address and reason are held as
// copies here, so the window can still name them once the network's attempt has been closed.
enum { CONNECTING_NONE, CONNECTING_PENDING, CONNECTING_FAILED };
static int connecting_phase = CONNECTING_NONE;
static bool connecting_exit_on_failure = false;
static char connecting_address[160];
static char connecting_reason[64];

bool hud_connecting_start(const char* address, const char* name, bool exit_on_failure) {
  // When the attempt cannot begin, the phase, the address and the window title stay as they were.
  if (!network_connect_start(address))
    return false;
  snprintf(connecting_address, sizeof(connecting_address), "%s", address);
  connecting_exit_on_failure = exit_on_failure;
  connecting_phase = CONNECTING_PENDING;
  window_set_title(name);
  return true;
}

bool hud_connecting_pending() {
  return connecting_phase == CONNECTING_PENDING;
}

void hud_connecting_cancel() {
  if (connecting_phase == CONNECTING_PENDING) {
    network_connect_cancel();
    window_set_title(nullptr);
  }
  connecting_phase = CONNECTING_NONE;
}

// The failure stays on screen until dismissed; the banner that says the same goes with it.
static void connecting_dismiss() {
  connecting_phase = CONNECTING_NONE;
  banner_duration = 0;
}

void hud_connecting_update() {
  if (connecting_phase != CONNECTING_PENDING)
    return;
  int state = network_connect_state();
  if (state == NETWORK_CONNECT_DONE) {
    network_connect_cancel();
    connecting_phase = CONNECTING_NONE;
    log_info("Connection to %s successful", connecting_address);
    hud_switch(&hud_game);
  } else if (state != NETWORK_CONNECT_PENDING) {
    // The reason is copied before the cancel below, so the window does not depend on what the
    // network keeps afterwards.
    snprintf(connecting_reason, sizeof(connecting_reason), "%s",
             state == NETWORK_CONNECT_FAILED ? network_connect_reason() : "Cancelled");
    network_connect_cancel();
    window_set_title(nullptr);
    log_error("Could not connect to %s: %s", connecting_address, connecting_reason);
    // The process ends here with status 1, so in this mode the failed phase is not reached.
    if (connecting_exit_on_failure) {
      log_error("Error: Connection failed (use --help for instructions)");
      exit(1);
    }
    connecting_phase = CONNECTING_FAILED;
  }
}

bool hud_connecting_draw(mu_Context* ui, float scale) {
  if (connecting_phase == CONNECTING_NONE)
    return false;
  bool failed = connecting_phase == CONNECTING_FAILED;
  int w = (int)(340 * scale), h = (int)(130 * scale);
  mu_Rect rect = {(settings.window_width - w) / 2, (int)(230 * scale), w, h};
  // The window counts as shown even when the kit skips its contents, hence true.
  if (!mu_begin_window(ui, failed ? "Could not connect" : "Joining", rect, 0))
    return true;
  int full = -1;
  mu_layout_row(ui, 1, &full, 0);
  char line[200];
  if (failed) {
    snprintf(line, sizeof(line), "Could not connect to %s", connecting_address);
    mu_text(ui, line);
    snprintf(line, sizeof(line), "Reason: %s", connecting_reason);
    mu_text(ui, line);
  } else {
    snprintf(line, sizeof(line), "Connecting to %s...", connecting_address);
    mu_text(ui, line);
  }
  // A negative width is measured from the right edge: at scale 1 the empty label leaves 340 / 3 =
  // 113 pixels there for the button.
  const int widths[] = {-(w / 3), -1};
  mu_layout_row(ui, 2, widths, 0);
  mu_label(ui, "");
  if (mu_button(ui, failed ? "Close" : "Cancel", 0, MU_OPT_ALIGNCENTER)) {
    if (failed)
      connecting_dismiss();
    else
      hud_connecting_cancel();
  }
  mu_end_window(ui);
  return true;
}

bool hud_connecting_on_key(int id, int action) {
  if (connecting_phase == CONNECTING_NONE || id != BIND_QUIT_GAME || action != GLFW_PRESS)
    return false;
  if (connecting_phase == CONNECTING_FAILED)
    connecting_dismiss();
  else
    hud_connecting_cancel();
  return true;
}
