#include "kv6_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t KV6_HEADER_SIZE = 32;
constexpr size_t KV6_PALETTE_SIZE = 4 + 768;

uint32_t read_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t read_u16(const uint8_t* p) {
  return (uint16_t)(p[0] | p[1] << 8);
}

float read_float(const uint8_t* p) {
  uint32_t bits = read_u32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

bool fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool fail(std::string* error, const char* format, ...) {
  if (error) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *error = text;
  }
  return false;
}

// One column's voxels: [begin, end) of the voxel list, top down.
struct column {
  uint32_t begin, end;
};

// The cells of a column are solid at each listed voxel and, below a voxel whose downward face
// is hidden, on down to the next listed voxel.
bool column_solid(const std::vector<kv6_check_voxel>& voxels, column c, uint32_t z) {
  // Last voxel with a depth at or above z.
  uint32_t lo = c.begin, hi = c.end;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (voxels[mid].z <= z)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == c.begin)
    return false;
  const kv6_check_voxel& v = voxels[lo - 1];
  return v.z == z || (!(v.faces & 0x20) && lo < c.end);
}

// Walks the maximal solid runs [top, bottom) of a column, top down.
struct run_walk {
  const std::vector<kv6_check_voxel>* voxels;
  column c;
  uint32_t next;
};

bool run_next(run_walk& w, uint32_t* top, uint32_t* bottom) {
  if (w.next >= w.c.end)
    return false;
  const std::vector<kv6_check_voxel>& v = *w.voxels;
  *top = v[w.next].z;
  while (!(v[w.next].faces & 0x20) && w.next + 1 < w.c.end)
    w.next++;
  *bottom = v[w.next].z + 1u;
  w.next++;
  return true;
}

} // namespace

bool kv6_check(const uint8_t* data, size_t size, kv6_check_model* model, std::string* error) {
  if (size < KV6_HEADER_SIZE)
    return fail(error, "%zu bytes are too few for the header", size);
  if (memcmp(data, "Kvxl", 4) != 0)
    return fail(error, "the file does not start with \"Kvxl\"");
  uint32_t sx = read_u32(data + 4), sy = read_u32(data + 8), sz = read_u32(data + 12);
  if (sx > 0xFFFF || sy > 0xFFFF || sz > 0xFFFF)
    return fail(error, "size %u x %u x %u does not fit in 16 bits", sx, sy, sz);
  uint32_t n = read_u32(data + 28);

  // 64-bit sums cannot overflow with 16-bit sizes and a 32-bit count.
  uint64_t columns = (uint64_t)sx * sy;
  uint64_t voxels_at = KV6_HEADER_SIZE;
  uint64_t xcounts_at = voxels_at + 8ull * n;
  uint64_t ycounts_at = xcounts_at + 4ull * sx;
  uint64_t expected = ycounts_at + 2ull * columns;
  if (size != expected) {
    bool palette = size == expected + KV6_PALETTE_SIZE && memcmp(data + expected, "SPal", 4) == 0;
    if (!palette)
      return fail(error, "the header implies %llu bytes but the file has %zu",
                  (unsigned long long)expected, size);
  }

  // Every count comes from inside the file, which is now known to hold all the tables.
  std::vector<column> cols((size_t)columns);
  uint64_t total = 0;
  for (uint32_t x = 0; x < sx; x++) {
    uint64_t in_x = 0;
    for (uint32_t y = 0; y < sy; y++) {
      uint64_t i = (uint64_t)x * sy + y;
      uint16_t count = read_u16(data + ycounts_at + 2 * i);
      if (total + count > n)
        return fail(error, "column (%u, %u) runs past the %u voxels", x, y, n);
      cols[i] = {(uint32_t)total, (uint32_t)(total + count)};
      total += count;
      in_x += count;
    }
    uint32_t xcount = read_u32(data + xcounts_at + 4ull * x);
    if (in_x != xcount)
      return fail(error, "slice x = %u has %llu voxels in its columns but counts %u", x,
                  (unsigned long long)in_x, xcount);
  }
  if (total != n)
    return fail(error, "the columns hold %llu voxels but the header counts %u",
                (unsigned long long)total, n);

  std::vector<kv6_check_voxel> voxels(n);
  for (uint32_t x = 0; x < sx; x++)
    for (uint32_t y = 0; y < sy; y++) {
      column c = cols[(size_t)x * sy + y];
      for (uint32_t i = c.begin; i < c.end; i++) {
        const uint8_t* p = data + voxels_at + 8ull * i;
        kv6_check_voxel& v = voxels[i];
        v.x = (uint16_t)x;
        v.y = (uint16_t)y;
        v.z = read_u16(p + 4);
        v.color = read_u32(p) & 0xFFFFFF;
        v.faces = p[6];
        v.normal = p[7];
        if (v.z >= sz)
          return fail(error, "voxel %u at (%u, %u) lies at depth %u, outside %u", i, x, y, v.z, sz);
        if (i > c.begin && v.z <= voxels[i - 1].z)
          return fail(error, "column (%u, %u) is not listed top down", x, y);
        if (v.faces & 0xC0)
          return fail(error, "voxel %u at (%u, %u, %u) sets unused face bits 0x%02x", i, x, y, v.z,
                      v.faces);
      }
    }

  // Each face is visible exactly when the neighbour on that side is empty (outside counts as
  // empty).
  auto solid = [&](int64_t x, int64_t y, int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz)
      return false;
    return column_solid(voxels, cols[(size_t)x * sy + (size_t)y], (uint32_t)z);
  };
  static const int step[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                 {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  for (uint32_t i = 0; i < n; i++) {
    const kv6_check_voxel& v = voxels[i];
    for (int f = 0; f < 6; f++) {
      bool open =
          !solid((int64_t)v.x + step[f][0], (int64_t)v.y + step[f][1], (int64_t)v.z + step[f][2]);
      if (open != (bool)(v.faces >> f & 1))
        return fail(error, "voxel %u at (%u, %u, %u): face bit %d is %s but its neighbour is %s", i,
                    v.x, v.y, v.z, f, open ? "clear" : "set", open ? "empty" : "solid");
    }
  }

  // Unlisted solid cells (the runs between listed voxels) must be enclosed on all sides; above
  // and below they are bounded by listed voxels already.
  for (uint32_t x = 0; x < sx; x++)
    for (uint32_t y = 0; y < sy; y++) {
      column c = cols[(size_t)x * sy + y];
      for (int f = 0; f < 4; f++) {
        int64_t nx = (int64_t)x + step[f][0], ny = (int64_t)y + step[f][1];
        bool outside = nx < 0 || ny < 0 || nx >= sx || ny >= sy;
        run_walk beside = {&voxels, outside ? column{0, 0} : cols[(size_t)nx * sy + (size_t)ny], 0};
        beside.next = beside.c.begin;
        uint32_t top = 0, bottom = 0;
        bool have = run_next(beside, &top, &bottom);
        for (uint32_t i = c.begin; i + 1 < c.end; i++) {
          if (voxels[i].faces & 0x20 || voxels[i + 1].z == voxels[i].z + 1u)
            continue;
          uint32_t a = voxels[i].z + 1u, b = voxels[i + 1].z; // hidden cells [a, b)
          while (have && bottom <= a)
            have = run_next(beside, &top, &bottom);
          if (!have || top > a || bottom < b)
            return fail(error, "column (%u, %u): hidden solid cells %u to %u touch empty space", x,
                        y, a, b - 1);
        }
      }
    }

  if (model) {
    model->size_x = sx;
    model->size_y = sy;
    model->size_z = sz;
    model->pivot_x = read_float(data + 16);
    model->pivot_y = read_float(data + 20);
    model->pivot_z = read_float(data + 24);
    model->voxels = std::move(voxels);
  }
  return true;
}
