// The big map and the minimap: the world's top colours with the objectives, team-mates, the
// local player and the tracers marked on them.
#include "hud/hud_map.h"
#include "core/angle.h"

#include "core/config.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/tracer.h"
#include "hud/hud.h"
#include "hud/hud_game.h"
#include "net/protocol.h"
#include "platform/font.h"
#include "platform/texture.h"
#include "world/map.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>

namespace {

// Where world points land on the window: the big map from its corner (x0, y0), the minimap
// from the world corner (ox, oz) of its window, dy above where it would be in a window 600 sy
// high; sy pixels a block.
struct map_view {
  bool big;
  float sy, x0, y0, ox, oz, W, dy;
  void point(float x, float z, float* wx, float* wy) const {
    if (big) {
      *wx = x0 + sy * x;
      *wy = y0 - sy * z;
    } else {
      *wx = W - 143 * sy + sy * (x - ox);
      *wy = dy + sy * (585 - (z - oz));
    }
  }
  // Objectives stay on the minimap's edge when they are outside it.
  void pinned(float x, float z, float* wx, float* wy) const {
    if (!big) {
      x = std::clamp(x, ox, ox + 128);
      z = std::clamp(z, oz, oz + 128);
    }
    point(x, z, wx, wy);
  }
};

// A team's colour at 94 %, black for any other team.
void color_marker(int team) {
  const struct team* t = team == 0 ? &match.team_1 : team == 1 ? &match.team_2 : nullptr;
  if (t)
    glColor3f(t->red / 255.0F * 0.94F, t->green / 255.0F * 0.94F, t->blue / 255.0F * 0.94F);
  else
    glColor3f(0, 0, 0);
}

// A marker icon centred on (wx, wy), turned by angle, with the rectangle it covers recorded.
void icon(const struct texture* t, float wx, float wy, float size, float angle) {
  if (t)
    texture_draw_rotated(t, wx, wy, size, size, angle);
  else
    texture_draw_bound_rotated(wx, wy, size, size, angle);
  float half = size / 2 * (fabsf(cosf(angle)) + fabsf(sinf(angle)));
  hud_game_mark(wx - half, wy + half, 2 * half, 2 * half);
}

void marker(const struct map_view& v, const struct texture* t, float x, float z, float angle) {
  float wx, wy;
  v.point(x, z, &wx, &wy);
  icon(t, wx, wy, 12 * v.sy, angle);
}

void objective(const struct map_view& v, const struct texture* t, float x, float z) {
  float wx, wy;
  v.pinned(x, z, &wx, &wy);
  icon(t, wx, wy, 12 * v.sy, 0);
}

// A base: a square in the team's colour with the medical cross on it; only once the server
// has placed it.
void base(const struct map_view& v, const uint8_t raw[12], int team) {
  if (!match_placed(2 + team))
    return;
  float p[3];
  match_position(raw, p);
  if (!map_object_visible(p[0], protocol_flip_z(p[2]), p[1]))
    return;
  float wx, wy;
  v.pinned(p[0], p[1], &wx, &wy);
  color_marker(team);
  glDisable(GL_TEXTURE_2D);
  icon(nullptr, wx, wy, 12 * v.sy, 0);
  glColor3f(1, 1, 1);
  icon(&texture_medical, wx, wy, 12 * v.sy, 0);
}

void intel(const struct map_view& v, const uint8_t raw[12], int team, bool carried) {
  if (carried || !match_placed(team))
    return;
  float p[3];
  match_position(raw, p);
  color_marker(team);
  objective(v, &texture_intel, p[0], p[1]);
}

void objectives(const struct map_view& v) {
  if (match.mode == MODE_TERRITORY) {
    int count = std::min<int>(match.territory.territory_count, 16);
    for (int k = 0; k < count; k++) {
      if (!match_placed(k))
        continue;
      color_marker(match.territory.territories[k].team);
      objective(v, &texture_command, match.territory.territories[k].x,
                match.territory.territories[k].y);
    }
    return;
  }
  if (match.mode != MODE_INTEL)
    return;
  const struct match_intel* m = &match.intel;
  if (v.big) {
    intel(v, m->team_1_intel, 0, m->intel_held & 1);
    base(v, m->team_1_base, 0);
    intel(v, m->team_2_intel, 1, m->intel_held & 2);
    base(v, m->team_2_base, 1);
  } else {
    base(v, m->team_1_base, 0);
    intel(v, m->team_1_intel, 0, m->intel_held & 1);
    base(v, m->team_2_base, 1);
    intel(v, m->team_2_intel, 1, m->intel_held & 2);
  }
}

float facing(const struct player* p) {
  return -atan2f(p->orientation[2], p->orientation[0]) - ANGLE_HALF_PI;
}

void local_marker(const struct map_view& v) {
  glColor3f(0, 1, 1);
  marker(v, &texture_player, camera.x, camera.z, camera.angle_h + ANGLE_PI);
}

// The room beside the big map's left and top edges for the sectors' digits and letters.
float big_map_margin() {
  return hud_px(14);
}

// Where the big map goes in the region (left, bottom, right, top): as large as fits up to
// sy pixels a block, centred across the region, with the margin beyond its left and top
// edges (and as much kept free on the right). Gives the block size and the map's top left
// corner.
void big_map_place(float sy, const float region[4], float* unit, float* x0, float* y0) {
  float width = region[2] - region[0], height = region[3] - region[1], m = big_map_margin();
  *unit = std::max(std::min({sy, (width - 2 * m) / map_size_x, (height - m) / map_size_z}), 0.0F);
  *x0 = (region[0] + region[2] - map_size_x * *unit) / 2;
  *y0 = region[1] + map_size_z * *unit + (height - map_size_z * *unit - m) / 2;
}

// The whole world with the sectors' letters above it and digits beside it.
void big_map(float W, float sy, const float region[4]) {
  float unit, x0, y0;
  big_map_place(sy, region, &unit, &x0, &y0);
  struct map_view v = {true, unit, x0, y0, 0, 0, W, 0};
  glColor3f(1, 1, 1);
  hud_game_image(&texture_minimap, v.x0, v.y0, map_size_x * unit, map_size_z * unit);
  // 16 pixels high at scale 1 (the Terminal face bakes 1.5 times the size asked): the letters'
  // tops at the margin's, the digits in the middle of their rows, as their glyphs lie.
  font_select(FONT_TERMINAL);
  float size = hud_px(16) / 1.5F, m = big_map_margin(), glyph[4] = {0, 0, 0, 0};
  font_text_box(0, 0, size, "A", true, glyph);
  for (int i = 0; i < 8; i++) {
    char letter[2] = {(char)('A' + i), 0}, digit[2] = {(char)('1' + i), 0};
    hud_game_text(v.x0 + unit * (32 + 64 * (float)i), v.y0 + m - glyph[3], size, letter,
                  HUD_ALIGN_CENTER);
    float middle = v.y0 - unit * (32 + 64 * (float)i);
    hud_game_text(v.x0 - m / 2, middle - (glyph[1] + glyph[3]) / 2, size, digit, HUD_ALIGN_CENTER);
  }
  font_select(FONT_FIXEDSYS);
  tracers_render_map(true, unit, v.x0, v.y0);
  objectives(v);
  uint8_t team = players[local_player.id].team;
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (id == local_player.id || !p->connected || !p->alive || p->team == TEAM_SPECTATOR ||
        p->out_of_range)
      continue;
    if (p->team != team && camera.mode != CAMERA_FREE)
      continue;
    color_marker(p->team);
    marker(v, &texture_player, p->pos[0], p->pos[2], facing(p));
  }
  local_marker(v);
  glColor3f(1, 1, 1);
}

void minimap(float W, float sy) {
  const struct player* local = &players[local_player.id];
  char sector[3];
  hud_map_sector_name(camera.x, camera.z, sector);
  if (local->team == 0)
    glColor3ub(match.team_1.red, match.team_1.green, match.team_1.blue);
  else if (local->team == 1)
    glColor3ub(match.team_2.red, match.team_2.green, match.team_2.blue);
  else
    glColor3f(0, 0, 0);
  // The minimap keeps to the window's top right corner.
  float dy = (float)settings.window_height - 600 * sy;
  hud_game_text(W - 79 * sy, 456 * sy + dy, hud_px(20), sector, HUD_ALIGN_CENTER);
  glColor3f(0, 0, 0);
  hud_game_image(&texture_white, W - 144 * sy, 586 * sy + dy, 130 * sy, 130 * sy);
  glColor3f(1, 1, 1);
  texture_draw_region(&texture_minimap, W - 143 * sy, 585 * sy + dy, 128 * sy, 128 * sy,
                      (camera.x - 64) / 512, (camera.z - 64) / 512, 0.25F, 0.25F);
  struct map_view v = {false, sy, 0, 0, camera.x - 64, camera.z - 64, W, dy};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(0, dy, 0);
  tracers_render_map(false, sy, v.ox, v.oz);
  glPopMatrix();
  objectives(v);
  for (int id = 0; id < PLAYERS_MAX; id++) {
    const struct player* p = &players[id];
    if (!p->connected || !p->alive || (p->out_of_range && id != local_player.id))
      continue;
    bool shown = p->team == local->team || (camera.mode == CAMERA_FREE &&
                                            (id == local_player.id || p->team != TEAM_SPECTATOR));
    if (!shown)
      continue;
    bool self = id == local_player.id;
    float x = self ? camera.x : p->pos[0], z = self ? camera.z : p->pos[2];
    if (!(x - v.ox > 0 && x - v.ox < 128 && z - v.oz > 0 && z - v.oz < 128))
      continue;
    if (self) {
      local_marker(v);
    } else {
      color_marker(p->team);
      marker(v, &texture_player, x, z, facing(p));
    }
  }
  glColor3f(1, 1, 1);
}

} // namespace

void hud_map_sector_name(float x, float z, char name[3]) {
  name[0] = (char)('A' + map_int(x / 64));
  name[1] = (char)('1' + map_int(z / 64));
  name[2] = 0;
}

void hud_map_big_box(float sy, const float region[4], float box[4]) {
  float unit, x0, y0;
  big_map_place(sy, region, &unit, &x0, &y0);
  box[0] = x0 - big_map_margin();
  box[1] = y0 - map_size_z * unit;
  box[2] = x0 + map_size_x * unit;
  box[3] = y0 + big_map_margin();
}

void hud_map_draw(float sy, bool big, const float region[4]) {
  if (camera.mode == CAMERA_OVERVIEW)
    return;
  float W = (float)settings.window_width;
  if (big)
    big_map(W, sy, region);
  else
    minimap(W, sy);
}
