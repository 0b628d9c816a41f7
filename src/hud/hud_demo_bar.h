// A demo's seek bar above the band at the bottom of the game screen: where the demo is and how
// long it lasts, marks at its kills and captures, and a click or a drag along it to seek.
#pragma once

// The bar's rectangle in window pixels with the origin at the bottom left: left, bottom,
// right, top; for a window w x h.
struct hud_demo_bar_rect {
  float x0, y0, x1, y1;
};
struct hud_demo_bar_rect hud_demo_bar_place(float w, float h);
// The demo's time under the window point (x, y), origin top left: false when the point is not
// on the bar (a few pixels above or below it still count).
bool hud_demo_bar_time_at(float w, float h, double x, double y, double* seconds);

// A press of the left button at (x, y), origin top left: on the bar it starts a drag and seeks
// there (true); elsewhere nothing happens (false).
bool hud_demo_bar_press(double x, double y);
// While a drag runs, the pointer's moves seek along the bar (at most every tenth of a second;
// the release seeks to where it ended).
void hud_demo_bar_move(double x, double y);
void hud_demo_bar_release();
bool hud_demo_bar_dragging();

// Draws the bar, its marks, the time and length, the speed and whether it is paused; the
// scale is the interface's (hud_scale).
void hud_demo_bar_draw(float w, float h, float scale);
