#include "world/chunk_mesh.h"

#include "core/hashtable.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/window.h"
#include "world/map.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

struct bqueue& chunk_work_queue = *new struct bqueue();
struct bqueue& chunk_result_queue = *new struct bqueue();

static struct hashtable chunk_pending; // chunk index -> chunk_job, each chunk at most once
static std::mutex chunk_pending_lock;  // guards chunk_pending; never taken under map_lock

void chunk_mesh_prepare() {
  if (!bqueue_init(&chunk_work_queue, sizeof(struct chunk_job), 1024) ||
      !bqueue_init(&chunk_result_queue, sizeof(struct chunk_result), 1024) ||
      !hashtable_init(&chunk_pending, sizeof(uint32_t), sizeof(struct chunk_job), 64))
    log_alloc_failure(__func__, __LINE__);
  // Threads that edit the map read the hook: it is written only when it changes.
  if (map_on_block_change != chunk_block_update)
    map_on_block_change = chunk_block_update;
}

int chunk_worker_count(int cpus) {
  if (cpus >= 32)
    return 16;
  if (cpus >= 4)
    return cpus / 2;
  return 1;
}

void chunk_workers_start() {
  int threads = chunk_worker_count(window_cpu_count());
  log_info("%i cores enabled for chunk generation", threads);
  for (int k = 0; k < threads; k++)
    std::thread(chunk_worker).detach();
}

void chunk_worker() {
  for (;;) {
    struct chunk_job job;
    bqueue_take(&chunk_work_queue, &job);
    if (job.x == CHUNK_JOB_STOP)
      return;

    struct chunk_result result = {};
    result.x = job.x;
    result.z = job.z;
    result.minimap_tile = (uint8_t*)calloc(CHUNK_SIZE * CHUNK_SIZE, 4);
    CHECK_ALLOCATION_ERROR(result.minimap_tile);
    tesselator_create(&result.mesh, VERTEX_SHORT, false);

    int count = 0;
    struct voxel_block* blocks = map_copy_blocks(job.x, job.z, &count);
    uint32_t* solids = map_copy_solids();
    chunk_generate(blocks, count, solids, &result.mesh, &result.max_y, job.ambient_occlusion,
                   result.groups);
    chunk_minimap_tile(blocks, count, job.x, job.z, result.minimap_tile);
    free(blocks);
    free(solids);

    bqueue_put(&chunk_result_queue, &result);
  }
}

// The columns around the entries being meshed, copied out of the snapshot so that every
// lookup is one load from a few kilobytes. Column (x, z) is bit 63 - y of its word, top first,
// as the store keeps it; the world wraps around at its sides.
struct chunk_window {
  uint64_t* columns;
  int x0, z0, width;
};

static inline bool window_solid(const struct chunk_window* w, int x, int y, int z) {
  if ((unsigned)y >= (unsigned)map_size_y)
    return false; // above the top and below the bottom is air
  return w->columns[(z - w->z0) * w->width + (x - w->x0)] >> (map_size_y - 1 - y) & 1;
}

// Fills the window over the entries' columns, one column around them and, for the sunlight,
// nine more toward -z.
static void window_fill(struct chunk_window* w, const struct voxel_block* blocks, int count,
                        const uint32_t* solids) {
  int min_x = map_size_x, max_x = 0, min_z = map_size_z, max_z = 0;
  for (int k = 0; k < count; k++) {
    int x = (int)(blocks[k].position >> 8 & 0xFFF), z = (int)(blocks[k].position >> 20);
    min_x = x < min_x ? x : min_x;
    max_x = x > max_x ? x : max_x;
    min_z = z < min_z ? z : min_z;
    max_z = z > max_z ? z : max_z;
  }
  w->x0 = min_x - 1;
  w->z0 = min_z - 9;
  w->width = max_x - min_x + 3;
  int rows = max_z + 1 - w->z0 + 1;
  w->columns = (uint64_t*)malloc((size_t)w->width * (size_t)rows * sizeof(uint64_t));
  CHECK_ALLOCATION_ERROR(w->columns);
  for (int row = 0; row < rows; row++) {
    uint32_t z = (uint32_t)(w->z0 + row) & (map_size_z - 1);
    for (int c = 0; c < w->width; c++) {
      uint32_t column = z * map_size_x + ((uint32_t)(w->x0 + c) & (map_size_x - 1));
      w->columns[row * w->width + c] =
          (uint64_t)solids[column * 2] | (uint64_t)solids[column * 2 + 1] << 32;
    }
  }
}

// Per face, in the order they are emitted: the face, its outward step, and its shade in
// eighths.
static const struct {
  int face;
  int dx, dy, dz;
  int shade;
} chunk_faces[] = {
    {FACE_NEG_Z, 0, 0, -1, 7}, {FACE_POS_Z, 0, 0, 1, 5}, {FACE_NEG_X, -1, 0, 0, 6},
    {FACE_POS_X, 1, 0, 0, 6},  {FACE_POS_Y, 0, 1, 0, 8}, {FACE_NEG_Y, 0, -1, 0, 4},
};

// The sunlight lost under each pattern of cover: 18, 16, ... 2 for the cells one to nine
// steps up toward -z.
static const struct sun_drops {
  uint8_t drop[512];
  constexpr sun_drops() : drop() {
    for (int cover = 0; cover < 512; cover++)
      for (int j = 1; j <= 9; j++)
        if (cover >> (j - 1) & 1)
          drop[cover] = (uint8_t)(drop[cover] + 20 - 2 * j);
  }
  uint8_t operator[](unsigned cover) const {
    return drop[cover];
  }
} chunk_sun_drop;

static inline uint32_t pack_color(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16 | 0xFF000000u;
}

// Brightness of a face vertex in quarters, from the three cells of the air-side layer that
// touch it besides the one across the face.
static int vertex_occlusion(const struct chunk_window* w, int face, int x, int y, int z,
                            int vertex) {
  const int out[3] = {x + chunk_faces[face].dx, y + chunk_faces[face].dy, z + chunk_faces[face].dz};
  const uint8_t* corner = tesselator_face_corners[chunk_faces[face].face][vertex];
  const int normal_axis = chunk_faces[face].dx ? 0 : chunk_faces[face].dy ? 1 : 2;
  int along[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int n = 0;
  for (int axis = 0; axis < 3; axis++)
    if (axis != normal_axis)
      along[n++][axis] = corner[axis] ? 1 : -1;
  bool side1 = window_solid(w, out[0] + along[0][0], out[1] + along[0][1], out[2] + along[0][2]);
  bool side2 = window_solid(w, out[0] + along[1][0], out[1] + along[1][1], out[2] + along[1][2]);
  bool diagonal =
      window_solid(w, out[0] + along[0][0] + along[1][0], out[1] + along[0][1] + along[1][1],
                   out[2] + along[0][2] + along[1][2]);
  if (side1 && side2)
    return 1;
  return 4 - (side1 + side2 + diagonal);
}

// A block with faces to mesh: its place, its sunlit colour and its faces' bits.
struct chunk_exposed {
  int16_t x, y, z;
  uint8_t faces;
  uint8_t r, g, b;
};

void chunk_generate(const struct voxel_block* blocks, int count, const uint32_t* solids,
                    struct tesselator* mesh, int32_t* max_y, int ambient_occlusion,
                    uint32_t groups[CHUNK_FACE_GROUPS + 1]) {
  int highest = 0;
  *max_y = 1;
  for (int f = 0; f <= CHUNK_FACE_GROUPS; f++)
    groups[f] = mesh->quad_count;
  if (count <= 0)
    return;
  struct chunk_window window;
  window_fill(&window, blocks, count, solids);
  const struct chunk_window* w = &window;
  std::unique_ptr<struct chunk_exposed[]> exposed(new (std::nothrow) struct chunk_exposed[count]);
  CHECK_ALLOCATION_ERROR(exposed);
  int exposed_count = 0;
  for (int k = 0; k < count; k++) {
    uint32_t key = blocks[k].position;
    uint32_t color = blocks[k].color;
    int x = (int)(key >> 8 & 0xFFF);
    int z = (int)(key >> 20);
    int y = map_size_y - 1 - (int)(key & 0xFF);
    highest = y > highest ? y : highest;

    // The faces that border air, one bit each in the order of chunk_faces.
    unsigned faces = (unsigned)!window_solid(w, x, y, z - 1) |
                     (unsigned)!window_solid(w, x, y, z + 1) << 1 |
                     (unsigned)!window_solid(w, x - 1, y, z) << 2 |
                     (unsigned)!window_solid(w, x + 1, y, z) << 3 |
                     (unsigned)(y == map_size_y - 1 || !window_solid(w, x, y + 1, z)) << 4 |
                     (unsigned)(y > 0 && !window_solid(w, x, y - 1, z)) << 5;
    if (!faces)
      continue;

    // Sunlight from above and from the -z side.
    // Bit j - 1 of cover: the cell j up and j toward -z is solid; layers above the top don't
    // count.
    const uint64_t* column = &w->columns[(z - w->z0) * w->width + (x - w->x0)];
    unsigned cover = 0;
    for (int j = 1; j <= 9; j++)
      cover |= (unsigned)(column[-j * w->width] >> ((map_size_y - 1 - y - j) & 63) & 1) << (j - 1);
    int steps = map_size_y - 1 - y < 9 ? map_size_y - 1 - y : 9;
    int shade = 127 - chunk_sun_drop[cover & ((1u << steps) - 1)];
    exposed[exposed_count++] = {(int16_t)x,
                                (int16_t)y,
                                (int16_t)z,
                                (uint8_t)faces,
                                (uint8_t)((color >> 16 & 0xFF) * (uint32_t)shade / 127),
                                (uint8_t)((color >> 8 & 0xFF) * (uint32_t)shade / 127),
                                (uint8_t)((color & 0xFF) * (uint32_t)shade / 127)};
  }

  // One run of quads per face direction, so that the directions facing away from the camera
  // can be left out when drawing.
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    groups[f] = mesh->quad_count;
    uint32_t s = (uint32_t)chunk_faces[f].shade;
    int face = chunk_faces[f].face;
    for (int k = 0; k < exposed_count; k++) {
      const struct chunk_exposed& e = exposed[k];
      if (!(e.faces >> f & 1))
        continue;
      uint32_t r = e.r, g = e.g, b = e.b;
      if (!ambient_occlusion) {
        tesselator_set_color(mesh, pack_color(r * s >> 3, g * s >> 3, b * s >> 3));
        tesselator_add_cube_face(mesh, face, e.x, e.y, e.z);
        continue;
      }
      int16_t coords[12];
      uint32_t colors[4];
      for (int v = 0; v < 4; v++) {
        const uint8_t* corner = tesselator_face_corners[face][v];
        coords[v * 3 + 0] = (int16_t)(e.x + corner[0]);
        coords[v * 3 + 1] = (int16_t)(e.y + corner[1]);
        coords[v * 3 + 2] = (int16_t)(e.z + corner[2]);
        // Face shade in eighths times brightness in quarters: exact thirty-seconds.
        uint32_t q = s * (uint32_t)vertex_occlusion(w, f, e.x, e.y, e.z, v);
        colors[v] = pack_color(r * q >> 5, g * q >> 5, b * q >> 5);
      }
      tesselator_add_quad_colored(mesh, coords, colors, nullptr);
    }
  }
  groups[CHUNK_FACE_GROUPS] = mesh->quad_count;
  free(window.columns);
  *max_y = highest + 1;
}

void chunk_minimap_tile(const struct voxel_block* blocks, int count, int chunk_x, int chunk_z,
                        uint8_t* tile) {
  // Entries run top to bottom within a column, so walking backwards leaves the top block.
  for (int k = count - 1; k >= 0; k--) {
    uint32_t key = blocks[k].position;
    int x = (int)(key >> 8 & 0xFFF);
    int z = (int)(key >> 20);
    int row = z - CHUNK_SIZE * chunk_z, column = x - CHUNK_SIZE * chunk_x;
    if (row < 0 || row >= CHUNK_SIZE || column < 0 || column >= CHUNK_SIZE)
      continue;
    uint8_t* pixel = tile + (row * CHUNK_SIZE + column) * 4;
    uint32_t color = blocks[k].color;
    // White lines mark every 64th column and row of the world.
    bool line = x % 64 == 0 || z % 64 == 0;
    pixel[0] = line ? 255 : (uint8_t)(color >> 16);
    pixel[1] = line ? 255 : (uint8_t)(color >> 8);
    pixel[2] = line ? 255 : (uint8_t)color;
    pixel[3] = 255;
  }
}

void chunk_block_update(int x, int y, int z) {
  int cx = x / CHUNK_SIZE, cz = z / CHUNK_SIZE;
  if (cx < 0 || cx >= CHUNKS_PER_SIDE || cz < 0 || cz >= CHUNKS_PER_SIDE)
    return;
  struct chunk_job job = {cx, cz, 0};
  uint32_t key = (uint32_t)(cz * CHUNKS_PER_SIDE + cx);
  std::lock_guard<std::mutex> lock(chunk_pending_lock);
  if (hashtable_insert(&chunk_pending, &key, &job) < 0)
    log_alloc_failure(__func__, __LINE__);
}

static bool chunk_queue_one(const void* key, void* value, void* user) {
  struct chunk_job* job = (struct chunk_job*)value;
  job->ambient_occlusion = settings.ambient_occlusion;
  bqueue_put(&chunk_work_queue, job);
  return true;
}

void chunk_queue_updates() {
  std::lock_guard<std::mutex> lock(chunk_pending_lock);
  hashtable_for_each(&chunk_pending, nullptr, chunk_queue_one);
  hashtable_clear(&chunk_pending);
}

static void chunk_queue(int x, int z) {
  struct chunk_job job = {x, z, settings.ambient_occlusion};
  bqueue_put(&chunk_work_queue, &job);
}

void chunk_rebuild_all() {
  bqueue_clear(&chunk_work_queue);
  for (int r = 0; r < CHUNKS_PER_SIDE / 2; r++) {
    int c0 = CHUNKS_PER_SIDE / 2 - 1 - r, side = 2 * r + 2;
    for (int i = 0; i < side; i++) {
      chunk_queue(c0 + i, c0);
      chunk_queue(c0 + i, c0 + side - 1);
      chunk_queue(c0, c0 + i);
      chunk_queue(c0 + side - 1, c0 + i);
    }
  }
}
