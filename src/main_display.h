// One frame: the world, the active screen's 3D hook, then its 2D overlay and UI.
#pragma once

// Clear colour, fog colour and lighting ambient (red, green, blue, alpha).
extern float fog_color[4];
// The sun's direction in eye space, for the model shader; rewritten every frame.
extern float light_direction[3];
// 1 while the world pass has its fog set up.
extern int fog_active;

void display();
// The local player's per-frame timers: the item animation ends after 0.5 s, and for 0.3 s
// after a tool change tools neither act nor aim.
void display_tool_guard(float now);
