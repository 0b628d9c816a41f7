/*
 * Checks the voxel world through its public calls: reading, loading and editing blocks, the copies
 * and digest taken of it, block damage, line stepping, cover shading and turning floats into
 * coordinates. The MapTest cases work on one global world, which the fixture resets before each
 * test, so tests build on the flat floor and load or place what they need. Edits also mark chunks
 * for remeshing. The fixture's helper turns those marks into jobs and empties the job queue, so a
 * call reports just what was marked since the previous one.
 */
#include "world/map.h"

#include "reset_fixture.h"

#include "core/settings.h"
#include "vxlgen.h"
#include "world/chunk_mesh.h"
#include "world/voxel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

// Each test starts from the shared reset: the empty floor, no damage, no pending chunk marks.
struct MapTest : ResetTest {
  void SetUp() override {
    ResetTest::SetUp();
    // Throws away the marks the reset itself caused. Without this, the first set a test reads
    // would hold chunks it never edited.
    queued_chunks();
  }
  // The chunks marked since the last call, as (x, z).
  static std::set<std::pair<int, int>> queued_chunks() {
    // Marks become jobs here, and the loop below then takes every job out, which leaves the queue
    // empty for the next call.
    chunk_queue_updates();
    std::set<std::pair<int, int>> queued;
    while (bqueue_size(&chunk_work_queue) > 0) {
      struct chunk_job job;
      bqueue_take(&chunk_work_queue, &job);
      // The set would silently swallow a duplicate job, so the result of the insert is what
      // reveals a chunk queued twice.
      EXPECT_TRUE(queued.insert({job.x, job.z}).second) << "each chunk is queued once";
      EXPECT_TRUE(job.x >= 0 && job.x < CHUNKS_PER_SIDE && job.z >= 0 && job.z < CHUNKS_PER_SIDE)
          << job.x << "," << job.z;
    }
    return queued;
  }
};

TEST_F(MapTest, OutsideRulesAndTheEmptyFloor) {
  // Above the top is air, while below the bottom and past the four sides count as solid.
  struct {
    int x, y, z, air;
  } cases[] = {{100, 64, 100, 1}, {100, -1, 100, 0}, {-1, 10, 5, 0},  {512, 10, 5, 0},
               {5, 10, 512, 0},   {100, 0, 100, 0},  {100, 1, 100, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(map_isair(c.x, c.y, c.z), c.air) << c.x << "," << c.y << "," << c.z;
  for (int x : {0, 255, 511})
    for (int z : {0, 300, 511}) {
      EXPECT_EQ(map_get(x, 0, z), 0x284067u);
      EXPECT_EQ(map_get(x, 1, z), 0u);
    }
  // An outside position has no colour and reads 0, even though it counts as solid.
  EXPECT_EQ(map_get(-1, 0, 0), 0u);
}

TEST_F(MapTest, OnlyAWholeMapReplacesTheWorld) {
  struct vxlgen_world world;
  vxlgen_generate(&world, VXLGEN_HILLS, 3);
  std::vector<uint8_t> hills = vxlgen_encode(&world);
  ASSERT_LE(hills.size(), voxel_map_max_size(512, 512, 64));
  EXPECT_EQ(voxel_map_max_size(512, 512, 64), 135266304u);
  ASSERT_TRUE(map_load(hills.data(), hills.size()));
  // Samples every fourth column in x and z, 128 * 128 columns in all. The flat floor has one block
  // in each, so it gives exactly 16384, and the hills must give more for the two worlds to be told
  // apart.
  auto solids = [] {
    int n = 0;
    for (int x = 0; x < 512; x += 4)
      for (int z = 0; z < 512; z += 4)
        for (int y = 0; y < 64; y++)
          n += !map_isair(x, y, z);
    return n;
  };
  int before = solids();
  ASSERT_GT(before, 128 * 128);

  std::vector<uint8_t> longer = hills, shorter = hills;
  longer.push_back(0);
  shorter.pop_back();
  // A first column of header-only spans that neither clear air nor carry colours.
  std::vector<uint8_t> endless(4 * 70, 0);
  // Each span is four bytes, and 70 of them are more than the 64 layers of a column. The loader
  // has to give up on such a column instead of following it on into the valid data appended below.
  for (size_t k = 0; k < endless.size(); k += 4)
    endless[k] = 1, endless[k + 1] = 1, endless[k + 2] = 0, endless[k + 3] = 1;
  endless.insert(endless.end(), hills.begin(), hills.end());
  for (const auto* bad : {&longer, &shorter, &endless}) {
    EXPECT_FALSE(map_load(bad->data(), bad->size()));
    EXPECT_EQ(solids(), before) << "the world is left as it was";
  }
  EXPECT_TRUE(map_load(nullptr, 0)) << "no data is the flat floor";
  EXPECT_EQ(solids(), 128 * 128);
}

TEST_F(MapTest, ColoursSwapRedAndBlueOnTheWayIn) {
  map_set(10, 5, 20, 0x0000FF);
  EXPECT_EQ(map_get(10, 5, 20), 0x0000FFu);
  // The store takes x, z and then depth counted from the top, so game y = 5 is depth 58. The mask
  // leaves out the top byte, which is no part of the colour.
  EXPECT_EQ(voxel_map_get_color(&map_data, 10, 20, 63 - 5) & 0xFFFFFF, 0xFF0000u);
  map_set(10, 5, 20, (int32_t)0x7F123456);
  EXPECT_EQ(map_get(10, 5, 20), 0x123456u) << "bits 24-31 are dropped";
  map_set(10, 5, 20, -1);
  EXPECT_EQ(map_isair(10, 5, 20), 1);
  EXPECT_EQ(map_get(10, 5, 20), 0u);
}

TEST_F(MapTest, EditsNotifyTheChunksWhoseFacesTheyChange) {
  using chunk_set = std::set<std::pair<int, int>>;
  // Chunks are 16 blocks wide, so x = 16 is the first block of chunk 1 and also touches chunk 0.
  // Ambient occlusion adds the diagonal chunk: (31, 16) reaches (2, 0) as well. At the map's sides
  // the neighbour wraps round to chunk 31 or 0, but the diagonal one across a map corner is not
  // expected.
  struct {
    int x, y, z;
    int ambient_occlusion;
    chunk_set expected;
  } cases[] = {
      {16, 5, 16, 0, {{1, 1}, {0, 1}, {1, 0}}},
      {16, 5, 16, 1, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
      {15, 5, 15, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {31, 5, 16, 1, {{1, 1}, {2, 1}, {1, 0}, {2, 0}}},
      {0, 5, 100, 0, {{0, 6}, {31, 6}}},
      {0, 5, 0, 1, {{0, 0}, {31, 0}, {0, 31}}},
      {511, 5, 511, 1, {{31, 31}, {0, 31}, {31, 0}}},
      {5, 5, 5, 1, {{0, 0}}},
      {5, 64, 5, 1, {}},
      {5, 5, 512, 1, {}},
      {-1, 5, 5, 1, {}},
  };
  for (const auto& c : cases) {
    settings.ambient_occlusion = c.ambient_occlusion;
    map_set(c.x, c.y, c.z, 0x112233);
    EXPECT_EQ(queued_chunks(), c.expected)
        << c.x << "," << c.y << "," << c.z << " ao " << c.ambient_occlusion;
  }
  // Many edits in one frame still queue each chunk once.
  settings.ambient_occlusion = 0;
  for (int k = 0; k < 50; k++)
    map_set(16 + k % 3, 10 + k % 7, 16, k % 2 ? -1 : 0x445566);
  EXPECT_EQ(queued_chunks(), (chunk_set{{1, 1}, {0, 1}, {1, 0}}));
}

TEST_F(MapTest, CopiesMatchTheStore) {
  map_set(40, 3, 70, 0x00FF00);
  int count = -1;
  struct voxel_block* blocks = map_copy_blocks(40 / 16, 70 / 16, &count);
  // Chunks lie row by row in x, 32 to a row: block (40, 70) is in chunk (2, 4), at index 2 + 32 *
  // 4 = 130.
  const struct voxel_chunk* group = &map_data.chunks[40 / 16 + 32 * (70 / 16)];
  ASSERT_EQ(count, group->length);
  EXPECT_EQ(memcmp(blocks, group->blocks, (size_t)count * sizeof(*blocks)), 0);
  free(blocks);
  uint32_t* solids = map_copy_solids();
  // One bit per block, hence the division by 8.
  EXPECT_EQ(memcmp(solids, map_data.solids, 512u * 512u * 64u / 8u), 0);
  free(solids);
}

TEST_F(MapTest, DigestFollowsEveryEdit) {
  struct vxlgen_world world;
  vxlgen_generate(&world, VXLGEN_HILLS, 3);
  std::vector<uint8_t> hills = vxlgen_encode(&world);
  const uint32_t floor = map_digest();
  ASSERT_TRUE(map_load(hills.data(), hills.size()));
  const uint32_t start = map_digest();
  EXPECT_NE(start, floor);
  // The same world again, also from its own encoding.
  ASSERT_TRUE(map_load(hills.data(), hills.size()));
  EXPECT_EQ(map_digest(), start);
  size_t size = 0;
  uint8_t* encoded = voxel_map_encode(&map_data, &size);
  ASSERT_TRUE(map_load(encoded, size));
  free(encoded);
  EXPECT_EQ(map_digest(), start);

  // Game y of the highest block of the column (x, z).
  auto surface = [](int x, int z) {
    int y = 63;
    while (y > 0 && map_isair(x, y, z))
      y--;
    return y;
  };
  const int x = 256, z = 256, top = surface(x, z);
  ASSERT_GT(top, 1);
  ASSERT_FALSE(voxel_map_is_exposed(&map_data, x, z, 63)) << "game y = 0 is hidden there";
  // Flipping the lowest bit of each channel gives a colour that is sure to differ from the present
  // one.
  const uint32_t recoloured = map_get(x, top, z) ^ 0x010101;
  const struct {
    const char* name;
    int y;
    int32_t color;
    bool changes;
  } edits[] = {
      {"recolouring the top block", top, (int32_t)recoloured, true},
      {"digging the top block", top, -1, true},
      {"building on top", top + 1, 0x123456, true},
      {"colouring a hidden block, which keeps no colour", 0, 0x123456, false},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    // Every edit starts from a fresh load, so its digest is compared with the unedited world and
    // not with the previous edit's result.
    ASSERT_TRUE(map_load(hills.data(), hills.size()));
    map_set(x, e.y, z, e.color);
    EXPECT_EQ(map_digest() != start, e.changes);
  }

  // On the empty floor, a block dug and put back in its colour is the same world again.
  ASSERT_TRUE(map_load(nullptr, 0));
  ASSERT_EQ(map_digest(), floor);
  map_set(100, 0, 100, -1);
  EXPECT_NE(map_digest(), floor);
  // The dug block has lost its colour, so it is read from the neighbour, as the floor has the same
  // colour throughout.
  map_set(100, 0, 100, (int32_t)map_get(101, 0, 100));
  EXPECT_EQ(map_digest(), floor);
}

TEST_F(MapTest, DamageAccumulatesToOneHundred) {
  EXPECT_EQ(map_damage_get(7, 0, 7), 0);
  EXPECT_EQ(map_damage(7, 0, 7, 50), 50);
  EXPECT_EQ(map_damage(7, 0, 7, 50), 100);
  EXPECT_EQ(map_damage(7, 0, 7, 50), 100);
  EXPECT_EQ(map_damage_get(7, 0, 7), 100);
  EXPECT_EQ(map_damage(8, 0, 7, 120), 120) << "the first hit is not clamped";
  // Damage went to (8, 0, 7), so a mix-up of x and z would show here.
  EXPECT_EQ(map_damage_get(7, 0, 8), 0);
  // The key packs z from bit 20, x from bit 8 and y in the lowest bits. Three different
  // coordinates make any swap visible.
  EXPECT_EQ(map_position_key(3, 2, 1), (1u << 20) | (3u << 8) | 2u);
}

TEST_F(MapTest, CubeLineStepsThroughTheBlocks) {
  // Room for 64 positions, the most a line returns.
  std::vector<map_position> out(64);
  auto line = [&](int x1, int y1, int z1, int x2, int y2, int z2) {
    int n = map_cube_line(x1, y1, z1, x2, y2, z2, out.data());
    EXPECT_EQ(map_cube_line(x1, y1, z1, x2, y2, z2, nullptr), n) << "counting gives the same";
    std::vector<std::vector<int>> points;
    for (int k = 0; k < n; k++)
      points.push_back({out[k].x, out[k].y, out[k].z});
    return points;
  };
  using points = std::vector<std::vector<int>>;
  EXPECT_EQ(line(0, 0, 0, 3, 0, 0), (points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
  EXPECT_EQ(line(5, 5, 5, 5, 5, 5), (points{{5, 5, 5}}));
  // A tie between x and y goes to y first.
  EXPECT_EQ(line(0, 0, 0, 1, 1, 0), (points{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  // Three steps in z and two in x: the longer axis goes first and the two then alternate.
  EXPECT_EQ(line(10, 10, 10, 8, 10, 7),
            (points{{10, 10, 10}, {10, 10, 9}, {9, 10, 9}, {9, 10, 8}, {8, 10, 8}, {8, 10, 7}}));
  EXPECT_EQ(line(0, 0, 0, 200, 0, 0).size(), 64u);
  // Stops before leaving 0 ... 63 in z, and before leaving the sides.
  EXPECT_EQ(line(3, 3, 62, 3, 3, 70), (points{{3, 3, 62}, {3, 3, 63}}));
  EXPECT_EQ(line(1, 3, 3, -5, 3, 3), (points{{1, 3, 3}, {0, 3, 3}}));
  // The start is written even outside the map.
  EXPECT_EQ(line(-4, 3, 3, -9, 3, 3), (points{{-4, 3, 3}}));
  // End points from a hostile server: no overflow, at most 64 blocks.
  EXPECT_LE(line(INT_MAX, INT_MIN, 0, INT_MIN, INT_MAX, INT_MAX).size(), 64u);
  // The 63 steps split about two to one between x and y, so neither gets near a side and the limit
  // of 64 ends the line.
  EXPECT_EQ(line(0, 0, 0, INT_MAX, INT_MAX / 2, 1).size(), 64u);
}

TEST_F(MapTest, SunblockDarkensUnderCover) {
  EXPECT_FLOAT_EQ(map_sunblock(256, 10, 256), 1.0F);
  map_set(256, 11, 255, 0x101010);
  map_set(256, 12, 254, 0x101010);
  // The path climbs one layer and moves one block towards lower z per step. The values fit weights
  // of 18, 16, 14 and so on down to 2 over nine steps: the two blocks here take 18 + 16 = 34 from
  // 127, which leaves 93. From z = 3 the fourth step is the first one outside, so 12 + 10 + 8 + 6
  // + 4 + 2 = 42 goes and 85 remains.
  EXPECT_FLOAT_EQ(map_sunblock(256, 10, 256), 93.0F / 127.0F);
  // Beyond the side counts as solid.
  EXPECT_FLOAT_EQ(map_sunblock(256, 10, 3), 85.0F / 127.0F);
  // Near the top only the layers that exist are looked at.
  EXPECT_FLOAT_EQ(map_sunblock(100, 63, 0), 1.0F);
  EXPECT_FLOAT_EQ(map_sunblock(100, 62, 0), 109.0F / 127.0F);
}

TEST_F(MapTest, EveryFloatBecomesACoordinateFarOutsideWhenItIsNoNumberOrHuge) {
  // map_int cuts towards zero and map_floor rounds down, which differ just for negative fractions
  // such as -3.7. NaN goes to the positive limit.
  const struct {
    float v;
    int integer, floor;
  } cases[] = {
      {3.7F, 3, 3},
      {-3.7F, -3, -4},
      {0.0F, 0, 0},
      {1048575.0F, 1048575, 1048575},
      {NAN, MAP_INT_LIMIT, MAP_INT_LIMIT},
      {INFINITY, MAP_INT_LIMIT, MAP_INT_LIMIT},
      {-INFINITY, -MAP_INT_LIMIT, -MAP_INT_LIMIT},
      {1e30F, MAP_INT_LIMIT, MAP_INT_LIMIT},
      {-1e10F, -MAP_INT_LIMIT, -MAP_INT_LIMIT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_int(c.v), c.integer) << c.v;
    EXPECT_EQ(map_floor(c.v), c.floor) << c.v;
  }
  // Far above the top is air, far below solid, down to the lowest int.
  EXPECT_TRUE(map_isair(100, map_int(1e30F), 100));
  EXPECT_FALSE(map_isair(100, map_int(-1e10F), 100));
  EXPECT_FALSE(map_isair(100, INT_MIN, 100));
  EXPECT_EQ(map_get(100, INT_MIN, 100), 0u);
}

// An object is hidden when x and z are both 0 or less. Raising either one to 1 is enough to show
// it.
TEST(MapObjects, OnlyObjectsAtTheOriginCornerAreHidden) {
  EXPECT_EQ(map_object_visible(0, 30, 0), 0);
  EXPECT_EQ(map_object_visible(-3, 30, -1), 0);
  EXPECT_EQ(map_object_visible(0, 30, 1), 1);
  EXPECT_EQ(map_object_visible(1, 30, 0), 1);
}

} // namespace
