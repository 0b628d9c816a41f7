#include "vxlgen.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

TEST(Vxlgen, SameKindAndSeedGiveTheSameBytes) {
  for (int kind = 0; kind < VXLGEN_KIND_COUNT; kind++) {
    SCOPED_TRACE(vxlgen_kind_name(kind));
    struct vxlgen_world a, b, c;
    vxlgen_generate(&a, kind, 7);
    vxlgen_generate(&b, kind, 7);
    vxlgen_generate(&c, kind, 8);
    std::vector<uint8_t> bytes = vxlgen_encode(&a);
    EXPECT_EQ(bytes, vxlgen_encode(&b));
    if (kind != VXLGEN_FLAT && kind != VXLGEN_WATER) // these two differ only in their colours
      EXPECT_NE(a.columns, c.columns);
    EXPECT_NE(bytes, vxlgen_encode(&c));
  }
}

// What each kind promises: its shape, told from the columns.
TEST(Vxlgen, KindsHaveTheirShapes) {
  const uint64_t water_floor = 1ull << 63;
  for (int kind = 0; kind < VXLGEN_KIND_COUNT; kind++) {
    SCOPED_TRACE(vxlgen_kind_name(kind));
    struct vxlgen_world world;
    vxlgen_generate(&world, kind, 7);
    int lakes = 0, hollow = 0, floating = 0, uneven = 0;
    int first_top = std::countr_zero(world.columns[0]);
    for (uint64_t column : world.columns) {
      int top = std::countr_zero(column);
      uneven += top != first_top;
      lakes += column == water_floor;
      // Air below some solid block, above the lowest one.
      uint64_t below_top = ~0ull << top;
      hollow += (~column & below_top) != 0 && column != water_floor;
      floating += (column & water_floor) && (~column & (water_floor >> 1)) && top < 62;
    }
    EXPECT_EQ(vxlgen_kind_from_name(vxlgen_kind_name(kind)), kind);
    switch (kind) {
    case VXLGEN_FLAT:
      EXPECT_EQ(uneven + hollow + lakes, 0);
      break;
    case VXLGEN_HILLS: // lakes, caves, tunnels and overhangs
      EXPECT_GT(lakes, 5000);
      EXPECT_GT(hollow, 5000);
      EXPECT_GT(uneven, 100000);
      break;
    case VXLGEN_ISLANDS:
      EXPECT_GT(floating, 5000);
      EXPECT_GT(lakes, 100000);
      break;
    case VXLGEN_WATER:
      EXPECT_EQ(lakes, VXLGEN_WIDTH * VXLGEN_HEIGHT);
      break;
    }
  }
  EXPECT_EQ(vxlgen_kind_from_name("mountains"), -1);
}

} // namespace
