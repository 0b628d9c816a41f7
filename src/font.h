// Text: TrueType faces baked into alpha textures on demand, one per face and pixel size, and
// drawn a string at a time in one batched call.
#pragma once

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

void font_init();
void font_select(int face);
// The selected face baked at this pixel size (1.5 times larger for the terminal face); null
// for an unknown face.
struct font* font_find(float size);
float font_text_width(float size, const char* text);
// Draws in the current GL colour with the first line's top at y.
void font_draw(float x, float y, float size, const char* text);
void font_draw_centered(float x, float y, float size, const char* text);
// Forgets every baked font; they are baked again when next used.
void font_reset();
