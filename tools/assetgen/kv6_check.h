// kv6_check: reads a KV6 model file back and checks that it is well formed. It depends on
// nothing but its input bytes, so the generator's preview and the tests can both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct kv6_check_voxel {
  uint16_t x, y, z; // z grows downward, as in the file
  uint32_t color;   // 0xRRGGBB; the file's top byte is dropped
  uint8_t faces;    // visible faces: bit 0 -x, 1 +x, 2 -y, 3 +y, 4 -z (up), 5 +z (down)
  uint8_t normal;   // index into the 256 model normals
};

struct kv6_check_model {
  uint32_t size_x, size_y, size_z;
  float pivot_x, pivot_y, pivot_z; // as stored: pivot z is measured down from the top
  // File order: columns with x outer and y inner, each column from the top down.
  std::vector<kv6_check_voxel> voxels;
};

// Checks the header and magic, that the length is exactly what the header implies (an
// optional trailing "SPal" palette of 768 bytes allowed), that the per-x and per-column counts
// add up to the voxel count, that each column lists its voxels top down inside the model,
// that every visible-face bit is set exactly when the neighbour on that side is empty, and
// that no unlisted solid cell touches empty space. A cell counts as solid when it is listed
// or lies below a listed voxel whose downward face is hidden, down to the next listed voxel.
// Fills model (when given) and returns true, or returns false with the reason in error.
// Never reads outside [data, data + size).
bool kv6_check(const uint8_t* data, size_t size, kv6_check_model* model, std::string* error);
