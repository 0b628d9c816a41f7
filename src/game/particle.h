// Short-lived cubes (block debris, blood, explosion smoke) and ejected cartridge casings: they
// fall, bounce off blocks, slow down, shrink and disappear within 2 s.
#pragma once

#include "core/locked_array.h"

#include <cstdint>

struct player;

enum { PARTICLE_CUBE = 255 };

struct particle {
  float pos[3];      // client axes
  float velocity[3]; // blocks per second
  float facing[3];   // casings: the shooter's orientation
  uint8_t kind;      // PARTICLE_CUBE, or a casing of that weapon (0 rifle, 1 SMG, 2 shotgun)
  float size;        // edge at creation
  float created;     // clock_now
  uint32_t color;    // cubes: red | green << 8 | blue << 16
};

// struct particle items.
extern struct locked_array particles;

void particle_init();
// count cubes bursting from (x, y, z) in random directions at speed, the vertical part scaled
// by vertical, each with an edge between min_size and max_size.
void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical,
                     int count, float min_size, float max_size);
// One casing ejected from the player's gun tip.
void particle_casing(const struct player* p);
// Moves every particle by t seconds and drops the faded ones.
void particles_update(float t);
// Draws the particles within the render distance at the model matrix's world.
void particles_render();
