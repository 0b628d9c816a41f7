// Quads collected on the CPU in parallel arrays of positions, RGBA colours and optional
// normals and texture coordinates, drawn from memory or uploaded into a gl_buffer. One thread at a
// time.
#pragma once

#include "platform/glx.h"

#include <cstdint>

// Faces of a cube (Y is up), each wound counter-clockwise seen from outside.
enum { FACE_NEG_X, FACE_POS_X, FACE_NEG_Y, FACE_POS_Y, FACE_NEG_Z, FACE_POS_Z };
// The four vertices of each face in order: per axis, 0 takes the minimum corner, 1 the maximum.
extern const uint8_t tesselator_face_corners[6][4][3];

struct tesselator {
  void* vertices;     // 4 vertices per quad of 3 int16 (VERTEX_SHORT) or 3 floats (VERTEX_FLOAT)
  int8_t* normals;    // 4 vertices per quad of 3 signed bytes, or null without normals
  uint8_t* colors;    // 4 vertices per quad of red, green, blue, alpha
  int16_t* texcoords; // 4 vertices per quad of s and t, or null until tesselator_texcoords
  uint32_t quad_count;
  int32_t quad_space; // quads the arrays have room for
  int32_t has_normal;
  uint32_t color;   // for the following quads; red in the low byte
  int8_t normal[3]; // for the following quads
  int32_t vertex_type;
};

void tesselator_create(struct tesselator* t, int vertex_type, bool has_normal);
// Starts a new mesh in the same storage.
void tesselator_clear(struct tesselator* t);
void tesselator_free(struct tesselator* t);
void tesselator_set_color(struct tesselator* t, uint32_t color);
void tesselator_set_normal(struct tesselator* t, int8_t x, int8_t y, int8_t z);
// Doubles the arrays when they are full.
void tesselator_check_space(struct tesselator* t);
// Gives back the room the arrays have beyond the quads.
void tesselator_fit(struct tesselator* t);
// The add operations of one vertex type add nothing to a tesselator of the other.
void tesselator_add_quad(struct tesselator* t, const int16_t* coords);
void tesselator_add_quad_float(struct tesselator* t, const float* coords);
// Per-vertex colours and normals (3 per vertex; ignored without normals).
void tesselator_add_quad_colored(struct tesselator* t, const int16_t* coords,
                                 const uint32_t* colors, const int8_t* normals);
void tesselator_add_quad_colored_float(struct tesselator* t, const float* coords,
                                       const uint32_t* colors, const int8_t* normals);
// The face of the unit cube at the minimum corner (x, y, z); another face value adds nothing.
void tesselator_add_cube_face(struct tesselator* t, int face, int x, int y, int z);
void tesselator_add_cube_face_float(struct tesselator* t, int face, float x, float y, float z,
                                    float size);
// Draws from client memory; without colours the current GL colour applies.
void tesselator_draw(const struct tesselator* t, bool with_color);
// The quads' texture coordinates, made (all zero) on first use; from then on they grow with the
// other arrays, and the room they gain is not cleared.
int16_t* tesselator_texcoords(struct tesselator* t);
void tesselator_upload(const struct tesselator* t, struct gl_buffer* buffer);
