// Feeds arbitrary bytes to the font check, and bakes with stb_truetype whatever it accepts, as
// the game does: a file that passes must bake without a read outside its bytes.
#include "platform/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the end is caught.
  uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
  if (!copy)
    abort();
  memcpy(copy, data, size);
  if (!font_check(copy, size)) {
    static uint8_t bitmap[256 * 256];
    static stbtt_bakedchar glyphs[224];
    for (float pixels : {16.0F, 53.0F})
      stbtt_BakeFontBitmap(copy, 0, pixels, bitmap, 256, 256, 31, 224, glyphs);
  }
  free(copy);
  return 0;
}
