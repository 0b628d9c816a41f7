// Falling debris: the groups the collapse search broke off, which the main thread moves,
// bounces off the terrain, draws translucent and finally bursts into particles.
#pragma once

#include "core/hashtable.h"
#include "platform/glx.h"
#include "platform/tesselator.h"

#include <cstdint>

struct map_debris {
  struct hashtable blocks; // game position key -> colour (red in the low byte)
  float velocity[3];       // the position advances by velocity * seconds * 32
  float position[3];       // where the pivot is now
  float pivot[3];          // the group's centre when it broke off; the mesh is relative to it
  float rotation_x;        // degrees
  float rotation_y;        // degrees
  int32_t block_count;
  int32_t spin;     // bit 0: rotation_x grows (else shrinks); bit 1: the same for rotation_y
  int32_t uploaded; // 1 once mesh has moved into buffer
  struct gl_buffer buffer;
  struct tesselator mesh; // VERTEX_FLOAT, no normals; freed once uploaded
};

extern struct hashtable map_debris_table; // id -> map_debris, main thread only
extern int32_t map_debris_next_id;

// Creates the table and starts the collapse search (map_collapse_init); later calls do
// nothing.
void map_debris_init();
// Adopts the groups the collapse thread finished and moves all debris by dt seconds.
void map_debris_update(float dt);
// Draws all debris translucent, at the model matrix's world.
void map_debris_render();
