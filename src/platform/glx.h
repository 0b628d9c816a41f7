// GL helpers: meshes kept on the GPU side as display lists or buffer objects, the GL version
// check that picks between them, and shader programs.
#pragma once

#include <cstdint>

// Vertex formats of the meshes: positions of 3 int16 or 3 floats, drawn as quads or points.
enum { VERTEX_SHORT = 0, VERTEX_FLOAT = 1, VERTEX_FLOAT_POINTS = 2 };

struct gl_buffer {
  uint32_t list;     // display-list name (display-list mode)
  uint32_t vbo;      // buffer-object name (buffer mode)
  uint32_t size;     // vertices in the last upload
  uint32_t capacity; // the most vertices ever uploaded: the buffer object's storage
  uint32_t bytes;    // the buffer object's storage
  uint8_t has_normal;
  uint8_t has_color;
  uint8_t has_texcoord; // the last upload had texture coordinates
};

// Buffer objects and occlusion queries may be used: set by gl_check_version.
extern bool gl_buffers_usable;
extern bool gl_queries_usable;

// Buffer objects are usable with GL 2 or later (and their entry points loaded); occlusion
// queries with GL 1.5 or ARB_occlusion_query and a sample counter of at least one bit.
void gl_check_version();
// Buffer mode when gl_buffers_usable and not settings.force_displaylist, else display lists;
// the buffer stays what it was made as until it is destroyed.
void gl_buffer_create(struct gl_buffer* buffer, bool has_color, bool has_normal);
// Replaces the contents: positions in the format, RGBA byte colours and signed-byte normals
// (each used only when the buffer has them), and int16 (s, t) pairs for texture unit 0 when
// texcoords is not null (scaled by the texture matrix).
void gl_buffer_update(struct gl_buffer* buffer, uint32_t vertex_count, int format,
                      const void* colors, const void* positions, const void* normals,
                      const void* texcoords = nullptr);
// Draws the last upload, in the format it was given.
void gl_buffer_draw(const struct gl_buffer* buffer, int format);
// Draws only the given vertex ranges of the last upload; a display list is drawn whole.
void gl_buffer_draw_ranges(const struct gl_buffer* buffer, int format, const int* first,
                           const int* count, int ranges);
void gl_buffer_destroy(struct gl_buffer* buffer);
// What was drawn since the counts were last cleared (by their reader): draw calls, each range
// of a multiple draw and each display list counted as one, their vertices, and of those the
// vertices of quads.
struct gl_draw_counts {
  uint64_t draws;
  uint64_t vertices;
  uint64_t quad_vertices;
  uint64_t flushes; // the flushes after gl_flush_vertices
  uint64_t waited;  // of those, the ones that found the part before them drawn
};
// The GL is flushed each time this many vertices (0: never) have been drawn since its last
// flush. Mesa's software rasteriser starts on a frame only at a flush: given in parts, the
// frame's first part is drawn by its threads while the rest is still being submitted. A part
// is flushed only once the one before it is drawn, which bounds the rasteriser's memory.
extern uint32_t gl_flush_vertices;
// The counts since the last call, which starts them (and the vertices toward a flush) again
// from 0.
struct gl_draw_counts gl_draw_counts_take();
// glDrawArrays, counted: every draw of the program goes through here or the
// buffer draws above.
void gl_draw_arrays(unsigned int mode, int first, int count);
// Occlusion queries (only while gl_queries_usable): names made and freed, and one query at a
// time asking whether samples pass the depth test between begin and end.
void gl_query_create(uint32_t* ids, int count);
void gl_query_destroy(uint32_t* ids, int count);
void gl_query_begin(uint32_t id);
void gl_query_end();
// 0 when no sample passed, more when some did (a count, or 1); -1 while the answer is not
// there yet, unless wait (then the GL finishes the query's drawing first), or when the query
// never ran.
int64_t gl_query_result(uint32_t id, bool wait);
// Either source may be null. Returns the linked program, or 0 without shader support;
// compile and link errors are logged.
unsigned int gl_shader_create(const char* vertex_source, const char* fragment_source);
