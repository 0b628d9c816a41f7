// The in-game screen: entering it, mouse look and the keys that work without a server.
#include "hud.h"

#include "camera.h"
#include "config.h"
#include "log.h"
#include "main.h"
#include "network_packets.h"
#include "player.h"
#include "sound.h"
#include "weapon.h"
#include "window.h"

#include <GLFW/glfw3.h>

// Turns mouse and key events of the in-game screen into view angles, tool state and camera
// choices. Entering the screen clears chat and the exit prompt. Mouse moves then become angle
// changes, while buttons set the held flags and the time stamps of the local player, send finished
// block lines, or step through the watched players. Most of this state is shared with the drawing
// and game code instead of being passed on by calls.
int exit_prompt = 0;

int button_left_held = 0, button_right_held = 0, button_middle_held = 0;

static double last_mouse_x, last_mouse_y;

static void hud_game_on_enter() {
  window_text_entry(false);
  chat_mode = 0;
  exit_prompt = 0;
  window_set_cursor_mode(0);
}

static void hud_game_on_mouse_move(double x, double y) {
  float dx = (float)(x - last_mouse_x), dy = (float)(y - last_mouse_y);
  // The position is stored before the prompt check, so movement made while the prompt is open does
  // not turn the view in one jump afterwards.
  last_mouse_x = x;
  last_mouse_y = y;
  if (exit_prompt)
    return;
  const struct player* local = &players[local_player_id];
  // Aiming down the sights turns at half speed.
  bool aiming = camera_mode == CAMERA_FIRST_PERSON && local->held_tool == TOOL_GUN &&
                (local->weapon_input & PLAYER_INPUT_SECONDARY);
  float f = aiming ? 0.5F : 1.0F;
  // A sensitivity of 5 gives 0.002 per pixel: moving 100 pixels turns by 0.2, or by 0.1 down the
  // sights.
  float turn = settings.mouse_sensitivity / 5.0F * 0.002F;
  camera_angle_h -= f * dx * turn;
  camera_angle_v += f * (settings.invert_y ? -dy : dy) * turn;
  camera_clamp_angles();
}

// Spectators pick whom to watch with the buttons; the free camera then looks through their eyes.
static void hud_game_spectate(int step) {
  if (camera_mode == CAMERA_FREE)
    camera_eyes = true;
  camera_follow_step(step);
  camera_distance = 0;
}

static void hud_game_on_mouse_button(double x, double y, int button, int action, int ctrl) {
  (void)x, (void)y, (void)ctrl;
  struct player* local = &players[local_player_id];
  float now = window_clock();
  bool press = action == ACTION_PRESS;
  bool first_person = camera_mode == CAMERA_FIRST_PERSON;
  bool spectating = camera_mode == CAMERA_FREE || camera_mode == CAMERA_FOLLOW;
  bool ready = now - local->tool_use_time >= 0.5F;
  if (button == BUTTON_LEFT) {
    button_left_held = press;
    if (!press)
      return;
    if (first_person && local->held_tool == TOOL_GRENADE && ready && local_grenades > 0)
      sound_play(SOUND_LISTENER, &sound_pin, 0, 0, 0);
    local->primary_time = now;
    if (first_person && local->held_tool == TOOL_GUN && local_magazine == 0 && ready) {
      sound_play(SOUND_LISTENER, &sound_empty, 0, 0, 0);
      chat_banner("RELOAD", 0.4F, 0x0000FF);
    }
    if (spectating)
      hud_game_spectate(-1);
  } else if (button == BUTTON_RIGHT) {
    button_right_held = press;
    if (!press) {
      int start[3], end[3];
      // The server builds the line when it echoes it.
      if (weapon_line_active && local->held_tool == TOOL_BLOCK &&
          weapon_line_finish(now, start, end))
        network_send_block_line(start, end);
      weapon_line_active = false;
      return;
    }
    if (local->held_tool == TOOL_GUN) {
      // Without hold_down_sights each press flips the sights, so releasing the button leaves them
      // as they are.
      if (!settings.hold_down_sights && !local->item_anim_active)
        local->weapon_input ^= PLAYER_INPUT_SECONDARY;
      weapon_line_active = false;
    } else if (local->held_tool == TOOL_BLOCK) {
      weapon_line_begin(now);
    }
    local->secondary_time = now;
    if (spectating)
      hud_game_spectate(1);
  } else if (button == BUTTON_MIDDLE) {
    button_middle_held = press;
    if (press && camera_mode == CAMERA_FOLLOW)
      camera_follow_nearest();
  }
}

static void hud_game_on_key(int id, int action, int ctrl, int key) {
  if (chat_mode != 0 || action != GLFW_RELEASE)
    return;
  // Without a server: camera modes on F1 to F4, and two helpers for looking around a map.
  if (id >= BIND_CAMERA_0 && id <= BIND_CAMERA_3) {
    // The subtraction needs the four camera bindings to be consecutive and in the order of the
    // camera modes 0 to 3.
    camera_mode = id - BIND_CAMERA_0;
  } else if (id == BIND_SNEAK) {
    log_debug("%f,%f,%f,%f,%f", camera_x, camera_y, camera_z, camera_angle_h, camera_angle_v);
    struct player* local = &players[local_player_id];
    local->pos[0] = 256;
    local->pos[1] = 63;
    local->pos[2] = 256;
  } else if (id == BIND_CROUCH) {
    players[local_player_id].alive = !players[local_player_id].alive;
  }
}

struct hud_screen hud_game = {
    .on_enter = hud_game_on_enter,
    .on_key = hud_game_on_key,
    .on_mouse_move = hud_game_on_mouse_move,
    .on_mouse_button = hud_game_on_mouse_button,
    .show_world = 1,
};
