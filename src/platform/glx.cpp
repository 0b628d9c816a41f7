#include "platform/glx.h"

#include "core/log.h"
#include "core/settings.h"

#include <GL/glew.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool gl_buffers_usable = false;
bool gl_queries_usable = false;

// The query entry points in use: GL 1.5's own, or the ARB extension's.
static PFNGLGENQUERIESPROC gl_gen_queries;
static PFNGLDELETEQUERIESPROC gl_delete_queries;
static PFNGLBEGINQUERYPROC gl_begin_query;
static PFNGLENDQUERYPROC gl_end_query;
static PFNGLGETQUERYIVPROC gl_get_queryiv;
static PFNGLGETQUERYOBJECTUIVPROC gl_get_query_objectuiv;
// What a query counts: whether any sample passed where the GL can say just that (Mesa's
// software rasteriser answers it far faster than a count), else the samples.
static GLenum gl_query_target = GL_SAMPLES_PASSED;

// Takes all six entry points from one family, core or ARB. An unknown version arrives as 0.0,
// which leaves the extension as the one way in.
static void gl_check_queries(int major, int minor) {
  gl_queries_usable = false;
  if (major > 1 || (major == 1 && minor >= 5)) {
    gl_gen_queries = glGenQueries;
    gl_delete_queries = glDeleteQueries;
    gl_begin_query = glBeginQuery;
    gl_end_query = glEndQuery;
    gl_get_queryiv = glGetQueryiv;
    gl_get_query_objectuiv = glGetQueryObjectuiv;
  } else if (GLEW_ARB_occlusion_query) {
    gl_gen_queries = glGenQueriesARB;
    gl_delete_queries = glDeleteQueriesARB;
    gl_begin_query = glBeginQueryARB;
    gl_end_query = glEndQueryARB;
    gl_get_queryiv = glGetQueryivARB;
    gl_get_query_objectuiv = glGetQueryObjectuivARB;
  } else {
    return;
  }
  if (!(gl_gen_queries && gl_delete_queries && gl_begin_query && gl_end_query && gl_get_queryiv &&
        gl_get_query_objectuiv))
    return;
  bool any = major > 3 || (major == 3 && minor >= 3) || GLEW_ARB_occlusion_query2;
  gl_query_target = any ? GL_ANY_SAMPLES_PASSED : GL_SAMPLES_PASSED;
  // A counter of no bits answers nothing (the yes-or-no query needs no bits).
  GLint bits = 0;
  if (!any)
    gl_get_queryiv(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
  gl_queries_usable = any || bits > 0;
}

void gl_check_version() {
  const char* version = (const char*)glGetString(GL_VERSION);
  int major = 0, minor = 0;
  // A version string starts with its numbers: "2.1 Mesa" gives 2 and 1, so both features can be
  // on, while "1.5.0" allows queries but keeps meshes in display lists. A null or unreadable
  // string counts as 0.0.
  if (version && sscanf(version, "%d.%d", &major, &minor) < 1)
    major = 0;
  gl_check_queries(major, minor);
  gl_buffers_usable = major > 1;
  // Without the extension loader's entry points, buffer objects would call through null.
  if (gl_buffers_usable &&
      !(glGenBuffers && glBindBuffer && glBufferData && glBufferSubData && glDeleteBuffers)) {
    log_warn("GL %d without buffer object functions, using display lists", major);
    gl_buffers_usable = false;
  }
}

static bool gl_buffer_mode() {
  return gl_buffers_usable && !settings.force_displaylist;
}

// A buffer keeps the kind it was made as, so that one made before a change of
// settings.force_displaylist is still updated, drawn and freed as what it is.
static bool gl_buffer_is_object(const struct gl_buffer* buffer) {
  return buffer->vbo != 0;
}

// Bytes per vertex position: 6 for shorts, 12 for both float formats. The offsets of colours and
// normals are built from this, so upload and draw must agree on the format.
static uint32_t gl_position_bytes(int format) {
  return format == VERTEX_SHORT ? 3 * sizeof(int16_t) : 3 * sizeof(float);
}

static GLenum gl_position_type(int format) {
  return format == VERTEX_SHORT ? GL_SHORT : GL_FLOAT;
}

static GLenum gl_primitive(int format) {
  return format == VERTEX_FLOAT_POINTS ? GL_POINTS : GL_QUADS;
}

void gl_buffer_create(struct gl_buffer* buffer, bool has_color, bool has_normal) {
  buffer->list = 0;
  buffer->vbo = 0;
  buffer->size = 0;
  buffer->capacity = 0;
  buffer->bytes = 0;
  buffer->has_texcoord = 0;
  buffer->has_color = has_color;
  buffer->has_normal = has_normal;
  if (gl_buffer_mode())
    glGenBuffers(1, &buffer->vbo);
  else
    buffer->list = glGenLists(1);
}

void gl_buffer_update(struct gl_buffer* buffer, uint32_t vertex_count, int format,
                      const void* colors, const void* positions, const void* normals,
                      const void* texcoords) {
  buffer->size = vertex_count;
  if (vertex_count > buffer->capacity)
    buffer->capacity = vertex_count;
  buffer->has_texcoord = texcoords != nullptr;

  if (gl_buffer_is_object(buffer)) {
    // Positions, then colours, then normals, then texture coordinates, each block as long as
    // this upload.
    size_t count = vertex_count;
    size_t position_bytes = count * gl_position_bytes(format);
    size_t color_bytes = buffer->has_color ? count * 4 : 0;
    size_t normal_bytes = buffer->has_normal ? count * 3 : 0;
    size_t texcoord_bytes = texcoords ? count * 2 * sizeof(int16_t) : 0;
    size_t total = position_bytes + color_bytes + normal_bytes + texcoord_bytes;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->vbo);
    // Storage grows with the meshes, and shrinks when one takes far less than it has.
    if (total > buffer->bytes || total < buffer->bytes / 4) {
      glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)total, nullptr, GL_STATIC_DRAW);
      buffer->bytes = (uint32_t)total;
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)position_bytes, positions);
    if (buffer->has_color)
      glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)position_bytes, (GLsizeiptr)color_bytes, colors);
    if (buffer->has_normal)
      glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(position_bytes + color_bytes),
                      (GLsizeiptr)normal_bytes, normals);
    if (texcoords)
      glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(position_bytes + color_bytes + normal_bytes),
                      (GLsizeiptr)texcoord_bytes, texcoords);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glEnableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glEnableClientState(GL_NORMAL_ARRAY);
  if (texcoords)
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glNewList(buffer->list, GL_COMPILE);
  if (vertex_count > 0) {
    if (buffer->has_color)
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    glVertexPointer(3, gl_position_type(format), 0, positions);
    if (buffer->has_normal)
      glNormalPointer(GL_BYTE, 0, normals);
    if (texcoords)
      glTexCoordPointer(2, GL_SHORT, 0, texcoords);
    glDrawArrays(gl_primitive(format), 0, (GLsizei)vertex_count);
  }
  glEndList();
  glDisableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glDisableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glDisableClientState(GL_NORMAL_ARRAY);
  if (texcoords)
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

static struct gl_draw_counts gl_drawn = {};
// About 3,000 quads: on a hilly map a first-person frame comes in three parts, a frame from
// above in six. Smaller parts drew no faster and held more of Mesa's memory.
uint32_t gl_flush_vertices = 12000;
static uint64_t gl_unflushed = 0;

struct gl_draw_counts gl_draw_counts_take() {
  struct gl_draw_counts counts = gl_drawn;
  gl_drawn = {};
  gl_unflushed = 0;
  return counts;
}

// The fence after the last part flushed; null before the first or without fences.
static GLsync gl_part_fence = nullptr;
// How long a part waits for the one before it at most, in nanoseconds.
static const GLuint64 GL_PART_WAIT_NS = 100000000;

// Flushes the part drawn since the last flush, once the part before it is drawn: so the
// software rasteriser holds the binned triangles of at most two parts at a time rather than
// of a whole frame, while it still draws one part as the next is submitted.
static void gl_flush_part() {
  if (!glFenceSync) {
    glFlush();
    return;
  }
  // A fence of another context (the tests make several) is not this one's.
  if (gl_part_fence && glIsSync(gl_part_fence)) {
    if (glClientWaitSync(gl_part_fence, 0, GL_PART_WAIT_NS) != GL_TIMEOUT_EXPIRED)
      gl_drawn.waited++;
    glDeleteSync(gl_part_fence);
  }
  gl_part_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

static void gl_count(unsigned int mode, uint64_t vertices, uint64_t draws) {
  gl_drawn.draws += draws;
  gl_drawn.vertices += vertices;
  if (mode == GL_QUADS)
    gl_drawn.quad_vertices += vertices;
  gl_unflushed += vertices;
  if (gl_flush_vertices && gl_unflushed >= gl_flush_vertices) {
    gl_flush_part();
    gl_unflushed = 0;
    gl_drawn.flushes++;
  }
}

void gl_draw_arrays(unsigned int mode, int first, int count) {
  glDrawArrays(mode, first, count);
  gl_count(mode, (uint64_t)count, 1);
}

void gl_buffer_draw_ranges(const struct gl_buffer* buffer, int format, const int* first,
                           const int* count, int ranges) {
  if (!gl_buffer_is_object(buffer)) {
    glCallList(buffer->list);
    gl_count(gl_primitive(format), buffer->size, 1);
    return;
  }
  size_t position_bytes = (size_t)buffer->size * gl_position_bytes(format);
  size_t color_bytes = buffer->has_color ? (size_t)buffer->size * 4 : 0;
  glEnableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, buffer->vbo);
  glVertexPointer(3, gl_position_type(format), 0, nullptr);
  if (buffer->has_color) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, (const void*)position_bytes);
  }
  size_t normal_bytes = buffer->has_normal ? (size_t)buffer->size * 3 : 0;
  if (buffer->has_normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_BYTE, 0, (const void*)(position_bytes + color_bytes));
  }
  if (buffer->has_texcoord) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, (const void*)(position_bytes + color_bytes + normal_bytes));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (ranges == 1) {
    gl_draw_arrays(gl_primitive(format), first[0], count[0]);
  } else {
    glMultiDrawArrays(gl_primitive(format), first, count, ranges);
    uint64_t vertices = 0;
    for (int k = 0; k < ranges; k++)
      vertices += (uint64_t)count[k];
    gl_count(gl_primitive(format), vertices, (uint64_t)ranges);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glDisableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glDisableClientState(GL_NORMAL_ARRAY);
  if (buffer->has_texcoord)
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void gl_buffer_draw(const struct gl_buffer* buffer, int format) {
  const int first = 0, count = (int)buffer->size;
  gl_buffer_draw_ranges(buffer, format, &first, &count, 1);
}

void gl_buffer_destroy(struct gl_buffer* buffer) {
  if (gl_buffer_is_object(buffer)) {
    glDeleteBuffers(1, &buffer->vbo);
    buffer->vbo = 0;
  } else {
    glDeleteLists(buffer->list, 1);
    buffer->list = 0;
  }
}

void gl_query_create(uint32_t* ids, int count) {
  gl_gen_queries(count, ids);
}

void gl_query_destroy(uint32_t* ids, int count) {
  gl_delete_queries(count, ids);
  memset(ids, 0, sizeof(*ids) * (size_t)count);
}

void gl_query_begin(uint32_t id) {
  gl_begin_query(gl_query_target, id);
}

void gl_query_end() {
  gl_end_query(gl_query_target);
}

int64_t gl_query_result(uint32_t id, bool wait) {
  // The values stay as set when the name holds no query that ran (the call then fails).
  GLuint available = 0, samples = 0;
  gl_get_query_objectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
  // An unfinished query returns here unless wait is set, since asking for GL_QUERY_RESULT blocks
  // until the result exists.
  if (!available && !wait)
    return -1;
  // The largest unsigned value marks a failed call, which keeps it distinct from 0, the answer
  // when no sample passed.
  samples = (GLuint)-1;
  gl_get_query_objectuiv(id, GL_QUERY_RESULT, &samples);
  return samples == (GLuint)-1 ? -1 : (int64_t)samples;
}

// The driver's message without its trailing line break.
static void gl_trim(char* message) {
  size_t length = strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' '))
    message[--length] = 0;
}

// Compiles one stage; a failed compile is logged with the driver's message.
static GLuint gl_shader_compile(GLenum stage, const char* source, const char* stage_name) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    char message[1024] = "";
    glGetShaderInfoLog(shader, sizeof(message), nullptr, message);
    gl_trim(message);
    log_error("Could not compile the %s shader: %s", stage_name, message);
  }
  return shader;
}

unsigned int gl_shader_create(const char* vertex_source, const char* fragment_source) {
  if (!(glCreateShader && glShaderSource && glCompileShader && glGetShaderiv &&
        glGetShaderInfoLog && glCreateProgram && glAttachShader && glLinkProgram &&
        glGetProgramiv && glGetProgramInfoLog)) {
    log_error("No shader support in this GL");
    return 0;
  }
  // A null source leaves that stage out of the program, and name 0 marks it as nothing to attach.
  GLuint vertex = vertex_source ? gl_shader_compile(GL_VERTEX_SHADER, vertex_source, "vertex") : 0;
  GLuint fragment =
      fragment_source ? gl_shader_compile(GL_FRAGMENT_SHADER, fragment_source, "fragment") : 0;
  GLuint program = glCreateProgram();
  if (vertex)
    glAttachShader(program, vertex);
  if (fragment)
    glAttachShader(program, fragment);
  // Linking goes ahead after a failed compile, in which case it fails as well and both messages
  // are logged.
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char message[1024] = "";
    glGetProgramInfoLog(program, sizeof(message), nullptr, message);
    gl_trim(message);
    log_error("Could not link the shader program: %s", message);
  }
  return program;
}
