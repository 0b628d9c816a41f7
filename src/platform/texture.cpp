/*
 * Turns PNG files and computed pixels into GL textures and draws them as rectangles of two
 * triangles. Pixels pass through texture_resize_pow2, which fits them to what the driver accepts,
 * and then texture_upload; texture_upload_texels and the gradient go to GL directly. texture_init
 * needs a current GL context and frees the CPU copies once they are uploaded, so later code has
 * only the texture names and sizes. The draw functions either set up blending and binding
 * themselves or, in the bound variants, leave that to the caller. The rest computes the palette's
 * colours and finds a country's cell in the flag picture.
 */
#include "platform/texture.h"

#include "core/file.h"
#include "core/log.h"
#include "platform/glx.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <png.h>

// Globals start zeroed, so until a load succeeds the name is 0 and the pixels are null.
struct texture texture_splash, texture_health, texture_block, texture_grenade, texture_semiammo,
    texture_smgammo, texture_shotgunammo, texture_semi, texture_smg, texture_shotgun, texture_white,
    texture_target, texture_indicator, texture_player, texture_medical, texture_intel,
    texture_command, texture_tracer, texture_ui_wait, texture_ui_join, texture_ui_reload,
    texture_ui_bg, texture_ui_input, texture_ui_box_empty, texture_ui_box_check,
    texture_ui_collapsed, texture_ui_expanded, texture_ui_flags, texture_ui_alert, texture_ui_star,
    texture_ui_star_empty, texture_ui_bg_dim;
// These are computed or left blank by texture_init instead of being read from files.
struct texture texture_color_palette, texture_minimap, texture_gradient, texture_zero;

// With null pixels GL only reserves the storage and its contents are undefined. The filter is set
// because GL's default minifying filter needs mipmaps, which are not supplied. Coordinates outside
// 0 to 1 repeat the picture. Uploading resets the filter to nearest, so texture_set_filter has to
// come afterwards.
static void texture_upload(const struct texture* t) {
  glBindTexture(GL_TEXTURE_2D, t->texture_id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               t->pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Returns width * height * 4 bytes of RGBA that the caller releases with free, or null after a
// logged warning. The width and height are written only on success.
uint8_t* texture_decode_png(const void* data, size_t size, int* width, int* height,
                            const char* name) {
  if (!name)
    name = "an image";
  png_image image = {};
  // libpng refuses the image structure unless the version is set and the rest is zero.
  image.version = PNG_IMAGE_VERSION;
  uint8_t* pixels = nullptr;
  if (png_image_begin_read_from_memory(&image, data, size)) {
    // Tested on the header alone, before memory is reserved for the size the file claims.
    if (image.width > TEXTURE_DECODE_MAX || image.height > TEXTURE_DECODE_MAX) {
      log_warn("Could not load texture %s: %ux%u is too large", name, image.width, image.height);
      png_image_free(&image);
      return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels = (uint8_t*)malloc(PNG_IMAGE_SIZE(image));
    CHECK_ALLOCATION_ERROR(pixels);
    // A stride of 0 means tightly packed rows, the top one first.
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
      free(pixels);
      pixels = nullptr;
    }
  }
  if (!pixels) {
    log_warn("Could not load texture %s (%u): %s", name, image.warning_or_error, image.message);
    png_image_free(&image);
    return nullptr;
  }
  *width = (int)image.width;
  *height = (int)image.height;
  return pixels;
}

int texture_load_png(struct texture* t, const char* path) {
  size_t size = 0;
  unsigned char* data = file_load(path, &size);
  int width = 0, height = 0;
  uint8_t* pixels = texture_decode_png(data, size, &width, &height, path);
  // The decoded pixels are a separate allocation, so the file's bytes can go whether or not
  // decoding worked. On failure t is left unchanged.
  free(data);
  if (!pixels)
    return 0;
  t->width = width;
  t->height = height;
  t->pixels = pixels;
  // A minimum of 0 leaves the driver's limit alone in charge, so a larger picture is scaled down
  // and t's size then differs from the file's.
  texture_resize_pow2(t, 0);
  glGenTextures(1, &t->texture_id);
  texture_upload(t);
  return 0;
}

// Takes over pixels, which must come from malloc: resizing may free them and put another block in
// t->pixels, so the caller should not use its own pointer afterwards. An earlier t->pixels is not
// freed here. Null pixels reserve a blank texture. Without generate_name the name already in t is
// filled again.
void texture_upload_pixels(struct texture* t, int width, int height, uint8_t* pixels,
                           bool generate_name) {
  if (generate_name)
    glGenTextures(1, &t->texture_id);
  t->width = width;
  t->height = height;
  t->pixels = pixels;
  // The longer side as minimum keeps a driver's lower limit from shrinking these pixels.
  texture_resize_pow2(t, width > height ? width : height);
  texture_upload(t);
}

// Bilinear: each target pixel is mapped back into the source and mixes four pixels there by their
// distance. Going from 2 to 4 pixels wide, x = 1 maps to 0.5 and takes half of pixel 0 and half of
// pixel 1. Shrinking to less than half skips source pixels, since no more than four are read. The
// source must hold at least one pixel, and the target needs new_width * new_height * 4 bytes apart
// from it.
void texture_resample(const uint8_t* source, int width, int height, uint8_t* target, int new_width,
                      int new_height) {
  const size_t last = (size_t)width * (size_t)height - 1;
  for (int y = 0; y < new_height; y++) {
    float fy = (float)y / (float)new_height * (float)height;
    int iy = (int)fy;
    float ty = fy - (float)iy;
    for (int x = 0; x < new_width; x++) {
      float fx = (float)x / (float)new_width * (float)width;
      int ix = (int)fx;
      float tx = fx - (float)ix;
      size_t p = (size_t)iy * (size_t)width + (size_t)ix;
      // A row's right neighbour is the next row's first pixel; past the end stands the last.
      size_t samples[4] = {p, p + 1, p + (size_t)width, p + (size_t)width + 1};
      float weights[4] = {(1 - ty) * (1 - tx), (1 - ty) * tx, ty * (1 - tx), ty * tx};
      uint8_t* out = target + ((size_t)y * (size_t)new_width + (size_t)x) * 4;
      for (int c = 0; c < 4; c++) {
        float sum = 0;
        for (int k = 0; k < 4; k++)
          sum += source[(samples[k] < last ? samples[k] : last) * 4 + c] * weights[k];
        out[c] = (uint8_t)sum;
      }
    }
  }
}

// 300 gives 512, 256 stays 256, and zero or less gives 1. The bound at 1 << 30 stops the shift
// before it overflows an int.
static int next_pow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 30))
    p <<= 1;
  return p;
}

// Needs a current GL context and replaces t->pixels, width and height together when the size
// changes. Without pixels it does nothing, so a blank texture keeps the size it was given.
void texture_resize_pow2(struct texture* t, int minimum) {
  if (!t->pixels)
    return;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  int limit = max_size > minimum ? max_size : minimum;
  int width, height;
  // A null string counts as no support, which leads to the power-of-two sizes.
  const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
  if (extensions && strstr(extensions, "ARB_texture_non_power_of_two")) {
    if (t->width <= limit && t->height <= limit)
      return;
    width = t->width < limit ? t->width : limit;
    height = t->height < limit ? t->height : limit;
  } else {
    // Each side is rounded up and then limited: 300 x 200 under a limit of 1024 becomes 512 x 256.
    // The picture is stretched to fill that, so texture coordinates still run from 0 to 1.
    width = next_pow2(t->width);
    height = next_pow2(t->height);
    width = width < limit ? width : limit;
    height = height < limit ? height : limit;
  }
  if (width == t->width && height == t->height)
    return;
  log_info("texture original: %i:%i now: %i:%i limit: %i", t->width, t->height, width, height,
           limit);
  uint8_t* resized = (uint8_t*)malloc((size_t)width * (size_t)height * 4);
  CHECK_ALLOCATION_ERROR(resized);
  texture_resample(t->pixels, t->width, t->height, resized, width, height);
  free(t->pixels);
  t->pixels = resized;
  t->width = width;
  t->height = height;
}

// Works on the name already in t, so the texture must have been uploaded. Other modes change
// nothing.
void texture_set_filter(struct texture* t, int mode) {
  if (mode != TEXTURE_FILTER_NEAREST && mode != TEXTURE_FILTER_LINEAR)
    return;
  GLint filter = mode == TEXTURE_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
  glBindTexture(GL_TEXTURE_2D, t->texture_id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Uploads without scaling. Where sizes must be powers of two, the height is padded instead: 300
// rows go into a texture of 512, and the caller has to end its v coordinate at height / *rows. The
// width is passed on as it is. An id of 0 makes a new name, so the returned id has to be kept;
// another id gets its storage defined anew.
uint32_t texture_upload_texels(uint32_t id, int width, int height, const uint8_t* pixels,
                               int* rows) {
  // -1 means not asked yet. The answer is kept from the first call, which therefore needs a
  // current context.
  static int npot = -1;
  if (npot < 0) {
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    npot = extensions && strstr(extensions, "ARB_texture_non_power_of_two");
  }
  *rows = npot ? height : next_pow2(height);
  if (!id)
    glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Tells GL that level 0 is the only one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (*rows == height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else {
    // Reserves the padded size first, then fills the top rows. The rows below stay undefined, as
    // pixels holds only height rows.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, *rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// Clearing the pointer and the name makes a second call do nothing. The width and height keep
// their old values.
void texture_release(struct texture* t) {
  free(t->pixels);
  t->pixels = nullptr;
  if (t->texture_id)
    glDeleteTextures(1, &t->texture_id);
  t->texture_id = 0;
}

// Writes 64 x 64 RGBA pixels: 8 x 8 cells of 8 pixels, of which 6 x 6 are coloured. The clear
// beforehand leaves the 2 pixels to the right and below transparent, as a gap between colours.
void texture_palette_pixels(uint8_t* out) {
  memset(out, 0, 64 * 64 * 4);
  for (int row = 0; row < 8; row++) {
    for (int column = 0; column < 8; column++) {
      uint32_t color = texture_palette_color(column, row);
      for (int py = 0; py < 6; py++)
        for (int px = 0; px < 6; px++) {
          // Row 1, column 2 starts at pixel 8 * 64 + 16 = 528, byte 2112.
          uint8_t* p = out + ((row * 8 + py) * 64 + column * 8 + px) * 4;
          p[0] = (uint8_t)color;
          p[1] = (uint8_t)(color >> 8);
          p[2] = (uint8_t)(color >> 16);
          p[3] = 255;
        }
    }
  }
}

// Each row is one hue that brightens with the column. In row 1 red runs 31, 95, 159, 223 and then
// stays at 255, while green and blue are 0 up to column 3 and climb 31, 95, 159, 223 from column
// 4, turning red to pink. Row 0 goes from grey 15 to 239 in steps of 32. Red is in the low byte
// and the top byte stays 0, so the caller supplies alpha. Outside the 8 x 8 grid the result is 0.
uint32_t texture_palette_color(int column, int row) {
  static const int base[8][3] = {{15, 15, 15}, {31, 0, 0},  {31, 15, 0}, {31, 31, 0},
                                 {0, 31, 0},   {0, 31, 31}, {0, 0, 31},  {31, 0, 31}};
  if (column < 0 || column > 7 || row < 0 || row > 7)
    return 0;
  uint32_t color = 0;
  for (int c = 0; c < 3; c++) {
    int v = base[row][c];
    int out = v > 0 ? v + 2 * column * (v + 1) : column <= 3 ? 0 : 64 * column - 225;
    // Column 4 of a full channel comes to 31 + 8 * 32 = 287, which would spill into the next
    // channel without the cap.
    color |= (uint32_t)(out < 255 ? out : 255) << (8 * c);
  }
  return color;
}

// Grey grows with the distance from the centre, pixel (256, 256), which is 0. A distance of 128
// gives 127 and 256 gives 255; the corners lie further out and are capped. The output takes 512 *
// 512 * 4 bytes.
void texture_gradient_pixels(uint8_t* out) {
  for (int i = -256; i < 256; i++) {
    for (int j = -256; j < 256; j++) {
      float r = sqrtf((float)(i * i + j * j));
      int g = (int)(r * 510.0F / 512.0F);
      uint8_t level = g < 255 ? (uint8_t)g : 255;
      uint8_t* p = out + ((size_t)(i + 256) * 512 + (size_t)(j + 256)) * 4;
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  }
}

void texture_gradient_create() {
  uint8_t* gradient = (uint8_t*)malloc(512 * 512 * 4);
  CHECK_ALLOCATION_ERROR(gradient);
  texture_gradient_pixels(gradient);
  // The fog's blend reads one grey: a byte a texel, a quarter of the memory.
  for (int k = 0; k < 512 * 512; k++)
    gradient[k] = gradient[k * 4];
  texture_gradient.width = texture_gradient.height = 512;
  glGenTextures(1, &texture_gradient.texture_id);
  glBindTexture(GL_TEXTURE_2D, texture_gradient.texture_id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 512, 512, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
               gradient);
  // Nearest texels: neighbours differ by one grey level, which the blend of 8-bit colours
  // could not show finer, and one texel read is a quarter of a filtered sample's.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Clamping keeps the edge's grey beyond the picture instead of starting again at the opposite
  // side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  free(gradient);
}

void texture_init() {
  static const struct {
    struct texture* t;
    const char* path;
    bool linear;
  } images[] = {
      {&texture_splash, "png/splash.png", false},
      {&texture_health, "png/health.png", false},
      {&texture_block, "png/block.png", false},
      {&texture_grenade, "png/grenade.png", false},
      {&texture_semiammo, "png/semiammo.png", false},
      {&texture_smgammo, "png/smgammo.png", false},
      {&texture_shotgunammo, "png/shotgunammo.png", false},
      {&texture_semi, "png/semi.png", false},
      {&texture_smg, "png/smg.png", false},
      {&texture_shotgun, "png/shotgun.png", false},
      {&texture_white, "png/white.png", false},
      {&texture_target, "png/target.png", false},
      {&texture_indicator, "png/indicator.png", false},
      {&texture_player, "png/player.png", false},
      {&texture_medical, "png/medical.png", false},
      {&texture_intel, "png/intel.png", false},
      {&texture_command, "png/command.png", false},
      {&texture_tracer, "png/tracer.png", false},
      {&texture_ui_wait, "png/ui/wait.png", true},
      {&texture_ui_join, "png/ui/join.png", false},
      {&texture_ui_reload, "png/ui/reload.png", false},
      {&texture_ui_bg, "png/ui/bg.png", false},
      {&texture_ui_input, "png/ui/input.png", false},
      {&texture_ui_box_empty, "png/ui/box_empty.png", false},
      {&texture_ui_box_check, "png/ui/box_check.png", false},
      {&texture_ui_collapsed, "png/ui/collapsed.png", false},
      {&texture_ui_expanded, "png/ui/expanded.png", false},
      {&texture_ui_flags, "png/ui/flags.png", true},
      {&texture_ui_alert, "png/ui/alert.png", true},
      {&texture_ui_star, "png/ui/star.png", true},
      {&texture_ui_star_empty, "png/ui/star_empty.png", true},
  };
  // The filter is set after loading, since the upload puts it back to nearest.
  for (const auto& image : images) {
    texture_load_png(image.t, image.path);
    if (image.linear)
      texture_set_filter(image.t, TEXTURE_FILTER_LINEAR);
  }

  // The menus show their background at half brightness: a copy made so is drawn as it is.
  if (texture_ui_bg.pixels) {
    // Uses the size after loading, which may already have been scaled to suit the driver, and runs
    // before the pixels are freed further down.
    size_t bytes = (size_t)texture_ui_bg.width * (size_t)texture_ui_bg.height * 4;
    uint8_t* dim = (uint8_t*)malloc(bytes);
    CHECK_ALLOCATION_ERROR(dim);
    // Every fourth byte is alpha and is kept; a colour value of 200 becomes 100.
    for (size_t k = 0; k < bytes; k++)
      dim[k] = k % 4 == 3 ? texture_ui_bg.pixels[k] : (uint8_t)(texture_ui_bg.pixels[k] / 2);
    free(texture_ui_bg_dim.pixels);
    texture_upload_pixels(&texture_ui_bg_dim, texture_ui_bg.width, texture_ui_bg.height, dim, true);
  }

  uint8_t* palette = (uint8_t*)malloc(64 * 64 * 4);
  CHECK_ALLOCATION_ERROR(palette);
  texture_palette_pixels(palette);
  texture_upload_pixels(&texture_color_palette, 64, 64, palette, true);

  // Null pixels reserve the minimap's 512 x 512 storage without filling it, so there is no copy to
  // free below.
  texture_upload_pixels(&texture_minimap, 512, 512, nullptr, true);

  texture_gradient_create();

  // One texel of zeros, transparent black.
  uint8_t* zero = (uint8_t*)calloc(1, 4);
  CHECK_ALLOCATION_ERROR(zero);
  texture_upload_pixels(&texture_zero, 1, 1, zero, true);

  // The GL holds every texel now: nothing reads these copies again.
  for (const auto& image : images) {
    free(image.t->pixels);
    image.t->pixels = nullptr;
  }
  for (struct texture* t : {&texture_ui_bg_dim, &texture_color_palette, &texture_zero}) {
    free(t->pixels);
    t->pixels = nullptr;
  }
}

// Two triangles from client arrays: corners and texture coordinates in the same pattern.
static void texture_quad(const float* corners, float u, float v, float su, float sv) {
  // v belongs to the rectangle's y edge and v + sv to its y - h edge, so the picture's first row
  // lies along y.
  const float coords[12] = {u, v, u, v + sv, u + su, v + sv, u, v, u + su, v + sv, u + su, v};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  gl_draw_arrays(GL_TRIANGLES, 0, 6);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// (x, y) is the corner from which the rectangle extends to x + w and down to y - h.
static void texture_rect_corners(float x, float y, float w, float h, float* out) {
  const float corners[12] = {x, y, x, y - h, x + w, y - h, x, y, x + w, y - h, x + w, y};
  memcpy(out, corners, sizeof(corners));
}

// Here (x, y) is the centre, unlike the unrotated rectangle. The angle is in radians and turns
// counter-clockwise with y up: for w = h = 2, a quarter turn moves corner 0 from (-1, 1) to (-1,
// -1) around the centre.
static void texture_rotated_corners(float x, float y, float w, float h, float angle, float* out) {
  const float d[4][2] = {{-w / 2, h / 2}, {-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}};
  float c = cosf(angle), s = sinf(angle);
  float p[4][2];
  for (int k = 0; k < 4; k++) {
    p[k][0] = x + d[k][0] * c - d[k][1] * s;
    p[k][1] = y + d[k][0] * s + d[k][1] * c;
  }
  // The same two triangles as an unrotated rectangle: 0 1 2 and 0 2 3.
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 6; k++) {
    out[k * 2] = p[order[k]][0];
    out[k * 2 + 1] = p[order[k]][1];
  }
}

// Ends with texturing and blending off and no texture bound, whatever was set before, so a caller
// that relies on its own state must restore it.
static void texture_bind_draw(const struct texture* t, const float* corners, float u, float v,
                              float su, float sv) {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, t->texture_id);
  texture_quad(corners, u, v, su, sv);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void texture_draw(const struct texture* t, float x, float y, float w, float h) {
  texture_draw_region(t, x, y, w, h, 0, 0, 1, 1);
}

// u and v are where the region starts and su and sv its extent, as fractions of the texture: 0, 0,
// 1, 1 is the whole picture.
void texture_draw_region(const struct texture* t, float x, float y, float w, float h, float u,
                         float v, float su, float sv) {
  float corners[12];
  texture_rect_corners(x, y, w, h, corners);
  texture_bind_draw(t, corners, u, v, su, sv);
}

void texture_draw_rotated(const struct texture* t, float x, float y, float w, float h,
                          float angle) {
  float corners[12];
  texture_rotated_corners(x, y, w, h, angle, corners);
  texture_bind_draw(t, corners, 0, 0, 1, 1);
}

// For several draws of one texture: the caller binds it and enables texturing and blending
// beforehand, and clears them afterwards.
void texture_draw_bound(float x, float y, float w, float h) {
  float corners[12];
  texture_rect_corners(x, y, w, h, corners);
  texture_quad(corners, 0, 0, 1, 1);
}

void texture_draw_bound_rotated(float x, float y, float w, float h, float angle) {
  float corners[12];
  texture_rotated_corners(x, y, w, h, angle, corners);
  texture_quad(corners, 0, 0, 1, 1);
}

// Must stay in strcmp order for the binary search, which is why LAN stands between LA and LB. A
// code put in the middle shifts the index of those after it, and with it the cell that
// texture_flag_cell works out.
static const char* const texture_flags[] = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT", "AU", "AW",  "AX",
    "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BR",  "BS",
    "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM",  "CN",
    "CO", "CR", "CS", "CU", "CV", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC",  "EE",
    "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "FX", "GA", "GB", "GD",  "GE",
    "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY",  "HK",
    "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IN", "IO", "IQ", "IR", "IS", "IT", "JE",  "JM",
    "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LAN", "LB",
    "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG",  "MH",
    "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY",  "MZ",
    "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE",  "PF",
    "PG", "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS",  "RU",
    "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO",  "SR",
    "ST", "SV", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM", "TN", "TO",  "TP",
    "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE", "VG",  "VI",
    "VN", "VU", "WF", "WS", "XT", "YE", "YT", "YU", "ZA", "ZM", "ZW"};

// Case matters and the whole string has to match. Null and unknown codes give -1, which
// texture_flag_cell accepts.
int texture_flag_lookup(const char* code) {
  if (!code)
    return -1;
  int low = 0, high = (int)(sizeof(texture_flags) / sizeof(texture_flags[0])) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = strcmp(code, texture_flags[middle]);
    if (c == 0)
      return middle;
    if (c < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return -1;
}

// Cells run 14 to a row: index 15 is column 1 of row 1, at u = 0.0703125 and v = 0.046875. A
// negative index, as from a failed lookup, gets a fixed cell at the left edge near the end of v.
void texture_flag_cell(int index, float* u, float* v) {
  if (index < 0) {
    *u = 0;
    *v = 0.9375F;
    return;
  }
  *u = (float)(index % 14) * 0.0703125F;
  *v = (float)(index / 14) * 0.046875F;
}
