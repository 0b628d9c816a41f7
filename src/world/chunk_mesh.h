// Meshing of the world in chunks of 16 x 16 columns, on the CPU: which chunks need rebuilding,
// the mesh workers that build them, and the queues between the workers and whoever adopts
// their meshes. A chunk is named by its column (x, z) in the 32 x 32 table; no GL here.
#pragma once

#include "core/bqueue.h"
#include "platform/tesselator.h"
#include "world/map.h"
#include "world/voxel.h"

#include <cstdint>

// A full rebuild queues each chunk once.
enum { CHUNKS_PER_SIDE = 32, CHUNK_SIZE = 16, CHUNK_RESULT_COUNT_FULL = 1024 };
// A mesh holds its quads in runs by direction: -z, +z, -x, +x, top, bottom; and within each
// direction by section, CHUNK_SECTION_HEIGHT layers each, a quad in the section of the lowest
// block it is a face of. The sections go up in the even directions and down in the odd ones, so
// that the top sections of -z and +z (and of -x and +x, top and bottom) lie side by side, and the
// bottom ones of +z and -x (+x and top): drawing the upper sections of two such directions is one
// range.
enum { CHUNK_FACE_GROUPS = 6, CHUNK_SECTIONS = 4, CHUNK_SECTION_HEIGHT = 16 };
enum { CHUNK_RUNS = CHUNK_FACE_GROUPS * CHUNK_SECTIONS };
struct chunk_runs {
  uint32_t first[CHUNK_RUNS + 1]; // first quad of each run, then the end; see chunk_run
  // The box of each section's quads in world block coordinates: low x, y, z, then high; low
  // above high when the section has none.
  int16_t box[CHUNK_SECTIONS][6];
};
// The run of direction f's quads in section s.
static inline int chunk_run(int f, int s) {
  return f * CHUNK_SECTIONS + (f % 2 == 0 ? s : CHUNK_SECTIONS - 1 - s);
}
// A job whose x is this ends the worker that takes it.
enum { CHUNK_JOB_STOP = -1 };
// The columns a chunk's mesh is made from: its own 16 x 16, one more on each side for the faces
// and the ambient occlusion, and nine more toward -z for the sunlight.
enum {
  CHUNK_WINDOW_SIDE = 1,
  CHUNK_WINDOW_SUN = 9,
  CHUNK_WINDOW_WIDTH = CHUNK_SIZE + 2 * CHUNK_WINDOW_SIDE,
  CHUNK_WINDOW_ROWS = CHUNK_WINDOW_SUN + CHUNK_SIZE + CHUNK_WINDOW_SIDE,
  CHUNK_WINDOW_COLUMNS = CHUNK_WINDOW_WIDTH * CHUNK_WINDOW_ROWS,
};

struct chunk_job {
  int32_t x;
  int32_t z;
  // The settings the mesh is made with and the world it is for, taken when the job is queued:
  // the workers never read the live settings, which change between frames.
  int32_t ambient_occlusion;
  int32_t greedy_meshing;
  uint32_t generation; // map_generation
  // The smooth fog lights the vertex colours before a texture is applied, which would tint the
  // texels: under it joined quads keep to one colour each.
  int32_t smooth_fog;
};

// The colours of a mesh's joined faces of more than one colour, one texel per block face: RGBA
// rows, width by height, null when no quad needs them (then the mesh has no texture
// coordinates either). The mesh's texture coordinates count half texels. Texel (0, 0) is
// white: the quads coloured by their vertices point there.
struct chunk_texels {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
};

struct chunk_result {
  int32_t x; // the chunk's place in the table, as its job named it
  int32_t z;
  int32_t max_y;
  uint32_t generation;    // of the world the mesh was made from
  struct tesselator mesh; // VERTEX_SHORT, no normals, world block coordinates
  uint8_t* minimap_tile;  // 16 x 16 RGBA, row = z, column = x within the chunk
  struct chunk_texels texels;
  struct chunk_runs runs;
};

// The workers outlive main, so the queues they wait on are never destroyed, even at exit.
extern struct bqueue& chunk_work_queue;   // of chunk_job
extern struct bqueue& chunk_result_queue; // of chunk_result

// The queues and the pending set, emptied, and the map's block hook set to chunk_block_update.
void chunk_mesh_prepare();
// Mesh workers for a machine with this many processors.
int chunk_worker_count(int cpus);
// Starts the mesh workers this machine gets; they run until the process ends.
void chunk_workers_start();
// Meshes jobs until it takes a CHUNK_JOB_STOP.
void chunk_worker();
// One job's work: copies what the chunk's mesh is made from and meshes it into result, which
// the caller then owns. A job for a world replaced since it was queued gets an empty result
// carrying the job's generation.
void chunk_job_run(const struct chunk_job* job, struct chunk_result* result);
// Frees what a result holds.
void chunk_result_free(struct chunk_result* result);

// Names the window of chunk (chunk_x, chunk_z) in columns, which has room for
// CHUNK_WINDOW_COLUMNS words.
void chunk_window_place(struct map_columns* window, int chunk_x, int chunk_z, uint64_t* columns);
// How chunk_generate joins faces: not at all, where they are of one colour, or whatever their
// colour (which then comes from texels).
enum { CHUNK_JOIN_NONE = 0, CHUNK_JOIN_ONE_COLOR = 1, CHUNK_JOIN_TEXELS = 2 };
// Appends the quads of the colour entries that lie in the window's chunk to mesh, meshing from
// the window's columns; max_y is one above the highest block. Joining puts neighbouring faces
// of one direction and one plane, each with its four corners shaded alike, into larger quads,
// which look the same: with CHUNK_JOIN_TEXELS a quad of several colours takes them from texels
// (GL_MODULATE with white vertices, nearest texel), each rectangle of them bordered by a copy of
// its edge texels. The quads come in runs by direction and section, which runs describes.
void chunk_generate(const struct voxel_block* blocks, int count, const struct map_columns* window,
                    struct tesselator* mesh, int32_t* max_y, int ambient_occlusion, int joining,
                    struct chunk_runs* runs, struct chunk_texels* texels);
// Paints the 16 x 16 minimap tile of chunk (chunk_x, chunk_z) from its colour entries.
void chunk_minimap_tile(const struct voxel_block* blocks, int count, int chunk_x, int chunk_z,
                        uint8_t* tile);

// Marks the chunk of game column (x, z) for rebuilding; any thread.
void chunk_block_update(int x, int y, int z);
// Hands every marked chunk to the workers, each once, and clears the marks.
void chunk_queue_updates();
// Drops waiting jobs and queues every chunk, centre rings first.
void chunk_rebuild_all();
