// The in-game screen: entering it, mouse look and the keys that work without a server.
#include "hud/hud_game.h"
#include "hud/hud.h"
#include "hud/hud_demos.h"

#include "core/config.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "world/map.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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
  window_text_entry(false);
  chat_mode = 0;
  exit_prompt = 0;
  hud_game_capture_cursor();
}

static void hud_game_on_mouse_move(double x, double y) {
  float dx = (float)(x - last_mouse_x), dy = (float)(y - last_mouse_y);
  last_mouse_x = x;
  last_mouse_y = y;
  if (exit_prompt)
    return;
  const struct player* local = &players[local_player.id];
  // Aiming down the sights turns at half speed.
  bool aiming = camera_mode == CAMERA_FIRST_PERSON && local->held_tool == TOOL_GUN &&
                (local->weapon_input & PLAYER_INPUT_SECONDARY);
  float f = aiming ? 0.5F : 1.0F;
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
  // A demo's viewer picks whom to watch; the recorded player's tools are its own.
  if (demo_playing) {
    if (action != ACTION_PRESS)
      return;
    if (button == BUTTON_LEFT || button == BUTTON_RIGHT)
      hud_game_spectate(button == BUTTON_LEFT ? -1 : 1);
    else if (button == BUTTON_MIDDLE)
      camera_follow_nearest();
    return;
  }
  struct player* local = &players[local_player.id];
  float now = clock_now();
  bool press = action == ACTION_PRESS;
  bool first_person = camera_mode == CAMERA_FIRST_PERSON;
  bool spectating = camera_mode == CAMERA_FREE || camera_mode == CAMERA_FOLLOW;
  bool ready = now - local->tool_use_time >= WEAPON_TOOL_DELAY;
  if (button == BUTTON_LEFT) {
    button_left_held = press;
    button_left_pressed |= press;
    if (!press) {
      if (weapon_grenade_ready(now))
        weapon_grenade_throw(now);
      return;
    }
    if (first_person && local->held_tool == TOOL_GRENADE && ready && local_player.grenades > 0)
      sound_play(SOUND_LISTENER, &sound_pin, 0, 0, 0);
    local->primary_time = now;
    if (first_person && local->held_tool == TOOL_GUN)
      weapon_reload_cancel();
    if (first_person && local->held_tool == TOOL_GUN && local_player.magazine == 0 && ready) {
      sound_play(SOUND_LISTENER, &sound_empty, 0, 0, 0);
      chat_banner("RELOAD", 0.4F, CHAT_RED);
    }
    if (spectating)
      hud_game_spectate(-1);
  } else if (button == BUTTON_RIGHT) {
    button_right_held = press;
    button_right_pressed |= press;
    if (!press) {
      int start[3], end[3];
      // The server builds the line when it echoes it.
      if (local_player.line_active && local->held_tool == TOOL_BLOCK &&
          weapon_line_finish(now, start, end))
        network_send_block_line(start, end);
      local_line_end();
      return;
    }
    if (local->held_tool == TOOL_GUN) {
      if (!settings.hold_down_sights && !local->item_anim_active)
        local->weapon_input ^= PLAYER_INPUT_SECONDARY;
      local_line_end();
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

// Chat completion: names of the players, the teams, then the commands.
const char* chat_complete(const char* word) {
  static const char* commands[] = {"/help",  "/medkit",    "/squad",  "/votekick",
                                   "/login", "/airstrike", "/streak", "/ratio",
                                   "/intel", "/time",      "/admin",  "/ping"};
  const char* best = nullptr;
  int best_score = 0;
  auto consider = [&](const char* candidate) {
    int score = 0;
    for (size_t k = 0; word[k] && candidate[k]; k++) {
      if (word[k] == candidate[k])
        score += 2;
      else if (word[k] == '*' ||
               tolower((unsigned char)word[k]) == tolower((unsigned char)candidate[k]))
        score += 1;
      else {
        score = 0;
        break;
      }
    }
    if (score > best_score && candidate[0]) {
      best_score = score;
      best = candidate;
    }
  };
  for (int id = 0; id < PLAYERS_MAX; id++)
    if (players[id].connected)
      consider(players[id].name);
  consider(match.team_1.name);
  consider(match.team_2.name);
  for (const char* c : commands)
    consider(c);
  return best;
}

static void hud_game_chat_key(int id, int action, int ctrl) {
  size_t length = strlen(chat_input);
  if (id == BIND_VIEW_SCORE && action == GLFW_RELEASE) {
    if (!length)
      return;
    char* space = strrchr(chat_input, ' ');
    char* word = space ? space + 1 : chat_input;
    const char* candidate = chat_complete(word);
    if (candidate && strlen(candidate) + length < 128)
      strcpy(word, candidate);
    return;
  }
  if (action == GLFW_PRESS)
    return;
  if (id == BIND_PASTE && ctrl) {
    const char* paste = window_clipboard_text();
    if (paste)
      text_append_printable(chat_input, 129, paste);
    return;
  }
  if (id == BIND_QUIT_GAME || id == BIND_ENTER) {
    if (id == BIND_ENTER && length) {
      network_send_chat(chat_mode == 2 ? PROTOCOL_CHAT_TEAM : PROTOCOL_CHAT_ALL, chat_input);
    }
    window_text_entry(false);
    chat_mode = 0;
    return;
  }
  if (id == BIND_BACKSPACE && length)
    chat_input[length - 1] = 0;
}

static void hud_game_open_chat(int mode, const char* start) {
  window_text_entry(true);
  text_copy(chat_input, sizeof(chat_input), start);
  chat_mode = mode;
}

static void hud_game_tool_changed(struct player* local) {
  float now = clock_now();
  local->tool_switch_time = local->item_anim_time = now;
  local->item_anim_active = 1;
}

static void hud_game_toggle_exit_prompt() {
  exit_prompt = !exit_prompt;
  if (exit_prompt)
    window_set_cursor_mode(1);
  else
    hud_game_capture_cursor();
}

// The team and weapon menus; keys 1, 2 and 3 choose. False for a key the menus do not take.
static bool hud_game_menu_key(int id) {
  int choice = id == BIND_TOOL_SPADE ? 0 : id == BIND_TOOL_BLOCK ? 1 : id == BIND_TOOL_GUN ? 2 : -1;
  if (choice >= 0 && select_menu == 1) {
    int team = choice == 2 ? TEAM_SPECTATOR : choice;
    if (network_joined) {
      network_send_change_team(team);
      select_menu = 0;
    } else if (team == TEAM_SPECTATOR) {
      chosen_team = TEAM_SPECTATOR;
      network_send_join(TEAM_SPECTATOR, 0, settings.name);
      select_menu = 0;
    } else {
      chosen_team = team;
      select_menu = 2;
    }
    return true;
  }
  if (choice >= 0 && select_menu == 2) {
    if (network_joined) {
      network_send_change_weapon(choice);
    } else {
      network_send_join(chosen_team, choice, settings.name);
    }
    select_menu = 0;
    return true;
  }
  bool closing = (id == BIND_CHANGE_TEAM && select_menu == 1) ||
                 (id == BIND_CHANGE_WEAPON && select_menu == 2) || id == BIND_QUIT_GAME;
  if (!closing)
    return false;
  // Before joining a game the menu stays; Esc still asks whether to quit.
  if (network_connected && !network_joined) {
    if (id == BIND_QUIT_GAME)
      hud_game_toggle_exit_prompt();
  } else {
    select_menu = 0;
  }
  return true;
}

// The block colour of what the player points at: a block darkened by its damage, a player's
// block colour, or the sky's.
static void hud_game_pick_color(struct player* local) {
  struct camera_hit hit;
  camera_hit_test_from_player(&hit, local_player.id, 128);
  uint8_t* c = local->block_color;
  if (hit.kind == HIT_BLOCK) {
    int x = map_int(hit.pos[0]), y = map_int(hit.pos[1]), z = map_int(hit.pos[2]);
    uint32_t color = map_get(x, y, z);
    float f = ((100 - map_damage_get(x, y, z)) / 100.0F) * 0.75F + 0.25F;
    for (int k = 0; k < 3; k++)
      c[k] = (uint8_t)((float)(color >> (8 * k) & 0xFF) * f);
  } else if (hit.kind == HIT_PLAYER) {
    memcpy(c, players[hit.player_id].block_color, 3);
  } else {
    for (int k = 0; k < 3; k++)
      c[k] = (uint8_t)(fog_color[k] * 255);
  }
  network_send_block_color();
}

// The palette cell of the block colour moved by the arrow keys, wrapping at the sides.
static void hud_game_palette_key(int id, struct player* local) {
  uint32_t own = (uint32_t)local->block_color[0] | (uint32_t)local->block_color[1] << 8 |
                 (uint32_t)local->block_color[2] << 16;
  int column = 3, row = 0;
  for (int k = 0; k < 64; k++)
    if (texture_palette_color(k % 8, k / 8) == own) {
      column = k % 8;
      row = k / 8;
      break;
    }
  if (id == BIND_CUBE_COLOR_LEFT)
    column = (column + 7) % 8;
  else if (id == BIND_CUBE_COLOR_RIGHT)
    column = (column + 1) % 8;
  else if (id == BIND_CUBE_COLOR_DOWN)
    row = (row + 1) % 8;
  else
    row = (row + 7) % 8;
  uint32_t color = texture_palette_color(column, row);
  for (int k = 0; k < 3; k++)
    local->block_color[k] = (uint8_t)(color >> (8 * k));
  network_send_block_color();
}

// A demo's keys: pause, speed and seeking as pressed (and held); on release the cameras (F1
// free flight, F2 through the followed player's eyes, F3 following from behind) and the eyes'
// toggle. True when the key is taken (or has nothing to do in a demo); the quit question and
// the volume go on as in a game.
static bool hud_game_demo_key(int id, int action) {
  bool press = action == GLFW_PRESS, held = press || action == GLFW_REPEAT;
  switch (id) {
  case BIND_DEMO_PAUSE:
    if (press)
      demo_play_pause_toggle();
    return true;
  case BIND_DEMO_SLOWER:
  case BIND_DEMO_FASTER:
    if (press)
      demo_play_speed_step(id == BIND_DEMO_FASTER ? 1 : -1);
    return true;
  case BIND_DEMO_BACK:
  case BIND_DEMO_FORWARD:
    if (held)
      demo_play_seek(demo_play_time() + (id == BIND_DEMO_FORWARD ? 10 : -10));
    return true;
  case BIND_CAMERA_0:
  case BIND_CAMERA_1:
  case BIND_CAMERA_2:
    if (action == GLFW_RELEASE) {
      camera_mode = id == BIND_CAMERA_0 ? CAMERA_FREE : CAMERA_FOLLOW;
      camera_eyes = id == BIND_CAMERA_1;
      camera_distance = 0;
    }
    return true;
  case BIND_SNEAK:
    if (action == GLFW_RELEASE)
      camera_eyes = !camera_eyes;
    return true;
  case BIND_QUIT_GAME:
  case BIND_NO:
  case BIND_SETTINGS:
  case BIND_VOLUME_UP:
  case BIND_VOLUME_DOWN:
    return false;
  case BIND_YES:
    return !exit_prompt;
  default:
    return true;
  }
}

// Keys act when released; each group of keys below may hand on to the later groups.
static void hud_game_on_key(int id, int action, int ctrl, int key) {
  (void)key;
  if (chat_mode != 0) {
    hud_game_chat_key(id, action, ctrl);
    return;
  }
  if (demo_playing && hud_game_demo_key(id, action))
    return;
  if (action != GLFW_RELEASE)
    return;
  struct player* local = &players[local_player.id];
  bool first_person = camera_mode == CAMERA_FIRST_PERSON;
  int step = 2;

  // Without a server: camera modes on F1 to F4, and a way back to the map's centre.
  if (!network_connected &&
      ((id >= BIND_CAMERA_0 && id <= BIND_CAMERA_3) || id == BIND_BACK_TO_CENTRE)) {
    if (id == BIND_BACK_TO_CENTRE) {
      log_debug("Back to the centre from the camera at %f,%f,%f, angles %f,%f", camera_x, camera_y,
                camera_z, camera_angle_h, camera_angle_v);
      session_back_to_centre();
    } else {
      camera_mode = id - BIND_CAMERA_0;
    }
    step = 4;
  }
  if (step == 2) {
    step = 3;
    if (id == BIND_LAST_TOOL) {
      uint8_t held = local->held_tool;
      local->held_tool = local_player.previous_tool;
      local_set_previous_tool(held);
      hud_game_tool_changed(local);
      step = 6;
    }
  }
  if (step == 3) {
    step = 4;
    if (id == BIND_VOLUME_UP || id == BIND_VOLUME_DOWN) {
      settings.volume = id == BIND_VOLUME_UP ? std::min(settings.volume + 1, 10)
                                             : std::max(settings.volume - 1, 0);
      sound_set_volume((float)settings.volume / 10.0F);
      char line[32];
      snprintf(line, sizeof(line), "Volume: %i", settings.volume);
      chat_add(0, CHAT_RED, line);
      step = 5;
    }
  }
  if (step == 4) {
    step = 5;
    if (id == BIND_CHAT_COMMAND || id == BIND_CHAT_GLOBAL) {
      hud_game_open_chat(1, id == BIND_CHAT_COMMAND ? "/" : "");
      step = 8;
    }
  }
  if (step == 5) {
    step = 6;
    if (id == BIND_NO && exit_prompt) {
      exit_prompt = 0;
      hud_game_capture_cursor();
      step = 8;
    } else if (id == BIND_SETTINGS && exit_prompt) {
      // The settings over the game: the connection stays, the quit key comes back.
      exit_prompt = 0;
      hud_menus_over_game = 1;
      hud_switch(&hud_settings);
      return;
    } else if (id == BIND_YES) {
      if (exit_prompt) {
        // Left of the player's own accord: no banner of the game says why the connection
        // ended. A demo's viewer goes back to the list of demos.
        banner_duration = 0;
        hud_switch(demo_playing ? &hud_demos : &hud_servers);
        return;
      }
      hud_game_open_chat(2, "");
      step = 8;
    }
  }
  if (step == 6) {
    step = 7;
    if (id == BIND_CUBE_COLOR_UP || id == BIND_CUBE_COLOR_DOWN || id == BIND_CUBE_COLOR_LEFT ||
        id == BIND_CUBE_COLOR_RIGHT) {
      if (first_person && local->held_tool == TOOL_BLOCK)
        hud_game_palette_key(id, local);
      step = 8;
    }
  }
  if (step == 7) {
    if (id == BIND_RELOAD) {
      if (first_person && local->held_tool == TOOL_GUN)
        weapon_reload(clock_now());
      return;
    }
    if (id == BIND_SNEAK) {
      if (camera_mode == CAMERA_FREE || camera_mode == CAMERA_FOLLOW)
        camera_eyes = !camera_eyes;
      return;
    }
  }

  bool sample = id == BIND_CUBE_COLOR_SAMPLE && local->held_tool == TOOL_BLOCK;
  if (select_menu) {
    if (!hud_game_menu_key(id) && sample) {
      hud_game_tool_changed(local);
      hud_game_pick_color(local);
    }
    return;
  }
  if (first_person && id >= BIND_TOOL_SPADE && id <= BIND_TOOL_GRENADE) {
    uint8_t tool = (uint8_t)(id - BIND_TOOL_SPADE);
    if (local->held_tool == tool)
      return;
    local_set_previous_tool(local->held_tool);
    local->held_tool = tool;
    sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
    hud_game_tool_changed(local);
  } else if (id == BIND_CHANGE_TEAM) {
    select_menu = 1;
  } else if (id == BIND_CHANGE_WEAPON) {
    select_menu = 2;
  } else if (id == BIND_QUIT_GAME) {
    hud_game_toggle_exit_prompt();
  } else if (id == BIND_RECORD_DEMO) {
    demo_record_toggle();
  } else if (sample) {
    hud_game_tool_changed(local);
    hud_game_pick_color(local);
  }
}

// The wheel runs through the tools in first person, skipping empty ones.
static void hud_game_on_scroll(double yoffset) {
  if (camera_mode != CAMERA_FIRST_PERSON || yoffset == 0)
    return;
  struct player* local = &players[local_player.id];
  if (!local->item_anim_active)
    local_set_previous_tool(local->held_tool);
  bool blocks = local_player.blocks > 0, gun = local_player.magazine + local_player.reserve > 0,
       grenades = local_player.grenades > 0;
  uint8_t tool = local->held_tool;
  if (yoffset < 0) {
    switch (tool) {
    case TOOL_SPADE:
      tool = blocks ? TOOL_BLOCK : gun ? TOOL_GUN : grenades ? TOOL_GRENADE : TOOL_SPADE;
      break;
    case TOOL_BLOCK:
      tool = gun ? TOOL_GUN : grenades ? TOOL_GRENADE : TOOL_SPADE;
      break;
    case TOOL_GUN:
      tool = grenades ? TOOL_GRENADE : TOOL_SPADE;
      break;
    default:
      tool = TOOL_SPADE;
      break;
    }
  } else {
    switch (tool) {
    case TOOL_SPADE:
      tool = grenades ? TOOL_GRENADE : TOOL_GUN;
      break;
    case TOOL_BLOCK:
      tool = TOOL_SPADE;
      break;
    case TOOL_GUN:
      tool = blocks ? TOOL_BLOCK : TOOL_SPADE;
      break;
    default:
      tool = gun ? TOOL_GUN : TOOL_BLOCK;
      break;
    }
  }
  local->held_tool = tool;
  sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
  hud_game_tool_changed(local);
}

struct hud_screen hud_game = {
    .on_enter = hud_game_on_enter,
    .draw_scene = hud_game_draw_scene,
    .draw_overlay = hud_game_draw_overlay,
    .on_key = hud_game_on_key,
    .on_mouse_move = hud_game_on_mouse_move,
    .on_mouse_button = hud_game_on_mouse_button,
    .on_scroll = hud_game_on_scroll,
    .show_world = 1,
};
