// The map writer: what it writes parses back to the same world.
#include "server_internal.h"
#include "vxlgen.h"

#include <gtest/gtest.h>

#include <cstdio>

using byte_vector = std::vector<uint8_t>;

static byte_vector read_file(const char* path) {
  byte_vector out;
  FILE* f = fopen(path, "rb");
  if (!f)
    return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

// Same solid bitmap and the same colour on every exposed block.
static void expect_same_world(const struct voxel_map* a, const struct voxel_map* b) {
  size_t words = (size_t)a->width * a->height * a->depth / 32;
  ASSERT_EQ(memcmp(a->solids, b->solids, words * 4), 0) << "the solid blocks differ";
  int wrong = 0;
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++)
      for (int z = 0; z < a->depth; z++)
        if (voxel_map_is_solid(a, x, y, z) && voxel_map_is_exposed(a, x, y, z) &&
            voxel_map_get_color(a, x, y, z) != voxel_map_get_color(b, x, y, z) && wrong++ < 5)
          ADD_FAILURE() << "colour at " << x << "," << y << "," << z;
  EXPECT_EQ(wrong, 0);
}

static void round_trip(const byte_vector& source, void (*edit)(struct voxel_map*)) {
  struct voxel_map original, again;
  ASSERT_TRUE(voxel_map_create(&original, 512, 512, 64, source.data(), source.size()));
  if (edit)
    edit(&original);
  byte_vector written = server_map_write_vxl(&original);
  ASSERT_TRUE(voxel_map_create(&again, 512, 512, 64, written.data(), written.size()));
  expect_same_world(&original, &again);
  // Writing the parsed copy gives the same bytes again.
  EXPECT_TRUE(server_map_write_vxl(&again) == written);
  voxel_map_free(&original);
  voxel_map_free(&again);
}

// Caves, overhangs, a floating block, a hole through to the bottom and a cleared column.
static void carve(struct voxel_map* m) {
  for (int z = 20; z < 63; z++)
    voxel_map_set_air(m, 10, 10, z);
  for (int z = 0; z < 64; z++)
    voxel_map_set_air(m, 11, 10, z);
  for (int x = 100; x < 110; x++)
    for (int z = 40; z < 50; z++)
      voxel_map_set_air(m, x, 200, z);
  voxel_map_set_block(m, 300, 300, 5, 0x123456);
  voxel_map_set_block(m, 301, 300, 0, 0x654321);
}

TEST(MapWriter, RoundTrips) {
  vxlgen_world world;
  vxlgen_generate(&world, VXLGEN_HILLS, 7);
  byte_vector hills = vxlgen_encode(&world);
  round_trip(hills, nullptr);
  round_trip(hills, carve);
  byte_vector real = read_file(SHARED_FIXTURES_DIR "/real-a.vxl");
  if (real.empty())
    GTEST_SKIP() << "no shared fixtures at " SHARED_FIXTURES_DIR;
  round_trip(real, carve);
}
