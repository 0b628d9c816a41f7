/*
 * Collects quads in parallel arrays that share one index: quad n owns slot n of the positions, the
 * colours and, where present, the normals and texture coordinates. The add functions make room
 * first, write at quad_count and raise it last. The colour and normal set beforehand are copied
 * into the quads that follow, unless the caller passes its own. tesselator_create has to come
 * first, because it fixes the vertex type and whether there are normals, and these decide how
 * large the arrays are.
 */
#include "platform/tesselator.h"

#include "core/log.h"
#include "platform/glx.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>

enum { TESSELATOR_INITIAL_QUADS = 128 };

// A quad takes 24 bytes as shorts and 48 as floats. Any type other than VERTEX_FLOAT is sized as
// shorts.
static size_t tesselator_position_bytes(const struct tesselator* t) {
  return t->vertex_type == VERTEX_FLOAT ? 4 * 3 * sizeof(float) : 4 * 3 * sizeof(int16_t);
}

static const size_t tesselator_color_bytes = 4 * 4;
static const size_t tesselator_normal_bytes = 4 * 3;
static const size_t tesselator_texcoord_bytes = 4 * 2 * sizeof(int16_t);

void tesselator_create(struct tesselator* t, int vertex_type, bool has_normal) {
  t->quad_count = 0;
  t->quad_space = TESSELATOR_INITIAL_QUADS;
  t->has_normal = has_normal;
  t->color = 0;
  memset(t->normal, 0, sizeof(t->normal));
  // Has to be stored before the first allocation, which reads the type to size a position.
  t->vertex_type = vertex_type;

  size_t quads = (size_t)t->quad_space;
  t->vertices = malloc(quads * tesselator_position_bytes(t));
  CHECK_ALLOCATION_ERROR(t->vertices);
  t->colors = (uint8_t*)malloc(quads * tesselator_color_bytes);
  CHECK_ALLOCATION_ERROR(t->colors);
  t->normals = nullptr;
  t->texcoords = nullptr;
  if (has_normal) {
    t->normals = (int8_t*)malloc(quads * tesselator_normal_bytes);
    CHECK_ALLOCATION_ERROR(t->normals);
  }
}

// The colour, the normal and the texture coordinates written earlier stay, so new quads find the
// old texture coordinates in their slots until the caller overwrites them.
void tesselator_clear(struct tesselator* t) {
  t->quad_count = 0;
}

// Normals and texture coordinates may be null here, which free accepts. Adding quads again needs a
// new tesselator_create.
void tesselator_free(struct tesselator* t) {
  free(t->vertices);
  free(t->colors);
  free(t->normals);
  free(t->texcoords);
  t->texcoords = nullptr;
  t->vertices = nullptr;
  t->colors = nullptr;
  t->normals = nullptr;
}

void tesselator_set_color(struct tesselator* t, uint32_t color) {
  t->color = color;
}

void tesselator_set_normal(struct tesselator* t, int8_t x, int8_t y, int8_t z) {
  t->normal[0] = x;
  t->normal[1] = y;
  t->normal[2] = z;
}

// Gives every array room for quads quads.
static void tesselator_resize(struct tesselator* t, int32_t quads) {
  t->quad_space = quads;
  size_t n = (size_t)quads;
  t->vertices = realloc(t->vertices, n * tesselator_position_bytes(t));
  CHECK_ALLOCATION_ERROR(t->vertices);
  t->colors = (uint8_t*)realloc(t->colors, n * tesselator_color_bytes);
  CHECK_ALLOCATION_ERROR(t->colors);
  if (t->has_normal) {
    t->normals = (int8_t*)realloc(t->normals, n * tesselator_normal_bytes);
    CHECK_ALLOCATION_ERROR(t->normals);
  }
  if (t->texcoords) {
    t->texcoords = (int16_t*)realloc(t->texcoords, n * tesselator_texcoord_bytes);
    CHECK_ALLOCATION_ERROR(t->texcoords);
  }
}

// Makes room for just one more quad, so it has to run before each one: with 128 of 128 used, the
// arrays grow to 256.
void tesselator_check_space(struct tesselator* t) {
  if (t->quad_count < (uint32_t)t->quad_space)
    return;
  tesselator_resize(t, t->quad_space * 2);
}

void tesselator_fit(struct tesselator* t) {
  // An empty mesh keeps its room: with a quad_space of 0, the doubling in tesselator_check_space
  // would stay at 0.
  if (t->quad_count == (uint32_t)t->quad_space || t->quad_count == 0)
    return;
  tesselator_resize(t, (int32_t)t->quad_count);
}

// The pointer holds only until the arrays are next resized, by an add that grows them or by
// tesselator_fit, and must then be fetched again. The add functions write nothing here; the caller
// fills in the 8 values of each quad.
int16_t* tesselator_texcoords(struct tesselator* t) {
  if (!t->texcoords) {
    t->texcoords = (int16_t*)calloc((size_t)t->quad_space, tesselator_texcoord_bytes);
    CHECK_ALLOCATION_ERROR(t->texcoords);
  }
  return t->texcoords;
}

// Appends one quad: the coordinates (12 of the tesselator's type), one colour and normal for
// all four vertices or one per vertex.
static void tesselator_append(struct tesselator* t, const void* coords, const uint32_t* colors,
                              const int8_t* normals) {
  // This can move the arrays, so the output pointers are worked out after it.
  tesselator_check_space(t);
  size_t quad = t->quad_count;

  uint8_t* color_out = t->colors + quad * tesselator_color_bytes;
  for (int k = 0; k < 4; k++)
    memcpy(color_out + k * 4, colors ? &colors[k] : &t->color, 4);

  if (t->has_normal) {
    int8_t* normal_out = t->normals + quad * tesselator_normal_bytes;
    for (int k = 0; k < 4; k++)
      memcpy(normal_out + k * 3, normals ? normals + k * 3 : t->normal, 3);
  }

  size_t position_bytes = tesselator_position_bytes(t);
  memcpy((uint8_t*)t->vertices + quad * position_bytes, coords, position_bytes);
  t->quad_count++;
}

// The type test keeps the copy in tesselator_append from reading 48 bytes out of a caller's 24.
void tesselator_add_quad(struct tesselator* t, const int16_t* coords) {
  if (t->vertex_type == VERTEX_SHORT)
    tesselator_append(t, coords, nullptr, nullptr);
}

void tesselator_add_quad_float(struct tesselator* t, const float* coords) {
  if (t->vertex_type == VERTEX_FLOAT)
    tesselator_append(t, coords, nullptr, nullptr);
}

void tesselator_add_quad_colored(struct tesselator* t, const int16_t* coords,
                                 const uint32_t* colors, const int8_t* normals) {
  if (t->vertex_type == VERTEX_SHORT)
    tesselator_append(t, coords, colors, normals);
}

void tesselator_add_quad_colored_float(struct tesselator* t, const float* coords,
                                       const uint32_t* colors, const int8_t* normals) {
  if (t->vertex_type == VERTEX_FLOAT)
    tesselator_append(t, coords, colors, normals);
}

const uint8_t tesselator_face_corners[6][4][3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // FACE_NEG_X
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // FACE_POS_X
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // FACE_NEG_Y
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // FACE_POS_Y
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // FACE_NEG_Z
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // FACE_POS_Z
};

// FACE_POS_X at (5, 6, 7) begins with the vertices (6, 6, 7) and (6, 7, 7). The sums are narrowed
// to 16 bits, so a coordinate plus one must not pass 32767.
void tesselator_add_cube_face(struct tesselator* t, int face, int x, int y, int z) {
  if (face < FACE_NEG_X || face > FACE_POS_Z || t->vertex_type != VERTEX_SHORT)
    return;
  // The mesh workers add millions of faces: write the quad in place.
  tesselator_check_space(t);
  size_t quad = t->quad_count;
  int16_t* out = (int16_t*)t->vertices + quad * 12;
  const uint8_t(*corners)[3] = tesselator_face_corners[face];
  for (int v = 0; v < 4; v++) {
    out[v * 3 + 0] = (int16_t)(x + corners[v][0]);
    out[v * 3 + 1] = (int16_t)(y + corners[v][1]);
    out[v * 3 + 2] = (int16_t)(z + corners[v][2]);
  }
  uint32_t* colors = (uint32_t*)(t->colors + quad * tesselator_color_bytes);
  colors[0] = colors[1] = colors[2] = colors[3] = t->color;
  if (t->has_normal) {
    int8_t* normal_out = t->normals + quad * tesselator_normal_bytes;
    for (int k = 0; k < 4; k++)
      memcpy(normal_out + k * 3, t->normal, 3);
  }
  t->quad_count++;
}

void tesselator_add_cube_face_float(struct tesselator* t, int face, float x, float y, float z,
                                    float size) {
  if (face < FACE_NEG_X || face > FACE_POS_Z)
    return;
  // Indexed by the table's 0 or 1 and then by axis: x = 1 and size = 0.5 give 1 or 1.5.
  const float corners[2][3] = {{x, y, z}, {x + size, y + size, z + size}};
  float coords[12];
  for (int v = 0; v < 4; v++)
    for (int axis = 0; axis < 3; axis++)
      coords[v * 3 + axis] = corners[tesselator_face_corners[face][v][axis]][axis];
  tesselator_add_quad_float(t, coords);
}

// The pointers are client memory, so no buffer may be bound to GL_ARRAY_BUFFER, or GL would take
// them as offsets into it. Texture coordinates are not used here.
void tesselator_draw(const struct tesselator* t, bool with_color) {
  glEnableClientState(GL_VERTEX_ARRAY);
  if (t->has_normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_BYTE, 0, t->normals);
  }
  glVertexPointer(3, t->vertex_type == VERTEX_FLOAT ? GL_FLOAT : GL_SHORT, 0, t->vertices);
  if (with_color) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, t->colors);
  }
  gl_draw_arrays(GL_QUADS, 0, (int)(t->quad_count * 4));
  if (with_color)
    glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (t->has_normal)
    glDisableClientState(GL_NORMAL_ARRAY);
}

void tesselator_upload(const struct tesselator* t, struct gl_buffer* buffer) {
  if (t->vertex_type != VERTEX_SHORT && t->vertex_type != VERTEX_FLOAT)
    return;
  // Counted in vertices, four per quad. Normals and texture coordinates are passed as null when
  // the tesselator has none.
  gl_buffer_update(buffer, t->quad_count * 4, t->vertex_type, t->colors, t->vertices, t->normals,
                   t->texcoords);
}
