#include "vxlgen.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

// Each kind twice from the same seed gives the same bytes, and has the shape it promises.
TEST(Vxlgen, KindsAreDeterministicAndHaveTheirShapes) {
  const uint64_t water_floor = 1ull << 63;
  for (int kind = 0; kind < VXLGEN_KIND_COUNT; kind++) {
    SCOPED_TRACE(vxlgen_kind_name(kind));
    EXPECT_EQ(vxlgen_kind_from_name(vxlgen_kind_name(kind)), kind);
    struct vxlgen_world world, again;
    vxlgen_generate(&world, kind, 7);
    vxlgen_generate(&again, kind, 7);
    EXPECT_EQ(vxlgen_encode(&world), vxlgen_encode(&again));

    int lakes = 0, hollow = 0, floating = 0, uneven = 0;
    int first_top = std::countr_zero(world.columns[0]);
    for (uint64_t column : world.columns) {
      int top = std::countr_zero(column);
      uneven += top != first_top;
      lakes += column == water_floor;
      // Air somewhere below the column's top block.
      hollow += (~column & ~0ull << top) != 0 && column != water_floor;
      // Something above air above the water.
      floating += (column & water_floor) && (~column & water_floor >> 1) && top < 62;
    }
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

  // Another seed, another world.
  struct vxlgen_world a, b;
  vxlgen_generate(&a, VXLGEN_HILLS, 7);
  vxlgen_generate(&b, VXLGEN_HILLS, 8);
  EXPECT_NE(a.columns, b.columns);
}

} // namespace
