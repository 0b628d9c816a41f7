// Test support: the world's side of a collapse as a destroying message starts it, and the
// groups the collapse thread leaves waiting to be adopted.
#pragma once

#include "world/map.h"
#include "world/map_collapse.h"

#include <cstdint>
#include <set>
#include <vector>

// Removes the block as a destroying message does and waits for the collapse thread.
inline void collapse_destroy(int x, int y, int z) {
  map_set(x, y, z, -1);
  map_check_collapse(x, y, z);
  map_collapse_wait();
}

// Blocks of the colour in column (x, z) from layer y1 up to y2.
inline void collapse_column(int x, int z, int y1, int y2, uint32_t color = 0x808080) {
  for (int y = y1; y <= y2; y++)
    map_set(x, y, z, (int32_t)color);
}

inline void collapse_group_free(struct map_collapse_group* g) {
  hashtable_destroy(&g->blocks);
  tesselator_free(&g->mesh);
}

// The block counts of the groups waiting to be adopted, which are left in the queue.
inline std::multiset<int> collapse_waiting_groups() {
  std::multiset<int> counts;
  std::vector<struct map_collapse_group> taken;
  for (int n = bqueue_size(&map_collapse_groups); n > 0; n--) {
    struct map_collapse_group g;
    bqueue_take(&map_collapse_groups, &g);
    counts.insert(g.block_count);
    taken.push_back(g);
  }
  for (const auto& g : taken)
    bqueue_put(&map_collapse_groups, &g);
  return counts;
}

// Frees every group waiting to be adopted.
inline void collapse_drop_waiting() {
  for (int n = bqueue_size(&map_collapse_groups); n > 0; n--) {
    struct map_collapse_group g;
    bqueue_take(&map_collapse_groups, &g);
    collapse_group_free(&g);
  }
}
