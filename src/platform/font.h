// Text: TrueType faces baked into alpha textures on demand, one per face and pixel size, and
// drawn a string at a time in one batched call.
#pragma once

#include <cstddef>
#include <cstdint>

enum { FONT_FIXEDSYS = 0, FONT_TERMINAL = 1 };

struct font {
  void* glyphs; // the baked table of 224 characters from character 31
  int32_t type;
  uint32_t texture_id;
  int32_t width;
  int32_t height;
  float size;
};

// Why stb_truetype cannot safely bake the TrueType file in these bytes (every table and glyph
// it reads inside the file, every character mapped to a glyph the font has); null when it can.
const char* font_check(const uint8_t* data, size_t size);

void font_init();
void font_select(int face);
// The selected face baked at this pixel size (1.5 times larger for the terminal face); null
// for an unknown face.
struct font* font_find(float size);
float font_text_width(float size, const char* text);
// How many bytes of the text's first line fit in width pixels (font_text_width of them).
size_t font_text_fit(float size, const char* text, float width);
// Draws in the current GL colour with the first line's top at y.
void font_draw(float x, float y, float size, const char* text);
// font_draw over a dark copy of the text moved font_shadow_offset pixels down and to the
// right, so that it reads on any background.
void font_draw_shadowed(float x, float y, float size, const char* text);
int font_shadow_offset(float size);
// The rectangle (left, bottom, right, top) the glyphs of font_draw at (x, y) cover, with the
// shadow when asked; false when nothing would be drawn.
bool font_text_box(float x, float y, float size, const char* text, bool shadow, float box[4]);
void font_draw_centered(float x, float y, float size, const char* text);
// Forgets every baked font; they are baked again when next used.
void font_reset();
