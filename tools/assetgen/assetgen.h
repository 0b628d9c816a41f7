// assetgen: writes every model, image and sound of the game into a run directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each writer puts its files under out_dir (kv6/, png/, png/ui/, wav/) and returns false
// after logging what failed.
bool assetgen_models(const std::string& out_dir);
bool assetgen_images(const std::string& out_dir);
bool assetgen_sounds(const std::string& out_dir);

// One PNG showing every image and every model of out_dir, for judging the art.
bool assetgen_preview(const std::string& out_dir, const std::string& png_path);

// Writes 8-bit RGBA pixels, top row first, as a PNG; false on failure.
bool assetgen_write_png(const std::string& path, int width, int height,
                        const std::vector<uint8_t>& rgba);
