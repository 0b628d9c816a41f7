// The in-game screen's drawing: the 2D overlay (graph, loading screen, menus, scoreboard,
// sights, counters, palette, chat, bars, banners) and the 3D items in front of the world.
#pragma once

#include <cstddef>

struct sound_wave;
struct texture;

void hud_game_draw_overlay(struct ui_context* ui, float sx, float sy);
// The cursor as the game wants it after another owner had it free (the console): captured for
// looking around, free while the quit question or a paused demo's seek bar shows.
void hud_game_cursor_restore();
void hud_game_draw_scene();

// The player whose view is shown: the local one in first person, else the followed one.
int hud_game_displayed_player();
// The health number shown for the player; *red when it is 30 or less or the player is dead.
int hud_game_health(int id, bool* red);
// The counter of the player's held tool: its text, icon and offset from the right edge;
// true when it is drawn red (an empty magazine).
// The prompts of the open team or weapon menu, left to right; false when none is open.
bool hud_game_menu_prompts(char texts[3][64]);
bool hud_game_tool_counter(int id, float sy, char* text, size_t size, const struct texture** icon,
                           float* offset);

// Where the scoreboard puts a player: column 0 (team 0), 1 (team 1) or 2 (the others), and the
// row within that column.
struct hud_score_row {
  int id;
  int column;
  int row;
};
// The connected players by score, highest first; returns how many.
int hud_game_score_rows(struct hud_score_row rows[256]);

// The elements of the overlay, which keep apart from one another.
enum hud_element {
  HUD_ELEMENT_GRAPH,
  HUD_ELEMENT_LOADING,
  HUD_ELEMENT_MENU,
  HUD_ELEMENT_SCORES,
  HUD_ELEMENT_CONTROLS,
  HUD_ELEMENT_SPECTATOR,
  HUD_ELEMENT_COUNTDOWN,
  HUD_ELEMENT_CROSSHAIR,
  HUD_ELEMENT_HEALTH,
  HUD_ELEMENT_TOOL,
  HUD_ELEMENT_PALETTE,
  HUD_ELEMENT_CHAT,
  HUD_ELEMENT_KILLS,
  HUD_ELEMENT_CAPTURE,
  HUD_ELEMENT_MAP,
  HUD_ELEMENT_TARGET,
  HUD_ELEMENT_EXIT,
  HUD_ELEMENT_BANNER,
  HUD_ELEMENT_FPS,
  HUD_ELEMENT_DEMO,
  HUD_ELEMENTS
};
// A rectangle an element covers: left, bottom, right, top in window pixels; for a text, how
// tall its face's glyphs stand at its size (from a capital's top to a descender's foot).
struct hud_box {
  int element;
  float x0, y0, x1, y1;
  float text_height; // 0: not a text
};
enum { HUD_RECORD_BOXES = 2048 };
struct hud_record {
  int count;
  struct hud_box boxes[HUD_RECORD_BOXES];
};
// While set, the overlay pass records here the rectangle of every text and image of its
// elements; the scope and the damage flash, which lie over the whole view, are not elements.
extern struct hud_record* hud_game_record;

// The overlay's drawing, shared with the maps: the element that what follows belongs to, text
// over its shadow (left-aligned at x, centred on it or right-aligned at it), images, and the
// rectangle of something drawn otherwise (top-left corner, size).
void hud_game_element(int element);
enum { HUD_ALIGN_LEFT, HUD_ALIGN_CENTER, HUD_ALIGN_RIGHT };
void hud_game_text(float x, float y, float size, const char* text, int align);
void hud_game_image(const struct texture* t, float x, float y, float w, float h);
void hud_game_mark(float x, float y, float w, float h);
