// Writing VXL columns from 64-bit column masks (bit z is layer z, z = 0 the top), for columns of
// 1 to 64 layers; every writer of VXL bytes goes through this one.
#pragma once

#include "world/voxel.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The most bytes one column of that depth takes.
constexpr size_t vxl_column_max_size(int depth) {
  return voxel_map_max_size(1, 1, depth);
}

// The layers 0 ... depth - 1 of a column.
constexpr uint64_t vxl_column_bits(int depth) {
  return depth >= 64 ? ~0ull : (1ull << depth) - 1;
}

// The solid blocks of the column with air on a face: above (the sky over z = 0 counts), below
// (never, the bottom is a wall) or in one of the four columns beside, which the caller passes
// as all solid beyond the map's sides.
constexpr uint64_t vxl_exposed(uint64_t solid, uint64_t west, uint64_t east, uint64_t north,
                               uint64_t south, int depth) {
  solid &= vxl_column_bits(depth);
  uint64_t open = ~(solid << 1) | ~(solid >> 1 | 1ull << (depth - 1));
  return solid & (open | ~west | ~east | ~north | ~south);
}

// Appends the spans of one column at out and returns their end, at most
// vxl_column_max_size(depth) bytes on. Colours come from color(z), asked for in ascending z,
// for exactly the exposed blocks; hidden blocks are written without colours.
template <class Color>
uint8_t* vxl_spans_write(uint8_t* out, uint64_t solid, uint64_t exposed, int depth, Color&& color) {
  const int d = depth;
  const uint64_t column = vxl_column_bits(d);
  solid &= column;
  exposed &= solid;
  // First z at or after from whose bit is set in mask, d when none.
  auto first = [&](uint64_t mask, int from) {
    mask = from >= d ? 0 : mask & column & ~0ull << from;
    return mask ? std::countr_zero(mask) : d;
  };
  // Bits low ... high inclusive; none when high < low.
  auto bits = [](int low, int high) {
    if (high < low)
      return 0ull;
    uint64_t below_high = high >= 63 ? ~0ull : (1ull << (high + 1)) - 1;
    return below_high & ~0ull << low;
  };
  auto put_color = [&](int z) {
    uint32_t c = color(z);
    for (int i = 0; i < 4; i++)
      *out++ = (uint8_t)(c >> (8 * i));
  };

  // Each span: air, a run of exposed blocks under it, then either the rest of the column
  // (hidden), or hidden blocks down to the exposed ones directly over the next air (the
  // bottom colours), or, when an exposed block sits lower in the same solid run, a new span
  // without air that starts at it.
  int z = 0;
  for (;;) {
    int air = z;
    int top = first(solid, z);
    int top_end = first(~exposed, top); // exclusive
    int run_end = first(~solid, top_end);
    int bottom = run_end;
    if (run_end < d) {
      // Up from the air to the lowest block above it that is not exposed.
      uint64_t hidden = ~exposed & bits(top_end, run_end - 1);
      bottom = hidden ? 64 - std::countl_zero(hidden) : top_end;
    }
    int middle = first(exposed & bits(top_end, bottom - 1), top_end);
    if (middle > bottom)
      middle = bottom;
    bool last = run_end == d && middle == d;
    int top_count = top_end - top;
    int bottom_count = middle == bottom && !last ? run_end - bottom : 0;
    *out++ = last ? 0 : (uint8_t)(1 + top_count + bottom_count);
    *out++ = (uint8_t)top;
    *out++ = (uint8_t)(top_end - 1);
    *out++ = (uint8_t)air;
    for (int k = top; k < top_end; k++)
      put_color(k);
    if (last)
      return out;
    if (middle < bottom) {
      z = middle;
    } else {
      for (int k = bottom; k < run_end; k++)
        put_color(k);
      z = run_end;
    }
  }
}
