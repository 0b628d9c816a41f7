// The in-game screen's overlay and the 3D items drawn in front of the world.
//
// The overlay keeps its elements apart at any window size. Heights are given for a window 600
// pixels high at interface scale 1 and scale with it (hud_scale: by default the window's
// height / 600); the sides keep to the window's edges and middle:
// - the bottom band: health in the middle, the tool counter and the palette on the right;
// - the left column, bottom to top: chat, the frame-rate lines, the network graph and its
//   labels, the kills;
// - the minimap in the top right corner, the recording's mark under it (or in the corner
//   itself when there is no minimap);
// - the menu prompts in a row above the bottom band, under the menu figures;
// - the middle shows one of, by precedence: the exit question, the scoreboard (with the
//   controls card before joining), the big map, or the play view: the crosshair with the
//   banner above it and the respawn countdown, the followed player, the capture bar and the
//   target's name below it.
// Texts that would not fit their place are drawn smaller, down to the small text's 16 pixels
// at scale 1 (what still does not fit gives way); chat lines wrap. Small text stands on a
// translucent band.
#include "core/angle.h"
#include "hud/hud_game.h"

#include "core/config.h"
#include "core/loop.h"
#include "core/settings.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/demo_play.h"
#include "game/demo_record.h"
#include "game/match.h"
#include "game/network_packets.h"
#include "game/player.h"
#include "game/player_render.h"
#include "game/session.h"
#include "game/weapon.h"
#include "hud/hud.h"
#include "hud/hud_demo_bar.h"
#include "hud/hud_map.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/protocol.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/sound.h"
#include "platform/texture.h"
#include "platform/window.h"
#include "render/matrix.h"
#include "render/model.h"

#include <GL/glew.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// The colour of team 0 or 1 of the match; null for any other team.
static const struct team* hud_team(int team) {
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

int hud_game_displayed_player() {
  return camera.mode == CAMERA_FIRST_PERSON ? local_player.id : camera.follow_id;
}

int hud_game_health(int id, bool* red) {
  const struct player* p = &players[id];
  int value = !p->alive ? 0 : id == local_player.id ? local_player.health : 100;
  *red = !(value > 30 && p->alive);
  return value;
}

bool hud_game_tool_counter(int id, float sy, char* text, size_t size, const struct texture** icon,
                           float* offset) {
  const struct player* p = &players[id];
  bool local = id == local_player.id;
  *offset = 0;
  switch (p->held_tool) {
  case TOOL_GUN: {
    int magazine = local ? local_player.magazine : p->magazine;
    int reserve = local ? local_player.reserve : p->reserve;
    snprintf(text, size, "%i-%i", magazine, reserve);
    *icon = p->weapon == 1   ? &texture_smgammo
            : p->weapon == 2 ? &texture_shotgunammo
                             : &texture_semiammo;
    return magazine == 0;
  }
  case TOOL_GRENADE:
    snprintf(text, size, "%i", local ? local_player.grenades : 3);
    *icon = &texture_grenade;
    return false;
  default:
    snprintf(text, size, "%i", local ? local_player.blocks : 50);
    *icon = &texture_block;
    if (p->held_tool == TOOL_BLOCK)
      *offset = truncf(64.0F * sy);
    return false;
  }
}

int hud_game_score_rows(struct hud_score_row rows[256]) {
  int n = 0;
  for (int id = 0; id < PLAYERS_MAX; id++)
    if (players[id].connected)
      rows[n++].id = id;
  std::stable_sort(rows, rows + n, [](const hud_score_row& a, const hud_score_row& b) {
    return players[a.id].score > players[b.id].score;
  });
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < n; k++) {
    int team = players[rows[k].id].team;
    rows[k].column = team == 0 || team == 1 ? team : 2;
    rows[k].row = counts[rows[k].column]++;
  }
  return n;
}

struct hud_record* hud_game_record = nullptr;
static int hud_current_element = HUD_ELEMENT_GRAPH;

void hud_game_element(int element) {
  hud_current_element = element;
}

static void hud_record_box(float x0, float y0, float x1, float y1, float text_height = 0) {
  struct hud_record* r = hud_game_record;
  if (!r || r->count >= HUD_RECORD_BOXES || x1 <= x0 || y1 <= y0)
    return;
  r->boxes[r->count++] = {hud_current_element, x0, y0, x1, y1, text_height};
}

void hud_game_mark(float x, float y, float w, float h) {
  hud_record_box(x, y - h, x + w, y);
}

void hud_game_text(float x, float y, float size, const char* text, int align) {
  if (align != HUD_ALIGN_LEFT) {
    float w = font_text_width(size, text);
    x -= align == HUD_ALIGN_CENTER ? w / 2 : w;
  }
  font_draw_shadowed(x, y, size, text);
  float box[4], line[4];
  if (hud_game_record && font_text_box(x, y, size, text, true, box) &&
      font_text_box(0, 0, size, "Hg", false, line))
    hud_record_box(box[0], box[1], box[2], box[3], line[3] - line[1]);
}

void hud_game_image(const struct texture* t, float x, float y, float w, float h) {
  texture_draw(t, x, y, w, h);
  hud_game_mark(x, y, w, h);
}

namespace {

// Heights at interface scale 1, as in a window 600 pixels high.
constexpr float BAND_TOP = 66;       // health, the tool counter and the palette stay below
constexpr float MENU_Y = 88;         // the menu prompts' top
constexpr float CHAT_Y = 176;        // the newest chat row; the typed line and its label above
constexpr float CHAT_TOP = 212;      // above the chat's label
constexpr float FPS_Y = 246;         // the ping line, the frame-rate line under it
constexpr float GRAPH_TOP = 412;     // the graph's frame, 162 high
constexpr float GRAPH_LABEL_Y = 463; // the graph's "out", "in" and "ping" lines above it
constexpr float SCORE_Y = 487;       // the team scores; the player rows from ROWS_Y down
constexpr float ROWS_Y = 427;
constexpr float FIGURES_TOP = 240;  // the menu figures stand below this in the overview
constexpr float CARD_BOTTOM = 192;  // the controls card ends above the middle weapon
constexpr float MENU_SPREAD = 200;  // the side figures' distance from the middle
constexpr float REC_Y = 430;        // the recording's mark, under the minimap's sector name
constexpr float REC_ALONE_Y = 590;  // the mark without a minimap
constexpr float RIGHT_COLUMN = 160; // the minimap's and the mark's reach from the right edge
constexpr int CHAT_ROWS = 5;
// The small text (chat, kills, labels, names) and its rows; the Terminal face, which it uses,
// is baked 1.5 times the size asked.
constexpr float SMALL_TEXT = 16, SMALL_ROW = 17, TERMINAL = 1.5F;

// The size to ask of the Terminal face for text px high at scale 1.
float terminal(float px) {
  return hud_px(px) / TERMINAL;
}

// The window and where the left column lies.
struct hud_frame {
  float W, H, sx, s, now;
  float top; // added to the heights of what keeps to the top: 0 at the window's own scale
  float column_x, column_w; // the left column: chat, statistics and kills
  float side;               // the statistics' reach from the left edge, with a gap
  bool stats;               // the network graph or the frame-rate lines are shown
};

// Places n boxes in a row, in order and gap apart, inside [a, b]: box i reaches left[i]
// before its anchor and right[i] after it and wants its anchor at want[i]. Returns the scale
// the boxes must take to fit, 1 when they fit as they are; the anchors are in at either way.
float row_fit(int n, const float* left, const float* right, const float* want, float gap, float a,
              float b, float* at) {
  float widths = 0;
  for (int i = 0; i < n; i++)
    widths += left[i] + right[i];
  for (int i = 0; i < n; i++) {
    float lowest = i == 0 ? a + left[0] : at[i - 1] + right[i - 1] + gap + left[i];
    at[i] = std::max(want[i], lowest);
  }
  for (int i = n - 1; i >= 0; i--) {
    float highest = i == n - 1 ? b - right[i] : at[i + 1] - left[i + 1] - gap - right[i];
    at[i] = std::min(at[i], highest);
  }
  float room = b - a - gap * (float)(n - 1);
  if (widths > room)
    return room > 0 ? room / widths : 0;
  return 1;
}

// Shrinks size, in whole pixels, until fits (which returns the scale it lacks, as row_fit does)
// is content, or to the small text's size, which stays readable; fits was last called with the
// size returned.
template <typename F> float fit_size(float size, F fits) {
  const float smallest = std::min(size, hud_px(SMALL_TEXT));
  for (int tries = 0; tries < 8; tries++) {
    float k = fits(size);
    if (k >= 1 || size <= smallest)
      return size;
    float next = floorf(size * k);
    size = std::max(smallest, next < size ? next : size - 1);
  }
  fits(size);
  return size;
}

// One text centred on x, made smaller if it is wider than span (centred on x as well).
void text_fitted(float x, float y, float size, float span, const char* text) {
  float at;
  size = fit_size(size, [&](float z) {
    float half = font_text_width(z, text) / 2;
    return row_fit(1, &half, &half, &x, 0, x - span / 2, x + span / 2, &at);
  });
  hud_game_text(x, y, size, text, HUD_ALIGN_CENTER);
}

// Cuts the text into rows of at most width pixels, at spaces and line breaks where it can, and
// hands each row to fn; returns how many rows it gave, at most max.
template <typename F> int wrap_rows(float size, const char* text, float width, int max, F fn) {
  int rows = 0;
  char row[CHAT_LINE_SIZE];
  size_t length = strnlen(text, CHAT_LINE_SIZE - 1), start = 0;
  auto gap = [&](size_t at) { return text[at] == ' ' || text[at] == '\n'; };
  for (;;) {
    while (start < length && gap(start))
      start++;
    if (start >= length || rows >= max)
      return rows;
    size_t n = std::max<size_t>(font_text_fit(size, text + start, width), 1);
    if (start + n < length && !gap(start + n)) {
      size_t cut = n;
      while (cut > 0 && !gap(start + cut))
        cut--;
      if (cut > 0)
        n = cut;
    }
    memcpy(row, text + start, n);
    row[n] = 0;
    fn(row, rows++);
    start += n;
  }
}

} // namespace

// A plain rectangle in the current colour.
static void draw_rect(float x, float y, float w, float h) {
  hud_game_image(&texture_white, x, y, w, h);
}

// A translucent dark rectangle under what is drawn next in the current colour.
static void draw_backdrop(float x, float y, float w, float h, float alpha) {
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  glColor4f(0, 0, 0, alpha);
  draw_rect(x, y, w, h);
  glColor4fv(color);
}

// Text over a translucent dark band as tall as its face's glyphs, for text over the world:
// dark enough that red text reads on the bright sky, which a lighter band leaves as bright as
// pure red.
static void text_on_band(float x, float y, float size, const char* text,
                         int align = HUD_ALIGN_LEFT) {
  float line[4], w = font_text_width(size, text);
  float left = align == HUD_ALIGN_LEFT ? x : align == HUD_ALIGN_CENTER ? x - w / 2 : x - w;
  if (text[0] && font_text_box(left, y, size, "Hg", true, line)) {
    float pad = hud_px(2);
    draw_backdrop(left - pad, line[3] + 1, w + 2 * pad, line[3] - line[1] + 2, 0.7F);
  }
  hud_game_text(x, y, size, text, align);
}

static void draw_network_graph(const struct hud_frame& f) {
  float sx = f.sx, sy = f.s;
  hud_game_element(HUD_ELEMENT_GRAPH);
  glEnable(GL_DEPTH_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  draw_rect(8 * sx, (GRAPH_TOP - 1) * sy, 160 * sy, 160 * sy);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_NOTEQUAL);
  if (network_map_downloading)
    glColor3f(1, 1, 1);
  else
    glColor3f(0, 0, 0);
  draw_rect(7 * sx, GRAPH_TOP * sy, 162 * sy, 162 * sy);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DEPTH_TEST);

  float m = 0;
  for (const struct network_sample& s : network_stats)
    m = std::max(m, (float)s.outgoing + (float)s.incoming);
  float base = (GRAPH_TOP - 161) * sy;
  for (int j = 0; j < NETWORK_STATS_SECONDS; j++) {
    const struct network_sample& s = network_stats[NETWORK_STATS_SECONDS - 1 - j];
    float x = 8 * sx + 4 * sy * (float)j, w = 4 * sy;
    float total = m > 0 ? ((float)s.outgoing + (float)s.incoming) / m : 0;
    float in = m > 0 ? (float)s.incoming / m : 0;
    float ping = std::min((float)s.ping / 25.0F, 160.0F) * sy;
    glColor3f(0, 0, 1);
    draw_rect(x, base + total * 160 * sy, w, total * 160 * sy);
    glColor3f(0, 1, 0);
    draw_rect(x, base + in * 160 * sy, w, in * 160 * sy);
    glColor3f(1, 0, 0);
    draw_rect(x, base + ping, w, ping);
  }
  // The labels stand above the graph, in the colours of its bars.
  char text[64];
  font_select(FONT_TERMINAL);
  glColor3f(0.4F, 0.6F, 1);
  snprintf(text, sizeof(text), "out: %i b/s", (int)network_stats[1].outgoing);
  text_on_band(8 * sx, GRAPH_LABEL_Y * sy, terminal(SMALL_TEXT), text);
  glColor3f(0, 1, 0);
  snprintf(text, sizeof(text), "in: %i b/s", (int)network_stats[1].incoming);
  text_on_band(8 * sx, (GRAPH_LABEL_Y - SMALL_ROW) * sy, terminal(SMALL_TEXT), text);
  glColor3f(1, 0.3F, 0.3F);
  snprintf(text, sizeof(text), "ping: %i", (int)network_stats[1].ping);
  text_on_band(8 * sx, (GRAPH_LABEL_Y - 2 * SMALL_ROW) * sy, terminal(SMALL_TEXT), text);
  font_select(FONT_FIXEDSYS);
}

static void draw_loading(const struct hud_frame& f) {
  float W = f.W, H = f.H, sy = f.s;
  hud_game_element(HUD_ELEMENT_LOADING);
  glColor3f(1, 1, 1);
  // The picture keeps clear of the statistics on the left, and as far from the right edge.
  float w = std::min(560 * sy, W - 2 * f.side), h = w * 0.75F;
  hud_game_image(&texture_splash, (W - w) / 2, 560 * sy + f.top, w, h);
  float fraction =
      network_map_expected >= 1 ? (float)network_map_received / (float)network_map_expected : 0;
  fraction = std::clamp(fraction, 0.0F, 1.0F);
  float X = 440 * sy, left = (W - X) / 2;
  glColor3ub(255, 255, 50);
  draw_rect(left, H / 4, X * fraction, 20 * sy);
  glColor3ub(68, 68, 68);
  draw_rect(left + X * fraction, H / 4, X * (1 - fraction), 20 * sy);
  char text[64];
  snprintf(text, sizeof(text), "Loading Map %iKB/%iKB", (int)(network_map_received / 1024),
           (int)(network_map_expected / 1024));
  glColor3ub(210, 210, 210);
  hud_game_text(W / 2, 124 * sy, hud_px(27), text, HUD_ALIGN_CENTER);
  glColor3f(1, 1, 0);
  font_select(FONT_TERMINAL);
  hud_game_text(4 * sy, 20 * sy, terminal(SMALL_TEXT),
                "Corvane - a voxel shooter client, written from the ground up", HUD_ALIGN_LEFT);
  font_select(FONT_FIXEDSYS);
}

bool hud_game_menu_prompts(char texts[3][64]) {
  if (session.menu == 1) {
    snprintf(texts[0], 64, "Press 1 to join %s", match.team_1.name);
    snprintf(texts[1], 64, "Press 3 to spectate");
    snprintf(texts[2], 64, "Press 2 to join %s", match.team_2.name);
    return true;
  }
  if (session.menu == 2) {
    for (int k = 0; k < 3; k++)
      snprintf(texts[k], 64, "Press %i for the %s", k + 1, weapon_name(k));
    return true;
  }
  return false;
}

// The prompts of the team and weapon menus, under the figures they name: team 1 (or the
// rifle) on the left, the spectators (or the SMG) in the middle, team 2 (or the shotgun) on
// the right.
static void draw_menus(const struct hud_frame& f) {
  char texts[3][64];
  if (!hud_game_menu_prompts(texts))
    return;
  float sy = f.s, middle = f.W / 2;
  const float want[3] = {middle - MENU_SPREAD * sy, middle, middle + MENU_SPREAD * sy};
  float at[3];
  float size = fit_size(hud_px(18), [&](float z) {
    float half[3];
    for (int k = 0; k < 3; k++)
      half[k] = font_text_width(z, texts[k]) / 2;
    return row_fit(3, half, half, want, 28 * sy, 8 * sy, f.W - 8 * sy, at);
  });
  hud_game_element(HUD_ELEMENT_MENU);
  glColor3f(1, 0, 0);
  for (int k = 0; k < 3; k++)
    text_on_band(at[k], MENU_Y * sy, size, texts[k], HUD_ALIGN_CENTER);
}

// How many territories the team holds.
static int territories_owned(int team) {
  int n = 0;
  int count = std::min<int>(match.territory.territory_count, 16);
  for (int k = 0; k < count; k++)
    n += match.territory.territories[k].team == team;
  return n;
}

static const char* const controls_rows[][2] = {
    {"Movement", "W S A D"},
    {"Fire", "L. Mouse"},
    {"Gunsight", "R. Mouse"},
    {"Weapons", "1-4/Wheel"},
    {"Reload", "R"},
    {"Jump", "Space"},
    {"Crouch", "CTRL"},
    {"Sneak", "V"},
    {"Sprint", "SHIFT"},
    {"View Score", "TAB"},
    {"Map", "M"},
    {"Change Team", ","},
    {"Change Weapon", "."},
    {"Global Chat", "T"},
    {"Team Chat", "Y"},
    {"Color Select", "Arrow Keys"},
    {"Grab Color", "E"},
    {"Quit", "ESC"},
};
enum { CONTROLS_ROWS = sizeof(controls_rows) / sizeof(controls_rows[0]) };

// The controls card at row size c: the picture, "CONTROLS" and the rows, from the top of the
// window down to CARD_BOTTOM, each row's two texts either side of the anchor.
struct card_layout {
  float c, title, title_y, rows_y, picture_y, picture_w, picture_h, space, left, right;
};

static struct card_layout card_measure(float c, float sy, float top) {
  struct card_layout k = {};
  k.c = c;
  k.title = c * 27.0F / 16.0F;
  k.rows_y = CARD_BOTTOM * sy + (float)CONTROLS_ROWS * c;
  k.title_y = k.rows_y + 0.75F * k.title + 0.3F * c;
  k.space = font_text_width(c, " ");
  k.left = k.right = font_text_width(k.title, "CONTROLS") / 2;
  for (const auto& row : controls_rows) {
    k.left = std::max(k.left, font_text_width(c, row[0]));
    k.right = std::max(k.right, k.space + font_text_width(c, row[1]));
  }
  // The picture fills the height left above, no wider than the rows.
  k.picture_y = 596 * sy + top;
  k.picture_h = std::max(0.0F, k.picture_y - (k.title_y + 2 * sy));
  k.picture_w = std::min(k.picture_h * 4.0F / 3.0F, 2 * std::min(k.left, k.right));
  k.picture_h = k.picture_w * 0.75F;
  return k;
}

static void draw_card(const struct card_layout& k, float x, float sy) {
  hud_game_element(HUD_ELEMENT_CONTROLS);
  glColor3f(1, 1, 1);
  hud_game_image(&texture_splash, x - k.picture_w / 2, k.picture_y, k.picture_w, k.picture_h);
  // The title and the rows on a translucent panel, which ends where the rows do.
  float pad = 6 * sy, top = k.title_y + pad;
  draw_backdrop(x - k.left - pad, top, k.left + k.right + 2 * pad, top - CARD_BOTTOM * sy, 0.5F);
  glColor3f(1, 1, 0);
  hud_game_text(x, k.title_y, k.title, "CONTROLS", HUD_ALIGN_CENTER);
  for (int r = 0; r < CONTROLS_ROWS; r++) {
    float y = k.rows_y - k.c * (float)r;
    hud_game_text(x, y, k.c, controls_rows[r][0], HUD_ALIGN_RIGHT);
    hud_game_text(x + k.space, y, k.c, controls_rows[r][1], HUD_ALIGN_LEFT);
  }
}

// The scoreboard's column titles over the names, the ids and (in the teams) the scores.
static const char* const score_titles[3] = {"Name", "ID", "Score"};

// The scoreboard: the team scores over their players, team 1 on the left and team 2 on the
// right, the spectators between them and, before joining, the controls card in the middle.
// Each column sits in a translucent panel with the titles on top. The columns spread or
// shrink to keep apart from each other, the statistics on the left and the minimap.
static void draw_scores(const struct hud_frame& f, bool card, bool minimap) {
  float W = f.W, H = f.H, sy = f.s;
  char text[64];
  struct hud_score_row rows[256];
  int n = hud_game_score_rows(rows);
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < n; k++)
    counts[rows[k].column] = std::max(counts[rows[k].column], rows[k].row + 1);

  enum { BOX_CARD = 3 };
  int order[4], boxes = 0;
  float want[4], left[4], right[4], at[4];
  auto arrange = [&](bool with_card) {
    boxes = 0;
    order[boxes++] = 0;
    if (with_card)
      order[boxes++] = BOX_CARD;
    if (counts[2] > 0)
      order[boxes++] = 2;
    order[boxes++] = 1;
    for (int b = 0; b < boxes; b++)
      want[b] = order[b] == 0   ? W / 2 - MENU_SPREAD * sy
                : order[b] == 1 ? W / 2 + MENU_SPREAD * sy
                : order[b] == 2 ? W / 2 + (with_card ? MENU_SPREAD / 2 : 0) * sy
                                : W / 2;
  };
  arrange(card);

  auto score_text = [&](int team, char* out, size_t size) {
    if (match.mode == MODE_TERRITORY)
      snprintf(out, size, "%i-%i", territories_owned(team), (int)match.territory.territory_count);
    else
      snprintf(out, size, "%i-%i", team == 0 ? match.intel.team_1_score : match.intel.team_2_score,
               match.intel.capture_limit);
  };
  auto name_of = [](int id, char* out, size_t size) {
    snprintf(out, size, "%.*s", (int)sizeof(players[id].name), players[id].name);
  };
  struct card_layout layout = {};
  float id_offset = 0, score_offset = 0, pad = 6 * sy;
  float name_most = FLT_MAX; // names wider than this are cut
  auto fits = [&](float z) {
    id_offset = 0.49F * z;
    score_offset = id_offset + font_text_width(z, "#255 ");
    for (int b = 0; b < boxes; b++) {
      int column = order[b];
      if (column == BOX_CARD) {
        layout =
            card_measure(std::min(z, std::max(floorf(z * 16 / 18), hud_px(SMALL_TEXT))), sy, f.top);
        left[b] = layout.left;
        right[b] = layout.right;
        continue;
      }
      float half = 0;
      if (column < 2) {
        score_text(column, text, sizeof(text));
        half = font_text_width(z * 53.0F / 18.0F, text) / 2;
      }
      left[b] = std::max(half, font_text_width(z, score_titles[0]));
      right[b] = std::max(half, column < 2 ? score_offset + font_text_width(z, score_titles[2])
                                           : id_offset + font_text_width(z, score_titles[1]));
      for (int k = 0; k < n; k++) {
        if (rows[k].column != column)
          continue;
        char name[32];
        name_of(rows[k].id, name, sizeof(name));
        left[b] = std::max(left[b], std::min(font_text_width(z, name), name_most));
        snprintf(text, sizeof(text), "#%i", rows[k].id);
        float reach = id_offset + font_text_width(z, text);
        if (column < 2) {
          snprintf(text, sizeof(text), "%i", players[rows[k].id].score);
          reach = score_offset + font_text_width(z, text);
        }
        right[b] = std::max(right[b], reach);
      }
      left[b] += pad;
      right[b] += pad;
    }
    float a = f.stats ? f.side : 8 * sy;
    float b = minimap ? W - RIGHT_COLUMN * sy : W - 8 * sy;
    return row_fit(boxes, left, right, want, 12 * sy, a, b, at);
  };
  // Text no smaller than the small text's: what does not fit at that size gives way, first the
  // controls card, then the names' ends.
  float size = fit_size(hud_px(18), fits);
  if (fits(size) < 1 && card) {
    card = false;
    arrange(false);
    size = fit_size(hud_px(18), fits);
  }
  if (fits(size) < 1) {
    float low = 0, high = 0;
    for (int k = 0; k < n; k++) {
      char name[32];
      name_of(rows[k].id, name, sizeof(name));
      high = std::max(high, font_text_width(size, name));
    }
    for (int step = 0; step < 12; step++) {
      name_most = (low + high) / 2;
      (fits(size) < 1 ? high : low) = name_most;
    }
    name_most = low;
    fits(size);
  }

  hud_game_element(HUD_ELEMENT_SCORES);
  if (network_connected && network_joined) {
    glColor3f(1, 0, 0);
    font_select(FONT_TERMINAL);
    snprintf(text, sizeof(text), "PING: %ims", network_ping());
    hud_game_text(W / 2, 0.92F * H, terminal(SMALL_TEXT), text, HUD_ALIGN_CENTER);
    font_select(FONT_FIXEDSYS);
  }
  // The rows, under the titles, close up when there are too many for the height above the
  // chat or the figures, down to the small text's size; rows past the height then stay out.
  float floor = (session.menu && camera.mode == CAMERA_OVERVIEW ? FIGURES_TOP : CHAT_TOP) * sy;
  int most = std::max({counts[0], counts[1], counts[2], 1});
  float rows_top = ROWS_Y * sy + f.top, room = rows_top - floor - pad;
  float step =
      std::max(std::min(size, room / (float)(most + 1)), std::min(size, hud_px(SMALL_TEXT)));
  int shown_rows = std::max((int)(room / step) - 1, 1);
  float row_size = step < size ? floorf(step) : size;
  auto row_y = [&](int row) { return rows_top - step * (float)(row + 1); };
  for (int b = 0; b < boxes; b++) {
    int column = order[b];
    if (column == BOX_CARD)
      continue;
    float top = (column < 2 ? SCORE_Y : ROWS_Y) * sy + f.top + pad;
    float bottom = row_y(std::min(counts[column], shown_rows) - 1) - row_size - pad;
    glColor4f(0, 0, 0, 0.5F);
    hud_game_image(&texture_white, at[b] - left[b], top, left[b] + right[b], top - bottom);
  }
  float columns[3] = {0, 0, 0};
  for (int b = 0; b < boxes; b++) {
    if (order[b] == BOX_CARD) {
      draw_card(layout, at[b], sy);
      hud_game_element(HUD_ELEMENT_SCORES);
      continue;
    }
    columns[order[b]] = at[b];
    if (order[b] < 2) {
      score_text(order[b], text, sizeof(text));
      color_team(order[b]);
      hud_game_text(at[b], SCORE_Y * sy + f.top, size * 53.0F / 18.0F, text, HUD_ALIGN_CENTER);
    }
    float x = at[b], y = rows_top;
    glColor3f(0.75F, 0.75F, 0.75F);
    hud_game_text(x, y, row_size, score_titles[0], HUD_ALIGN_RIGHT);
    hud_game_text(x + id_offset, y, row_size, score_titles[1], HUD_ALIGN_LEFT);
    if (order[b] < 2)
      hud_game_text(x + score_offset, y, row_size, score_titles[2], HUD_ALIGN_LEFT);
  }
  for (int k = 0; k < n; k++) {
    if (rows[k].row >= shown_rows)
      continue;
    const struct player* p = &players[rows[k].id];
    float x = columns[rows[k].column], y = row_y(rows[k].row);
    if (rows[k].id == local_player.id)
      glColor3f(1, 1, 0);
    else if (p->alive)
      glColor3f(1, 1, 1);
    else
      glColor3f(0.6F, 0.6F, 0.6F);
    char name[32];
    name_of(rows[k].id, name, sizeof(name));
    name[font_text_fit(row_size, name, name_most)] = 0;
    hud_game_text(x, y, row_size, name, HUD_ALIGN_RIGHT);
    snprintf(text, sizeof(text), "#%i", rows[k].id);
    hud_game_text(x + id_offset, y, row_size, text, HUD_ALIGN_LEFT);
    if (rows[k].column < 2) {
      snprintf(text, sizeof(text), "%i", p->score);
      hud_game_text(x + score_offset, y, row_size, text, HUD_ALIGN_LEFT);
    }
  }
}

// What a spectator sees of the player followed: the name below the crosshair (with the play
// view) and how to switch at the top.
static void draw_spectator(const struct hud_frame& f, int shown, bool play) {
  float W = f.W, H = f.H, sy = f.s;
  const struct player* p = &players[shown];
  hud_game_element(HUD_ELEMENT_SPECTATOR);
  if (play && shown != local_player.id) {
    char name[sizeof(p->name) + 1];
    snprintf(name, sizeof(name), "%.*s", (int)sizeof(p->name), p->name);
    color_team(p->team);
    font_select(FONT_TERMINAL);
    hud_game_text(W / 2, H / 2 - 70 * sy, terminal(SMALL_TEXT), name, HUD_ALIGN_CENTER);
    font_select(FONT_FIXEDSYS);
  }
  glColor3f(1, 1, 0);
  hud_game_text(W / 2, H - 4 * sy, hud_px(18), "Click to switch players", HUD_ALIGN_CENTER);
}

// The seconds until the local player respawns, under the crosshair.
static void draw_countdown(const struct hud_frame& f) {
  int n = session_countdown(f.now);
  if (n < 0)
    return;
  char text[32];
  snprintf(text, sizeof(text), "INSERT COIN:%i", n);
  hud_game_element(HUD_ELEMENT_COUNTDOWN);
  glColor3f(1, 0, 0);
  text_fitted(f.W / 2, f.H / 2 - 14 * f.s, hud_px(53), f.W - 2 * f.side, text);
}

static void draw_sight(float W, float H, float now, int shown) {
  const struct player* p = &players[shown];
  if (p->held_tool == TOOL_GUN && (p->weapon_input & PLAYER_INPUT_SECONDARY) && p->alive) {
    // The scope is the view itself, under everything else.
    const struct texture* t = p->weapon == 1   ? &texture_smg
                              : p->weapon == 2 ? &texture_shotgun
                                               : &texture_semi;
    float last = shown == local_player.id ? local_player.last_shot : p->last_shot_time;
    float interval = weapon_fire_delay(p->weapon);
    float z = std::max(1 + 0.25F * (1 - (now - last) / interval), 1.0F);
    float w = (float)std::max(t->width, 1), h = (float)std::max(t->height, 1), a = w / h;
    float width = z * a * H, x = (W - width) / 2, y = H * (0.5F * z + 0.5F);
    glColor3f(1, 1, 1);
    texture_draw(t, x, y, width, z * H);
    texture_draw_region(t, 0, y, x, z * H, 0, 0, 1 / w, 1);
    texture_draw_region(t, (W + width) / 2, y, x, z * H, (w - 1) / w, 0, 1 / w, 1);
  } else {
    hud_game_element(HUD_ELEMENT_CROSSHAIR);
    glColor3f(1, 1, 1);
    hud_game_image(&texture_target, (W - 16) / 2, (H + 16) / 2, 16, 16);
  }
}

// The arrow towards the last hit, around the crosshair: a passing flash over the view.
static void draw_damage_indicator(float W, float H, float now, int shown) {
  if (now - local_player.damage_time > 0.5F || shown != local_player.id)
    return;
  const float* o = players[local_player.id].orientation;
  const float* s = local_player.damage_source;
  float angle = atan2f(o[2], o[0]) - atan2f(camera.z - s[2], camera.x - s[0]) + ANGLE_PI;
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
  hud_game_element(HUD_ELEMENT_HEALTH);
  snprintf(text, sizeof(text), "%i", health);
  hud_game_text(W / 2, 53 * sy, hud_px(53), text, HUD_ALIGN_RIGHT);
  hud_game_image(&texture_health, W / 2, 44 * sy, 32 * sy, 32 * sy);

  const struct texture* icon;
  float offset;
  if (hud_game_tool_counter(shown, sy, text, sizeof(text), &icon, &offset))
    glColor3f(1, 0, 0);
  else
    glColor3f(1, 1, 0);
  hud_game_element(HUD_ELEMENT_TOOL);
  hud_game_image(icon, W - 44 * sy - offset, 44 * sy, 32 * sy, 32 * sy);
  hud_game_text(W - 44 * sy - offset, 53 * sy, hud_px(53), text, HUD_ALIGN_RIGHT);
}

static void draw_palette(float W, float sy, float now, int shown) {
  const struct player* p = &players[shown];
  if (p->held_tool != TOOL_BLOCK)
    return;
  hud_game_element(HUD_ELEMENT_PALETTE);
  uint32_t color = p->block_color[0] | p->block_color[1] << 8 | p->block_color[2] << 16;
  for (int k = 0; k < 8; k++)
    for (int l = 0; l < 8; l++)
      if (texture_palette_color(l, k) == color) {
        float g = ((int)truncf(now * 4) & 1) ? 0.0F : 1.0F;
        glColor3f(g, g, g);
        draw_rect(W + sy * (8 * (float)l - 65), sy * (65 - 8 * (float)k), 8 * sy, 8 * sy);
        k = l = 8;
      }
  glColor3f(1, 1, 1);
  hud_game_image(&texture_color_palette, W - 64 * sy, 64 * sy, 64 * sy, 64 * sy);
}

static void color_chat(unsigned int c) {
  glColor3ub((GLubyte)(c & 0xFF), (GLubyte)(c >> 8 & 0xFF), (GLubyte)(c >> 16 & 0xFF));
}

// Lines of a channel from the newest down, from y, wrapped to the left column; lines older
// than ten seconds are left out unless all are shown.
static void draw_channel(const struct hud_frame& f, int channel, float y, bool all) {
  float size = terminal(SMALL_TEXT), step = SMALL_ROW * f.s;
  int rows = 0;
  for (int k = 0; k < CHAT_LINES && rows < CHAT_ROWS; k++) {
    if (!(all || f.now - chat_times[channel][k] < 10))
      break;
    color_chat(chat_colors[channel][k]);
    rows += wrap_rows(size, chat_lines[channel][k], f.column_w, CHAT_ROWS - rows,
                      [&](const char* row, int r) {
                        text_on_band(f.column_x, y - step * (float)(rows + r), size, row);
                      });
  }
}

static void draw_chat(const struct hud_frame& f) {
  float sy = f.s, size = terminal(SMALL_TEXT), x = f.column_x;
  font_select(FONT_TERMINAL);
  hud_game_element(HUD_ELEMENT_CHAT);
  if (chat_mode == 1 || chat_mode == 2) {
    glColor3f(1, 1, 1);
    text_on_band(x, (CHAT_Y + 2 * SMALL_ROW) * sy, size, chat_mode == 1 ? "Global:" : "Team:");
    // The end of a long line, where the typing is.
    char line[sizeof(chat_input) + 2];
    snprintf(line, sizeof(line), "%s_", chat_input);
    const char* shown = line;
    while (shown[1] && font_text_width(size, shown) > f.column_w)
      shown++;
    text_on_band(x, (CHAT_Y + SMALL_ROW) * sy, size, shown);
  }
  draw_channel(f, 0, CHAT_Y * sy, chat_mode != 0);
  hud_game_element(HUD_ELEMENT_KILLS);
  draw_channel(f, 1, f.H - 22 * sy, false);
  font_select(FONT_FIXEDSYS);
}

// The distance test of a territory against the local player: squared, in wire axes.
static float territory_distance2(int k) {
  const struct player* p = &players[local_player.id];
  float tx = match.territory.territories[k].x, ty = match.territory.territories[k].y,
        tz = match.territory.territories[k].z;
  float a = protocol_flip_z(tz) - p->pos[1], b = tx - p->pos[0], c = ty - p->pos[2];
  return a * a + b * b + c * c;
}

static void draw_capture_bar(const struct hud_frame& f) {
  const struct capture_progress* c = &match.progress;
  int count = std::min<int>(match.territory.territory_count, 16);
  if (c->territory >= count || c->team == match.territory.territories[c->territory].team)
    return;
  float p = c->progress + (f.now - c->update_time) * c->rate * 0.05F;
  if (p >= 1)
    return;
  p = std::max(p, 0.0F);
  if (!(territory_distance2(c->territory) < 400))
    return;
  // As wide as it may be while it keeps clear of the left column, as far from either edge.
  float sy = f.s, y = f.H / 2 - 92 * sy;
  float X = std::max(std::min(440 * sy, f.W - 2 * (f.column_x + f.column_w + 8 * sy)), 100 * sy);
  float left = (f.W - X) / 2;
  hud_game_element(HUD_ELEMENT_CAPTURE);
  color_team_or_black(match.territory.territories[c->territory].team);
  draw_rect(X * p + left, y, X * (1 - p), 20 * sy);
  color_team_or_black(c->team);
  draw_rect(left, y, X * p, 20 * sy);
}

static void draw_crosshair_name(float W, float H, float sy) {
  const struct crosshair* c = &crosshair_target;
  if (c->id < 0 || c->id >= PLAYERS_MAX || c->body_part < HIT_TORSO || c->body_part > HIT_LEGS)
    return;
  const struct player* target = &players[c->id];
  uint8_t team = players[local_player.id].team;
  if (team != TEAM_SPECTATOR && team != target->team)
    return;
  static const char* parts[] = {"torso", "head", "arms", "legs"};
  char text[64];
  snprintf(text, sizeof(text), "%.*s's %s", (int)sizeof(target->name), target->name,
           parts[c->body_part]);
  hud_game_element(HUD_ELEMENT_TARGET);
  color_team(target->team);
  font_select(FONT_TERMINAL);
  hud_game_text(W / 2, 0.2F * H, terminal(SMALL_TEXT), text, HUD_ALIGN_CENTER);
  font_select(FONT_FIXEDSYS);
}

// The question above the crosshair, and how long this game has lasted above it; a demo's
// viewer is asked whether to leave the demo, which has no game time of the viewer's own.
static void draw_exit(const struct hud_frame& f) {
  float W = f.W, H = f.H, sy = f.s;
  hud_game_element(HUD_ELEMENT_EXIT);
  glColor3f(1, 0, 0);
  if (demo_playing) {
    text_fitted(W / 2, H / 2 + 64 * sy, hud_px(53), W - 2 * f.side, "LEAVE THE DEMO? Y/N");
    return;
  }
  text_fitted(W / 2, H / 2 + 64 * sy, hud_px(53), W - 2 * f.side, "EXIT GAME? Y/N, S: settings");
  int seconds = (int)truncf(std::max(f.now - match.join_time, 0.0F));
  char text[64];
  snprintf(text, sizeof(text), "Playing for %im%is", seconds / 60, seconds % 60);
  text_fitted(W / 2, H / 2 + 98 * sy, hud_px(27), W - 2 * f.side, text);
}

static void draw_banner(const struct hud_frame& f) {
  if (!(banner_duration > f.now - banner_start))
    return;
  hud_game_element(HUD_ELEMENT_BANNER);
  color_chat(banner_color);
  text_fitted(f.W / 2, f.H / 2 + 64 * f.s, hud_px(53), f.W - 2 * f.side, banner_text);
}

static void draw_fps(const struct hud_frame& f) {
  if (!settings.show_fps)
    return;
  char text[32];
  float sy = f.s;
  hud_game_element(HUD_ELEMENT_FPS);
  glColor3f(1, 1, 1);
  snprintf(text, sizeof(text), "PING: %ims", network_ping());
  hud_game_text(11 * sy, FPS_Y * sy, hud_px(SMALL_TEXT), text, HUD_ALIGN_LEFT);
  snprintf(text, sizeof(text), "FPS: %i", fps);
  hud_game_text(11 * sy, (FPS_Y - SMALL_ROW) * sy, hud_px(SMALL_TEXT), text, HUD_ALIGN_LEFT);
}

void hud_game_draw_overlay(struct ui_context* ui, float sx, float window_sy) {
  (void)ui;
  (void)window_sy;
  struct hud_frame f = {};
  f.W = (float)settings.window_width;
  f.H = (float)settings.window_height;
  f.sx = sx;
  // Heights follow the interface's scale, which never exceeds the window's.
  float sy = hud_scale();
  f.s = sy;
  f.top = f.H - 600 * sy;
  f.now = clock_now();
  f.side = 7 * sx + 170 * sy;
  f.column_x = 11 * sy;
  // The big map beside it still fits 512 pixels high in a 4:3 window.
  f.column_w = std::max(std::min(f.W - 547 * sy, f.W / 2 - 150 * sy), 100 * sy);
  bool graph = window_key_state(BIND_NETWORK_STATS);
  f.stats = graph || settings.show_fps;
  if (hud_game_record)
    hud_game_record->count = 0;
  const struct player* local = &players[local_player.id];
  hud_game.show_first_person =
      local->team != TEAM_SPECTATOR && !(session.menu && camera.mode == CAMERA_FIRST_PERSON);
  // A demo's viewer sees the recording player's item only through its eyes; another player's
  // is drawn with that player.
  if (demo_playing)
    hud_game.show_first_person = hud_game.show_first_person && camera.eyes &&
                                 camera.follow_id == local_player.id &&
                                 (camera.mode == CAMERA_FREE || camera.mode == CAMERA_FOLLOW);
  font_select(FONT_FIXEDSYS);

  if (graph)
    draw_network_graph(f);
  if (network_map_downloading) {
    draw_loading(f);
    draw_fps(f);
    return;
  }
  if (window_key_state(BIND_HIDE_HUD))
    return;

  // Which of the middle's views is shown.
  bool overview = camera.mode == CAMERA_OVERVIEW;
  bool scores = !exit_prompt && (window_key_state(BIND_VIEW_SCORE) || overview);
  bool big_map =
      !exit_prompt && !scores && !session.menu && !overview && window_key_state(BIND_VIEW_MAP);
  bool play = !scores && !big_map;
  // The big map is centred in the window, clear of the statistics or of a narrowest left
  // column; the column then ends before it.
  float keep = f.stats ? f.side : f.column_x + 108 * sy;
  const float region[4] = {keep, (BAND_TOP + 5) * sy, f.W - keep, f.H - 2 * sy};
  if (big_map) {
    float box[4];
    hud_map_big_box(sy, region, box);
    f.column_w = std::min(f.column_w, box[0] - 8 * sy - f.column_x);
  }

  draw_menus(f);
  if (scores)
    draw_scores(f, overview, !overview);

  int shown = hud_game_displayed_player();
  bool eyes = camera.mode == CAMERA_FIRST_PERSON ||
              ((camera.mode == CAMERA_FOLLOW || camera.mode == CAMERA_FREE) && camera.eyes);
  bool spectating = camera.mode == CAMERA_FOLLOW || (camera.mode == CAMERA_FREE && camera.eyes);
  if (spectating && !big_map)
    draw_spectator(f, shown, play);
  if (spectating && play)
    draw_countdown(f);
  if (eyes) {
    if (play) {
      draw_sight(f.W, f.H, f.now, shown);
      draw_damage_indicator(f.W, f.H, f.now, shown);
    }
    draw_counters(f.W, sy, shown);
    draw_palette(f.W, sy, f.now, shown);
  }

  if (!overview)
    draw_chat(f);
  if (play && match.mode == MODE_TERRITORY)
    draw_capture_bar(f);
  if (!overview) {
    hud_game_element(HUD_ELEMENT_MAP);
    hud_map_draw(sy, big_map, region);
  }
  if (play)
    draw_crosshair_name(f.W, f.H, sy);
  if (demo_playing) {
    hud_demo_bar_draw(f.W, f.H, f.s);
  } else if (demo_recording()) {
    // A recording runs: a red mark in the right column, under the minimap, or in the top
    // right corner, where the minimap is, while there is none.
    hud_game_element(HUD_ELEMENT_DEMO);
    glColor3f(1, 0, 0);
    hud_game_text(f.W - 79 * sy, (overview ? REC_ALONE_Y : REC_Y) * sy + f.top, hud_px(SMALL_TEXT),
                  "REC", HUD_ALIGN_CENTER);
  }
  if (exit_prompt)
    draw_exit(f);
  else if (play)
    draw_banner(f);
  draw_fps(f);
  font_select(FONT_FIXEDSYS);
}

// The model at the current model matrix, uploaded first.
static void draw_model(struct kv6_model* model, int team) {
  matrix_upload_modelview();
  model_draw(model, team);
}

static void draw_tool_bar(float now) {
  player_aim_off();
  const struct player* local = &players[local_player.id];
  struct kv6_model* gun = local->weapon == 1   ? &model_smg
                          : local->weapon == 2 ? &model_shotgun
                                               : &model_semi;
  struct kv6_model* slots[4] = {&model_spade, local_player.blocks > 0 ? &model_block : nullptr,
                                local_player.magazine + local_player.reserve > 0 ? gun : nullptr,
                                local_player.grenades > 0 ? &model_grenade : nullptr};
  model_set_tint(&model_block, local->block_color);
  for (int i = 0; i < 4; i++) {
    struct kv6_model* m = slots[i];
    if (!m)
      continue;
    bool held = local->held_tool == i;
    matrix_identity();
    matrix_translate(-2.25F + 1.5F * (float)i, held ? -2.0F : -1.5F, -6);
    matrix_rotate(now * 57.4F, 0, 1, 0);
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
    player_render(&figure, PLAYERS_MAX, nullptr, true, nullptr);
  }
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
  const struct player* local = &players[local_player.id];
  if (match.mode == MODE_TERRITORY) {
    int count = std::min<int>(match.territory.territory_count, 16);
    for (int k = 0; k < count && !model; k++)
      if (territory_distance2(k) <= 400) {
        model = &model_cp;
        team = match.territory.territories[k].team;
      }
  } else if (match.mode == MODE_INTEL) {
    const struct match_intel* m = &match.intel;
    if (local->team == 0 && (m->intel_held & 2) && m->team_2_intel[0] == local_player.id) {
      model = &model_intel;
      team = 1;
    } else if (local->team == 1 && (m->intel_held & 1) && m->team_1_intel[0] == local_player.id) {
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
  glViewport((int)(-0.4F * (float)W), (int)(0.2F * (float)H), W, H);
  draw_model(model, team);
  glViewport(0, 0, W, H);
}

void hud_game_draw_scene() {
  float W = (float)settings.window_width, H = (float)settings.window_height;
  float now = clock_now();
  glDepthRange(0, 0.05);
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_perspective(70, W / std::max(H, 1.0F), 0.1F, 128);
  matrix_select(matrix_view);
  matrix_identity();
  matrix_upload_projection();
  matrix_select(matrix_model);
  if (!network_map_downloading) {
    const struct player* local = &players[local_player.id];
    if (camera.mode == CAMERA_FIRST_PERSON && local->item_anim_active)
      draw_tool_bar(now);
    if (session.menu == 1)
      draw_team_figures();
    else if (session.menu == 2)
      draw_weapon_figures(now);
    draw_carried_objective(now);
  }
  glDepthRange(0, 1);
}
