/*
 * Bakes TrueType faces into alpha textures and draws strings from them as batches of triangles.
 * Measuring and drawing both start at font_find, which returns the cached font for the selected
 * face and size or bakes it on the spot, so they need a current GL context. font_quads turns a
 * string into placed glyph quads, which font_text_box measures and font_render collects in two
 * shared scratch arrays. font_init must run first, since it allocates those arrays and creates the
 * cache.
 */
#include "font.h"

#include "file.h"
#include "list.h"
#include "log.h"

#include <GL/glew.h>
#include <cstdlib>
#include <cstring>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

enum {
  FONT_FIRST_CHAR = 31,
  FONT_CHARS = 224,
  // Each scratch array holds 4096 int16: 12 per glyph (two triangles of 2 values).
  FONT_SCRATCH_VALUES = 4096,
  // 4096 / 12 rounds down to 341 glyphs, which fill 4092 values of each array.
  FONT_BATCH_GLYPHS = FONT_SCRATCH_VALUES / 12,
};

static int font_selected = FONT_FIXEDSYS;
static struct list font_list;
static int16_t* font_positions;
static int16_t* font_coords;

static const char* const font_paths[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};

void font_init() {
  font_positions = (int16_t*)malloc(FONT_SCRATCH_VALUES * sizeof(int16_t));
  CHECK_ALLOCATION_ERROR(font_positions);
  font_coords = (int16_t*)malloc(FONT_SCRATCH_VALUES * sizeof(int16_t));
  CHECK_ALLOCATION_ERROR(font_coords);
  list_create(&font_list, sizeof(struct font));
}

void font_select(int face) {
  font_selected = face;
}

// The size is scaled before the lookup, so for the terminal face a request for 16 is cached and
// baked as 24. The first request for a size loads the file and uploads a texture; later ones just
// search the list.
struct font* font_find(float size) {
  if (font_selected != FONT_FIXEDSYS && font_selected != FONT_TERMINAL)
    return nullptr;
  if (font_selected == FONT_TERMINAL)
    size *= 1.5F;
  for (int k = 0; k < list_size(&font_list); k++) {
    struct font* f = (struct font*)list_get(&font_list, k);
    // The sizes are compared exactly, so even slightly different sizes get a texture each.
    if (f->size == size && f->type == font_selected)
      return f;
  }

  size_t file_length = 0;
  unsigned char* file = file_load(font_paths[font_selected], &file_length);
  stbtt_bakedchar* glyphs = (stbtt_bakedchar*)malloc(sizeof(stbtt_bakedchar) * FONT_CHARS);
  CHECK_ALLOCATION_ERROR(glyphs);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  int width = 64, height = 64;
  uint8_t* bitmap = nullptr;
  // Bakes again into a larger bitmap until all characters fit, which stb reports with a positive
  // result. Height doubles first, then width: 64x64, 64x128, 128x128. At the GL size limit the
  // loop ends with whatever fitted.
  for (;;) {
    bitmap = (uint8_t*)realloc(bitmap, (size_t)width * (size_t)height);
    CHECK_ALLOCATION_ERROR(bitmap);
    int result = stbtt_BakeFontBitmap(file, 0, size, bitmap, width, height, FONT_FIRST_CHAR,
                                      FONT_CHARS, glyphs);
    if (result > 0 || (width >= max_size && height >= max_size))
      break;
    if (width < height)
      width *= 2;
    else
      height *= 2;
  }
  log_info("font texsize: %i:%ipx [size %f] type: %i", width, height, size, font_selected);

  struct font f = {};
  f.glyphs = glyphs;
  f.type = font_selected;
  f.width = width;
  f.height = height;
  f.size = size;
  glGenTextures(1, &f.texture_id);
  glBindTexture(GL_TEXTURE_2D, f.texture_id);
  // The bitmap is one byte per pixel with no padding between rows. GL's default alignment of 4 is
  // put back after the upload so that other uploads are not affected.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  free(bitmap);
  free(file);
  return (struct font*)list_add(&font_list, &f);
}

// Only bytes 31 to 127 have glyphs; the rest neither draw nor move the pen.
static bool font_has_glyph(char c) {
  // The signed cast makes bytes from 128 up negative, so they fail the test whether or not plain
  // char is signed. This also keeps the glyph index, byte minus 31, from going below zero.
  return (signed char)c > 30;
}

// Lays the text out from (x, y), the first line's top, and hands each glyph's quad in
// window pixels (y up) to fn.
template <typename F>
static void font_quads(const struct font* f, float x, float y, float size, const char* text, F fn) {
  // The pen runs along the baseline, taken as three quarters of the size below the line's top: 12
  // pixels for size 16. It is counted downwards from 0, and y is brought in when the quad is
  // flipped.
  float pen_x = x, pen_y = size * 0.75F;
  for (const char* c = text; *c; c++) {
    if (*c == '\n') {
      pen_x = x;
      pen_y += size;
      continue;
    }
    if (!font_has_glyph(*c))
      continue;
    stbtt_aligned_quad q;
    stbtt_GetBakedQuad((stbtt_bakedchar*)f->glyphs, f->width, f->height,
                       (unsigned char)*c - FONT_FIRST_CHAR, &pen_x, &pen_y, &q, 1);
    // stb's y grows downwards and the window's upwards. With y = 100, a glyph top 2 pixels below
    // the line's top becomes 98. Afterwards y0 is the upper edge and the larger value, which
    // font_text_box and font_render rely on.
    q.y0 = y - q.y0;
    q.y1 = y - q.y1;
    fn(q);
  }
}

// The pen's advance over a glyph.
static float font_advance(const struct font* f, char c) {
  // The pen starts at zero, so the x that stb leaves behind is the advance alone.
  float x = 0, y = 0;
  stbtt_aligned_quad q;
  stbtt_GetBakedQuad((stbtt_bakedchar*)f->glyphs, f->width, f->height,
                     (unsigned char)c - FONT_FIRST_CHAR, &x, &y, &q, 1);
  return x;
}

// The width of the widest line, since each newline restarts the count, plus an eighth of the size
// as a margin: 2 pixels for size 16. An empty string therefore still has the margin as its width,
// while a null text gives 0.
float font_text_width(float size, const char* text) {
  struct font* f = font_find(size);
  if (!f || !text)
    return 0;
  float x = 0, widest = 0;
  for (const char* c = text; *c; c++) {
    if (*c == '\n') {
      widest = x > widest ? x : widest;
      x = 0;
    } else if (font_has_glyph(*c)) {
      x += font_advance(f, *c);
    }
  }
  return (x > widest ? x : widest) + size * 0.125F;
}

// Counts the bytes of the first line that fit in width, starting from the same margin that
// font_text_width adds. Bytes without a glyph are counted but take no room, and the glyph that
// would overrun is left out.
size_t font_text_fit(float size, const char* text, float width) {
  struct font* f = font_find(size);
  if (!f || !text)
    return 0;
  float x = size * 0.125F;
  size_t n = 0;
  for (; text[n] && text[n] != '\n'; n++) {
    if (!font_has_glyph(text[n]))
      continue;
    x += font_advance(f, text[n]);
    if (x > width)
      break;
  }
  return n;
}

int font_shadow_offset(float size) {
  return size < 52 ? 1 : 2;
}

// Fills box as left, bottom, right, top, with y up. When no glyph has a visible area it returns
// false and leaves box unwritten, so the result must be checked first.
bool font_text_box(float x, float y, float size, const char* text, bool shadow, float box[4]) {
  struct font* f = font_find(size);
  if (!f || !text)
    return false;
  bool any = false;
  font_quads(f, x, y, size, text, [&](const stbtt_aligned_quad& q) {
    if (q.x1 <= q.x0 || q.y0 <= q.y1)
      return; // a blank glyph such as the space
    if (!any) {
      box[0] = q.x0, box[1] = q.y1, box[2] = q.x1, box[3] = q.y0;
      any = true;
    }
    box[0] = q.x0 < box[0] ? q.x0 : box[0];
    box[1] = q.y1 < box[1] ? q.y1 : box[1];
    box[2] = q.x1 > box[2] ? q.x1 : box[2];
    box[3] = q.y0 > box[3] ? q.y0 : box[3];
  });
  // The shadow falls to the right and down, so just the right and bottom edges move.
  if (any && shadow) {
    box[2] += (float)font_shadow_offset(size);
    box[1] -= (float)font_shadow_offset(size);
  }
  return any;
}

static void font_flush(const struct font* f, int glyphs) {
  if (glyphs == 0)
    return;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Texture coordinates are stored as shorts multiplied by 8192, and the texture matrix scales
  // them back: 0.5 is stored as 4096 and read as 0.5 again.
  glScalef(1.0F / 8192.0F, 1.0F / 8192.0F, 1.0F);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, f->texture_id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_SHORT, 0, font_positions);
  glTexCoordPointer(2, GL_SHORT, 0, font_coords);
  glDrawArrays(GL_TRIANGLES, 0, glyphs * 6);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  // The texture matrix is still the selected one here, so this clears the scale before the
  // modelview matrix is selected again.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// The batched glyphs, first as a dark copy moved by offset pixels down and to the right when
// offset is above 0, then in the current colour.
static void font_flush_shadowed(const struct font* f, int glyphs, int offset) {
  if (offset > 0 && glyphs > 0) {
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    auto shift = [&](int dx, int dy) {
      for (int k = 0; k < glyphs * 12; k += 2) {
        font_positions[k] = (int16_t)(font_positions[k] + dx);
        font_positions[k + 1] = (int16_t)(font_positions[k + 1] + dy);
      }
    };
    shift(offset, -offset);
    // The shadow takes 0.85 of the text's own alpha, so it fades together with the text.
    glColor4f(0, 0, 0, color[3] * 0.85F);
    font_flush(f, glyphs);
    // Whole-pixel offsets undo exactly, so the glyphs return to their places for the coloured
    // pass.
    shift(-offset, offset);
    glColor4fv(color);
  }
  font_flush(f, glyphs);
}

static void font_render(float x, float y, float size, const char* text, int shadow) {
  struct font* f = font_find(size);
  if (!f || !text)
    return;
  int glyphs = 0;
  font_quads(f, x, y, size, text, [&](const stbtt_aligned_quad& q) {
    // A long text is drawn in several batches of what the scratch arrays hold.
    if (glyphs == FONT_BATCH_GLYPHS) {
      font_flush_shadowed(f, glyphs, shadow);
      glyphs = 0;
    }
    // Two triangles per glyph, each corner being x, y, s, t. The top edge y0 goes with t0 and the
    // bottom edge y1 with t1.
    const float corners[6][4] = {{q.x0, q.y1, q.s0, q.t1}, {q.x1, q.y1, q.s1, q.t1},
                                 {q.x1, q.y0, q.s1, q.t0}, {q.x0, q.y1, q.s0, q.t1},
                                 {q.x1, q.y0, q.s1, q.t0}, {q.x0, q.y0, q.s0, q.t0}};
    int16_t* positions = font_positions + glyphs * 12;
    int16_t* coords = font_coords + glyphs * 12;
    for (int v = 0; v < 6; v++) {
      positions[v * 2] = (int16_t)corners[v][0];
      positions[v * 2 + 1] = (int16_t)corners[v][1];
      coords[v * 2] = (int16_t)(corners[v][2] * 8192.0F);
      coords[v * 2 + 1] = (int16_t)(corners[v][3] * 8192.0F);
    }
    glyphs++;
  });
  // Draws the last, partly filled batch; with no glyphs left it does nothing.
  font_flush_shadowed(f, glyphs, shadow);
}

void font_draw(float x, float y, float size, const char* text) {
  font_render(x, y, size, text, 0);
}

void font_draw_shadowed(float x, float y, float size, const char* text) {
  font_render(x, y, size, text, font_shadow_offset(size));
}

void font_draw_centered(float x, float y, float size, const char* text) {
  font_draw(x - font_text_width(size, text) / 2, y, size, text);
}

// Needs the GL context that owns the textures. Pointers obtained from font_find must not be used
// afterwards, because their glyph tables are freed here.
void font_reset() {
  for (int k = 0; k < list_size(&font_list); k++) {
    struct font* f = (struct font*)list_get(&font_list, k);
    glDeleteTextures(1, &f->texture_id);
    free(f->glyphs);
  }
  if (list_size(&font_list) > 0)
    list_clear(&font_list);
}
