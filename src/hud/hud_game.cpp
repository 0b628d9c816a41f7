// The in-game screen: entering it, the quit question, and its events handed to the game.
#include "hud/hud_game.h"
#include "hud/hud.h"
#include "hud/hud_demos.h"

#include "game/actions.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/match.h"
#include "platform/window.h"

int exit_prompt = 0;

static double last_mouse_x, last_mouse_y;

// Captures the cursor. Where it is at that moment is where the next movement starts from:
// a position kept from before (another screen, the free cursor of the quit question) would
// turn the view by the whole distance at once.
static void hud_game_capture_cursor() {
  window_set_cursor_mode(0);
  window_cursor_position(&last_mouse_x, &last_mouse_y);
}

static void hud_game_on_enter() {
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

static void hud_game_on_mouse_move(double x, double y) {
  struct actions_event e = {ACTIONS_LOOK, ACTION_REPEAT, 0, x - last_mouse_x, y - last_mouse_y};
  last_mouse_x = x;
  last_mouse_y = y;
  actions_handle(&hud_game_screen, &e);
}

static void hud_game_on_key(int id, int action, int ctrl, int key) {
  (void)key;
  struct actions_event e = {id, window_action(action), ctrl, 0, 0};
  actions_handle(&hud_game_screen, &e);
}

struct hud_screen hud_game = {
    .on_enter = hud_game_on_enter,
    .draw_scene = hud_game_draw_scene,
    .draw_overlay = hud_game_draw_overlay,
    .on_key = hud_game_on_key,
    .on_mouse_move = hud_game_on_mouse_move,
    .show_world = 1,
};
