// The chunk table on the GPU side: each chunk's buffer, adopting the meshes the workers
// finished, and drawing the chunks in view. Main thread only.
#pragma once

#include "platform/glx.h"
#include "world/chunk_mesh.h"

#include <cstdint>

struct chunk {
  struct gl_buffer buffer;
  int32_t max_y;   // one above the highest block; the height of the chunk's column
  uint8_t updated; // scratch flag while adopting meshes
  uint8_t created; // buffer exists and holds a mesh
  int32_t x;
  int32_t z;
  struct chunk_runs runs; // where the mesh's runs of quads by direction and section lie
  uint32_t texture; // the mesh's texels, 0 when its quads are coloured by their vertices alone
  int32_t texture_size[2]; // its width and rows
};

// Indexed [z][x]; the chunk of game column (x, z) is chunks[z / 16][x / 16].
extern struct chunk chunks[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];

// The chunk table and the mesher's queues, then the mesh workers.
void chunk_init();
// The chunk table and the mesher's queues only, for tools and tests without workers.
void chunk_prepare();
// Adopts the meshes the workers finished: uploads the newest per chunk and its minimap tile.
// Returns how many results it took.
int chunk_update();
// Frees every chunk's buffer and texture: each is made again, in the buffer mode then in force,
// when the chunk's next mesh is adopted.
void chunk_release_buffers();
// For a fresh GL context: forgets the occlusion queries, which went with the context they were
// made in; every section is drawn and asked about again.
void chunk_forget_queries();
// Draws the chunks near the camera at (x, y, z) and inside the view, nearest first, repeating
// the world beyond its edges, each in one call of the sections whose boxes are in view. With
// settings.occlusion_culling and GL occlusion queries, a section whose box showed no pixel at
// the end of the previous call is skipped; the boxes are asked again after the draw, so a
// section coming into sight is missing for one frame at most, and a chunk whose mesh was just
// adopted is drawn whole and asked about again.
void chunk_draw_visible(float x, float y, float z);

// What the last chunk_draw_visible did: chunks with a mesh in view, chunks, sections and quads
// drawn, and the ranges drawn (each a draw call of a multiple draw).
struct chunk_draw_counts {
  int listed;
  int drawn;
  int sections;
  int quads;
  int ranges;
};
extern struct chunk_draw_counts chunk_drawn_count;

// A chunk picked for drawing, and the copy of the world it is drawn in (-1, 0 or 1 per axis).
struct chunk_visible {
  struct chunk* chunk;
  int wx, wz;
  float distance;
};
// Fills list with the chunks to draw from a camera at (x, z), sorted; returns how many.
// list must hold (2r + 32)^2 entries, r = (int)((render distance + 15) / 16 + 1).
int chunk_visible_list(float from_x, float from_z, struct chunk_visible* list);
