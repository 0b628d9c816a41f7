// Test support: load a map into the game's world and wait until the mesh workers' results for
// every chunk are adopted. Needs map_init, chunk_init and a current GL context.
#pragma once

#include "core/file.h"
#include "game/map_debris.h"
#include "render/chunk.h"
#include "world/chunk_mesh.h"
#include "world/map.h"
#include "world/map_collapse.h"

#include <chrono>
#include <cstdlib>
#include <thread>

// An empty world of the map store without mesh workers, with the collapse search and its
// debris as the game starts them, for tests of what happens in it.
inline void world_empty() {
  if (!map_data.solids) {
    map_init();
    chunk_prepare();
  }
  map_debris_init();
  // Nothing a previous test asked of the collapse thread may reach into this world.
  map_collapse_wait();
  map_load(nullptr, 0);
}

// For a fresh GL context: forgets the chunks' meshes, whose buffers and textures went with the
// context they were made in, so that the meshes adopted next get buffers of their own, and
// the occlusion queries.
inline void world_forget_meshes() {
  chunk_forget_queries();
  for (auto& row : chunks)
    for (struct chunk& c : row) {
      c.buffer = {};
      c.texture = 0;
      c.created = 0;
    }
}

// Returns the seconds from map_load until the last chunk of the new map was adopted, or -1
// when the map did not load whole or its chunks were not all adopted within a minute.
inline double world_load(const char* path) {
  size_t size = 0;
  unsigned char* data = file_load(path, &size);
  auto start = std::chrono::steady_clock::now();
  bool whole = map_load(data, size);
  free(data);
  if (!whole)
    return -1;
  chunk_rebuild_all();
  for (int adopted = 0; adopted < CHUNK_RESULT_COUNT_FULL;) {
    int taken = chunk_update();
    if (!taken) {
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1))
        return -1;
      std::this_thread::yield();
    }
    adopted += taken;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A real mesh of chunk (x, z) of the world as it is now, made as a mesh worker makes it (faces
// joined); the caller frees it with chunk_result_free.
inline struct chunk_result world_mesh_now(int x, int z) {
  struct chunk_job job = {x, z, 0, 1, map_generation()};
  struct chunk_result result;
  chunk_job_run(&job, &result);
  return result;
}
