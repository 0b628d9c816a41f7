// Collapse of unsupported blocks: a background thread finds groups of blocks that no longer
// reach the ground, removes them from the world and hands each back, meshed, as a group that
// the game lets fall. No GL here.
#pragma once

#include "core/bqueue.h"
#include "core/hashtable.h"
#include "platform/tesselator.h"

#include <cstdint>

// A group that broke off, as the collapse thread hands it over.
struct map_collapse_group {
  struct hashtable blocks; // game position key -> colour (red in the low byte)
  float pivot[3];          // the group's centre when it broke off; the mesh is relative to it
  int32_t block_count;
  int32_t spin;           // bit 0: turns forward about x (else backward); bit 1: the same for y
  struct tesselator mesh; // VERTEX_FLOAT, no normals, lit from above
};

// The collapse thread outlives main, so the queues it uses are never destroyed, even at exit.
extern struct bqueue& map_collapse_queue;  // of int32 game x, y, z
extern struct bqueue& map_collapse_groups; // of map_collapse_group, to whoever lets them fall

// Creates the queues and starts the collapse thread; later calls do nothing.
void map_collapse_init();
// Queues collapse requests for the solid neighbours of a block just removed; nothing before
// map_collapse_init, since no thread would ever take them.
void map_check_collapse(int x, int y, int z);
// Takes requests and turns every floating group they find into a queued group; never returns.
void map_collapse_thread();
// Blocks until every request queued so far has been searched and its groups queued.
void map_collapse_wait();
