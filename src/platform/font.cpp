#include "platform/font.h"

#include "core/file.h"
#include "core/list.h"
#include "core/log.h"
#include "platform/glx.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

enum {
  FONT_FIRST_CHAR = 31,
  FONT_CHARS = 224,
  // Each scratch array holds 4096 int16: 12 per glyph (two triangles of 2 values).
  FONT_SCRATCH_VALUES = 4096,
  FONT_BATCH_GLYPHS = FONT_SCRATCH_VALUES / 12,
};
// Far more than any font of the game: a TrueType file's offsets reach 4 GiB.
static const size_t FONT_FILE_MAX = 64u << 20;

/* The check of a file before stb_truetype reads it: stb_truetype trusts every offset and
   count of the file, so each one it follows while baking is verified to stay inside the file
   (and each glyph inside its own bytes). */

namespace {

struct font_reader {
  const uint8_t* data;
  size_t size;
};

// The byte range [offset, offset + length) lies inside the file.
bool inside(const font_reader* r, size_t offset, size_t length) {
  return offset <= r->size && length <= r->size - offset;
}

uint16_t u16(const uint8_t* p) {
  return (uint16_t)(p[0] << 8 | p[1]);
}

int16_t s16(const uint8_t* p) {
  return (int16_t)u16(p);
}

uint32_t u32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

struct font_table {
  size_t offset, length; // length 0: absent
};

struct font_tables {
  font_table cmap, head, hhea, hmtx, loca, glyf, maxp;
};

const char* font_check_directory(const font_reader* r, font_tables* t) {
  if (r->size < 12)
    return "shorter than a font's offset table";
  uint32_t version = u32(r->data);
  if (version != 0x00010000 && memcmp(r->data, "true", 4) != 0)
    return "not a TrueType font";
  size_t count = u16(r->data + 4);
  if (!inside(r, 12, count * 16))
    return "its table directory runs past the end of the file";
  struct {
    const char* tag;
    font_table* table;
  } wanted[] = {{"cmap", &t->cmap}, {"head", &t->head}, {"hhea", &t->hhea}, {"hmtx", &t->hmtx},
                {"loca", &t->loca}, {"glyf", &t->glyf}, {"maxp", &t->maxp}};
  for (size_t k = 0; k < count; k++) {
    const uint8_t* record = r->data + 12 + k * 16;
    size_t offset = u32(record + 8), length = u32(record + 12);
    // The reader takes an offset of 0 for a missing table.
    if (offset == 0 || !inside(r, offset, length))
      return "a table runs past the end of the file";
    // The reader takes the first record of a tag.
    for (auto& w : wanted)
      if (!memcmp(record, w.tag, 4) && w.table->length == 0)
        *w.table = {offset, length};
  }
  for (auto& w : wanted)
    if (w.table->length == 0)
      return "a table the glyphs need is missing or empty";
  return nullptr;
}

// One cmap subtable of a format the reader knows, whole inside the cmap table.
bool font_check_cmap_subtable(const font_reader* r, const font_table* cmap, size_t at) {
  const uint8_t* p = r->data + at;
  size_t room = cmap->offset + cmap->length - at;
  if (room < 4)
    return false;
  switch (u16(p)) {
  case 0: {
    // The reader looks characters up as far as the length the subtable gives.
    size_t length = u16(p + 2);
    return length >= 6 && length <= room;
  }
  case 6:
    return room >= 10 && room >= 10 + 2 * (size_t)u16(p + 8);
  case 12:
  case 13:
    return room >= 16 && (room - 16) / 12 >= u32(p + 12);
  case 4: {
    if (room < 14)
      return false;
    size_t segments = u16(p + 6) / 2, search = u16(p + 8), selector = u16(p + 10);
    // The reader's binary search trusts these three, so they must be the ones the count gives.
    size_t power = 1, log = 0;
    while (power * 2 <= segments)
      power *= 2, log++;
    if (segments == 0 || search != 2 * power || selector != log ||
        u16(p + 12) != 2 * segments - search)
      return false;
    // End codes, a pad, start codes, deltas and range offsets.
    if ((room - 16) / 8 < segments)
      return false;
    for (size_t s = 0; s < segments; s++) {
      size_t end = u16(p + 14 + 2 * s), start = u16(p + 16 + 2 * segments + 2 * s);
      size_t range_at = 16 + 6 * segments + 2 * s, range = u16(p + range_at);
      if (start > end)
        return false;
      // A range offset points, from its own place, at the glyph ids of the segment.
      if (range != 0 && range_at + range + 2 * (end - start + 1) > room)
        return false;
    }
    return true;
  }
  default:
    return false; // the reader would stop on it
  }
}

const char* font_check_cmap(const font_reader* r, const font_table* cmap) {
  if (cmap->length < 4)
    return "its character map is cut short";
  size_t count = u16(r->data + cmap->offset + 2);
  if ((cmap->length - 4) / 8 < count)
    return "its character map is cut short";
  bool any = false;
  for (size_t k = 0; k < count; k++) {
    const uint8_t* record = r->data + cmap->offset + 4 + k * 8;
    int platform = u16(record), encoding = u16(record + 2);
    // The encodings the reader picks: Unicode, and Microsoft's Unicode BMP and full sets.
    if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10)))
      continue;
    size_t at = u32(record + 4);
    if (at >= cmap->length || !font_check_cmap_subtable(r, cmap, cmap->offset + at))
      return "a character map subtable is damaged";
    any = true;
  }
  return any ? nullptr : "it has no Unicode character map";
}

// The number of bytes a simple glyph's outline takes, or 0 when it does not fit in length;
// extent receives the farthest any of its points lies from the origin along either axis.
size_t font_simple_glyph_size(const uint8_t* g, size_t length, int contours, double* extent) {
  size_t at = 10 + 2 * (size_t)contours;
  if (length < at + 2)
    return 0;
  size_t points = (size_t)u16(g + at - 2) + 1;
  at += 2 + u16(g + at);
  // Flags, each perhaps repeated, then the x and y coordinates they size.
  std::vector<uint8_t> flags;
  flags.reserve(points);
  while (flags.size() < points) {
    if (at >= length)
      return 0;
    uint8_t flag = g[at++];
    size_t repeat = 1;
    if (flag & 8) {
      if (at >= length)
        return 0;
      repeat += g[at++];
    }
    for (size_t k = 0; k < repeat && flags.size() < points; k++)
      flags.push_back(flag);
  }
  // Each axis: a byte with its sign in a flag bit, nothing (the same again), or a word.
  *extent = 0;
  for (int axis = 0; axis < 2; axis++) {
    const int short_bit = axis ? 4 : 2, same_bit = axis ? 32 : 16;
    long value = 0;
    for (uint8_t flag : flags) {
      if (flag & short_bit) {
        if (at >= length)
          return 0;
        value += (flag & same_bit) ? g[at] : -(long)g[at];
        at++;
      } else if (!(flag & same_bit)) {
        if (length - at < 2)
          return 0;
        value += s16(g + at);
        at += 2;
      }
      *extent = std::max(*extent, (double)std::labs(value));
    }
  }
  return at <= length ? at : 0;
}

struct font_glyphs {
  const font_reader* r;
  const font_tables* t;
  size_t count;
  bool long_offsets;
  int largest; // the widest and tallest a glyph may be, in font units
};

// The glyph's bytes inside glyf; length 0 for an empty glyph; false when loca is damaged.
bool font_glyph_range(const font_glyphs* gs, size_t glyph, size_t* offset, size_t* length) {
  const uint8_t* loca = gs->r->data + gs->t->loca.offset;
  size_t a, b;
  if (gs->long_offsets)
    a = u32(loca + 4 * glyph), b = u32(loca + 4 * glyph + 4);
  else
    a = 2 * (size_t)u16(loca + 2 * glyph), b = 2 * (size_t)u16(loca + 2 * glyph + 2);
  if (a > b || b > gs->t->glyf.length)
    return false;
  *offset = gs->t->glyf.offset + a;
  *length = b - a;
  return true;
}

// A glyph and the glyphs it is built of fit their bytes; the reader follows components
// recursively, so a chain deeper than a font needs (or a loop) is refused. extent receives
// the farthest any point of the glyph lies from the origin along either axis: the baker keeps
// placed components in 16-bit coordinates, so a glyph whose components would leave them is
// refused.
bool font_check_glyph(const font_glyphs* gs, size_t glyph, int depth, double* extent) {
  size_t offset, length;
  *extent = 0;
  if (glyph >= gs->count || depth > 8 || !font_glyph_range(gs, glyph, &offset, &length))
    return false;
  if (length == 0)
    return true;
  if (length < 10)
    return false;
  const uint8_t* g = gs->r->data + offset;
  int contours = s16(g);
  // The baker sizes the glyph's bitmap from this box: it must not be inverted, nor so large
  // that the bitmap could not hold it.
  int width = s16(g + 6) - s16(g + 2), height = s16(g + 8) - s16(g + 4);
  if (width < 0 || height < 0 || width > gs->largest || height > gs->largest)
    return false;
  if (contours > 0)
    return font_simple_glyph_size(g, length, contours, extent) != 0;
  if (contours == 0)
    return true;
  // Components: flags, glyph, two offsets of one or two bytes, an optional transform.
  for (size_t at = 10;;) {
    if (length - at < 4)
      return false;
    int flags = u16(g + at);
    size_t component = u16(g + at + 2);
    if (!(flags & 2))
      return false; // placed by matching points, which the reader does not do
    size_t size = 4 + ((flags & 1) ? 4 : 2);
    size_t transform = at + size;
    size += (flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0;
    double inner = 0;
    if (length - at < size || !font_check_glyph(gs, component, depth + 1, &inner))
      return false;
    // The placement as the baker computes it: offsets, then the transform's entries in
    // 2.14 fixed point, and each axis scaled once more by its column's length.
    double dx = (flags & 1) ? s16(g + at + 4) : (int8_t)g[at + 4];
    double dy = (flags & 1) ? s16(g + at + 6) : (int8_t)g[at + 5];
    double m[4] = {1, 0, 0, 1};
    const uint8_t* t = g + transform;
    if (flags & 8)
      m[0] = m[3] = s16(t) / 16384.0;
    else if (flags & 64)
      m[0] = s16(t) / 16384.0, m[3] = s16(t + 2) / 16384.0;
    else if (flags & 128)
      for (int k = 0; k < 4; k++)
        m[k] = s16(t + 2 * k) / 16384.0;
    double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    double ex = sx * ((std::fabs(m[0]) + std::fabs(m[2])) * inner + std::fabs(dx));
    double ey = sy * ((std::fabs(m[1]) + std::fabs(m[3])) * inner + std::fabs(dy));
    *extent = std::max(*extent, std::max(ex, ey));
    if (*extent > 32767)
      return false;
    at += size;
    if (!(flags & 32))
      return true;
  }
}

} // namespace

const char* font_check(const uint8_t* data, size_t size) {
  font_reader reader = {data, size};
  const font_reader* r = &reader;
  font_tables t = {};
  if (const char* why = font_check_directory(r, &t))
    return why;
  if (t.head.length < 54 || t.hhea.length < 36 || t.maxp.length < 6)
    return "its header tables are cut short";
  const uint8_t* hhea = data + t.hhea.offset;
  if (s16(hhea + 4) - s16(hhea + 6) <= 0)
    return "its ascent does not lie above its descent";
  int loca_format = s16(data + t.head.offset + 50);
  if (loca_format != 0 && loca_format != 1)
    return "its glyph index format is unknown";
  size_t glyphs = u16(data + t.maxp.offset + 4);
  size_t metrics = u16(hhea + 34);
  if (glyphs == 0 || metrics == 0 || metrics > glyphs)
    return "its glyph counts make no sense";
  if (t.hmtx.length < 4 * metrics + 2 * (glyphs - metrics))
    return "its glyph metrics are cut short";
  if (t.loca.length < (glyphs + 1) * (loca_format ? 4 : 2))
    return "its glyph index is cut short";
  if (const char* why = font_check_cmap(r, &t.cmap))
    return why;
  // Eight line heights: far beyond the widest glyph of a real font.
  font_glyphs gs = {r, &t, glyphs, loca_format == 1, 8 * (s16(hhea + 4) - s16(hhea + 6))};
  for (size_t k = 0; k < glyphs; k++) {
    double extent;
    if (!font_check_glyph(&gs, k, 0, &extent))
      return "a glyph outline is damaged";
  }
  // The metrics of a glyph are read without a check of its number, so each character baked
  // must map to a glyph the font has, as the reader itself looks it up.
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, (unsigned char*)data, 0))
    return "stb_truetype does not take it";
  for (int c = FONT_FIRST_CHAR; c < FONT_FIRST_CHAR + FONT_CHARS; c++)
    if ((size_t)stbtt_FindGlyphIndex(&info, c) >= glyphs)
      return "a character maps to a glyph it does not have";
  return nullptr;
}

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

struct font* font_find(float size) {
  if (font_selected != FONT_FIXEDSYS && font_selected != FONT_TERMINAL)
    return nullptr;
  if (font_selected == FONT_TERMINAL)
    size *= 1.5F;
  for (int k = 0; k < list_size(&font_list); k++) {
    struct font* f = (struct font*)list_get(&font_list, k);
    if (f->size == size && f->type == font_selected)
      return f;
  }

  // A font that cannot be read leaves the program without text: that ends it, with the file.
  const char* path = font_paths[font_selected];
  size_t file_length = 0;
  const char* why = nullptr;
  unsigned char* file = file_read_regular(path, FONT_FILE_MAX, &file_length, &why);
  if (file && (why = font_check(file, file_length)) != nullptr) {
    free(file);
    file = nullptr;
  }
  if (!file) {
    log_fatal("Font %s cannot be used: %s", path, why ? why : "unreadable");
  }
  stbtt_bakedchar* glyphs = (stbtt_bakedchar*)malloc(sizeof(stbtt_bakedchar) * FONT_CHARS);
  CHECK_ALLOCATION_ERROR(glyphs);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  int width = 64, height = 64;
  uint8_t* bitmap = nullptr;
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
  return (signed char)c > 30;
}

// Lays the text out from (x, y), the first line's top, and hands each glyph's quad in
// window pixels (y up) to fn.
template <typename F>
static void font_quads(const struct font* f, float x, float y, float size, const char* text, F fn) {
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
    q.y0 = y - q.y0;
    q.y1 = y - q.y1;
    fn(q);
  }
}

// The pen's advance over a glyph.
static float font_advance(const struct font* f, char c) {
  float x = 0, y = 0;
  stbtt_aligned_quad q;
  stbtt_GetBakedQuad((stbtt_bakedchar*)f->glyphs, f->width, f->height,
                     (unsigned char)c - FONT_FIRST_CHAR, &x, &y, &q, 1);
  return x;
}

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
  gl_draw_arrays(GL_TRIANGLES, 0, glyphs * 6);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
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
    glColor4f(0, 0, 0, color[3] * 0.85F);
    font_flush(f, glyphs);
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

void font_reset() {
  for (int k = 0; k < list_size(&font_list); k++) {
    struct font* f = (struct font*)list_get(&font_list, k);
    glDeleteTextures(1, &f->texture_id);
    free(f->glyphs);
  }
  if (list_size(&font_list) > 0)
    list_clear(&font_list);
}
