// Grenades as the client sees them: thrown, they fly and bounce off blocks at 60 Hz and burst
// with a sound and a cloud of particles when their fuse runs out. The blocks they destroy come
// from the server.
#pragma once

#include "core/locked_array.h"

struct grenade {
  float fuse;        // seconds from creation
  float created;     // clock_now
  float pos[3];      // client axes
  float velocity[3]; // client axes
};

// struct grenade items.
extern struct locked_array grenades;

void grenade_init();
// Adds a copy created now.
void grenade_add(const struct grenade* g);
// One fixed step of t seconds (1/60) for every grenade.
void grenades_update(float t);
void grenades_render();
