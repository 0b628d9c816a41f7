#include "render/chunk.h"

#include "core/log.h"
#include "core/settings.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "world/map.h"

#include <GL/glew.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

struct chunk chunks[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];

void chunk_prepare() {
  for (int z = 0; z < CHUNKS_PER_SIDE; z++) {
    for (int x = 0; x < CHUNKS_PER_SIDE; x++) {
      chunks[z][x] = {};
      chunks[z][x].max_y = 1;
      chunks[z][x].x = x;
      chunks[z][x].z = z;
    }
  }
  chunk_mesh_prepare();
}

void chunk_init() {
  chunk_prepare();
  chunk_workers_start();
}

static bool chunk_in_table(const struct chunk_result* r) {
  return r->x >= 0 && r->x < CHUNKS_PER_SIDE && r->z >= 0 && r->z < CHUNKS_PER_SIDE;
}

int chunk_update() {
  int n = bqueue_size(&chunk_result_queue);
  if (n <= 0)
    return 0;
  std::unique_ptr<struct chunk_result[]> results(new (std::nothrow) struct chunk_result[n]);
  CHECK_ALLOCATION_ERROR(results);
  for (int k = 0; k < n; k++) {
    bqueue_take(&chunk_result_queue, &results[k]);
    if (chunk_in_table(&results[k]))
      chunks[results[k].z][results[k].x].updated = 0;
  }
  // The last taken is the newest: it wins, and older results for its chunk are dropped, as are
  // meshes of a world that has been replaced since.
  const uint32_t generation = map_generation();
  for (int k = n - 1; k >= 0; k--) {
    struct chunk_result* r = &results[k];
    if (!chunk_in_table(r) || r->generation != generation)
      continue;
    struct chunk* c = &chunks[r->z][r->x];
    if (!c->updated) {
      c->updated = 1;
      if (!c->created) {
        gl_buffer_create(&c->buffer, true, false);
        c->created = 1;
      }
      c->max_y = r->max_y;
      memcpy(c->groups, r->groups, sizeof(c->groups));
      tesselator_upload(&r->mesh, &c->buffer);
      glBindTexture(GL_TEXTURE_2D, texture_minimap.texture_id);
      glTexSubImage2D(GL_TEXTURE_2D, 0, CHUNK_SIZE * c->x, CHUNK_SIZE * c->z, CHUNK_SIZE,
                      CHUNK_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, r->minimap_tile);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
  for (int k = 0; k < n; k++) {
    tesselator_free(&results[k].mesh);
    free(results[k].minimap_tile);
  }
  return n;
}

static int chunk_visible_radius() {
  return (int)(((settings.render_distance + 16) - 1) * 0.0625F + 1);
}

static int chunk_visible_compare(const void* a, const void* b) {
  // Entries less than a unit apart in squared distance count as equal.
  return (int)(((const struct chunk_visible*)a)->distance -
               ((const struct chunk_visible*)b)->distance);
}

int chunk_visible_list(float from_x, float from_z, struct chunk_visible* list) {
  const float d = settings.render_distance;
  const float reach = (d + 22.624F) * (d + 22.624F);
  const int r = chunk_visible_radius();
  int count = 0;
  for (int cz = -r; cz < r + CHUNKS_PER_SIDE; cz++) {
    for (int cx = -r; cx < r + CHUNKS_PER_SIDE; cx++) {
      float x = ((float)cx + 0.5F) * (float)CHUNK_SIZE, z = ((float)cz + 0.5F) * (float)CHUNK_SIZE;
      if ((from_x - x) * (from_x - x) + (from_z - z) * (from_z - z) > reach)
        continue;
      struct chunk* c = &chunks[cz & (CHUNKS_PER_SIDE - 1)][cx & (CHUNKS_PER_SIDE - 1)];
      if (frustum_box(x, 0, z, CHUNK_SIZE / 2, (float)c->max_y) == 0)
        continue;
      // The distance of the chunk itself, not of its copy beyond the edge.
      float ox = from_x - (float)(c->x * CHUNK_SIZE + 8);
      float oz = from_z - (float)(c->z * CHUNK_SIZE + 8);
      list[count++] = {c,
                       cx < 0                  ? -1
                       : cx >= CHUNKS_PER_SIDE ? 1
                                               : 0,
                       cz < 0                  ? -1
                       : cz >= CHUNKS_PER_SIDE ? 1
                                               : 0,
                       ox * ox + oz * oz};
    }
  }
  qsort(list, (size_t)count, sizeof(*list), chunk_visible_compare);
  return count;
}

// Draws the runs of faces that can face the camera: a face whose plane has the camera behind
// it would be culled anyway.
static void chunk_draw_facing(const struct chunk* c, int wx, int wz, const float camera[3]) {
  // The planes of the chunk's first and last faces on each axis.
  float x0 = (float)(c->x * CHUNK_SIZE + wx * map_size_x) + 1;
  float z0 = (float)(c->z * CHUNK_SIZE + wz * map_size_z) + 1;
  float x1 = x0 + (float)(CHUNK_SIZE - 2), z1 = z0 + (float)(CHUNK_SIZE - 2);
  // -z, +z, -x, +x, top, bottom, as the runs are stored.
  const bool facing[CHUNK_FACE_GROUPS] = {
      z1 > camera[2], camera[2] > z0, x1 > camera[0],
      camera[0] > x0, camera[1] > 1,  camera[1] < (float)(c->max_y - 1),
  };
  int first[CHUNK_FACE_GROUPS], count[CHUNK_FACE_GROUPS], ranges = 0;
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    int start = (int)c->groups[f] * 4, end = (int)c->groups[f + 1] * 4;
    if (!facing[f] || start == end)
      continue;
    if (ranges > 0 && first[ranges - 1] + count[ranges - 1] == start) {
      count[ranges - 1] += end - start;
    } else {
      first[ranges] = start;
      count[ranges] = end - start;
      ranges++;
    }
  }
  if (ranges > 0)
    gl_buffer_draw_ranges(&c->buffer, VERTEX_SHORT, first, count, ranges);
}

void chunk_draw_visible(float x, float y, float z) {
  static struct chunk_visible* list = nullptr;
  static int list_space = 0;
  int side = 2 * chunk_visible_radius() + CHUNKS_PER_SIDE;
  if (side * side > list_space) {
    list_space = side * side;
    list = (struct chunk_visible*)realloc(list, sizeof(*list) * (size_t)list_space);
    CHECK_ALLOCATION_ERROR(list);
  }
  const float camera[3] = {x, y, z};
  int count = chunk_visible_list(x, z, list);
  matrix_select(matrix_model);
  // Most chunks are drawn in place: the modelview changes only for the copies of the world.
  int loaded_wx = 0, loaded_wz = 0;
  for (int k = 0; k < count; k++) {
    if (!list[k].chunk->created)
      continue;
    if (list[k].wx != loaded_wx || list[k].wz != loaded_wz) {
      matrix_push();
      matrix_translate((float)(list[k].wx * map_size_x), 0, (float)(list[k].wz * map_size_z));
      matrix_upload_modelview();
      matrix_pop();
      loaded_wx = list[k].wx;
      loaded_wz = list[k].wz;
    }
    chunk_draw_facing(list[k].chunk, list[k].wx, list[k].wz, camera);
  }
  if (loaded_wx || loaded_wz)
    matrix_upload_modelview();
}
