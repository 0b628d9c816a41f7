// Render chunks of 16 x 16 columns: which need rebuilding, the mesh workers that build them,
// and the meshes they hand back to the main thread.
#pragma once

#include "core/bqueue.h"
#include "platform/glx.h"
#include "platform/tesselator.h"
#include "world/voxel.h"

#include <cstdint>

enum { CHUNKS_PER_SIDE = 32, CHUNK_SIZE = 16, CHUNK_RESULT_COUNT_FULL = 1088 };
// A mesh holds its quads in runs by direction: -z, +z, -x, +x, top, bottom.
enum { CHUNK_FACE_GROUPS = 6 };

struct chunk {
  struct gl_buffer buffer;
  int32_t max_y;   // one above the highest block; the height of the chunk's box
  uint8_t updated; // scratch flag while adopting meshes
  uint8_t created; // buffer exists and holds a mesh
  int32_t x;
  int32_t z;
  uint32_t groups[CHUNK_FACE_GROUPS + 1]; // first quad of each direction's run, then the end
};

struct chunk_job {
  int32_t x;
  int32_t z;
  struct chunk* chunk;
  // The settings the mesh is made with, taken when the job is queued: the workers never read
  // the live settings, which change between frames.
  int32_t ambient_occlusion;
};

struct chunk_result {
  struct chunk* chunk;
  int32_t max_y;
  struct tesselator mesh; // VERTEX_SHORT, no normals, world block coordinates
  uint8_t* minimap_tile;  // 16 x 16 RGBA, row = z, column = x within the chunk
  uint32_t groups[CHUNK_FACE_GROUPS + 1];
};

// Indexed [z][x]; the chunk of game column (x, z) is chunks[z / 16][x / 16].
extern struct chunk chunks[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
// The workers outlive main, so the queues they wait on are never destroyed, even at exit.
extern struct bqueue& chunk_work_queue;   // of chunk_job
extern struct bqueue& chunk_result_queue; // of chunk_result

// The chunk table, the queues and the pending set, then the mesh workers.
void chunk_init();
// The chunk table, the queues and the pending set only, for tools and tests without workers.
void chunk_prepare();
// Mesh workers for a machine with this many processors.
int chunk_worker_count(int cpus);
// Meshes jobs until it takes one without a chunk.
void chunk_worker();

// Appends the quads of the colour entries to mesh, meshing from a copy of the whole solid
// bitmap with the world wrapped around at its sides; max_y is one above the highest block.
// The quads come in runs by direction; groups gets the first quad of each run and the end.
void chunk_generate(const struct voxel_block* blocks, int count, const uint32_t* solids,
                    struct tesselator* mesh, int32_t* max_y, int ambient_occlusion,
                    uint32_t groups[CHUNK_FACE_GROUPS + 1]);
// Paints the 16 x 16 minimap tile of chunk (chunk_x, chunk_z) from its colour entries.
void chunk_minimap_tile(const struct voxel_block* blocks, int count, int chunk_x, int chunk_z,
                        uint8_t* tile);

// Marks the chunk of game column (x, z) for rebuilding; any thread.
void chunk_block_update(int x, int y, int z);
// Hands every marked chunk to the workers, each once, and clears the marks.
void chunk_queue_updates();
// Drops waiting jobs and queues every chunk, centre rings first.
void chunk_rebuild_all();
// Adopts the meshes the workers finished: uploads the newest per chunk and its minimap tile.
// Returns how many results it took.
int chunk_update();
// Draws the chunks near the camera and inside the view, nearest first, repeating the world
// beyond its edges.
void chunk_draw_visible();

// A chunk picked for drawing, and the copy of the world it is drawn in (-1, 0 or 1 per axis).
struct chunk_visible {
  struct chunk* chunk;
  int wx, wz;
  float distance;
};
// Fills list with the chunks to draw from a camera at (x, z), sorted; returns how many.
// list must hold (2r + 32)^2 entries, r = (int)((render distance + 15) / 16 + 1).
int chunk_visible_list(float from_x, float from_z, struct chunk_visible* list);
