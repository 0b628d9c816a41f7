// One frame: the world, the active screen's 3D hook, then its 2D overlay and UI.
#pragma once

// Clear colour, fog colour and lighting ambient (red, green, blue, alpha).
extern float fog_color[4];
// The sun's direction in eye space, for the model shader; rewritten every frame.
extern float light_direction[3];
// 1 while the world pass has its fog set up.
extern int fog_active;

void display();
// The local player's actions tied to the view: the item animation ends after 0.5 s; in first
// person a held primary button builds with the block.
void display_local_actions(float now);
// For 0.3 s after a tool change tools neither act nor aim; true while it holds them back
// (the first-person item is then not drawn).
bool display_tool_guard(float now);
// The cells the block outline shows (client axes), first to last; at most max.
int display_outline_cells(int cells[][3], int max);
