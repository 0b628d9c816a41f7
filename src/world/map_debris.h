// Collapse of unsupported blocks: a background thread finds groups of blocks that no longer
// reach the ground, removes them from the world and hands them back as falling debris, which
// the main thread moves, bounces off the terrain and finally bursts into particles.
#pragma once

#include "core/bqueue.h"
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
// The collapse thread outlives main, so the queues it uses are never destroyed, even at exit.
extern struct bqueue& map_collapse_queue; // of int32 game x, y, z
extern struct bqueue& map_debris_queue;   // of map_debris, collapse thread to main thread
extern int32_t map_debris_next_id;

// Creates the table and the queues and starts the collapse thread; later calls do nothing.
void map_debris_init();
// Queues collapse requests for the solid neighbours of a block just removed.
void map_check_collapse(int x, int y, int z);
// Takes requests and turns every floating group they find into debris; never returns.
void map_collapse_thread();
// Blocks until every request queued so far has been searched and its debris queued.
void map_collapse_wait();
// Adopts the debris the collapse thread finished and moves all debris by dt seconds.
void map_debris_update(float dt);
// Draws all debris translucent, at the model matrix's world.
void map_debris_render();
