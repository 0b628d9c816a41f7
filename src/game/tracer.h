// The visible bullets: each flies from the muzzle along its shot until it passes what its ray
// hit, or for half a second.
#pragma once

#include "core/locked_array.h"
#include "game/camera.h"

struct tracer {
  struct camera_hit hit; // of the tracer's own ray
  float start[3];
  float pos[3];
  float velocity[3];
  int weapon;
  float created;
};

extern struct locked_array tracers;

void tracer_init();
// A tracer of the weapon from the point with the velocity (client axes).
void tracer_add(int weapon, float x, float y, float z, float vx, float vy, float vz);
void tracers_update(float t);
void tracers_render();
// The tracers on the big map (window point of world x, z: offset x + scale x, offset y - scale z)
// or on the minimap, whose corner is world (offset x, offset y).
void tracers_render_map(bool big, float scale, float offset_x, float offset_y);
