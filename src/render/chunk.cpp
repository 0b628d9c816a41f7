#include "render/chunk.h"

#include "core/log.h"
#include "core/settings.h"
#include "platform/glx.h"
#include "platform/texture.h"
#include "render/matrix.h"
#include "world/map.h"

#include <GL/glew.h>
#include <algorithm>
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

static void chunk_sights_forget(const struct chunk* c);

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
      c->runs = r->runs;
      chunk_sights_forget(c);
      tesselator_upload(&r->mesh, &c->buffer);
      if (r->texels.pixels) {
        c->texture = texture_upload_texels(c->texture, r->texels.width, r->texels.height,
                                           r->texels.pixels, &c->texture_size[1]);
        c->texture_size[0] = r->texels.width;
      } else if (c->texture) {
        glDeleteTextures(1, &c->texture);
        c->texture = 0;
      }
      glBindTexture(GL_TEXTURE_2D, texture_minimap.texture_id);
      glTexSubImage2D(GL_TEXTURE_2D, 0, CHUNK_SIZE * c->x, CHUNK_SIZE * c->z, CHUNK_SIZE,
                      CHUNK_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, r->minimap_tile);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
  for (int k = 0; k < n; k++)
    chunk_result_free(&results[k]);
  return n;
}

void chunk_release_buffers() {
  for (auto& row : chunks)
    for (struct chunk& c : row) {
      if (c.created)
        gl_buffer_destroy(&c.buffer);
      c.created = 0;
      if (c.texture)
        glDeleteTextures(1, &c.texture);
      c.texture = 0;
    }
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

// Whether quads of direction f within a section's box (low x, y, z, then high), in the copy
// (wx, wz) of the world, can face the camera: a face whose plane has the camera behind it
// would be culled anyway. -z, +z, -x, +x, top, bottom, as the runs are stored.
static bool chunk_run_facing(const int16_t box[6], int wx, int wz, int f, const float camera[3]) {
  const float offset[3] = {(float)(wx * map_size_x), 0, (float)(wz * map_size_z)};
  static const int axes[CHUNK_FACE_GROUPS] = {2, 2, 0, 0, 1, 1};
  const int a = axes[f];
  // The -z, -x and bottom faces look toward the low end of their axis.
  if (f == 0 || f == 2 || f == 5)
    return camera[a] < (float)box[3 + a] + offset[a];
  return camera[a] > (float)box[a] + offset[a];
}

// Adds the vertices from start to end to the ranges, joined to the last one when they follow
// it; returns how many ranges there are.
static int chunk_range_add(int* first, int* count, int ranges, int start, int end) {
  if (ranges > 0 && first[ranges - 1] + count[ranges - 1] == start) {
    count[ranges - 1] += end - start;
    return ranges;
  }
  first[ranges] = start;
  count[ranges] = end - start;
  return ranges + 1;
}

// The ranges of vertices of the runs of the sections in the mask that can face the camera,
// neighbours joined; returns how many.
static int chunk_ranges(const struct chunk* c, int wx, int wz, const float camera[3],
                        unsigned sections, int* first, int* count) {
  int ranges = 0;
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    for (int k = 0; k < CHUNK_SECTIONS; k++) {
      const int s = f % 2 == 0 ? k : CHUNK_SECTIONS - 1 - k, r = chunk_run(f, s);
      const int start = (int)c->runs.first[r] * 4, end = (int)c->runs.first[r + 1] * 4;
      if (start == end || !(sections >> s & 1) ||
          !chunk_run_facing(c->runs.box[s], wx, wz, f, camera))
        continue;
      ranges = chunk_range_add(first, count, ranges, start, end);
    }
  }
  return ranges;
}

static int chunk_range_sum(const int* count, int ranges) {
  int sum = 0;
  for (int k = 0; k < ranges; k++)
    sum += count[k];
  return sum;
}

// The ranges of whole directions that can face the camera anywhere in the chunk, as if it had
// no sections; returns how many.
static int chunk_whole_ranges(const struct chunk* c, int wx, int wz, const float camera[3],
                              int* first, int* count) {
  // The planes of the chunk's first and last faces on each axis.
  float x0 = (float)(c->x * CHUNK_SIZE + wx * map_size_x) + 1;
  float z0 = (float)(c->z * CHUNK_SIZE + wz * map_size_z) + 1;
  float x1 = x0 + (float)(CHUNK_SIZE - 2), z1 = z0 + (float)(CHUNK_SIZE - 2);
  const bool facing[CHUNK_FACE_GROUPS] = {
      z1 > camera[2], camera[2] > z0, x1 > camera[0],
      camera[0] > x0, camera[1] > 1,  camera[1] < (float)(c->max_y - 1),
  };
  int ranges = 0;
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    const int start = (int)c->runs.first[f * CHUNK_SECTIONS] * 4;
    const int end = (int)c->runs.first[(f + 1) * CHUNK_SECTIONS] * 4;
    if (!facing[f] || start == end)
      continue;
    ranges = chunk_range_add(first, count, ranges, start, end);
  }
  return ranges;
}

// Draws the runs of the sections in the mask that can face the camera, in no more ranges than
// the chunk's whole directions would take: the ranges least far apart join over what lies
// between them until there are as few, and where that comes to more quads than the whole
// directions, those are drawn. Returns the quads drawn.
static int chunk_draw_facing(const struct chunk* c, int wx, int wz, const float camera[3],
                             unsigned sections) {
  int first[CHUNK_RUNS], count[CHUNK_RUNS], whole_first[CHUNK_FACE_GROUPS],
      whole_count[CHUNK_FACE_GROUPS];
  int ranges = chunk_ranges(c, wx, wz, camera, sections, first, count);
  const int whole = chunk_whole_ranges(c, wx, wz, camera, whole_first, whole_count);
  while (ranges > whole) {
    int nearest = 0;
    for (int k = 1; k + 1 < ranges; k++)
      if (first[k + 1] - first[k] - count[k] < first[nearest + 1] - first[nearest] - count[nearest])
        nearest = k;
    count[nearest] = first[nearest + 1] + count[nearest + 1] - first[nearest];
    ranges--;
    memmove(&first[nearest + 1], &first[nearest + 2], sizeof(int) * (size_t)(ranges - nearest - 1));
    memmove(&count[nearest + 1], &count[nearest + 2], sizeof(int) * (size_t)(ranges - nearest - 1));
  }
  if (chunk_range_sum(count, ranges) > chunk_range_sum(whole_count, whole)) {
    ranges = whole;
    memcpy(first, whole_first, sizeof(int) * (size_t)whole);
    memcpy(count, whole_count, sizeof(int) * (size_t)whole);
  }
  if (ranges == 0)
    return 0;
  gl_buffer_draw_ranges(&c->buffer, VERTEX_SHORT, first, count, ranges);
  chunk_drawn_count.ranges += c->buffer.list ? 1 : ranges;
  // A display list holds the whole mesh.
  return (c->buffer.list ? (int)c->buffer.size : chunk_range_sum(count, ranges)) / 4;
}

struct chunk_draw_counts chunk_drawn_count;

// What the previous passes found out about each section of each chunk. A section whose box
// showed a pixel is asked about again alone every CHUNK_ASK_EVERY * CHUNK_SECTIONS passes (a
// chunk's sections one after the other), and its answer taken when it is there; the hidden ones are
// asked every pass, those of up to CHUNK_GROUP_SIZE chunks in one query, and the next pass waits
// for that answer: while none of a group shows, they all stay hidden; when any does, they are all
// drawn and asked about alone. So a section that comes into sight is missing from one frame at
// most.
struct chunk_sight {
  uint32_t listed; // the pass that last listed it for asking; 0: never, or its mesh is new
  int group;       // while hidden: its group in the last pass
  int16_t wx, wz;  // the copy of the world it was listed in
  uint16_t slot;   // while waiting: its query's place in chunk_alone_queries
  uint8_t hidden;  // not drawn in the pass that listed it
  uint8_t waiting; // its own query was asked and the answer not yet taken
  uint8_t alone;   // to be asked about alone at the end of this pass
};
static struct chunk_sight chunk_sights[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE][CHUNK_SECTIONS];
enum { CHUNK_GROUPS_MAX = CHUNKS_PER_SIDE * CHUNKS_PER_SIDE * CHUNK_SECTIONS };
static uint32_t chunk_group_queries[CHUNK_GROUPS_MAX];
// The answers of the last pass's groups as read in this pass: -2 not read yet.
static int64_t chunk_group_answers[CHUNK_GROUPS_MAX];
static int chunk_group_count;
// The number of the draw pass; 0 is no pass's.
static uint32_t chunk_frame = 1;
// A query costs Mesa's software rasteriser about as much as drawing a hundred or two quads, so
// shown sections are asked about seldom and hidden ones in groups; measured on real maps.
// At most CHUNK_ASK_MAX are asked about alone in a pass (the others are drawn until their
// turn): a new world or view would ask about every section at once, and the rasteriser holds
// each query in every tile of the frame.
enum { CHUNK_ASK_EVERY = 8, CHUNK_GROUP_SIZE = 4, CHUNK_ASK_MAX = 48 };

// The queries of the sections asked about alone, taken in turn: each holds memory in the
// driver, so there are only as many as a few passes ask, not one per section. One taken again
// while its section still waits gives that section its answer first.
enum { CHUNK_ALONE_QUERIES = CHUNK_ASK_MAX * 4 };
struct chunk_alone_query {
  uint32_t id;                // 0 until first used
  struct chunk_sight* asking; // the section waiting for its answer, or null
};
static struct chunk_alone_query chunk_alone_queries[CHUNK_ALONE_QUERIES];
static int chunk_alone_next;

void chunk_forget_queries() {
  memset(chunk_sights, 0, sizeof(chunk_sights));
  memset(chunk_group_queries, 0, sizeof(chunk_group_queries));
  memset(chunk_alone_queries, 0, sizeof(chunk_alone_queries));
  chunk_alone_next = 0;
}

// Takes the next query for a section asked about alone, and begins it.
static void chunk_begin_alone(struct chunk_sight* s) {
  struct chunk_alone_query* q = &chunk_alone_queries[chunk_alone_next];
  struct chunk_sight* before = q->asking;
  if (before && before->waiting && &chunk_alone_queries[before->slot] == q) {
    before->hidden = gl_query_result(q->id, true) == 0;
    before->waiting = 0;
  }
  if (!q->id)
    gl_query_create(&q->id, 1);
  q->asking = s;
  s->slot = (uint16_t)chunk_alone_next;
  s->waiting = 1;
  chunk_alone_next = (chunk_alone_next + 1) % CHUNK_ALONE_QUERIES;
  gl_query_begin(q->id);
}

static void chunk_sights_forget(const struct chunk* c) {
  for (struct chunk_sight& s : chunk_sights[c->z][c->x])
    s.listed = 0;
}

// How far the asked box reaches beyond the section's quads: faces on its border then lie
// behind the box's, not level with them.
static const float CHUNK_BOX_MARGIN = 0.5F;
// A camera this close to a box may have the near plane cut it: such a section is always drawn.
static const float CHUNK_BOX_NEAR = 1.5F;

// The corners of the asked box of a section of a chunk's copy: low x, y, z, then high.
static void chunk_box(const struct chunk_visible* v, int section, float low[3], float high[3]) {
  const int16_t* box = v->chunk->runs.box[section];
  const float offset[3] = {(float)(v->wx * map_size_x), 0, (float)(v->wz * map_size_z)};
  for (int a = 0; a < 3; a++) {
    low[a] = (float)box[a] + offset[a] - CHUNK_BOX_MARGIN;
    high[a] = (float)box[3 + a] + offset[a] + CHUNK_BOX_MARGIN;
  }
}

static bool chunk_section_empty(const struct chunk* c, int section) {
  return c->runs.box[section][0] > c->runs.box[section][3];
}

static bool chunk_section_in_view(const struct chunk_visible* v, int section) {
  float low[3], high[3];
  chunk_box(v, section, low, high);
  // The square around the box's x and z, over its height.
  const float half = std::max(high[0] - low[0], high[2] - low[2]) / 2;
  return frustum_box((low[0] + high[0]) / 2, low[1] + half, (low[2] + high[2]) / 2, half,
                     high[1] - low[1] - half) != 0;
}

static bool chunk_box_near(const struct chunk_visible* v, int section, const float camera[3]) {
  float low[3], high[3];
  chunk_box(v, section, low, high);
  for (int k = 0; k < 3; k++)
    if (camera[k] < low[k] - CHUNK_BOX_NEAR || camera[k] > high[k] + CHUNK_BOX_NEAR)
      return false;
  return true;
}

static struct chunk_sight* chunk_sight_of(const struct chunk_visible* v, int section) {
  return &chunk_sights[v->chunk->z][v->chunk->x][section];
}

// The answer of a group of the last pass, waited for: 0 none of it showed, -1 no answer.
static int64_t chunk_group_answer(int group) {
  int64_t* answer = &chunk_group_answers[group];
  if (*answer == -2)
    *answer = gl_query_result(chunk_group_queries[group], true);
  return *answer;
}

// Whether to draw the section in this pass, from what earlier passes asked; also notes
// whether to ask about it alone at the end of this one.
static bool chunk_may_show(const struct chunk_visible* v, int section, const float camera[3]) {
  struct chunk_sight* s = chunk_sight_of(v, section);
  if (chunk_box_near(v, section, camera)) {
    s->listed = 0;
    return true;
  }
  bool known = s->listed == chunk_frame - 1 && s->wx == v->wx && s->wz == v->wz;
  s->listed = chunk_frame;
  s->wx = (int16_t)v->wx;
  s->wz = (int16_t)v->wz;
  if (!known) {
    s->hidden = s->waiting = 0;
    s->alone = 1;
  } else if (s->hidden) {
    // A group's answer does not say which of its sections showed.
    if (chunk_group_answer(s->group) != 0)
      s->hidden = 0, s->alone = 1;
  } else if (s->waiting) {
    int64_t answer = gl_query_result(chunk_alone_queries[s->slot].id, false);
    if (answer >= 0)
      s->hidden = answer == 0, s->waiting = 0;
  }
  return !s->hidden;
}

// The boxes asked about in one query, drawn at its end in one call: of each, the sides that
// face the camera (at most three), whose pixels are those of the whole box.
static float chunk_boxes[(int)CHUNK_GROUP_SIZE * (int)CHUNK_SECTIONS * 12 * 3];
static int chunk_box_vertices;

// Adds to those of the query the sides of the box of a section of the chunk's copy that face
// the camera, as quads. The camera is outside the box (chunk_box_near).
static void chunk_add_box(const struct chunk_visible* v, int section, const float camera[3]) {
  float corner[2][3];
  chunk_box(v, section, corner[0], corner[1]);
  for (int a = 0; a < 3; a++) {
    int side = camera[a] < corner[0][a] ? 0 : camera[a] > corner[1][a] ? 1 : -1;
    if (side < 0)
      continue;
    // The side at corner[side][a], its corners around the other two axes.
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    static const int around[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& k : around) {
      float* p = &chunk_boxes[chunk_box_vertices++ * 3];
      p[a] = corner[side][a];
      p[b] = corner[k[0]][b];
      p[c] = corner[k[1]][c];
    }
  }
}

// Draws the boxes of the query, touching no buffer, and ends it.
static void chunk_end_query() {
  glVertexPointer(3, GL_FLOAT, 0, chunk_boxes);
  gl_draw_arrays(GL_QUADS, 0, chunk_box_vertices);
  chunk_box_vertices = 0;
  gl_query_end();
}

// Asks, against the depth of everything drawn, whether the boxes of the listed sections show a
// pixel: the sections shown alone, now and then or when a group's answer covered them, the
// hidden ones in groups. Nothing is written to the colour or depth buffers.
static void chunk_ask(const struct chunk_visible* list, int count, const float camera[3]) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  // Both sides of the box count, and nothing of the colour is computed.
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  if (glActiveTexture) {
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture((GLenum)unit);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  int asked = 0;
  for (int k = 0; k < count; k++) {
    for (int section = 0; section < CHUNK_SECTIONS; section++) {
      struct chunk_sight* s = chunk_sight_of(&list[k], section);
      if (s->listed != chunk_frame || s->hidden || s->waiting || asked == CHUNK_ASK_MAX)
        continue;
      // Spread over the passes: a few of the shown sections each time, each chunk's in turn.
      int turn = list[k].chunk->x + list[k].chunk->z * CHUNKS_PER_SIDE;
      const uint32_t round = (uint32_t)CHUNK_ASK_EVERY * (uint32_t)CHUNK_SECTIONS;
      if (!s->alone &&
          (uint32_t)(turn + (int)chunk_frame) % round != (uint32_t)(section * CHUNK_ASK_EVERY))
        continue;
      s->alone = 0;
      chunk_begin_alone(s);
      chunk_add_box(&list[k], section, camera);
      chunk_end_query();
      asked++;
    }
  }
  // A group holds the hidden sections of up to CHUNK_GROUP_SIZE chunks.
  int members = 0;
  chunk_group_count = 0;
  for (int k = 0; k < count; k++) {
    bool member = false;
    for (int section = 0; section < CHUNK_SECTIONS; section++) {
      struct chunk_sight* s = chunk_sight_of(&list[k], section);
      if (s->listed != chunk_frame || !s->hidden)
        continue;
      if (!member && members == CHUNK_GROUP_SIZE) {
        chunk_end_query();
        members = 0;
      }
      if (members == 0) {
        uint32_t* query = &chunk_group_queries[chunk_group_count++];
        if (!*query)
          gl_query_create(query, 1);
        gl_query_begin(*query);
      }
      members += !member;
      member = true;
      s->group = chunk_group_count - 1;
      chunk_add_box(&list[k], section, camera);
    }
  }
  if (members > 0)
    chunk_end_query();
  for (int g = 0; g < chunk_group_count; g++)
    chunk_group_answers[g] = -2;
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
}

// Puts a chunk's texels on texture unit 0, multiplied with the vertex colours, with the
// texture matrix that takes its coordinates in half texels; or takes them off for a chunk
// without (then c is null). bound is the texture there now.
static void chunk_bind_texels(const struct chunk* c, uint32_t* bound) {
  uint32_t texture = c ? c->texture : 0;
  if (texture == *bound)
    return;
  if (glActiveTexture)
    glActiveTexture(GL_TEXTURE0);
  if (!*bound) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (texture)
    glScalef(0.5F / (float)c->texture_size[0], 0.5F / (float)c->texture_size[1], 1);
  else
    glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  *bound = texture;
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
  static bool told = false;
  if (settings.occlusion_culling && !gl_queries_usable && !told) {
    log_info("No occlusion queries in this GL: every chunk in view is drawn");
    told = true;
  }
  const bool culling = settings.occlusion_culling && gl_queries_usable;
  chunk_frame++;
  const float camera[3] = {x, y, z};
  int count = chunk_visible_list(x, z, list);
  chunk_drawn_count = {};
  matrix_select(matrix_model);
  // Most chunks are drawn in place: the modelview changes only for the copies of the world.
  int loaded_wx = 0, loaded_wz = 0;
  uint32_t bound = 0;
  for (int k = 0; k < count; k++) {
    const struct chunk* c = list[k].chunk;
    if (!c->created)
      continue;
    chunk_drawn_count.listed++;
    unsigned sections = 0;
    for (int s = 0; s < CHUNK_SECTIONS; s++) {
      if (chunk_section_empty(c, s) || !chunk_section_in_view(&list[k], s) ||
          (culling && !chunk_may_show(&list[k], s, camera)))
        continue;
      sections |= 1u << s;
      chunk_drawn_count.sections++;
    }
    if (!sections)
      continue;
    if (list[k].wx != loaded_wx || list[k].wz != loaded_wz) {
      matrix_push();
      matrix_translate((float)(list[k].wx * map_size_x), 0, (float)(list[k].wz * map_size_z));
      matrix_upload_modelview();
      matrix_pop();
      loaded_wx = list[k].wx;
      loaded_wz = list[k].wz;
    }
    chunk_drawn_count.drawn++;
    chunk_bind_texels(c, &bound);
    chunk_drawn_count.quads += chunk_draw_facing(c, list[k].wx, list[k].wz, camera, sections);
  }
  chunk_bind_texels(nullptr, &bound);
  if (loaded_wx || loaded_wz)
    matrix_upload_modelview();
  if (culling)
    chunk_ask(list, count, camera);
}
