// One frame: the world, the active screen's 3D hook, then its 2D overlay and UI.
#pragma once

// The sun's direction in eye space, for the model shader; rewritten every frame.
extern float light_direction[3];
// 1 while the world pass has its fog set up.
extern int fog_active;

void display();
