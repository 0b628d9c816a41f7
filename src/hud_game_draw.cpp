// The in-game screen's overlay and the 3D items drawn in front of the world.
#include "hud_game.h"

#include "camera.h"
#include "config.h"
#include "font.h"
#include "hud.h"
#include "hud_map.h"
#include "main.h"
#include "matrix.h"
#include "model.h"
#include "network.h"
#include "network_map.h"
#include "network_packets.h"
#include "player.h"
#include "player_render.h"
#include "sound.h"
#include "texture.h"
#include "weapon.h"
#include "window.h"

#include <GL/glew.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// The colour of team 0 or 1 of the match; null for any other team.
static const struct team* hud_team(int team) {
  // Team ids count from 0 but the match's fields from 1, so id 0 is team_1 and id 1 is team_2.
  return team == 0 ? &match.team_1 : team == 1 ? &match.team_2 : nullptr;
}

// The team's colour, or white for a team without one.
static void color_team(int team) {
  if (const struct team* t = hud_team(team))
    glColor3ub(t->red, t->green, t->blue);
  else
    glColor3f(1, 1, 1);
}

// The team's colour, or black for a team without one.
static void color_team_or_black(int team) {
  if (hud_team(team))
    color_team(team);
  else
    glColor3f(0, 0, 0);
}

static void draw_right(float x, float y, float size, const char* text) {
  font_draw(x - font_text_width(size, text), y, size, text);
}

int hud_game_displayed_player() {
  // The free and overview cameras also yield camera_follow_id, not just the follow mode.
  return camera_mode == CAMERA_FIRST_PERSON ? local_player_id : camera_follow_id;
}

int hud_game_health(int id, bool* red) {
  const struct player* p = &players[id];
  // The exact health is at hand for the local player alone; anyone else alive reads 100. The dead
  // read 0, and 30 is already red while 31 is not.
  int value = !p->alive ? 0 : id == local_player_id ? local_health : 100;
  *red = !(value > 30 && p->alive);
  return value;
}

bool hud_game_tool_counter(int id, float sy, char* text, size_t size, const struct texture** icon,
                           float* offset) {
  const struct player* p = &players[id];
  bool local = id == local_player_id;
  *offset = 0;
  switch (p->held_tool) {
  case TOOL_GUN: {
    int magazine = local ? local_magazine : p->magazine;
    int reserve = local ? local_reserve : p->reserve;
    snprintf(text, size, "%i-%i", magazine, reserve);
    *icon = p->weapon == 1   ? &texture_smgammo
            : p->weapon == 2 ? &texture_shotgunammo
                             : &texture_semiammo;
    return magazine == 0;
  }
  case TOOL_GRENADE:
    // For other players the counts of grenades and blocks are fixed at 3 and 50, unlike the gun's
    // ammunition, which comes from their player record.
    snprintf(text, size, "%i", local ? local_grenades : 3);
    *icon = &texture_grenade;
    return false;
  default:
    snprintf(text, size, "%i", local ? local_blocks : 50);
    *icon = &texture_block;
    // Other tools, the spade among them, also show the block count, but the counter moves left
    // just for the held block: 64 units make room for the palette that draw_palette puts at the
    // right edge.
    if (p->held_tool == TOOL_BLOCK)
      *offset = truncf(64.0F * sy);
    return false;
  }
}

int hud_game_score_rows(struct hud_score_row rows[256]) {
  // Rows are filled without a capacity check, so the array's 256 entries must cover PLAYERS_MAX.
  int n = 0;
  for (int id = 0; id < PLAYERS_MAX; id++)
    if (players[id].connected)
      rows[n++].id = id;
  // The ids were gathered in ascending order and a stable sort keeps that order among equal
  // scores, so tied players do not swap places from frame to frame.
  std::stable_sort(rows, rows + n, [](const hud_score_row& a, const hud_score_row& b) {
    return players[a.id].score > players[b.id].score;
  });
  // Each column counts its own rows while the sorted list is walked: teams 0, 1, 0 in score order
  // get rows 0, 0 and 1.
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < n; k++) {
    int team = players[rows[k].id].team;
    rows[k].column = team == 0 || team == 1 ? team : 2;
    rows[k].row = counts[rows[k].column]++;
  }
  return n;
}

int hud_game_countdown(float now, struct sound_wave** beep) {
  *beep = nullptr;
  if ((float)local_respawn_delay < now - local_death_time)
    return -1;
  // With a delay of 5, an elapsed time of 4.2 shows 5 - 4 = 1, exactly 5.0 shows 0, and anything
  // later has already returned -1.
  int n = local_respawn_delay - (int)truncf(now - local_death_time);
  // The number last shown is remembered between calls, so a beep is handed out once per change and
  // not on every frame. A second call within the same frame would therefore get no beep, which is
  // why one caller should both draw the number and play the sound.
  if (n != local_countdown_shown) {
    if (n <= 3)
      *beep = n == 1 ? &sound_beep1 : &sound_beep2;
    local_countdown_shown = (uint8_t)n;
  }
  return n;
}

// A plain rectangle in the current colour.
static void draw_rect(float x, float y, float w, float h) {
  texture_draw(&texture_white, x, y, w, h);
}

static void draw_network_graph(float sx, float sy) {
  // The inner rectangle is written to the depth buffer alone, with colours masked off. The larger
  // one then passes GL_NOTEQUAL just where the depth differs, which leaves a thin frame and keeps
  // the world visible inside it. The colour mask must be back on before the second rectangle, and
  // the depth function is set back afterwards.
  glEnable(GL_DEPTH_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  draw_rect(8 * sx, 380 * sy, 160 * sy, 160 * sy);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_NOTEQUAL);
  if (network_map_downloading)
    glColor3f(1, 1, 1);
  else
    glColor3f(0, 0, 0);
  draw_rect(7 * sx, 381 * sy, 162 * sy, 162 * sy);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DEPTH_TEST);

  // The busiest sample, in and out together, sets the full height of 160 units. If there was no
  // traffic, m stays 0 and the tests below avoid dividing by it.
  float m = 0;
  for (const struct network_sample& s : network_stats)
    m = std::max(m, (float)s.outgoing + (float)s.incoming);
  for (int j = 0; j < NETWORK_STATS_SECONDS; j++) {
    // The samples are read from the last index down, so index 0 ends up at the right edge. The
    // numbers printed below come from index 1, the bar next to it.
    const struct network_sample& s = network_stats[NETWORK_STATS_SECONDS - 1 - j];
    float x = 8 * sx + 4 * sy * (float)j, base = 220 * sy, w = 4 * sy;
    float total = m > 0 ? ((float)s.outgoing + (float)s.incoming) / m : 0;
    float in = m > 0 ? (float)s.incoming / m : 0;
    // A ping of 1000 gives a bar of 40 units; from 4000 on it is held at the full height of 160.
    float ping = std::min((float)s.ping / 25.0F, 160.0F) * sy;
    glColor3f(0, 0, 1);
    // Rectangles hang down from their y, so adding the height to the base makes the bar stand on
    // it. The order matters too: green covers the lower part of blue, and what stays blue is the
    // outgoing share. With 100 out, 300 in and a peak of 400, blue is 160 high and green 120,
    // leaving 40 blue. Red is drawn last over both.
    draw_rect(x, base + total * 160 * sy, w, total * 160 * sy);
    glColor3f(0, 1, 0);
    draw_rect(x, base + in * 160 * sy, w, in * 160 * sy);
    glColor3f(1, 0, 0);
    draw_rect(x, base + ping, w, ping);
  }
  char text[64];
  font_select(FONT_TERMINAL);
  glColor3f(0, 0, 1);
  snprintf(text, sizeof(text), "out: %i b/s", (int)network_stats[1].outgoing);
  font_draw(8 * sx + 80 * sy, 212 * sy, 8 * sy, text);
  glColor3f(0, 1, 0);
  snprintf(text, sizeof(text), "in: %i b/s", (int)network_stats[1].incoming);
  font_draw(8 * sx, 212 * sy, 8 * sy, text);
  glColor3f(1, 0, 0);
  snprintf(text, sizeof(text), "ping: %i", (int)network_stats[1].ping);
  font_draw(8 * sx, 202 * sy, 8 * sy, text);
  // Helpers that switch to the terminal font switch back before they return, because others, such
  // as draw_menus and draw_counters, draw text without selecting a font.
  font_select(FONT_FIXEDSYS);
}

static void draw_loading(float W, float H, float sy) {
  glColor3f(1, 1, 1);
  float h = 0.7F * H, w = h * 4.0F / 3.0F;
  texture_draw(&texture_splash, (W - w) / 2, 560 * sy, w, h);
  // An expected size of 0 would divide by zero, so progress starts at 0 then; the clamp covers
  // more data arriving than was expected. With 300 of 400 received, 330 of the 440 units are
  // yellow and the other 110 grey.
  float f = network_map_expected >= 1
                ? (float)network_map_received / (float)network_map_expected
                : 0;
  f = std::clamp(f, 0.0F, 1.0F);
  float X = 440 * sy, left = (W - X) / 2;
  glColor3ub(255, 255, 50);
  draw_rect(left, H / 4, X * f, 20 * sy);
  glColor3ub(68, 68, 68);
  draw_rect(left + X * f, H / 4, X * (1 - f), 20 * sy);
  char text[64];
  snprintf(text, sizeof(text), "Loading Map %iKB/%iKB", (int)(network_map_received / 1024),
           (int)(network_map_expected / 1024));
  glColor3ub(69, 69, 69);
  font_draw_centered(W / 2, 130 * sy, 27 * sy, text);
  glColor3f(1, 1, 0);
  font_select(FONT_TERMINAL);
  font_draw(0, 8 * sy, 8 * sy, "Corvane - a voxel shooter client, written from the ground up");
  font_select(FONT_FIXEDSYS);
}

static void draw_menus(float W, float sy) {
  char text[64];
  glColor3f(1, 0, 0);
  float y = 61 * sy, size = 18 * sy;
  // The prompts stand at fixed fractions of the width to go with the figures that
  // hud_game_draw_scene draws for the same value of select_menu.
  if (select_menu == 1) {
    snprintf(text, sizeof(text), "Press 1 to join %s", match.team_1.name);
    font_draw_centered(W / 4, y, size, text);
    snprintf(text, sizeof(text), "Press 2 to join %s", match.team_2.name);
    font_draw_centered(3 * W / 4, y, size, text);
    font_draw_centered(W / 2, y, size, "Press 3 to spectate");
  } else if (select_menu == 2) {
    font_draw_centered(W / 4, y, size, "Press 1 to select");
    font_draw_centered(W / 2, y, size, "Press 2 to select");
    font_draw_centered(3 * W / 4, y, size, "Press 3 to select");
  }
}

// How many territories the team holds.
static int territories_owned(int team) {
  int n = 0;
  // At most 16 entries are read, whatever count the match reports. The scoreboard still prints the
  // reported total.
  int count = std::min<int>(match.territory.territory_count, 16);
  for (int k = 0; k < count; k++)
    n += match.territory.territories[k].team == team;
  return n;
}

static void draw_scoreboard(float W, float H, float sy) {
  char text[64];
  if (network_connected && network_joined) {
    glColor3f(1, 0, 0);
    font_select(FONT_TERMINAL);
    snprintf(text, sizeof(text), "PING: %ims", network_ping());
    font_draw_centered(W / 2, 0.92F * H, 8 * sy, text);
    font_select(FONT_FIXEDSYS);
  }
  for (int team = 0; team < 2; team++) {
    // In territory mode the pair is territories held and their total, such as 3-7; any other mode
    // shows captures and the capture limit.
    if (match.mode == MODE_TERRITORY)
      snprintf(text, sizeof(text), "%i-%i", territories_owned(team),
               (int)match.territory.territory_count);
    else
      snprintf(text, sizeof(text), "%i-%i",
               team == 0 ? match.intel.team_1_score : match.intel.team_2_score,
               match.intel.capture_limit);
    color_team(team);
    font_draw_centered(team == 0 ? W / 4 : 3 * W / 4, 487 * sy, 53 * sy, text);
  }
  struct hud_score_row rows[256];
  int n = hud_game_score_rows(rows);
  const float columns[3] = {W / 4, 3 * W / 4, W / 2};
  for (int k = 0; k < n; k++) {
    const struct player* p = &players[rows[k].id];
    float x = columns[rows[k].column], y = sy * (427 - 18 * (float)rows[k].row), size = 18 * sy;
    if (rows[k].id == local_player_id)
      glColor3f(1, 1, 0);
    else if (p->alive)
      glColor3f(1, 1, 1);
    else
      glColor3f(0.6F, 0.6F, 0.6F);
    char name[sizeof(p->name) + 1];
    // The precision stops the read at the end of the field, so a name that fills it without a
    // terminator is still printed correctly; the extra byte in the buffer is for the terminator
    // added here.
    snprintf(name, sizeof(name), "%.*s", (int)sizeof(p->name), p->name);
    draw_right(x, y, size, name);
    snprintf(text, sizeof(text), "#%i", rows[k].id);
    font_draw(x + 8.82F * sy, y, size, text);
    if (rows[k].column < 2) {
      snprintf(text, sizeof(text), "%i", p->score);
      font_draw(x + 44.1F * sy, y, size, text);
    }
  }
}

static void draw_spectator(float W, float H, float sy, float now, int shown) {
  const struct player* p = &players[shown];
  if (shown != local_player_id) {
    char name[sizeof(p->name) + 1];
    snprintf(name, sizeof(name), "%.*s", (int)sizeof(p->name), p->name);
    color_team(p->team);
    font_select(FONT_TERMINAL);
    font_draw_centered(W / 2, H / 4, 8 * sy, name);
    font_select(FONT_FIXEDSYS);
  }
  glColor3f(1, 1, 0);
  font_draw_centered(W / 2, H, 18 * sy, "Click to switch players");
  struct sound_wave* beep;
  // This call also advances the remembered countdown number, so it is made once here and its beep
  // is played below, after the text.
  int n = hud_game_countdown(now, &beep);
  if (n < 0)
    return;
  char text[32];
  snprintf(text, sizeof(text), "INSERT COIN:%i", n);
  glColor3f(1, 0, 0);
  // When looking through a player's eyes the health counter fills the lowest 53 units at the
  // middle of the screen, so the countdown moves up by its own height to stay clear of it.
  font_draw_centered(W / 2, camera_eyes ? 106 * sy : 53 * sy, 53 * sy, text);
  if (beep)
    sound_play(SOUND_LISTENER, beep, 0, 0, 0);
}

static void draw_sight(float W, float H, float now, int shown) {
  const struct player* p = &players[shown];
  if (p->held_tool == TOOL_GUN && (p->weapon_input & PLAYER_INPUT_SECONDARY) && p->alive) {
    const struct texture* t = p->weapon == 1   ? &texture_smg
                              : p->weapon == 2 ? &texture_shotgun
                                               : &texture_semi;
    float last = shown == local_player_id ? local_last_shot : p->last_shot_time;
    float interval = p->weapon == 1 ? 0.1F : p->weapon == 2 ? 1.0F : 0.5F;
    // A shot enlarges the sight to 1.25 and it shrinks evenly back to 1 over the weapon's
    // interval: at 0.25 seconds into an interval of 0.5 it is 1.125. The lower limit holds it at 1
    // from then on.
    float z = std::max(1 + 0.25F * (1 - (now - last) / interval), 1.0F);
    // A size of 0 is raised to 1, because both the aspect and the texture steps below divide by
    // it.
    float w = (float)std::max(t->width, 1), h = (float)std::max(t->height, 1), a = w / h;
    // The y is the top edge, chosen to keep the enlarged sight centred: at z = 1.25 it spans from
    // -0.125 H to 1.125 H.
    float width = z * a * H, x = (W - width) / 2, y = H * (0.5F * z + 0.5F);
    glColor3f(1, 1, 1);
    texture_draw(t, x, y, width, z * H);
    // The strips beside the sight are filled by stretching its outermost texture columns, the
    // first to the left and the last to the right, so the world does not show there.
    texture_draw_region(t, 0, y, x, z * H, 0, 0, 1 / w, 1);
    texture_draw_region(t, (W + width) / 2, y, x, z * H, (w - 1) / w, 0, 1 / w, 1);
  } else {
    glColor3f(1, 1, 1);
    texture_draw(&texture_target, (W - 16) / 2, (H + 16) / 2, 16, 16);
  }
}

static void draw_damage_indicator(float W, float H, float now, int shown) {
  if (now - local_damage_time > 0.5F || shown != local_player_id)
    return;
  const float* o = players[local_player_id].orientation;
  const float* s = local_damage_source;
  // Both angles lie in the horizontal plane. The second points from the damage source to the
  // camera, so half a turn is added to point back at the source: when the player faces it, the
  // result is 0 or a full turn.
  float angle = atan2f(o[2], o[0]) - atan2f(camera_z - s[2], camera_x - s[0]) + 3.1415F;
  glColor3f(1, 1, 1);
  texture_draw_rotated(&texture_indicator, W / 2, H / 2, 200, 200, angle);
}

static void draw_counters(float W, float sy, int shown) {
  char text[32];
  bool red;
  int health = hud_game_health(shown, &red);
  if (red)
    glColor3f(1, 0, 0);
  else
    glColor3f(1, 1, 1);
  snprintf(text, sizeof(text), "%i", health);
  draw_right(W / 2, 53 * sy, 53 * sy, text);
  texture_draw(&texture_health, W / 2, 44 * sy, 32 * sy, 32 * sy);

  const struct texture* icon;
  float offset;
  if (hud_game_tool_counter(shown, sy, text, sizeof(text), &icon, &offset))
    glColor3f(1, 0, 0);
  else
    glColor3f(1, 1, 0);
  // Text and icon meet at the same x, 44 units from the right edge, or 108 when a held block adds
  // its 64.
  texture_draw(icon, W - 44 * sy - offset, 44 * sy, 32 * sy, 32 * sy);
  draw_right(W - 44 * sy - offset, 53 * sy, 53 * sy, text);
}

static void draw_palette(float W, float sy, float now, int shown) {
  const struct player* p = &players[shown];
  if (p->held_tool != TOOL_BLOCK)
    return;
  // Red goes in the lowest byte, which has to match what texture_palette_color returns, since the
  // two are compared whole.
  uint32_t color = p->block_color[0] | p->block_color[1] << 8 | p->block_color[2] << 16;
  for (int k = 0; k < 8; k++)
    for (int l = 0; l < 8; l++)
      if (texture_palette_color(l, k) == color) {
        // The marker changes between white and black four times a second, which makes two full
        // blinks.
        float g = ((int)truncf(now * 4) & 1) ? 0.0F : 1.0F;
        glColor3f(g, g, g);
        draw_rect(W + sy * (8 * (float)l - 65), sy * (65 - 8 * (float)k), 8 * sy, 8 * sy);
        // Setting both counters to 8 ends both loops, so one cell is marked even if the palette
        // holds the colour twice.
        k = l = 8;
      }
  glColor3f(1, 1, 1);
  texture_draw(&texture_color_palette, W - 64 * sy, 64 * sy, 64 * sy, 64 * sy);
}

static void color_chat(unsigned int c) {
  glColor3ub((GLubyte)(c & 0xFF), (GLubyte)(c >> 8 & 0xFF), (GLubyte)(c >> 16 & 0xFF));
}

static void draw_chat(float H, float sy, float now) {
  font_select(FONT_TERMINAL);
  float size = 8 * sy;
  if (chat_mode == 1 || chat_mode == 2) {
    glColor3f(1, 1, 1);
    font_draw(11 * sy, 20 * sy + 0.15F * H, size, chat_mode == 1 ? "Global:" : "Team:");
    char line[sizeof(chat_input) + 2];
    snprintf(line, sizeof(line), "%s_", chat_input);
    font_draw(11 * sy, 0.15F * H + 10 * sy, size, line);
  }
  for (int k = 0; k < 6; k++) {
    // Lines of the first list fade out of use after 10 seconds but all come back while a message
    // is typed; those of the second, at the top of the screen, go by their age alone. Index 0 is
    // the uppermost line of each list.
    if (now - chat_times[0][k] < 10 || chat_mode) {
      color_chat(chat_colors[0][k]);
      font_draw(11 * sy, 0.15F * H - 10 * sy * (float)k, size, chat_lines[0][k]);
    }
    if (now - chat_times[1][k] < 10) {
      color_chat(chat_colors[1][k]);
      font_draw(11 * sy, H - 22 * sy - 10 * sy * (float)k, size, chat_lines[1][k]);
    }
  }
  font_select(FONT_FIXEDSYS);
}

static void draw_controls_card(float W, float sy) {
  static const char* rows[][2] = {
      {"Movement", "W S A D"},    {"Fire", "L. Mouse"},          {"Gunsight", "R. Mouse"},
      {"Weapons", "1-4/Wheel"},   {"Reload", "R"},               {"Jump", "Space"},
      {"Crouch", "CTRL"},         {"Sneak", "V"},                {"Sprint", "SHIFT"},
      {"View Score", "TAB"},      {"Map", "M"},                  {"Change Team", ","},
      {"Change Weapon", "."},     {"Global Chat", "T"},          {"Team Chat", "Y"},
      {"Color Select", "Arrow Keys"}, {"Grab Color", "E"},       {"Quit", "ESC"},
  };
  glColor3f(1, 1, 1);
  texture_draw(&texture_splash, (W - 240 * sy) / 2, 599 * sy, 240 * sy, 180 * sy);
  glColor3f(1, 1, 0);
  font_draw_centered(W / 2, 420 * sy, 27 * sy, "CONTROLS");
  float size = 18 * sy, space = font_text_width(size, " ");
  // The count must match the table above. Rows step down by 18 units, from 393 for the first to 87
  // for the last.
  for (int r = 0; r < 18; r++) {
    float y = sy * (393 - 18 * (float)r);
    draw_right(W / 2, y, size, rows[r][0]);
    font_draw(W / 2 + space, y, size, rows[r][1]);
  }
}

// The distance test of a territory against the local player: squared, in wire axes.
static float territory_distance2(int k) {
  const struct player* p = &players[local_player_id];
  float tx = match.territory.territories[k].x, ty = match.territory.territories[k].y,
        tz = match.territory.territories[k].z;
  // The wire's z grows downwards and its y is horizontal, so height is 63 - z and wire y is
  // compared with pos[2]. A territory at 100, 200, 40 is thus measured from the position 100, 23,
  // 200.
  float a = 63 - tz - p->pos[1], b = tx - p->pos[0], c = ty - p->pos[2];
  return a * a + b * b + c * c;
}

static void draw_capture_bar(float W, float H, float sy, float now) {
  const struct capture_progress* c = &match.progress;
  int count = std::min<int>(match.territory.territory_count, 16);
  // The index is checked first, so the team lookup after it stays within the entries in use.
  // Nothing is drawn when the capturing team already owns the territory.
  if (c->territory >= count || c->team == match.territory.territories[c->territory].team)
    return;
  // Progress is carried on from the last update, so the bar moves smoothly in between: 0.2 with a
  // rate of 2 becomes 0.5 after 3 seconds. A negative rate could take it below 0, which the clamp
  // further down prevents.
  float p = c->progress + (now - c->update_time) * c->rate * 0.05F;
  if (p >= 1)
    return;
  p = std::max(p, 0.0F);
  // The limit is a squared distance, so the bar shows within 20 units of the territory.
  if (!(territory_distance2(c->territory) < 400))
    return;
  float X = 440 * sy, left = (W - X) / 2;
  color_team_or_black(match.territory.territories[c->territory].team);
  draw_rect(X * p + left, H / 4, X * (1 - p), 20 * sy);
  color_team_or_black(c->team);
  draw_rect(left, H / 4, X * p, 20 * sy);
}

static void draw_crosshair_name(float W, float H, float sy) {
  const struct crosshair* c = &crosshair_target;
  // The range check also protects the lookup in parts, whose order has to follow the hit values
  // from HIT_TORSO to HIT_LEGS.
  if (c->id < 0 || c->id >= PLAYERS_MAX || c->body_part < HIT_TORSO || c->body_part > HIT_LEGS)
    return;
  const struct player* target = &players[c->id];
  uint8_t team = players[local_player_id].team;
  // Players see names on their own team alone, while spectators see them on both.
  if (team != TEAM_SPECTATOR && team != target->team)
    return;
  static const char* parts[] = {"torso", "head", "arms", "legs"};
  char text[64];
  snprintf(text, sizeof(text), "%.*s's %s", (int)sizeof(target->name), target->name,
           parts[c->body_part]);
  color_team(target->team);
  font_select(FONT_TERMINAL);
  font_draw_centered(W / 2, 0.2F * H, 8 * sy, text);
  font_select(FONT_FIXEDSYS);
}

static void draw_exit_and_banner(float W, float H, float sy, float now) {
  char text[64];
  if (exit_prompt) {
    glColor3f(1, 0, 0);
    font_draw_centered(W / 2, 53 * sy + H / 2, 53 * sy, "EXIT GAME? Y/N");
    int seconds = (int)truncf(now);
    snprintf(text, sizeof(text), "Playing for %im%is", seconds / 60, seconds % 60);
    draw_right(W, H, 27 * sy, text);
  }
  // Setting banner_duration to 0 hides a banner at once, which is how dismissing a failed
  // connection removes it.
  if (banner_duration > now - banner_start) {
    color_chat(banner_color);
    font_draw_centered(W / 2, H / 2, 53 * sy, banner_text);
  }
}

static void draw_fps(float H, float sy) {
  if (!settings.show_fps)
    return;
  char text[32];
  glColor3f(1, 1, 1);
  snprintf(text, sizeof(text), "PING: %ims", network_ping());
  font_draw(11 * sy, 0.33F * H, 20 * sy, text);
  snprintf(text, sizeof(text), "FPS: %i", fps);
  font_draw(11 * sy, 0.33F * H - 20 * sy, 20 * sy, text);
}

void hud_game_draw_overlay(struct mu_Context* ui, float sx, float sy) {
  (void)ui;
  float W = (float)settings.window_width, H = (float)settings.window_height;
  float now = window_clock();
  const struct player* local = &players[local_player_id];
  // This is set ahead of the early returns below, so it stays current while a map loads or the
  // overlay is hidden.
  hud_game.show_first_person =
      local->team != TEAM_SPECTATOR && !(select_menu && camera_mode == CAMERA_FIRST_PERSON);
  font_select(FONT_FIXEDSYS);

  if (window_key_state(BIND_NETWORK_STATS))
    draw_network_graph(sx, sy);
  if (network_map_downloading) {
    draw_loading(W, H, sy);
    draw_fps(H, sy);
    return;
  }
  if (window_key_state(BIND_HIDE_HUD))
    return;

  draw_menus(W, sy);
  if (window_key_state(BIND_VIEW_SCORE) || camera_mode == CAMERA_OVERVIEW)
    draw_scoreboard(W, H, sy);

  int shown = hud_game_displayed_player();
  // The free camera counts as looking through someone's eyes once a click has set camera_eyes; the
  // sight, counters and palette then describe the watched player.
  bool eyes = camera_mode == CAMERA_FIRST_PERSON ||
              ((camera_mode == CAMERA_FOLLOW || camera_mode == CAMERA_FREE) && camera_eyes);
  if (camera_mode == CAMERA_FOLLOW || (camera_mode == CAMERA_FREE && camera_eyes))
    draw_spectator(W, H, sy, now, shown);
  if (eyes) {
    draw_sight(W, H, now, shown);
    draw_damage_indicator(W, H, now, shown);
    draw_counters(W, sy, shown);
    draw_palette(W, sy, now, shown);
  }

  if (camera_mode != CAMERA_OVERVIEW)
    draw_chat(H, sy, now);
  else
    draw_controls_card(W, sy);
  if (match.mode == MODE_TERRITORY)
    draw_capture_bar(W, H, sy, now);
  if (camera_mode != CAMERA_OVERVIEW)
    hud_map_draw(sy);
  draw_crosshair_name(W, H, sy);
  draw_exit_and_banner(W, H, sy, now);
  draw_fps(H, sy);
  font_select(FONT_FIXEDSYS);
}

// The model at the current model matrix, uploaded first.
static void draw_model(struct kv6_model* model, int team) {
  matrix_upload_modelview();
  model_draw(model, team);
}

static void draw_tool_bar(float now) {
  struct player* local = &players[local_player_id];
  // The sights are lowered on each frame that shows the bar, so they cannot stay up while tools
  // are being changed.
  local->weapon_input &= ~PLAYER_INPUT_SECONDARY;
  struct kv6_model* gun = local->weapon == 1   ? &model_smg
                          : local->weapon == 2 ? &model_shotgun
                                               : &model_semi;
  // Slot numbers are compared with held_tool, so their order must follow the tool values. A tool
  // that has run out is null and leaves a gap, since positions depend on the slot number.
  struct kv6_model* slots[4] = {&model_spade, local_blocks > 0 ? &model_block : nullptr,
                                local_magazine + local_reserve > 0 ? gun : nullptr,
                                local_grenades > 0 ? &model_grenade : nullptr};
  // The tint belongs to the shared block model, so it has to be set before the model is drawn and
  // remains set afterwards.
  model_block.tint_red = local->block_color[0] / 255.0F;
  model_block.tint_green = local->block_color[1] / 255.0F;
  model_block.tint_blue = local->block_color[2] / 255.0F;
  for (int i = 0; i < 4; i++) {
    struct kv6_model* m = slots[i];
    if (!m)
      continue;
    bool held = local->held_tool == i;
    matrix_identity();
    matrix_translate(-2.25F + 1.5F * (float)i, held ? -2.0F : -1.5F, -6);
    matrix_rotate(now * 57.4F, 0, 1, 0);
    // This last translation acts on the model first: it moves the middle of its box to the origin,
    // so that the rotation spins it in place. The model's z is its vertical axis, hence the
    // swapped y and z.
    matrix_translate((m->pivot_x - (float)(m->size_x / 2)) * 0.05F,
                     (m->pivot_z - (float)(m->size_z / 2)) * 0.05F,
                     (m->pivot_y - (float)(m->size_y / 2)) * 0.05F);
    if (held)
      matrix_scale(1.5F);
    draw_model(m, local->team);
  }
}

static void draw_team_figures() {
  // The figures are posed from the world's origin; the view matrix places them.
  struct player figure;
  memset(&figure, 0, sizeof(figure));
  figure.orientation[0] = figure.orientation_smooth[0] = 1;
  figure.alive = 1;
  figure.spade_time = FLT_MAX;
  for (int team = 0; team < 2; team++) {
    figure.team = (uint8_t)team;
    matrix_select(matrix_view);
    matrix_identity();
    matrix_translate(team == 0 ? -1.4F : 1.4F, -2, -3);
    matrix_rotate(team == 0 ? -67.5F : -112.5F, 0, 1, 0);
    matrix_select(matrix_model);
    // PLAYERS_MAX is one past the last player's id, so the figure is not taken for a real player.
    player_render(&figure, PLAYERS_MAX, nullptr, true, nullptr);
  }
  // The view goes back to identity because the carried objective, drawn later, is placed by its
  // model matrix alone.
  matrix_select(matrix_view);
  matrix_identity();
  matrix_select(matrix_model);
}

static void draw_weapon_figures(float now) {
  struct kv6_model* models[3] = {&model_semi, &model_smg, &model_shotgun};
  for (int k = 0; k < 3; k++) {
    struct kv6_model* m = models[k];
    matrix_identity();
    matrix_translate(-1.5F + 1.5F * (float)k, -1.25F, -3.25F);
    matrix_rotate(now * 90, 0, 1, 0);
    matrix_translate(m->scale * (m->pivot_x - (float)m->size_x / 2),
                     m->scale * (m->pivot_z - (float)m->size_z / 2),
                     m->scale * (m->pivot_y - (float)m->size_y / 2));
    draw_model(m, TEAM_SPECTATOR);
  }
}

// The territory or intel the local player has with them, drawn in the upper left.
static void draw_carried_objective(float now) {
  struct kv6_model* model = nullptr;
  int team = TEAM_SPECTATOR;
  const struct player* local = &players[local_player_id];
  if (match.mode == MODE_TERRITORY) {
    int count = std::min<int>(match.territory.territory_count, 16);
    // The search stops at the first territory within 20 units, so the lowest index wins when
    // several are near.
    for (int k = 0; k < count && !model; k++)
      if (territory_distance2(k) <= 400) {
        model = &model_cp;
        team = match.territory.territories[k].team;
      }
  } else if (match.mode == MODE_INTEL) {
    const struct match_intel* m = &match.intel;
    // The held bit is tested before the first byte is taken as the carrier's id. A player carries
    // the other team's intel, so the model gets that team's colour.
    if (local->team == 0 && (m->intel_held & 2) && m->team_2_intel[0] == local_player_id) {
      model = &model_intel;
      team = 1;
    } else if (local->team == 1 && (m->intel_held & 1) && m->team_1_intel[0] == local_player_id) {
      model = &model_intel;
      team = 0;
    }
  }
  if (!model)
    return;
  int W = settings.window_width, H = settings.window_height;
  matrix_identity();
  matrix_translate(0, -((float)model->size_z * 0.5F + model->pivot_z) * model->scale, -10);
  matrix_rotate(now * 90, 0, 1, 0);
  // Shifting the whole viewport moves the model without distorting it: in a window of 1000 by 500
  // its centre lands at 100, 350 from the lower left. The full viewport must be restored for
  // whatever is drawn next.
  glViewport((int)(-0.4F * (float)W), (int)(0.2F * (float)H), W, H);
  draw_model(model, team);
  glViewport(0, 0, W, H);
}

void hud_game_draw_scene() {
  float W = (float)settings.window_width, H = (float)settings.window_height;
  float now = window_clock();
  // Depth is squeezed into the nearest twentieth of the range, so these items stay in front of
  // nearly everything in the world while still hiding their own back parts. The full range is
  // restored at the end.
  glDepthRange(0, 0.05);
  matrix_select(matrix_projection);
  matrix_identity();
  // A window height of 0, as when minimised, is treated as 1 to avoid dividing by zero.
  matrix_perspective(70, W / std::max(H, 1.0F), 0.1F, 128);
  matrix_select(matrix_view);
  matrix_identity();
  matrix_upload_projection();
  matrix_select(matrix_model);
  if (!network_map_downloading) {
    const struct player* local = &players[local_player_id];
    if (camera_mode == CAMERA_FIRST_PERSON && local->item_anim_active)
      draw_tool_bar(now);
    if (select_menu == 1)
      draw_team_figures();
    else if (select_menu == 2)
      draw_weapon_figures(now);
    draw_carried_objective(now);
  }
  glDepthRange(0, 1);
}
