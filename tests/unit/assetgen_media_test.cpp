// The images, sounds and fonts the build put into the run directory, read back with the same
// kinds of decoders the client uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <string>
#include <vector>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace {

// Every path in the tests is this directory followed by a slash and a relative name, so RUN_DIR
// needs no slash at its end.
const std::string run_dir = RUN_DIR;

// A decoded image: four bytes per pixel in the order red, green, blue, alpha, rows from the top
// down with no padding between them.
struct pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Does no bounds check, so x and y must lie inside the image. In an image 256 wide, (5, 2)
  // starts at byte (2 * 256 + 5) * 4 = 2068. The cast makes the whole product a size_t.
  const uint8_t* at(int x, int y) const {
    return &rgba[((size_t)y * width + x) * 4];
  }
};

// Uses libpng's two-step simplified reader: the first call reads the header, the second decodes
// into a buffer sized in between. On false the contents of out must not be used, though its size
// may already be set.
bool load_png(const std::string& path, pixels* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  // Has to be set between the two calls, because both PNG_IMAGE_SIZE and the decoding go by it.
  // libpng converts whatever the file stores to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, which pixels::at relies on. No background
  // colour is needed as the alpha channel is kept, and no colour map as the format has none.
  bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

struct image_case {
  const char* path;
  int width, height;
  // Drawn tinted by the HUD, so its opaque pixels are greys that reach white.
  bool tinted;
};

const image_case images[] = {
    {"png/splash.png", 512, 384, false},     {"png/health.png", 64, 64, true},
    {"png/block.png", 64, 64, true},         {"png/grenade.png", 64, 64, true},
    {"png/semiammo.png", 64, 64, true},      {"png/smgammo.png", 64, 64, true},
    {"png/shotgunammo.png", 64, 64, true},   {"png/semi.png", 512, 512, false},
    {"png/smg.png", 512, 512, false},        {"png/shotgun.png", 512, 512, false},
    {"png/white.png", 4, 4, true},           {"png/target.png", 16, 16, true},
    {"png/indicator.png", 200, 200, false},  {"png/player.png", 16, 16, true},
    {"png/medical.png", 16, 16, true},       {"png/intel.png", 16, 16, true},
    {"png/command.png", 16, 16, true},       {"png/tracer.png", 16, 16, false},
    {"png/ui/wait.png", 64, 64, true},       {"png/ui/join.png", 32, 32, true},
    {"png/ui/reload.png", 32, 32, true},     {"png/ui/bg.png", 512, 512, false},
    {"png/ui/input.png", 32, 32, false},     {"png/ui/box_empty.png", 32, 32, false},
    {"png/ui/box_check.png", 32, 32, false}, {"png/ui/collapsed.png", 32, 32, true},
    {"png/ui/expanded.png", 32, 32, true},   {"png/ui/flags.png", 256, 256, false},
    {"png/ui/alert.png", 64, 64, false},     {"png/ui/star.png", 32, 32, true},
    {"png/ui/star_empty.png", 32, 32, true},
};

TEST(AssetgenMedia, EveryImageDecodesAtItsSize) {
  // Fails when a row is added to or lost from the table without this number being changed too.
  EXPECT_EQ(std::size(images), 31u);
  for (const image_case& c : images) {
    SCOPED_TRACE(c.path);
    pixels img;
    // An assertion, since the checks below need decoded pixels; a failure ends the test and leaves
    // the later images unread.
    ASSERT_TRUE(load_png(run_dir + "/" + c.path, &img));
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    int opaque = 0, brightest = 0;
    bool grey = true;
    for (int y = 0; y < img.height; y++)
      for (int x = 0; x < img.width; x++) {
        const uint8_t* p = img.at(x, y);
        // Soft edges are left out: their colour and coverage say nothing about the solid parts.
        if (p[3] < 250)
          continue;
        opaque++;
        // The smallest channel measures how near a pixel is to white: (255, 0, 0) counts as 0,
        // (240, 240, 240) as 240.
        brightest = std::max(brightest, (int)std::min({p[0], p[1], p[2]}));
        grey = grey && p[0] == p[1] && p[1] == p[2];
      }
    EXPECT_GT(opaque, 0) << "nothing drawn";
    if (c.tinted) {
      EXPECT_TRUE(grey) << "a tinted image has colour of its own";
      EXPECT_GE(brightest, 240);
    }
  }
}

TEST(AssetgenMedia, ScopesAreOpaqueAtTheSidesAndClearInTheMiddle) {
  // The strips beside a scope are filled with its first and last columns.
  for (const char* name : {"semi", "smg", "shotgun"}) {
    SCOPED_TRACE(name);
    pixels img;
    ASSERT_TRUE(load_png(run_dir + "/png/" + name + ".png", &img));
    for (int y = 0; y < img.height; y++)
      for (int x : {0, img.width - 1}) {
        const uint8_t* p = img.at(x, y);
        // Asserting stops at the first bad pixel; otherwise one wrong column would report 512
        // failures.
        ASSERT_EQ(p[3], 255) << x << "," << y;
        ASSERT_LT(p[0] + p[1] + p[2], 60) << x << "," << y;
      }
    // Away from the reticle, a point between the centre and the rim sees through.
    EXPECT_LT(img.at(img.width / 2 - 130, img.height / 2 - 20)[3], 40);
  }
}

// Samples known colours in a few cells, then checks coverage of the whole atlas. Pixels are
// addressed as if it were 256 x 256, a size which EveryImageDecodesAtItsSize checks.
TEST(AssetgenMedia, FlagCellsShowTheirCountries) {
  pixels atlas;
  ASSERT_TRUE(load_png(run_dir + "/png/ui/flags.png", &atlas));
  // Cell i lies at column i mod 14, row i div 14, 18 x 12 pixels each.
  struct sample {
    const char* code;
    // x and y count from the cell's own top left corner, not the atlas's.
    int index, x, y;
    uint32_t rgb;
  } samples[] = {
      {"DE", 56, 9, 1, 0x000000},   {"DE", 56, 9, 5, 0xdd0000},   {"DE", 56, 9, 10, 0xffce00},
      {"FR", 74, 2, 6, 0x0055a4},   {"FR", 74, 9, 6, 0xffffff},   {"FR", 74, 15, 6, 0xef4135},
      {"JP", 113, 9, 6, 0xbc002d},  {"JP", 113, 1, 1, 0xffffff},  {"US", 232, 0, 0, 0x3c3b6e},
      {"US", 232, 17, 0, 0xbf0a30}, {"SE", 197, 1, 1, 0x006aa7},  {"SE", 197, 5, 10, 0xfecc00},
      {"IT", 109, 2, 6, 0x009246},  {"IT", 109, 16, 6, 0xce2b37}, {"CA", 37, 1, 6, 0xd80621},
      {"CA", 37, 9, 1, 0xffffff},   {"CA", 37, 9, 6, 0xd80621},   {"LAN", 126, 0, 5, 0xffffff},
      {"LAN", 126, 5, 5, 0x14324e},
  };
  for (const sample& s : samples) {
    SCOPED_TRACE(std::string(s.code) + " at " + std::to_string(s.x) + "," + std::to_string(s.y));
    // Cell 113 (JP) is in column 1, row 8, so its sample at (9, 6) is read at (18 + 9, 96 + 6) =
    // (27, 102).
    const uint8_t* p = atlas.at(s.index % 14 * 18 + s.x, s.index / 14 * 12 + s.y);
    // Shifts bind tighter than &, so this takes the top byte of 0xRRGGBB: 0xdd0000 gives 221. Each
    // channel may be off by 8.
    EXPECT_NEAR(p[0], (int)(s.rgb >> 16 & 0xff), 8);
    EXPECT_NEAR(p[1], (int)(s.rgb >> 8 & 0xff), 8);
    EXPECT_NEAR(p[2], (int)(s.rgb & 0xff), 8);
    EXPECT_EQ(p[3], 255);
  }
  // Each of the 251 cells is drawn (Nepal's pennants leave most of theirs clear), nothing lies
  // between the last one and the unknown cell at v = 0.9375, which shows a question mark.
  for (int i = 0; i < 251; i++) {
    int covered = 0;
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 18; x++)
        covered += atlas.at(i % 14 * 18 + x, i / 14 * 12 + y)[3] == 255;
    // A cell has 216 pixels, of which more than 54 must be fully opaque.
    EXPECT_GT(covered, 18 * 12 / 4) << "cell " << i;
  }
  // Cell 250 lies in row 17, so the flags take up 18 rows and end at y = 215. The range from 216
  // to 239 has to stay empty.
  for (int y = 18 * 12; y < 240; y++)
    for (int x = 0; x < 256; x++)
      ASSERT_EQ(atlas.at(x, y)[3], 0) << x << "," << y;
  // 0.9375 * 256 is exactly 240, the row right after the empty band.
  const int unknown_y = (int)(0.9375 * 256);
  EXPECT_EQ(atlas.at(0, unknown_y)[3], 255);
  EXPECT_EQ(atlas.at(7, unknown_y + 2)[0], 255);
}

// What a sound file must contain; both length limits are inclusive.
struct sound_case {
  const char* name;
  int channels;
  float min_seconds, max_seconds;
};

const sound_case sounds[] = {
    {"footstep1", 1, 0.1f, 0.4f},     {"footstep2", 1, 0.1f, 0.4f},
    {"footstep3", 1, 0.1f, 0.4f},     {"footstep4", 1, 0.1f, 0.4f},
    {"wade1", 1, 0.2f, 0.8f},         {"wade2", 1, 0.2f, 0.8f},
    {"wade3", 1, 0.2f, 0.8f},         {"wade4", 1, 0.2f, 0.8f},
    {"jump", 1, 0.1f, 0.5f},          {"land", 1, 0.1f, 0.5f},
    {"waterjump", 1, 0.2f, 1.0f},     {"waterland", 1, 0.3f, 1.2f},
    {"explode", 2, 1.5f, 3.5f},       {"waterexplode", 2, 1.5f, 3.5f},
    {"grenadebounce", 1, 0.1f, 0.4f}, {"pin", 1, 0.2f, 0.8f},
    {"fallhurt", 1, 0.3f, 1.0f},      {"pickup", 1, 0.3f, 1.0f},
    {"horn", 2, 1.0f, 2.5f},          {"semishoot", 1, 0.4f, 1.2f},
    {"semireload", 1, 1.5f, 2.6f},    {"smgshoot", 1, 0.2f, 0.8f},
    {"smgreload", 1, 1.5f, 2.6f},     {"shotgunshoot", 1, 0.5f, 1.5f},
    {"shotgunreload", 1, 0.2f, 0.8f}, {"cock", 1, 0.3f, 1.0f},
    {"hitground", 1, 0.1f, 0.5f},     {"hitplayer", 1, 0.1f, 0.5f},
    {"build", 1, 0.1f, 0.4f},         {"woosh", 1, 0.2f, 0.6f},
    {"whack", 1, 0.1f, 0.6f},         {"death", 1, 0.5f, 1.6f},
    {"beep1", 1, 0.1f, 0.6f},         {"beep2", 1, 0.05f, 0.4f},
    {"switch", 1, 0.05f, 0.3f},       {"empty", 1, 0.05f, 0.3f},
    {"intro", 2, 1.5f, 4.0f},         {"debris", 2, 0.8f, 2.0f},
    {"bounce", 1, 0.05f, 0.4f},       {"impact", 1, 0.1f, 0.4f},
};

TEST(AssetgenMedia, EverySoundDecodesWithItsChannelsAndLength) {
  EXPECT_EQ(std::size(sounds), 40u);
  for (const sound_case& c : sounds) {
    SCOPED_TRACE(c.name);
    // libsndfile wants the format field to be zero when it opens a file for reading.
    SF_INFO info = {};
    SNDFILE* f = sf_open((run_dir + "/wav/" + c.name + ".wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Compared as a whole, so another container, sample width or byte order flag fails as well.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_TRUE(info.samplerate == 22050 || info.samplerate == 44100) << info.samplerate;
    // A frame holds one sample for each channel, so stereo does not count double: 44100 frames at
    // 22050 Hz last 2 seconds.
    float seconds = (float)info.frames / info.samplerate;
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LE(seconds, c.max_seconds);
    // The buffer is sized in samples, while sf_readf_short counts in frames, both in its argument
    // and in its result.
    std::vector<short> samples((size_t)(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, samples.data(), info.frames), info.frames);
    sf_close(f);
    // Loud enough to hear and never clipped, also after the loader's stereo mix-down
    // ((left + right) / 2), which channels out of phase would cancel.
    int peak = 0, mixed_peak = 0;
    for (short v : samples)
      peak = std::max(peak, std::abs((int)v));
    // Steps frame by frame and stops before an incomplete one.
    for (size_t i = 0; i + c.channels <= samples.size(); i += c.channels) {
      int sum = 0;
      for (int ch = 0; ch < c.channels; ch++)
        sum += samples[i + ch];
      // Opposite channels such as 12000 and -12000 give 0 here although each is loud by itself;
      // 12000 and 8000 give 10000. For mono this equals the plain peak.
      mixed_peak = std::max(mixed_peak, std::abs(sum / c.channels));
    }
    EXPECT_GT(peak, 32767 / 4);
    // Full scale in either direction fails, as -32768 becomes a peak of 32768.
    EXPECT_LT(peak, 32767);
    EXPECT_GT(mixed_peak, 32767 / 5);
    // The last samples fade out, so a sound never stops with a click.
    EXPECT_LT(std::abs((int)samples.back()), 200);
  }
}

TEST(AssetgenMedia, FontsCoverTheAsciiRange) {
  for (const char* name : {"Fixedsys", "Terminal"}) {
    SCOPED_TRACE(name);
    FILE* f = fopen((run_dir + "/fonts/" + name + ".ttf").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    // Reads in blocks until fread returns 0, so the file's size need not be known beforehand.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, f)) > 0;)
      data.insert(data.end(), buffer, buffer + got);
    fclose(f);
    stbtt_fontinfo font;
    // stb_truetype keeps pointing into data instead of copying it, so the vector must stay alive
    // and unchanged while font is in use.
    ASSERT_TRUE(stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)));
    for (int c = 32; c < 127; c++) {
      int glyph = stbtt_FindGlyphIndex(&font, c);
      // In TrueType, glyph 0 stands for a missing character.
      EXPECT_NE(glyph, 0) << "no glyph for " << c;
      // The space is exempt, having a glyph but no outline.
      if (c > 32)
        EXPECT_FALSE(stbtt_IsGlyphEmpty(&font, glyph)) << "empty glyph for " << (char)c;
    }
    // The client bakes 224 characters from 31 on; at 16 pixels they fit a 256 x 256 bitmap.
    std::vector<unsigned char> bitmap(256 * 256);
    stbtt_bakedchar baked[224];
    // The result is positive only when all characters, 31 to 254, fit; a negative one tells how
    // many did.
    EXPECT_GT(stbtt_BakeFontBitmap(data.data(), 0, 16, bitmap.data(), 256, 256, 31, 224, baked), 0);
  }
}

} // namespace
