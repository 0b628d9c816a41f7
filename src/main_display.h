// One frame: the world, the active screen's 3D hook, then its 2D overlay and UI.
#pragma once

// Clear colour, fog colour and lighting ambient (red, green, blue, alpha).
extern float fog_color[4];

void display();
