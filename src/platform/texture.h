// Textures: the game's PNG images, four generated textures, resizing to what GL accepts,
// textured rectangles for the 2D layers, and the flag atlas.
#pragma once

#include <cstddef>
#include <cstdint>

struct texture {
  int32_t width;
  int32_t height;
  uint32_t texture_id; // 0 while not loaded
  uint8_t* pixels;     // RGBA rows from the image's top row; kept after upload (texture_init
                       // frees those of the game's textures once it has made them all)
};

extern struct texture texture_splash, texture_health, texture_block, texture_grenade,
    texture_semiammo, texture_smgammo, texture_shotgunammo, texture_semi, texture_smg,
    texture_shotgun, texture_white, texture_target, texture_indicator, texture_player,
    texture_medical, texture_intel, texture_command, texture_tracer, texture_ui_wait,
    texture_ui_join, texture_ui_reload, texture_ui_bg, texture_ui_input, texture_ui_box_empty,
    texture_ui_box_check, texture_ui_collapsed, texture_ui_expanded, texture_ui_flags,
    texture_ui_alert, texture_ui_star, texture_ui_star_empty;
// The menus' background at the half brightness they show it with.
extern struct texture texture_ui_bg_dim;
extern struct texture texture_color_palette, texture_minimap, texture_gradient, texture_zero;

enum { TEXTURE_FILTER_NEAREST = 0, TEXTURE_FILTER_LINEAR = 1 };

// Loads every image and builds the generated textures, keeping no copies of their pixels; needs
// the GL context.
void texture_init();
// Decodes a PNG as RGBA and uploads it; an undecodable file leaves the texture unloaded.
int texture_load_png(struct texture* t, const char* path);
enum { TEXTURE_DECODE_MAX = 4096 }; // larger images are refused
// Decodes a PNG in memory to RGBA rows from the top (freed with free), or none with a warning
// that names it (its file, or what it is).
uint8_t* texture_decode_png(const void* data, size_t size, int* width, int* height,
                            const char* name = nullptr);
// Takes ownership of pixels (which may be null) and uploads them.
void texture_upload_pixels(struct texture* t, int width, int height, uint8_t* pixels,
                           bool generate_name);
void texture_resize_pow2(struct texture* t, int minimum);
void texture_set_filter(struct texture* t, int mode);
// Texels drawn one for one from RGBA rows of a power-of-two width: into texture id, or a new
// one when id is 0, with nearest filtering, clamped edges and no mipmaps. Returns the texture
// and keeps no copy; rows gets the rows it has: height, or the power of two above where the GL
// takes no other (the rows past height are left unset).
uint32_t texture_upload_texels(uint32_t id, int width, int height, const uint8_t* pixels,
                               int* rows);
void texture_release(struct texture* t);

// Rectangles by their top-left corner in window pixels, y up.
void texture_draw(const struct texture* t, float x, float y, float w, float h);
// (u, v) to (u + su, v + sv) of the texture, v = 0 at the image's top row.
void texture_draw_region(const struct texture* t, float x, float y, float w, float h, float u,
                         float v, float su, float sv);
// Centred on (x, y), turned counter-clockwise by angle radians.
void texture_draw_rotated(const struct texture* t, float x, float y, float w, float h, float angle);
// The same rectangles with whatever texture and state are current.
void texture_draw_bound(float x, float y, float w, float h);
void texture_draw_bound_rotated(float x, float y, float w, float h, float angle);

// The palette colour of a cell as red + green * 256 + blue * 65536.
uint32_t texture_palette_color(int column, int row);
// Index of a country code in the flag atlas, or -1.
int texture_flag_lookup(const char* code);
// Texture offset of a flag's cell; the unknown flag's for an index below 0.
void texture_flag_cell(int index, float* u, float* v);

// The pixels of the generated textures: the 64 x 64 palette and the 512 x 512 gradient.
void texture_palette_pixels(uint8_t* out);
void texture_gradient_pixels(uint8_t* out);
// Makes texture_gradient, the fog's: the gradient's greys, sampled nearest, no CPU copy.
void texture_gradient_create();
// Bilinear resampling of RGBA pixels to another size.
void texture_resample(const uint8_t* source, int width, int height, uint8_t* target, int new_width,
                      int new_height);
