#include "world/chunk_mesh.h"

#include "core/hashtable.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/window.h"
#include "world/map.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct bqueue& chunk_work_queue = *new struct bqueue();
struct bqueue& chunk_result_queue = *new struct bqueue();

// A worker holds its result back while this many wait to be taken.
enum { CHUNK_RESULTS_WAITING = 64 };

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

void chunk_job_run(const struct chunk_job* job, struct chunk_result* result) {
  *result = {};
  result->x = job->x;
  result->z = job->z;
  result->generation = job->generation;
  result->minimap_tile = (uint8_t*)calloc(CHUNK_SIZE * CHUNK_SIZE, 4);
  CHECK_ALLOCATION_ERROR(result->minimap_tile);
  tesselator_create(&result->mesh, VERTEX_SHORT, false);

  uint64_t columns[CHUNK_WINDOW_COLUMNS];
  struct map_columns window;
  chunk_window_place(&window, job->x, job->z, columns);
  int count = 0;
  struct voxel_block* blocks = nullptr;
  uint32_t generation = map_copy_chunk(job->x, job->z, &count, &blocks, &window);
  // Queued for a world that is gone: the rebuild that followed the load queued the chunk again.
  if (generation != job->generation)
    count = 0;
  int joining = !job->greedy_meshing ? CHUNK_JOIN_NONE
                : job->smooth_fog    ? CHUNK_JOIN_ONE_COLOR
                                     : CHUNK_JOIN_TEXELS;
  chunk_generate(blocks, count, &window, &result->mesh, &result->max_y, job->ambient_occlusion,
                 joining, &result->runs, &result->texels);
  chunk_minimap_tile(blocks, count, job->x, job->z, result->minimap_tile);
  free(blocks);
  // Results wait in the queue, many at once while a whole map is meshed: no spare room.
  tesselator_fit(&result->mesh);
}

void chunk_result_free(struct chunk_result* result) {
  tesselator_free(&result->mesh);
  free(result->minimap_tile);
  free(result->texels.pixels);
  result->minimap_tile = nullptr;
  result->texels = {};
}

void chunk_worker() {
  for (;;) {
    struct chunk_job job;
    bqueue_take(&chunk_work_queue, &job);
    if (job.x == CHUNK_JOB_STOP)
      return;
    struct chunk_result result;
    chunk_job_run(&job, &result);
    // The meshes of a whole map, made faster than they are taken, would all wait at once.
    while (bqueue_size(&chunk_result_queue) >= CHUNK_RESULTS_WAITING)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bqueue_put(&chunk_result_queue, &result);
  }
}

void chunk_window_place(struct map_columns* window, int chunk_x, int chunk_z, uint64_t* columns) {
  window->x0 = chunk_x * CHUNK_SIZE - CHUNK_WINDOW_SIDE;
  window->z0 = chunk_z * CHUNK_SIZE - CHUNK_WINDOW_SUN;
  window->width = CHUNK_WINDOW_WIDTH;
  window->rows = CHUNK_WINDOW_ROWS;
  window->columns = columns;
}

// The first column of the window's chunk.
static inline int chunk_window_x(const struct map_columns* w) {
  return w->x0 + CHUNK_WINDOW_SIDE;
}
static inline int chunk_window_z(const struct map_columns* w) {
  return w->z0 + CHUNK_WINDOW_SUN;
}

static inline bool chunk_window_solid(const struct map_columns* w, int x, int y, int z) {
  if ((unsigned)y >= (unsigned)map_size_y)
    return false; // above the top and below the bottom is air
  return w->columns[(z - w->z0) * w->width + (x - w->x0)] >> (map_size_y - 1 - y) & 1;
}

// Per face, in the order they are emitted: the face, its outward step, its shade in eighths, and
// its axes: the normal, then the two that span its plane (u always across 16 columns).
static const struct {
  int face;
  int dx, dy, dz;
  int shade;
  int normal, u, v;
} chunk_faces[] = {
    {FACE_NEG_Z, 0, 0, -1, 7, 2, 0, 1}, {FACE_POS_Z, 0, 0, 1, 5, 2, 0, 1},
    {FACE_NEG_X, -1, 0, 0, 6, 0, 2, 1}, {FACE_POS_X, 1, 0, 0, 6, 0, 2, 1},
    {FACE_POS_Y, 0, 1, 0, 8, 1, 0, 2},  {FACE_NEG_Y, 0, -1, 0, 4, 1, 0, 2},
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
static int vertex_occlusion(const struct map_columns* w, int face, int x, int y, int z,
                            int vertex) {
  const int out[3] = {x + chunk_faces[face].dx, y + chunk_faces[face].dy, z + chunk_faces[face].dz};
  const uint8_t* corner = tesselator_face_corners[chunk_faces[face].face][vertex];
  int along[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int n = 0;
  for (int axis = 0; axis < 3; axis++)
    if (axis != chunk_faces[face].normal)
      along[n++][axis] = corner[axis] ? 1 : -1;
  bool side1 =
      chunk_window_solid(w, out[0] + along[0][0], out[1] + along[0][1], out[2] + along[0][2]);
  bool side2 =
      chunk_window_solid(w, out[0] + along[1][0], out[1] + along[1][1], out[2] + along[1][2]);
  bool diagonal =
      chunk_window_solid(w, out[0] + along[0][0] + along[1][0], out[1] + along[0][1] + along[1][1],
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

// The colours of the four vertices of face f of a block, in the cube-face order.
static void face_colors(const struct map_columns* w, const struct chunk_exposed& e, int f,
                        int ambient_occlusion, uint32_t colors[4]) {
  uint32_t s = (uint32_t)chunk_faces[f].shade;
  if (!ambient_occlusion) {
    colors[0] = colors[1] = colors[2] = colors[3] =
        pack_color(e.r * s >> 3, e.g * s >> 3, e.b * s >> 3);
    return;
  }
  for (int v = 0; v < 4; v++) {
    // Face shade in eighths times brightness in quarters: exact thirty-seconds.
    uint32_t q = s * (uint32_t)vertex_occlusion(w, f, e.x, e.y, e.z, v);
    colors[v] = pack_color(e.r * q >> 5, e.g * q >> 5, e.b * q >> 5);
  }
}

// Adds a face of f spanning width by height cells along its plane's axes u and v, from the
// block at base; one cell is the block's own face.
static void add_face(struct tesselator* mesh, int f, const int base[3], int width, int height,
                     const uint32_t colors[4]) {
  int size[3];
  size[chunk_faces[f].normal] = 1;
  size[chunk_faces[f].u] = width;
  size[chunk_faces[f].v] = height;
  int16_t coords[12];
  for (int v = 0; v < 4; v++) {
    const uint8_t* corner = tesselator_face_corners[chunk_faces[f].face][v];
    for (int a = 0; a < 3; a++)
      coords[v * 3 + a] = (int16_t)(base[a] + corner[a] * size[a]);
  }
  tesselator_add_quad_colored(mesh, coords, colors, nullptr);
}

// One quad per face of direction f.
static void emit_faces(struct tesselator* mesh, const struct map_columns* w,
                       const struct chunk_exposed* exposed, int count, int f,
                       int ambient_occlusion) {
  for (int k = 0; k < count; k++) {
    const struct chunk_exposed& e = exposed[k];
    if (!(e.faces >> f & 1))
      continue;
    uint32_t colors[4];
    face_colors(w, e, f, ambient_occlusion, colors);
    if (!ambient_occlusion) {
      tesselator_set_color(mesh, colors[0]);
      tesselator_add_cube_face(mesh, chunk_faces[f].face, e.x, e.y, e.z);
      continue;
    }
    const int base[3] = {e.x, e.y, e.z};
    add_face(mesh, f, base, 1, 1, colors);
  }
}

// The faces of one direction in a chunk, by plane and by row along v: a bit per column along u
// and each face's colour, and a bit per row that has faces. Empty between directions.
enum { CHUNK_GRID_ROWS = CHUNK_SIZE * map_size_y };
struct chunk_grid {
  uint16_t rows[CHUNK_GRID_ROWS];
  uint64_t filled[CHUNK_GRID_ROWS / 64];
  uint32_t colors[CHUNK_GRID_ROWS][CHUNK_SIZE];
};

// A joined quad of several colours: its texels, rows along v of width along u, wait in colors
// from first on until they are placed in the chunk's texture with their corner at (s, t).
struct chunk_rect {
  uint32_t quad;
  uint32_t first;
  uint8_t face;
  uint8_t width, height;
  uint16_t s, t;
};
struct chunk_packing {
  std::vector<struct chunk_rect> rects;
  std::vector<uint32_t> colors;
};

// Whether a row has faces in every column of span (bits first ... first + n - 1), of the
// colour unless any colour will do.
static bool row_matches(const struct chunk_grid* g, int row, unsigned span, int first, int n,
                        uint32_t color, bool any_color) {
  if ((g->rows[row] & span) != span)
    return false;
  for (int u = first; u < first + n && !any_color; u++)
    if (g->colors[row][u] != color)
      return false;
  return true;
}

// Joins the faces of one row of the grid with those of the rows after it in the same plane:
// each first face left grows along u while there are faces (of its colour, unless packing
// takes texels), then along v while whole rows of them match. Takes every face of the row, and
// those it joins. A quad of one colour keeps it in its vertices; one of several leaves its
// colours to the packing.
static void emit_joined_row(struct tesselator* mesh, struct chunk_grid* g, int row, int f,
                            const int origin[3], int span_v, struct chunk_packing* packing) {
  const int normal = chunk_faces[f].normal, ua = chunk_faces[f].u, va = chunk_faces[f].v;
  const int v = row % span_v;
  const bool any_color = packing != nullptr;
  while (g->rows[row]) {
    const int u = std::countr_zero((unsigned)g->rows[row]);
    const uint32_t color = g->colors[row][u];
    int width = 1;
    while (u + width < CHUNK_SIZE && (g->rows[row] >> (u + width) & 1) &&
           (any_color || g->colors[row][u + width] == color))
      width++;
    const unsigned span = ((1u << width) - 1) << u;
    int height = 1;
    while (v + height < span_v && row_matches(g, row + height, span, u, width, color, any_color))
      height++;
    bool one_color = true;
    for (int h = 0; h < height; h++) {
      g->rows[row + h] &= (uint16_t)~span;
      for (int k = 0; k < width; k++)
        one_color = one_color && g->colors[row + h][u + k] == color;
    }
    int base[3];
    base[normal] = origin[normal] + row / span_v;
    base[ua] = origin[ua] + u;
    base[va] = origin[va] + v;
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t colors[4] = {one_color ? color : white, one_color ? color : white,
                                one_color ? color : white, one_color ? color : white};
    if (!one_color) {
      packing->rects.push_back({mesh->quad_count, (uint32_t)packing->colors.size(), (uint8_t)f,
                                (uint8_t)width, (uint8_t)height, 0, 0});
      for (int h = 0; h < height; h++)
        packing->colors.insert(packing->colors.end(), &g->colors[row + h][u],
                               &g->colors[row + h][u + width]);
    }
    add_face(mesh, f, base, width, height, colors);
  }
}

// A face whose corners are shaded unlike, which joins neighbours along the axis its shade does
// not change on (0 along u, 1 along v) where their vertices have the very colours of its own:
// the colours then run across the joined quad as across each face. Sorted by that axis last.
struct chunk_strip_face {
  uint32_t key; // along, plane, line and at, ten bits each: the order they are sorted in
  uint8_t along;
  int16_t plane, line, at;
  uint32_t colors[4];
  bool operator<(const struct chunk_strip_face& o) const {
    return key < o.key;
  }
};

// Whether the colours of face f's vertices stay the same along its axis u (along 0) or v.
static bool shade_holds_along(int f, const uint32_t colors[4], int along) {
  const int axis = along ? chunk_faces[f].v : chunk_faces[f].u;
  const int other = along ? chunk_faces[f].u : chunk_faces[f].v;
  const uint8_t(*corners)[3] = tesselator_face_corners[chunk_faces[f].face];
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++)
      if (corners[a][axis] == 0 && corners[b][axis] == 1 &&
          corners[a][other] == corners[b][other] && colors[a] != colors[b])
        return false;
  return true;
}

// Joins the strip faces of one direction that lie in a row along their axis with equal
// vertex colours.
static void emit_strips(struct tesselator* mesh, int f,
                        std::vector<struct chunk_strip_face>& faces) {
  const int normal = chunk_faces[f].normal, ua = chunk_faces[f].u, va = chunk_faces[f].v;
  std::sort(faces.begin(), faces.end());
  for (size_t k = 0; k < faces.size();) {
    const struct chunk_strip_face& first = faces[k];
    size_t n = 1;
    while (k + n < faces.size() && faces[k + n].along == first.along &&
           faces[k + n].plane == first.plane && faces[k + n].line == first.line &&
           faces[k + n].at == first.at + (int)n &&
           !memcmp(faces[k + n].colors, first.colors, sizeof(first.colors)))
      n++;
    int base[3];
    base[normal] = first.plane;
    base[first.along ? ua : va] = first.line;
    base[first.along ? va : ua] = first.at;
    add_face(mesh, f, base, first.along ? 1 : (int)n, first.along ? (int)n : 1, first.colors);
    k += n;
  }
  faces.clear();
}

// The faces of direction f, neighbours joined into rectangles: of any colour with a packing
// for their texels, else of one. Faces whose corners are shaded unlike join only in strips of
// equal vertex colours, or stay on their own.
static void emit_joined_faces(struct tesselator* mesh, struct chunk_grid* g,
                              const struct map_columns* w, const struct chunk_exposed* exposed,
                              int count, int f, int ambient_occlusion,
                              struct chunk_packing* packing,
                              std::vector<struct chunk_strip_face>& strips) {
  const int normal = chunk_faces[f].normal, ua = chunk_faces[f].u, va = chunk_faces[f].v;
  const int extent[3] = {CHUNK_SIZE, map_size_y, CHUNK_SIZE};
  const int origin[3] = {chunk_window_x(w), 0, chunk_window_z(w)};
  const int span_v = extent[va];
  for (int k = 0; k < count; k++) {
    const struct chunk_exposed& e = exposed[k];
    if (!(e.faces >> f & 1))
      continue;
    uint32_t colors[4];
    face_colors(w, e, f, ambient_occlusion, colors);
    const int base[3] = {e.x, e.y, e.z};
    if (colors[1] != colors[0] || colors[2] != colors[0] || colors[3] != colors[0]) {
      bool strip = false;
      for (int along = 0; along < 2 && !strip; along++) {
        strip = shade_holds_along(f, colors, along);
        if (strip) {
          const int line = base[along ? ua : va], at = base[along ? va : ua];
          struct chunk_strip_face s = {(uint32_t)along << 30 | (uint32_t)base[normal] << 20 |
                                           (uint32_t)line << 10 | (uint32_t)at,
                                       (uint8_t)along,
                                       (int16_t)base[normal],
                                       (int16_t)line,
                                       (int16_t)at,
                                       {}};
          memcpy(s.colors, colors, sizeof(s.colors));
          strips.push_back(s);
        }
      }
      if (!strip)
        add_face(mesh, f, base, 1, 1, colors);
      continue;
    }
    int row = (base[normal] - origin[normal]) * span_v + (base[va] - origin[va]);
    int u = base[ua] - origin[ua];
    g->rows[row] |= (uint16_t)(1u << u);
    g->filled[row / 64] |= 1ull << (row % 64);
    g->colors[row][u] = colors[0];
  }
  // Joining takes every face, which leaves the grid empty for the next direction.
  for (int word = 0; word < CHUNK_GRID_ROWS / 64; word++) {
    for (uint64_t bits = g->filled[word]; bits; bits &= bits - 1)
      emit_joined_row(mesh, g, word * 64 + std::countr_zero(bits), f, origin, span_v, packing);
    g->filled[word] = 0;
  }
  emit_strips(mesh, f, strips);
}

// The texels a rectangle of n faces along one axis takes there: n and a border of one on each
// side, or one alone, sampled at its centre only.
static int rect_span(int n) {
  return n > 1 ? n + 2 : 1;
}

// Places the rectangles of texels on shelves, tallest first. Along an axis where a rectangle is
// more than one face, it lies inside a border one texel wide that repeats its edge texels, so
// that a sample straying past a quad's edge at any distance still finds the quad's own colour;
// along an axis where it is one face, its quad samples the texels' centre line and needs none.
// Then paints the texels and gives every quad its texture coordinates in half texels: the
// rectangle's corners, or the centre of the white texel at (0, 0).
static void pack_texels(struct tesselator* mesh, struct chunk_packing* packing,
                        struct chunk_texels* texels) {
  *texels = {};
  if (packing->rects.empty())
    return;
  std::vector<struct chunk_rect>& rects = packing->rects;
  size_t area = 1;
  for (const struct chunk_rect& r : rects)
    area += (size_t)rect_span(r.width) * (size_t)rect_span(r.height);
  int width = 32; // room for the widest rectangle, 16 and its border
  while ((size_t)width * (size_t)width < area)
    width *= 2;
  std::vector<uint32_t> order(rects.size());
  for (uint32_t k = 0; k < order.size(); k++)
    order[k] = k;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return rects[a].height != rects[b].height ? rects[a].height > rects[b].height : a < b;
  });
  // The white texel opens the first shelf.
  int x = 1, y = 0, shelf = rect_span(rects[order[0]].height);
  for (uint32_t k : order) {
    struct chunk_rect& r = rects[k];
    if (x + rect_span(r.width) > width) {
      y += shelf;
      x = 0;
      shelf = rect_span(r.height);
    }
    r.s = (uint16_t)(x + (r.width > 1));
    r.t = (uint16_t)(y + (r.height > 1));
    x += rect_span(r.width);
  }
  const int height = y + shelf;
  uint32_t* pixels = (uint32_t*)calloc((size_t)width * (size_t)height, 4);
  CHECK_ALLOCATION_ERROR(pixels);
  pixels[0] = 0xFFFFFFFFu;
  for (const struct chunk_rect& r : rects) {
    const uint32_t* from = &packing->colors[r.first];
    const int bu = r.width > 1, bv = r.height > 1; // the borders
    for (int j = -bv; j < r.height + bv; j++) {
      const int row = std::clamp(j, 0, r.height - 1);
      uint32_t* out = pixels + (size_t)(r.t + j) * (size_t)width + r.s;
      for (int i = -bu; i < r.width + bu; i++)
        out[i] = from[row * r.width + std::clamp(i, 0, r.width - 1)];
    }
  }
  int16_t* coords = tesselator_texcoords(mesh);
  for (uint32_t q = 0; q < mesh->quad_count * 4; q++)
    coords[q * 2] = coords[q * 2 + 1] = 1;
  for (const struct chunk_rect& r : rects) {
    const int ua = chunk_faces[r.face].u, va = chunk_faces[r.face].v;
    for (int v = 0; v < 4; v++) {
      const uint8_t* corner = tesselator_face_corners[chunk_faces[r.face].face][v];
      int16_t* out = coords + (r.quad * 4 + v) * 2;
      out[0] = (int16_t)(r.width > 1 ? 2 * (r.s + corner[ua] * r.width) : 2 * r.s + 1);
      out[1] = (int16_t)(r.height > 1 ? 2 * (r.t + corner[va] * r.height) : 2 * r.t + 1);
    }
  }
  texels->pixels = (uint8_t*)pixels;
  texels->width = width;
  texels->height = height;
}

// The section of a quad of direction f: that of the lowest block it is a face of.
static inline int quad_section(const int16_t* v, int f) {
  int low = std::min(std::min(v[1], v[4]), std::min(v[7], v[10]));
  // A top face lies on the layer above its block's.
  low -= f == 4;
  return std::clamp(low / CHUNK_SECTION_HEIGHT, 0, CHUNK_SECTIONS - 1);
}

// Moves n quads of B bytes each from copy to their places in quads.
template <size_t B>
static void scatter_quads(uint8_t* quads, const uint8_t* copy, const uint32_t* place, uint32_t n) {
  for (uint32_t q = 0; q < n; q++)
    memcpy(quads + (size_t)place[q] * B, copy + (size_t)q * B, B);
}

// Puts the quads of each direction's run (from groups: its first quad, then the end) into
// their sections' runs, keeping their order within each, and notes the sections' boxes.
static void order_sections(struct tesselator* mesh, const uint32_t groups[CHUNK_FACE_GROUPS + 1],
                           struct chunk_runs* runs) {
  int box[CHUNK_SECTIONS][6];
  for (int s = 0; s < CHUNK_SECTIONS; s++)
    for (int a = 0; a < 3; a++)
      box[s][a] = INT16_MAX, box[s][3 + a] = INT16_MIN;
  const uint32_t base = groups[0], n = groups[CHUNK_FACE_GROUPS] - base;
  // Most meshes are small: their scratch space is on the stack.
  enum { ON_STACK = 1024 };
  uint32_t stack_place[ON_STACK];
  uint8_t stack_copy[ON_STACK * 24];
  std::unique_ptr<uint32_t[]> heap_place;
  std::unique_ptr<uint8_t[]> heap_copy;
  uint32_t* place = stack_place; // first each quad's run, then its place in the new order
  uint8_t* copy = stack_copy;
  if (n > ON_STACK) {
    heap_place.reset(new (std::nothrow) uint32_t[n]);
    heap_copy.reset(new (std::nothrow) uint8_t[(size_t)n * 24]);
    CHECK_ALLOCATION_ERROR(heap_place && heap_copy);
    place = heap_place.get();
    copy = heap_copy.get();
  }
  const int16_t* vertices = (const int16_t*)mesh->vertices;
  uint32_t sizes[CHUNK_RUNS] = {};
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    for (uint32_t q = groups[f]; q < groups[f + 1]; q++) {
      const int16_t* v = vertices + (size_t)q * 12;
      const int s = quad_section(v, f);
      for (int a = 0; a < 3; a++) {
        const int low = std::min(std::min(v[a], v[3 + a]), std::min(v[6 + a], v[9 + a]));
        const int high = std::max(std::max(v[a], v[3 + a]), std::max(v[6 + a], v[9 + a]));
        box[s][a] = std::min(box[s][a], low);
        box[s][3 + a] = std::max(box[s][3 + a], high);
      }
      const uint32_t r = (uint32_t)chunk_run(f, s);
      place[q - base] = r;
      sizes[r]++;
    }
  }
  for (int s = 0; s < CHUNK_SECTIONS; s++)
    for (int a = 0; a < 6; a++)
      runs->box[s][a] = (int16_t)box[s][a];
  runs->first[0] = base;
  for (int r = 0; r < CHUNK_RUNS; r++)
    runs->first[r + 1] = runs->first[r] + sizes[r];
  uint32_t next[CHUNK_RUNS];
  memcpy(next, runs->first, sizeof(next));
  bool moves = false;
  for (uint32_t q = 0; q < n; q++) {
    place[q] = next[place[q]]++ - base;
    moves |= place[q] != q;
  }
  if (!moves)
    return;
  // Each array copied aside, then its quads put in place.
  uint8_t* vertex_bytes = (uint8_t*)mesh->vertices + (size_t)base * 24;
  memcpy(copy, vertex_bytes, (size_t)n * 24);
  scatter_quads<24>(vertex_bytes, copy, place, n);
  uint8_t* color_bytes = mesh->colors + (size_t)base * 16;
  memcpy(copy, color_bytes, (size_t)n * 16);
  scatter_quads<16>(color_bytes, copy, place, n);
  if (mesh->texcoords) {
    uint8_t* texcoord_bytes = (uint8_t*)mesh->texcoords + (size_t)base * 16;
    memcpy(copy, texcoord_bytes, (size_t)n * 16);
    scatter_quads<16>(texcoord_bytes, copy, place, n);
  }
  if (mesh->has_normal) {
    uint8_t* normal_bytes = (uint8_t*)mesh->normals + (size_t)base * 12;
    memcpy(copy, normal_bytes, (size_t)n * 12);
    scatter_quads<12>(normal_bytes, copy, place, n);
  }
}

void chunk_generate(const struct voxel_block* blocks, int count, const struct map_columns* window,
                    struct tesselator* mesh, int32_t* max_y, int ambient_occlusion, int joining,
                    struct chunk_runs* runs, struct chunk_texels* texels) {
  *texels = {};
  int highest = 0;
  *max_y = 1;
  uint32_t groups[CHUNK_FACE_GROUPS + 1];
  for (int f = 0; f <= CHUNK_FACE_GROUPS; f++)
    groups[f] = mesh->quad_count;
  if (count <= 0) {
    order_sections(mesh, groups, runs);
    return;
  }
  const struct map_columns* w = window;
  const int chunk_x = chunk_window_x(w), chunk_z = chunk_window_z(w);
  std::unique_ptr<struct chunk_exposed[]> exposed(new (std::nothrow) struct chunk_exposed[count]);
  CHECK_ALLOCATION_ERROR(exposed);
  int exposed_count = 0;
  for (int k = 0; k < count; k++) {
    uint32_t key = blocks[k].position;
    uint32_t color = blocks[k].color;
    int x = (int)(key >> 8 & 0xFFF);
    int z = (int)(key >> 20);
    int y = map_size_y - 1 - (int)(key & 0xFF);
    // The window holds what this chunk's blocks look at, and no more.
    if ((unsigned)(x - chunk_x) >= CHUNK_SIZE || (unsigned)(z - chunk_z) >= CHUNK_SIZE ||
        (unsigned)y >= (unsigned)map_size_y)
      continue;
    highest = y > highest ? y : highest;

    // The faces that border air, one bit each in the order of chunk_faces.
    unsigned faces = (unsigned)!chunk_window_solid(w, x, y, z - 1) |
                     (unsigned)!chunk_window_solid(w, x, y, z + 1) << 1 |
                     (unsigned)!chunk_window_solid(w, x - 1, y, z) << 2 |
                     (unsigned)!chunk_window_solid(w, x + 1, y, z) << 3 |
                     (unsigned)(y == map_size_y - 1 || !chunk_window_solid(w, x, y + 1, z)) << 4 |
                     (unsigned)(y > 0 && !chunk_window_solid(w, x, y - 1, z)) << 5;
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
  std::unique_ptr<struct chunk_grid> grid;
  struct chunk_packing packing;
  std::vector<struct chunk_strip_face> strips;
  if (joining != CHUNK_JOIN_NONE) {
    grid.reset(new (std::nothrow) struct chunk_grid);
    CHECK_ALLOCATION_ERROR(grid);
    memset(grid->rows, 0, sizeof(grid->rows));
    memset(grid->filled, 0, sizeof(grid->filled));
  }
  for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
    groups[f] = mesh->quad_count;
    if (joining != CHUNK_JOIN_NONE)
      emit_joined_faces(mesh, grid.get(), w, exposed.get(), exposed_count, f, ambient_occlusion,
                        joining == CHUNK_JOIN_TEXELS ? &packing : nullptr, strips);
    else
      emit_faces(mesh, w, exposed.get(), exposed_count, f, ambient_occlusion);
  }
  groups[CHUNK_FACE_GROUPS] = mesh->quad_count;
  *max_y = highest + 1;
  pack_texels(mesh, &packing, texels);
  order_sections(mesh, groups, runs);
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

// A job for chunk (x, z) with the settings in force and the world as it is now; main thread.
static struct chunk_job chunk_job_now(int x, int z) {
  return {x,
          z,
          settings.ambient_occlusion,
          settings.greedy_meshing,
          map_generation(),
          settings.smooth_fog};
}

void chunk_block_update(int x, int y, int z) {
  int cx = x / CHUNK_SIZE, cz = z / CHUNK_SIZE;
  if (cx < 0 || cx >= CHUNKS_PER_SIDE || cz < 0 || cz >= CHUNKS_PER_SIDE)
    return;
  // The settings and the generation are filled in when the mark is queued.
  struct chunk_job job = {cx, cz, 0, 0, 0};
  uint32_t key = (uint32_t)(cz * CHUNKS_PER_SIDE + cx);
  std::lock_guard<std::mutex> lock(chunk_pending_lock);
  if (hashtable_insert(&chunk_pending, &key, &job) < 0)
    log_alloc_failure(__func__, __LINE__);
}

static bool chunk_queue_one(const void* key, void* value, void* user) {
  struct chunk_job* job = (struct chunk_job*)value;
  *job = chunk_job_now(job->x, job->z);
  bqueue_put(&chunk_work_queue, job);
  return true;
}

void chunk_queue_updates() {
  std::lock_guard<std::mutex> lock(chunk_pending_lock);
  hashtable_for_each(&chunk_pending, nullptr, chunk_queue_one);
  hashtable_clear(&chunk_pending);
}

static void chunk_queue(int x, int z) {
  struct chunk_job job = chunk_job_now(x, z);
  bqueue_put(&chunk_work_queue, &job);
}

void chunk_rebuild_all() {
  bqueue_clear(&chunk_work_queue);
  // Ring by ring from the centre: the top and bottom rows whole, then the left and right
  // columns between them, so that each chunk is queued once.
  for (int r = 0; r < CHUNKS_PER_SIDE / 2; r++) {
    int c0 = CHUNKS_PER_SIDE / 2 - 1 - r, side = 2 * r + 2;
    for (int i = 0; i < side; i++) {
      chunk_queue(c0 + i, c0);
      chunk_queue(c0 + i, c0 + side - 1);
      if (i == 0 || i == side - 1)
        continue;
      chunk_queue(c0, c0 + i);
      chunk_queue(c0 + side - 1, c0 + i);
    }
  }
}
