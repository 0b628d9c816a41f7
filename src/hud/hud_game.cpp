// The in-game screen: entering it, the quit question, and its events handed to the game.
#include "hud/hud_game.h"
#include "hud/hud.h"
#include "hud/hud_demo_bar.h"
#include "hud/hud_demos.h"

#include "core/config.h"
#include "game/actions.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/match.h"
#include "platform/window.h"

#include <GLFW/glfw3.h>

int exit_prompt = 0;

static double last_mouse_x, last_mouse_y;
// The cursor is free for a demo's seek bar.
static bool demo_cursor_free = false;

// Captures the cursor. Where it is at that moment is where the next movement starts from:
// a position kept from before (another screen, the free cursor of the quit question) would
// turn the view by the whole distance at once.
static void hud_game_capture_cursor() {
  window_set_cursor_mode(0);
  window_cursor_position(&last_mouse_x, &last_mouse_y);
}

void hud_game_cursor_restore() {
  if (!exit_prompt && !demo_cursor_free)
    hud_game_capture_cursor();
}

static void hud_game_on_enter() {
  demo_cursor_free = false;
  chat_close();
  exit_prompt = 0;
  hud_game_capture_cursor();
}

static void hud_game_toggle_exit_prompt() {
  exit_prompt = !exit_prompt;
  if (exit_prompt)
    window_set_cursor_mode(1);
  else
    hud_game_capture_cursor();
}

static bool hud_game_prompt_shown() {
  return exit_prompt != 0;
}

static void hud_game_prompt_close() {
  exit_prompt = 0;
  hud_game_capture_cursor();
}

// The settings over the game: the connection stays, the quit key comes back.
static void hud_game_settings_over_game() {
  exit_prompt = 0;
  hud_switch_over_game();
}

// Left of the player's own accord: no banner of the game says why the connection ended. A
// demo's viewer goes back to the list of demos.
static void hud_game_leave() {
  chat_banner_hide();
  hud_switch(demo_playing ? &hud_demos : &hud_servers);
}

static const struct actions_screen hud_game_screen = {
    hud_game_prompt_shown, hud_game_toggle_exit_prompt, hud_game_prompt_close,
    hud_game_settings_over_game, hud_game_leave};

// A paused demo (at its end too) frees the cursor for its seek bar, and so does a drag along
// it; playing on captures the cursor again for looking around.
static void hud_game_demo_cursor() {
  bool free = demo_playing && !exit_prompt && (demo_play_paused() || hud_demo_bar_dragging());
  if (free == demo_cursor_free)
    return;
  demo_cursor_free = free;
  if (exit_prompt)
    return;
  if (free)
    window_set_cursor_mode(1);
  else
    hud_game_capture_cursor();
}

static void hud_game_overlay(struct ui_context* ui, float sx, float sy) {
  hud_game_demo_cursor();
  hud_game_draw_overlay(ui, sx, sy);
}

static void hud_game_on_mouse_move(double x, double y) {
  if (demo_cursor_free) {
    hud_demo_bar_move(x, y);
    return;
  }
  struct actions_event e = {ACTIONS_LOOK, ACTION_REPEAT, 0, x - last_mouse_x, y - last_mouse_y};
  last_mouse_x = x;
  last_mouse_y = y;
  actions_handle(&hud_game_screen, &e);
}

// The seek bar takes the left button's presses on it while the cursor is free, and the
// release that ends its drag; the bindings of the left button then have nothing of that click.
static bool bar_took_click = false;

static void hud_game_on_mouse_button(double x, double y, int button, int action, int ctrl) {
  (void)ctrl;
  bar_took_click = false;
  if (button != BUTTON_LEFT)
    return;
  if (action == ACTION_RELEASE && hud_demo_bar_dragging()) {
    hud_demo_bar_release();
    bar_took_click = true;
  } else if (demo_cursor_free && action == ACTION_PRESS && hud_demo_bar_press(x, y)) {
    bar_took_click = true;
  }
}

// Whether binding id is one of the left button's, whose click the seek bar took.
static bool hud_game_click_taken(int id) {
  const struct config_key_pair* pair = config_key(id);
  const int left = CONFIG_MOUSE_BUTTON + GLFW_MOUSE_BUTTON_LEFT;
  return bar_took_click && pair && (pair->key == left || pair->key2 == left);
}

static void hud_game_on_key(int id, int action, int ctrl, int key) {
  (void)key;
  if (hud_game_click_taken(id))
    return;
  struct actions_event e = {id, window_action(action), ctrl, 0, 0};
  actions_handle(&hud_game_screen, &e);
}

struct hud_screen hud_game = {
    .on_enter = hud_game_on_enter,
    .draw_scene = hud_game_draw_scene,
    .draw_overlay = hud_game_overlay,
    .on_key = hud_game_on_key,
    .on_mouse_move = hud_game_on_mouse_move,
    .on_mouse_button = hud_game_on_mouse_button,
    .show_world = 1,
};
