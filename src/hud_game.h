// The in-game screen's drawing: the 2D overlay (graph, loading screen, menus, scoreboard,
// sights, counters, palette, chat, bars, banners) and the 3D items in front of the world.
#pragma once

#include <cstddef>

struct sound_wave;
struct texture;

void hud_game_draw_overlay(struct mu_Context* ui, float sx, float sy);
void hud_game_draw_scene();

// The player whose view is shown: the local one in first person, else the followed one.
int hud_game_displayed_player();
// The health number shown for the player; *red when it is 30 or less or the player is dead.
int hud_game_health(int id, bool* red);
// The counter of the player's held tool: its text, icon and offset from the right edge;
// true when it is drawn red (an empty magazine).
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

// The respawn countdown shown now, or -1; *beep is the sound this frame plays, if any.
int hud_game_countdown(float now, struct sound_wave** beep);
