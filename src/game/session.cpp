/*
 * Holds one record of the menu, the mouse buttons and the block outline, and carries the local
 * player through joining, spawning and opening maps. Server events arrive as separate calls that
 * set the camera, stock and menu for their stage. session_update then runs once a frame: it
 * performs the held tool's actions, forgets the clicks, and works out the outline, the tool guard
 * and the countdown beep.
 */
#include "game/session.h"
#include "core/angle.h"

#include "core/file.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/local.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "world/chunk_mesh.h"
#include "world/map.h"

#include <cmath>
#include <cstdlib>

static struct session_state state;
// A reference to the record and not a copy, so readers see each change at once but cannot write
// through it.
const struct session_state& session = state;

void session_open_menu(int menu) {
  state.menu = menu;
}

void session_close_menu() {
  state.menu = 0;
}

void session_choose_team(int team) {
  state.team = team;
}

// The pressed flags are ORed, so a release in the same frame leaves the click standing until
// session_update clears it.
void session_button(int button, bool press) {
  if (button == BUTTON_LEFT) {
    state.left_held = press;
    state.left_pressed |= press;
  } else if (button == BUTTON_RIGHT) {
    state.right_held = press;
    state.right_pressed |= press;
  } else if (button == BUTTON_MIDDLE) {
    state.middle_held = press;
  }
}

struct session_state session_save() {
  return state;
}

void session_restore(const struct session_state* saved) {
  state = *saved;
}

static void session_notice(const char* text, float seconds) {
  chat_banner(text, seconds, CHAT_RED);
}

void session_init() {
  network_notice = session_notice;
}

void session_restock() {
  local_restock();
  weapon_restock();
}

void session_local_created() {
  const struct player* p = &players[local_player.id];
  // A demo's viewer keeps the camera it chose.
  if (!demo_playing) {
    if (p->team == TEAM_SPECTATOR) {
      camera_set_mode(CAMERA_FREE);
      camera_place(p->pos[0], p->pos[1], p->pos[2]);
      camera_set_angles(ANGLE_THREE_HALVES_PI, ANGLE_HALF_PI);
    } else {
      camera_set_mode(CAMERA_FIRST_PERSON);
      camera_set_angles(p->team == 0 ? ANGLE_HALF_PI : ANGLE_THREE_HALVES_PI, ANGLE_HALF_PI);
    }
  }
  network_set_joined(true);
  session_restock();
  local_set_previous_tool(TOOL_GUN);
  // The server knows no colour of the new player's until it is told: its first blocks would
  // be black to others while grey to the builder.
  network_send_block_color();
}

// The id is set first because the restock and the block colour both work on the slot it names.
void session_match_joined(int id) {
  local_set_id((uint8_t)id);
  session_restock();
  const uint8_t grey[3] = {111, 111, 111};
  player_set_block_color(local_player.id, grey);
  chat_banner_clear();
  // A demo's viewer chooses no team.
  if (demo_playing)
    return;
  camera_set_mode(CAMERA_OVERVIEW);
  state.menu = 1;
  chat_banner_clear();
}

void session_map_start() {
  players_reset();
  network_send_forget();
  if (!demo_playing)
    camera_set_mode(CAMERA_OVERVIEW);
}

// session_map_start leaves the menu alone, so the one session_match_joined opened is closed here.
void session_connection_refused() {
  session_map_start();
  state.menu = 0;
}

void session_back_to_centre() {
  const float centre[3] = {map_size_x / 2.0F, (float)(map_size_y - 1), map_size_z / 2.0F};
  player_place(local_player.id, centre);
}

void session_offline_map() {
  session_back_to_centre();
  // No game offline: no objectives, whatever an earlier server's match held, and full health.
  match_offline(clock_now());
  local_set_health(100);
  camera_set_mode(CAMERA_FIRST_PERSON);
}

// why is cleared first, so that after a failure a reason given by the reader is kept and a bad map
// gets the general one. A failure returns before the meshes are rebuilt or the player is moved.
bool session_open_map_file(const char* path, const char** why) {
  size_t size = 0;
  *why = nullptr;
  unsigned char* data =
      file_read_regular(path, voxel_map_max_size(map_size_x, map_size_z, map_size_y), &size, why);
  int loaded = data && map_load(data, size);
  free(data);
  if (!loaded) {
    if (!*why)
      *why = "not one whole map";
    return false;
  }
  chunk_rebuild_all();
  session_offline_map();
  return true;
}

void session_local_actions(float now) {
  player_item_anim_update(now);
  const struct player* local = &players[local_player.id];
  if (camera.mode != CAMERA_FIRST_PERSON)
    return;
  weapon_update(now);
  // The server builds the block when it echoes the action.
  int wire[3];
  // weapon_block_place stands last in the test because it spends a block and restarts the tool's
  // delay when it succeeds.
  if ((local->weapon_input & PLAYER_INPUT_PRIMARY) && local->held_tool == TOOL_BLOCK &&
      weapon_block_place(now, wire))
    network_send_block_action(0, wire);
  // Three seconds is the whole fuse weapon_grenade_throw counts from, so a grenade held longer is
  // sent with no fuse left.
  if ((local->weapon_input & PLAYER_INPUT_PRIMARY) && local->held_tool == TOOL_GRENADE &&
      now - local->primary_time > 3.0F)
    weapon_grenade_held(now);
}

bool session_tool_guard(float now) {
  return player_tool_held_back(now);
}

bool session_follows_local() {
  return camera.mode == CAMERA_FIRST_PERSON || camera.follow_id == local_player.id;
}

int session_outline_cells(int cells[][3], int max) {
  const struct player* local = &players[local_player.id];
  bool follows_local = session_follows_local();
  int followed = camera.mode == CAMERA_FIRST_PERSON ? local_player.id : camera.follow_id;
  // The followed id is checked before it indexes the table, and max before cells[0] is written.
  if (followed < 0 || followed >= PLAYERS_MAX || max < 1)
    return 0;
  const struct player* p = &players[followed];
  bool allowed = camera.mode == CAMERA_FIRST_PERSON ||
                 ((camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW) && camera.eyes);
  if (!allowed || p->held_tool != TOOL_BLOCK || (p->input_keys & PLAYER_KEY_SPRINT))
    return 0;

  int target[3];
  if (follows_local) {
    if (!camera_pick_block(0, target))
      return 0;
  } else {
    const float origin[3] = {camera.x, camera.y, camera.z};
    if (!camera_ray_cast(0, origin, p->orientation, target, nullptr))
      return 0;
  }
  float dx = (float)target[0] - camera.x, dy = (float)target[1] - camera.y,
        dz = (float)target[2] - camera.z;
  // The limits of weapon_build_cell: above the two lowest layers and nearer than 5 units. A cell 3
  // and 4 units off on two axes gives 25 and is refused.
  if (target[1] <= 1 || dx * dx + dy * dy + dz * dz >= 25.0F)
    return 0;

  if (follows_local && local_player.line_active && (local->weapon_input & PLAYER_INPUT_SECONDARY) &&
      local->held_tool == TOOL_BLOCK) {
    int a[3], b[3];
    // The line is traced in server axes, as weapon_line_finish counts it, and each cell is then
    // turned back by swapping y and z and flipping the height.
    weapon_wire_cell(local_player.line_start, a);
    weapon_wire_cell(target, b);
    struct map_position line[64];
    int n = map_cube_line(a[0], a[1], a[2], b[0], b[1], b[2], line);
    if (n > max)
      n = max;
    for (int i = 0; i < n; i++) {
      cells[i][0] = line[i].x;
      cells[i][1] = protocol_flip_z(line[i].z);
      cells[i][2] = line[i].y;
    }
    return n;
  }
  for (int k = 0; k < 3; k++)
    cells[0][k] = target[k];
  return 1;
}

// With a delay of 5, 2.4 s after death gives 5 - 2 = 3; 0 comes up just when the time passed
// equals the delay exactly.
int session_countdown(float now) {
  if ((float)local_player.respawn_delay < now - local_player.death_time)
    return -1;
  return local_player.respawn_delay - (int)truncf(now - local_player.death_time);
}

struct sound_wave* session_countdown_beep(float now) {
  int n = session_countdown(now);
  if (n < 0 || n == local_player.countdown_shown)
    return nullptr;
  // Recorded before the silent values above 3 are sorted out, so each number is handled once; 3
  // and 2 then give one beep and 1 the other.
  local_countdown_show((uint8_t)n);
  if (n > 3)
    return nullptr;
  return n == 1 ? &sound_beep1 : &sound_beep2;
}

void session_update(float now) {
  session_local_actions(now);
  // The presses were taken into the player's input by the movement steps before.
  state.left_pressed = state.right_pressed = 0;
  state.outline_count = session_outline_cells(state.outline, SESSION_OUTLINE_MAX);
  state.tools_held_back = session_tool_guard(now);
  // The countdown is heard whether or not the overlay shows it.
  struct sound_wave* beep = session_countdown_beep(now);
  if (beep)
    sound_play(SOUND_LISTENER, beep, 0, 0, 0);
}
