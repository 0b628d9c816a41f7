#include "platform/glx.h"

#include "core/log.h"
#include "core/settings.h"

#include <GL/glew.h>
#include <cstdlib>
#include <cstring>

bool gl_buffers_usable = false;

void gl_check_version() {
  const char* version = (const char*)glGetString(GL_VERSION);
  int major = version ? atoi(version) : 0;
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
  buffer->has_color = has_color;
  buffer->has_normal = has_normal;
  if (gl_buffer_mode())
    glGenBuffers(1, &buffer->vbo);
  else
    buffer->list = glGenLists(1);
}

void gl_buffer_update(struct gl_buffer* buffer, uint32_t vertex_count, int format,
                      const void* colors, const void* positions, const void* normals) {
  uint32_t previous_capacity = buffer->capacity;
  buffer->size = vertex_count;
  if (vertex_count > buffer->capacity)
    buffer->capacity = vertex_count;

  if (gl_buffer_mode()) {
    // Positions, then colours, then normals, each block as long as this upload.
    size_t count = vertex_count;
    size_t position_bytes = count * gl_position_bytes(format);
    size_t color_bytes = buffer->has_color ? count * 4 : 0;
    size_t normal_bytes = buffer->has_normal ? count * 3 : 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->vbo);
    if (vertex_count > previous_capacity)
      glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(position_bytes + color_bytes + normal_bytes),
                   nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)position_bytes, positions);
    if (buffer->has_color)
      glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)position_bytes, (GLsizeiptr)color_bytes, colors);
    if (buffer->has_normal)
      glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(position_bytes + color_bytes),
                      (GLsizeiptr)normal_bytes, normals);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glEnableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glEnableClientState(GL_NORMAL_ARRAY);
  glNewList(buffer->list, GL_COMPILE);
  if (vertex_count > 0) {
    if (buffer->has_color)
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    glVertexPointer(3, gl_position_type(format), 0, positions);
    if (buffer->has_normal)
      glNormalPointer(GL_BYTE, 0, normals);
    glDrawArrays(gl_primitive(format), 0, (GLsizei)vertex_count);
  }
  glEndList();
  glDisableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glDisableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glDisableClientState(GL_NORMAL_ARRAY);
}

void gl_buffer_draw_ranges(const struct gl_buffer* buffer, int format, const int* first,
                           const int* count, int ranges) {
  if (!gl_buffer_mode()) {
    glCallList(buffer->list);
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
  if (buffer->has_normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_BYTE, 0, (const void*)(position_bytes + color_bytes));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (ranges == 1)
    glDrawArrays(gl_primitive(format), first[0], count[0]);
  else
    glMultiDrawArrays(gl_primitive(format), first, count, ranges);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (buffer->has_color)
    glDisableClientState(GL_COLOR_ARRAY);
  if (buffer->has_normal)
    glDisableClientState(GL_NORMAL_ARRAY);
}

void gl_buffer_draw(const struct gl_buffer* buffer, int format) {
  const int first = 0, count = (int)buffer->size;
  gl_buffer_draw_ranges(buffer, format, &first, &count, 1);
}

void gl_buffer_destroy(struct gl_buffer* buffer) {
  if (gl_buffer_mode()) {
    glDeleteBuffers(1, &buffer->vbo);
    buffer->vbo = 0;
  } else {
    glDeleteLists(buffer->list, 1);
    buffer->list = 0;
  }
}

// Compiles one stage; a failed compile is logged with the driver's message.
// The driver's message without its trailing line break.
static void gl_trim(char* message) {
  size_t length = strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' '))
    message[--length] = 0;
}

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
  GLuint vertex = vertex_source ? gl_shader_compile(GL_VERTEX_SHADER, vertex_source, "vertex") : 0;
  GLuint fragment =
      fragment_source ? gl_shader_compile(GL_FRAGMENT_SHADER, fragment_source, "fragment") : 0;
  GLuint program = glCreateProgram();
  if (vertex)
    glAttachShader(program, vertex);
  if (fragment)
    glAttachShader(program, fragment);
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
