#include "game/actions.h"

#include "core/config.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/session.h"
#include "game/weapon.h"
#include "net/network.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "world/map.h"

#include <cstdio>
#include <cstring>

namespace {

struct call {
  const struct actions_event* event;
  const struct actions_screen* screen;
  const struct player* local;
  float now;
};

constexpr uint64_t bit(int id) {
  return 1ULL << id;
}
constexpr uint64_t range(int first, int last) {
  uint64_t ids = 0;
  for (int id = first; id <= last; id++)
    ids |= bit(id);
  return ids;
}

// Fire, aim, the nearest player and the tools in turn (on the mouse at first) go on while a
// chat line is typed or a menu is shown, where the other keys do not.
constexpr uint64_t LEFT = bit(BIND_FIRE);
constexpr uint64_t MIDDLE = bit(BIND_FOLLOW_NEAREST);
constexpr uint64_t RIGHT = bit(BIND_AIM);
constexpr uint64_t CYCLE = bit(BIND_TOOL_NEXT) | bit(BIND_TOOL_PREVIOUS);
constexpr uint64_t BUTTONS = LEFT | MIDDLE | RIGHT | CYCLE;
constexpr uint64_t KEYS = range(0, BIND_COUNT - 1) & ~BUTTONS;
constexpr uint64_t CAMERAS = range(BIND_CAMERA_0, BIND_CAMERA_3);
constexpr uint64_t PALETTE = range(BIND_CUBE_COLOR_UP, BIND_CUBE_COLOR_RIGHT);
constexpr uint64_t TOOLS = range(BIND_TOOL_SPADE, BIND_TOOL_GRENADE);
constexpr uint64_t CHOICES = range(BIND_TOOL_SPADE, BIND_TOOL_GUN);
// The keys a demo's viewer shares with a game: the quit question and the volume.
constexpr uint64_t DEMO_SHARED = bit(BIND_QUIT_GAME) | bit(BIND_YES) | bit(BIND_NO) |
                                 bit(BIND_SETTINGS) | bit(BIND_VOLUME_UP) | bit(BIND_VOLUME_DOWN);

constexpr uint8_t PRESS = 1 << ACTION_PRESS, RELEASE = 1 << ACTION_RELEASE,
                  REPEAT = 1 << ACTION_REPEAT, ANY = PRESS | RELEASE | REPEAT;

struct row {
  uint64_t ids;
  uint8_t phases;
  unsigned need, refuse;
  void (*act)(const call& c); // none: the event is taken and does nothing
};

// Spectators pick whom to watch with the buttons; the free camera then looks through their eyes.
void spectate(int step) {
  if (camera.mode == CAMERA_FREE)
    camera_set_eyes(true);
  camera_follow_step(step);
  camera_set_distance(0);
}

// The block colour of what the player points at: a block darkened by its damage, a player's
// block colour, or the sky's.
void pick_color(const call& c) {
  player_tool_raise(c.now);
  struct camera_hit hit;
  camera_hit_test_from_player(&hit, local_player.id, 128);
  uint8_t color[3];
  if (hit.kind == HIT_BLOCK) {
    int x = map_int(hit.pos[0]), y = map_int(hit.pos[1]), z = map_int(hit.pos[2]);
    uint32_t block = map_get(x, y, z);
    float f = ((100 - map_damage_get(x, y, z)) / 100.0F) * 0.75F + 0.25F;
    for (int k = 0; k < 3; k++)
      color[k] = (uint8_t)((float)(block >> (8 * k) & 0xFF) * f);
  } else if (hit.kind == HIT_PLAYER) {
    memcpy(color, players[hit.player_id].block_color, 3);
  } else {
    for (int k = 0; k < 3; k++)
      color[k] = (uint8_t)(fog_color[k] * 255);
  }
  player_set_block_color(local_player.id, color);
  network_send_block_color();
}

// The palette cell of the block colour moved by the arrow keys, wrapping at the sides.
void palette_step(const call& c) {
  const uint8_t* own_rgb = c.local->block_color;
  uint32_t own = (uint32_t)own_rgb[0] | (uint32_t)own_rgb[1] << 8 | (uint32_t)own_rgb[2] << 16;
  int column = 3, row = 0;
  for (int k = 0; k < 64; k++)
    if (texture_palette_color(k % 8, k / 8) == own) {
      column = k % 8;
      row = k / 8;
      break;
    }
  int id = c.event->id;
  if (id == BIND_CUBE_COLOR_LEFT)
    column = (column + 7) % 8;
  else if (id == BIND_CUBE_COLOR_RIGHT)
    column = (column + 1) % 8;
  else if (id == BIND_CUBE_COLOR_DOWN)
    row = (row + 1) % 8;
  else
    row = (row + 7) % 8;
  uint32_t color = texture_palette_color(column, row);
  uint8_t rgb[3];
  for (int k = 0; k < 3; k++)
    rgb[k] = (uint8_t)(color >> (8 * k));
  player_set_block_color(local_player.id, rgb);
  network_send_block_color();
}

// Chat typing.
void chat_completion(const call&) {
  chat_complete_input();
}
void chat_paste_clipboard(const call&) {
  chat_paste(window_clipboard_text());
}
void chat_cancel(const call&) {
  chat_close();
}
void chat_enter(const call&) {
  chat_send();
}
void chat_erase(const call&) {
  chat_backspace();
}

// A demo's viewer: pause, speed and seeking; the cameras (F1 free flight, F2 through the
// followed player's eyes, F3 following from behind) and the eyes' toggle.
void demo_pause(const call&) {
  demo_play_pause_toggle();
}
void demo_speed(const call& c) {
  demo_play_speed_step(c.event->id == BIND_DEMO_FASTER ? 1 : -1);
}
void demo_seek(const call& c) {
  demo_play_seek(demo_play_time() + (c.event->id == BIND_DEMO_FORWARD ? 10 : -10));
}
void demo_camera(const call& c) {
  camera_set_mode(c.event->id == BIND_CAMERA_0 ? CAMERA_FREE : CAMERA_FOLLOW);
  camera_set_eyes(c.event->id == BIND_CAMERA_1);
  camera_set_distance(0);
}
void eyes_toggle(const call&) {
  camera_set_eyes(!camera.eyes);
}
void spectate_back(const call&) {
  spectate(-1);
}
void spectate_on(const call&) {
  spectate(1);
}
void follow_nearest(const call&) {
  camera_follow_nearest();
}

// Without a server: camera modes on F1 to F4, and a way back to the map's centre.
void offline_camera(const call& c) {
  camera_set_mode(c.event->id - BIND_CAMERA_0);
}
void back_to_centre(const call&) {
  log_debug("Back to the centre from the camera at %f,%f,%f, angles %f,%f", camera.x, camera.y,
            camera.z, camera.angle_h, camera.angle_v);
  session_back_to_centre();
}

void last_tool(const call& c) {
  uint8_t held = c.local->held_tool;
  player_choose_tool(local_player.previous_tool, c.now);
  local_set_previous_tool(held);
}

void volume_step(const call& c) {
  settings_volume_step(c.event->id == BIND_VOLUME_UP ? 1 : -1);
  sound_set_volume((float)settings.volume / 10.0F);
  char line[32];
  snprintf(line, sizeof(line), "Volume: %i", settings.volume);
  chat_add(0, CHAT_RED, line);
}

void chat_global(const call& c) {
  chat_open(1, c.event->id == BIND_CHAT_COMMAND ? "/" : "");
}
void chat_team(const call&) {
  chat_open(2, "");
}

// The screen's own actions.
void prompt_toggle(const call& c) {
  if (c.screen && c.screen->prompt_toggle)
    c.screen->prompt_toggle();
}
void prompt_close(const call& c) {
  if (c.screen && c.screen->prompt_close)
    c.screen->prompt_close();
}
void settings_over_game(const call& c) {
  if (c.screen && c.screen->settings_over_game)
    c.screen->settings_over_game();
}
void leave(const call& c) {
  if (c.screen && c.screen->leave)
    c.screen->leave();
}

void reload(const call& c) {
  weapon_reload(c.now);
}

// The team and weapon menus; keys 1, 2 and 3 choose.
int menu_choice(int id) {
  return id == BIND_TOOL_SPADE ? 0 : id == BIND_TOOL_BLOCK ? 1 : 2;
}
void team_choice(const call& c) {
  int choice = menu_choice(c.event->id);
  int team = choice == 2 ? TEAM_SPECTATOR : choice;
  if (network_joined) {
    network_send_change_team(team);
    session_close_menu();
  } else if (team == TEAM_SPECTATOR) {
    session_choose_team(TEAM_SPECTATOR);
    network_send_join(TEAM_SPECTATOR, 0, settings.name);
    session_close_menu();
  } else {
    session_choose_team(team);
    session_open_menu(2);
  }
}
void weapon_choice(const call& c) {
  int choice = menu_choice(c.event->id);
  if (network_joined) {
    network_send_change_weapon(choice);
  } else {
    network_send_join(session.team, choice, settings.name);
  }
  session_close_menu();
}
void menu_close(const call&) {
  session_close_menu();
}
void team_menu(const call&) {
  session_open_menu(1);
}
void weapon_menu(const call&) {
  session_open_menu(2);
}

void tool_select(const call& c) {
  uint8_t tool = (uint8_t)(c.event->id - BIND_TOOL_SPADE);
  if (c.local->held_tool == tool)
    return;
  local_set_previous_tool(c.local->held_tool);
  player_choose_tool(tool, c.now);
  sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
}

void record_toggle(const call&) {
  demo_record_toggle();
}

// The mouse buttons: held and pressed flags for the logic step, and what a press or a release
// does at once.
void left_press(const call& c) {
  const struct player* local = c.local;
  session_button(BUTTON_LEFT, true);
  bool first_person = camera.mode == CAMERA_FIRST_PERSON;
  bool ready = c.now - local->tool_use_time >= WEAPON_TOOL_DELAY;
  if (first_person && local->held_tool == TOOL_GRENADE && ready && local_player.grenades > 0)
    sound_play(SOUND_LISTENER, &sound_pin, 0, 0, 0);
  player_mark_primary(c.now);
  if (first_person && local->held_tool == TOOL_GUN)
    weapon_reload_cancel();
  if (first_person && local->held_tool == TOOL_GUN && local_player.magazine == 0 && ready) {
    sound_play(SOUND_LISTENER, &sound_empty, 0, 0, 0);
    chat_banner("RELOAD", 0.4F, CHAT_RED);
  }
  if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW)
    spectate(-1);
}
void left_release(const call& c) {
  session_button(BUTTON_LEFT, false);
  if (weapon_grenade_ready(c.now))
    weapon_grenade_throw(c.now);
}
void right_press(const call& c) {
  const struct player* local = c.local;
  session_button(BUTTON_RIGHT, true);
  if (local->held_tool == TOOL_GUN) {
    if (!settings.hold_down_sights && !local->item_anim_active)
      player_toggle_aim();
    local_line_end();
  } else if (local->held_tool == TOOL_BLOCK) {
    weapon_line_begin(c.now);
  }
  player_mark_secondary(c.now);
  if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW)
    spectate(1);
}
void right_release(const call& c) {
  session_button(BUTTON_RIGHT, false);
  int start[3], end[3];
  // The server builds the line when it echoes it.
  if (local_player.line_active && c.local->held_tool == TOOL_BLOCK &&
      weapon_line_finish(c.now, start, end))
    network_send_block_line(start, end);
  local_line_end();
}
void middle_press(const call&) {
  session_button(BUTTON_MIDDLE, true);
  if (camera.mode == CAMERA_FOLLOW)
    camera_follow_nearest();
}
void middle_release(const call&) {
  session_button(BUTTON_MIDDLE, false);
}

// The next or the previous tool in first person (the wheel at first), skipping empty ones.
void tool_cycle(const call& c) {
  const struct player* local = c.local;
  if (!local->item_anim_active)
    local_set_previous_tool(local->held_tool);
  bool blocks = local_player.blocks > 0, gun = local_player.magazine + local_player.reserve > 0,
       grenades = local_player.grenades > 0;
  uint8_t tool = local->held_tool;
  if (c.event->id == BIND_TOOL_NEXT) {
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
  player_choose_tool(tool, c.now);
  sound_play(SOUND_LISTENER, &sound_switch, 0, 0, 0);
}

void look(const call& c) {
  const struct player* local = c.local;
  // Aiming down the sights turns at half speed.
  bool aiming = camera.mode == CAMERA_FIRST_PERSON && local->held_tool == TOOL_GUN &&
                (local->weapon_input & PLAYER_INPUT_SECONDARY);
  float f = aiming ? 0.5F : 1.0F;
  float turn = settings.mouse_sensitivity / 5.0F * 0.002F;
  float dx = (float)c.event->x, dy = (float)c.event->y;
  camera_turn(-(f * dx * turn), f * (settings.invert_y ? -dy : dy) * turn);
}

constexpr unsigned CHAT = ACTIONS_CHAT, DEMO = ACTIONS_DEMO, OFFLINE = ACTIONS_OFFLINE,
                   JOINING = ACTIONS_JOINING, PROMPT = ACTIONS_PROMPT, MENU = ACTIONS_MENU,
                   MENU_TEAM = ACTIONS_MENU_TEAM, MENU_WEAPON = ACTIONS_MENU_WEAPON,
                   FIRST_PERSON = ACTIONS_FIRST_PERSON, SPECTATING = ACTIONS_SPECTATING,
                   HOLD_BLOCK = ACTIONS_HOLD_BLOCK, HOLD_GUN = ACTIONS_HOLD_GUN,
                   CTRL = ACTIONS_CTRL;

// The first row that takes an event acts on it, and no later row sees it. Keys act when
// released, but for the chat line and a demo's pause, speed and seeking.
const row rows[] = {
    // Typing a chat line takes every key.
    {bit(BIND_VIEW_SCORE), RELEASE, CHAT, 0, chat_completion},
    {bit(BIND_PASTE), RELEASE | REPEAT, CHAT | CTRL, 0, chat_paste_clipboard},
    {bit(BIND_QUIT_GAME), RELEASE | REPEAT, CHAT, 0, chat_cancel},
    {bit(BIND_ENTER), RELEASE | REPEAT, CHAT, 0, chat_enter},
    {bit(BIND_BACKSPACE), RELEASE | REPEAT, CHAT, 0, chat_erase},
    {KEYS, ANY, CHAT, 0, nullptr},
    // A demo's viewer: the recorded player's keys do nothing but the quit question and the
    // volume; the buttons pick whom to watch.
    {bit(BIND_DEMO_PAUSE), PRESS, DEMO, 0, demo_pause},
    {bit(BIND_DEMO_SLOWER) | bit(BIND_DEMO_FASTER), PRESS, DEMO, 0, demo_speed},
    {bit(BIND_DEMO_BACK) | bit(BIND_DEMO_FORWARD), PRESS | REPEAT, DEMO, 0, demo_seek},
    {range(BIND_CAMERA_0, BIND_CAMERA_2), RELEASE, DEMO, 0, demo_camera},
    {bit(BIND_SNEAK), RELEASE, DEMO, 0, eyes_toggle},
    {bit(BIND_YES), ANY, DEMO, PROMPT, nullptr},
    {KEYS & ~DEMO_SHARED, ANY, DEMO, 0, nullptr},
    {LEFT, PRESS, DEMO, 0, spectate_back},
    {RIGHT, PRESS, DEMO, 0, spectate_on},
    {MIDDLE, PRESS, DEMO, 0, follow_nearest},
    {BUTTONS, ANY, DEMO, 0, nullptr},
    // Offline cameras and the way back to the centre.
    {CAMERAS, RELEASE, OFFLINE, 0, offline_camera},
    {bit(BIND_BACK_TO_CENTRE), RELEASE, OFFLINE, 0, back_to_centre},
    {bit(BIND_LAST_TOOL), RELEASE, 0, 0, last_tool},
    {bit(BIND_VOLUME_UP) | bit(BIND_VOLUME_DOWN), RELEASE, 0, 0, volume_step},
    {bit(BIND_CHAT_COMMAND) | bit(BIND_CHAT_GLOBAL), RELEASE, 0, 0, chat_global},
    // The quit question: N puts it away, the settings over the game, Y leaves; without the
    // question Y opens the team chat.
    {bit(BIND_NO), RELEASE, PROMPT, 0, prompt_close},
    {bit(BIND_SETTINGS), RELEASE, PROMPT, 0, settings_over_game},
    {bit(BIND_YES), RELEASE, PROMPT, 0, leave},
    {bit(BIND_YES), RELEASE, 0, 0, chat_team},
    {PALETTE, RELEASE, FIRST_PERSON | HOLD_BLOCK, 0, palette_step},
    {PALETTE, RELEASE, 0, 0, nullptr},
    {bit(BIND_RELOAD), RELEASE, FIRST_PERSON | HOLD_GUN, 0, reload},
    {bit(BIND_RELOAD), RELEASE, 0, 0, nullptr},
    {bit(BIND_SNEAK), RELEASE, SPECTATING, 0, eyes_toggle},
    {bit(BIND_SNEAK), RELEASE, 0, 0, nullptr},
    // The team and weapon menus take the keys 1, 2 and 3; their own key or Esc closes them,
    // but before joining a game they stay and Esc asks whether to quit.
    {CHOICES, RELEASE, MENU_TEAM, 0, team_choice},
    {CHOICES, RELEASE, MENU_WEAPON, 0, weapon_choice},
    {bit(BIND_CHANGE_TEAM), RELEASE, MENU_TEAM | JOINING, 0, nullptr},
    {bit(BIND_CHANGE_TEAM), RELEASE, MENU_TEAM, 0, menu_close},
    {bit(BIND_CHANGE_WEAPON), RELEASE, MENU_WEAPON | JOINING, 0, nullptr},
    {bit(BIND_CHANGE_WEAPON), RELEASE, MENU_WEAPON, 0, menu_close},
    {bit(BIND_QUIT_GAME), RELEASE, MENU | JOINING, 0, prompt_toggle},
    {bit(BIND_QUIT_GAME), RELEASE, MENU, 0, menu_close},
    {bit(BIND_CUBE_COLOR_SAMPLE), RELEASE, MENU | HOLD_BLOCK, 0, pick_color},
    {KEYS, RELEASE, MENU, 0, nullptr},
    // Playing.
    {TOOLS, RELEASE, FIRST_PERSON, 0, tool_select},
    {bit(BIND_CHANGE_TEAM), RELEASE, 0, 0, team_menu},
    {bit(BIND_CHANGE_WEAPON), RELEASE, 0, 0, weapon_menu},
    {bit(BIND_QUIT_GAME), RELEASE, 0, 0, prompt_toggle},
    {bit(BIND_RECORD_DEMO), RELEASE, 0, 0, record_toggle},
    {bit(BIND_CUBE_COLOR_SAMPLE), RELEASE, HOLD_BLOCK, 0, pick_color},
    // Fire, aim and the tools in turn (the mouse at first); a held key's repeats change nothing.
    {LEFT, PRESS, 0, 0, left_press},
    {LEFT, RELEASE, 0, 0, left_release},
    {RIGHT, PRESS, 0, 0, right_press},
    {RIGHT, RELEASE, 0, 0, right_release},
    {MIDDLE, PRESS, 0, 0, middle_press},
    {MIDDLE, RELEASE, 0, 0, middle_release},
    {CYCLE, PRESS, FIRST_PERSON, 0, tool_cycle},
    {BUTTONS, ANY, 0, 0, nullptr},
    {bit(ACTIONS_LOOK), ANY, 0, PROMPT, look},
};

} // namespace

unsigned actions_situation(const struct actions_screen* screen, int ctrl) {
  const struct player* local = &players[local_player.id];
  unsigned s = 0;
  if (chat_mode != 0)
    s |= ACTIONS_CHAT;
  if (demo_playing)
    s |= ACTIONS_DEMO;
  if (!network_connected)
    s |= ACTIONS_OFFLINE;
  else if (!network_joined)
    s |= ACTIONS_JOINING;
  if (screen && screen->prompt_shown && screen->prompt_shown())
    s |= ACTIONS_PROMPT;
  if (session.menu)
    s |= ACTIONS_MENU;
  if (session.menu == 1)
    s |= ACTIONS_MENU_TEAM;
  if (session.menu == 2)
    s |= ACTIONS_MENU_WEAPON;
  if (camera.mode == CAMERA_FIRST_PERSON)
    s |= ACTIONS_FIRST_PERSON;
  if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW)
    s |= ACTIONS_SPECTATING;
  if (local->held_tool == TOOL_BLOCK)
    s |= ACTIONS_HOLD_BLOCK;
  if (local->held_tool == TOOL_GUN)
    s |= ACTIONS_HOLD_GUN;
  if (ctrl)
    s |= ACTIONS_CTRL;
  return s;
}

// The row that takes the event in this situation, or -1 when none does.
static int actions_row_of(const struct actions_event* event, unsigned situation) {
  if (event->id < 0 || event->id >= ACTIONS_EVENTS || event->action < 0 || event->action > 2)
    return -1;
  for (int k = 0; k < (int)(sizeof(rows) / sizeof(rows[0])); k++) {
    const row& r = rows[k];
    if ((r.ids & bit(event->id)) && (r.phases & (1 << event->action)) &&
        (situation & r.need) == r.need && !(situation & r.refuse))
      return k;
  }
  return -1;
}

bool actions_handle(const struct actions_screen* screen, const struct actions_event* event) {
  int k = actions_row_of(event, actions_situation(screen, event->ctrl));
  if (k < 0)
    return false;
  if (rows[k].act)
    rows[k].act({event, screen, &players[local_player.id], clock_now()});
  return true;
}
