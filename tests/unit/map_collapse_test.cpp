#include "world/map_collapse.h"

#include "reset_fixture.h"

#include "child_check.h"
#include "collapse_steps.h"

#include "core/file.h"
#include "world/map.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every test starts from the empty floor (layer 0) with an idle collapse thread and no groups
// waiting. The world alone: no chunk table, no renderer, no game.
struct Collapse : ResetTest {
  struct map_collapse_group taken = {};
  void SetUp() override {
    ResetTest::SetUp();
    if (!map_data.solids)
      map_init();
    map_collapse_init();
    map_collapse_wait();
    map_load(nullptr, 0);
    collapse_drop_waiting();
  }
  void TearDown() override {
    map_collapse_wait();
    collapse_drop_waiting();
    collapse_group_free(&taken);
    ResetTest::TearDown();
  }
  // The one group waiting, taken out of the queue; freed at the end of the test.
  struct map_collapse_group* take_one() {
    EXPECT_EQ(bqueue_size(&map_collapse_groups), 1);
    if (bqueue_size(&map_collapse_groups) != 1)
      return nullptr;
    bqueue_take(&map_collapse_groups, &taken);
    return &taken;
  }
};

TEST_F(Collapse, OnlyWhatLostItsWayToTheGroundFalls) {
  // A tower of layers 1 to 10 standing on the floor, at x = 200, z = 200.
  const struct {
    const char* name;
    int removed; // layer of the tower destroyed
    std::multiset<int> groups;
    int top_kept; // the highest layer still standing
  } cases[] = {
      {"the top", 10, {}, 9},
      {"the middle", 6, {4}, 5},
      {"layer 2", 2, {8}, 1},
      {"the block on the floor", 1, {9}, 0},
  };
  for (const auto& c : cases) {
    collapse_drop_waiting();
    map_load(nullptr, 0);
    collapse_column(200, 200, 1, 10);
    collapse_destroy(200, c.removed, 200);
    EXPECT_EQ(collapse_waiting_groups(), c.groups) << c.name;
    for (int y = 1; y <= 10; y++)
      EXPECT_EQ(map_isair(200, y, 200), y > c.top_kept) << c.name << ", layer " << y;
  }
}

TEST_F(Collapse, RequestsInTheGroundLayersOrBeyondTheSidesAreDropped) {
  // A block in layer 1 over a hole in the floor floats, but layer 1 counts as ground.
  map_set(300, 0, 300, -1);
  collapse_column(300, 300, 1, 2);
  collapse_destroy(300, 2, 300);
  EXPECT_FALSE(map_isair(300, 1, 300));
  // A block against the map's side: its outside neighbour is asked about and ends grounded.
  map_set(0, 10, 50, 0x808080);
  collapse_destroy(0, 10, 50);
  // Two blocks at the side: the one left floats even though it touches the outside.
  map_set(0, 20, 60, 0x808080);
  map_set(1, 20, 60, 0x808080);
  collapse_destroy(1, 20, 60);
  EXPECT_TRUE(map_isair(0, 20, 60));
  // Layers 2 and 3 over the empty layer 1, reached from the side at layer 3: layer 2 is no
  // ground of its own.
  collapse_column(400, 400, 2, 3);
  map_set(401, 3, 400, 0x808080);
  collapse_destroy(401, 3, 400);
  EXPECT_TRUE(map_isair(400, 2, 400));
  EXPECT_EQ(collapse_waiting_groups(), (std::multiset<int>{1, 2}));
}

TEST_F(Collapse, AGroupHeldSidewaysByAGroundedStructureStays) {
  // Pillar A from the floor (x 150, layers 1-10), pillar B from a single block in layer 2
  // (x 156, layers 2-10, nothing below it), and a beam between them in layer 10.
  collapse_column(150, 150, 1, 10);
  collapse_column(156, 150, 2, 10);
  for (int x = 151; x <= 155; x++)
    map_set(x, 10, 150, 0x808080);
  collapse_destroy(156, 2, 150);
  EXPECT_EQ(collapse_waiting_groups(), std::multiset<int>{}) << "B hangs from the beam";
  EXPECT_FALSE(map_isair(156, 3, 150));

  // Cutting A leaves its top, the beam and B floating: 5 + 5 + 8 blocks.
  collapse_destroy(150, 5, 150);
  EXPECT_EQ(collapse_waiting_groups(), (std::multiset<int>{18}));
  for (int y = 1; y <= 10; y++)
    EXPECT_EQ(map_isair(150, y, 150), y >= 5) << "layer " << y;
  for (int y = 3; y <= 10; y++)
    EXPECT_TRUE(map_isair(156, y, 150)) << "layer " << y;
  for (int x = 151; x <= 155; x++)
    EXPECT_TRUE(map_isair(x, 10, 150));
}

TEST_F(Collapse, MeshShowsOnlyTheGroupsOuterFacesShadedBySide) {
  // Two blocks side by side: colours 10 in each channel and red 0x40, green 0x80, blue 0xFF.
  const uint32_t colors[2] = {0x0A0A0A, 0xFF8040};
  map_set(100, 20, 100, (int32_t)colors[0]);
  map_set(101, 20, 100, (int32_t)colors[1]);
  map_set(101, 19, 100, 0x808080);
  collapse_destroy(101, 19, 100);
  struct map_collapse_group* d = take_one();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->block_count, 2);
  EXPECT_EQ(d->pivot[0], 101.0F);
  EXPECT_EQ(d->pivot[1], 20.5F);
  EXPECT_EQ(d->pivot[2], 100.5F);
  ASSERT_EQ(d->mesh.quad_count, 10u);

  // Colour of each block's face by the axis the face is flat in and its side (negative,
  // positive): factors 0.9 and 0.8 for x, 0.5 and 1 for y, 0.7 and 0.6 for z, truncated.
  const uint32_t shades[2][3][2] = {
      {{0x080808, 0x080808}, {0x050505, 0x0A0A0A}, {0x060606, 0x060606}},
      {{0xE57339, 0xCC6633}, {0x7F4020, 0xFF8040}, {0xB2592C, 0x994C26}}};
  int seen[2][3][2] = {};
  const float* v = (const float*)d->mesh.vertices;
  for (uint32_t q = 0; q < d->mesh.quad_count; q++) {
    const float* quad = v + q * 12;
    int flat = -1;
    for (int a = 0; a < 3; a++)
      if (quad[a] == quad[3 + a] && quad[a] == quad[6 + a] && quad[a] == quad[9 + a])
        flat = a;
    ASSERT_GE(flat, 0);
    float centre[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++)
      for (int a = 0; a < 3; a++)
        centre[a] += quad[k * 3 + a] / 4;
    // The blocks span x -1..0 and 0..1 around the pivot; y and z -0.5..0.5.
    int block, positive;
    if (flat == 0) {
      EXPECT_NE(quad[0], 0.0F) << "the shared face is never meshed";
      block = quad[0] > 0;
      positive = quad[0] > 0;
    } else {
      block = centre[0] > 0;
      positive = quad[flat] > 0;
    }
    uint32_t want = shades[block][flat][positive] | 0xCCU << 24;
    seen[block][flat][positive]++;
    for (int k = 0; k < 4; k++) {
      uint32_t got;
      memcpy(&got, d->mesh.colors + (q * 4 + k) * 4, 4);
      EXPECT_EQ(got, want) << "quad " << q << " flat in axis " << flat;
    }
  }
  for (int block = 0; block < 2; block++)
    for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side < 2; side++)
        EXPECT_EQ(seen[block][axis][side], axis == 0 && side != block ? 0 : 1)
            << "block " << block << ", axis " << axis << ", side " << side;
}

TEST_F(Collapse, CuttingLooseAPieceOfARealMap) {
  std::string path = std::string(SHARED_FIXTURES_DIR) + "/real-b.vxl";
  if (!file_exists(path.c_str()))
    GTEST_SKIP() << "the shared fixture " << path << " is absent";
  size_t size = 0;
  unsigned char* data = file_load(path.c_str(), &size);
  ASSERT_TRUE(map_load(data, size));
  free(data);

  // A 24 x 24 piece of terrain: a trench around it at every height from layer 2 up and a cut
  // through its layer 2 leave everything of it above layer 2 without support.
  const int x0 = 200, z0 = 200, side = 24;
  auto in_piece = [&](int x, int z) {
    return x >= x0 && x < x0 + side && z >= z0 && z < z0 + side;
  };
  auto in_trench = [&](int x, int z) {
    return x >= x0 - 1 && x <= x0 + side && z >= z0 - 1 && z <= z0 + side && !in_piece(x, z);
  };
  int piece = 0;
  for (int x = x0; x < x0 + side; x++)
    for (int z = z0; z < z0 + side; z++)
      for (int y = 3; y < map_size_y; y++)
        piece += !map_isair(x, y, z);
  ASSERT_GT(piece, 2000) << "the fixture has terrain there";
  uint32_t* before = map_copy_solids();

  std::vector<std::array<int, 3>> cut;
  for (int x = x0 - 1; x <= x0 + side; x++)
    for (int z = z0 - 1; z <= z0 + side; z++)
      for (int y = 2; y < map_size_y; y++)
        if ((in_trench(x, z) || (in_piece(x, z) && y == 2)) && !map_isair(x, y, z))
          cut.push_back({x, y, z});
  auto start = std::chrono::steady_clock::now();
  for (const auto& b : cut) {
    map_set(b[0], b[1], b[2], -1);
    map_check_collapse(b[0], b[1], b[2]);
  }
  map_collapse_wait();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0) << "searching the trench's " << cut.size() << " blocks";

  int fallen = 0;
  for (int n = bqueue_size(&map_collapse_groups); n > 0; n--) {
    struct map_collapse_group g;
    bqueue_take(&map_collapse_groups, &g);
    fallen += g.block_count;
    collapse_group_free(&g);
  }
  EXPECT_EQ(fallen, piece) << "all of the piece above the cut fell, nothing more";
  uint32_t* after = map_copy_solids();
  int changed_outside = 0, left_in_piece = 0;
  for (int x = 0; x < map_size_x; x++)
    for (int z = 0; z < map_size_z; z++)
      for (int y = 0; y < map_size_y; y++) {
        size_t bit = (size_t)(map_size_y - 1 - y) + map_size_y * ((size_t)x + map_size_x * z);
        bool was = before[bit / 32] >> (bit % 32) & 1, is = after[bit / 32] >> (bit % 32) & 1;
        if (in_piece(x, z) && y >= 3)
          left_in_piece += is;
        else if (!(in_trench(x, z) && y >= 2) && !(in_piece(x, z) && y == 2))
          changed_outside += was != is;
      }
  EXPECT_EQ(left_in_piece, 0);
  EXPECT_EQ(changed_outside, 0);
  free(before);
  free(after);
}

// Before the thread runs, a request would wait forever for it: it is dropped instead, and
// waiting returns at once.
TEST(CollapseNotStarted, RequestsAreDroppedAndWaitingReturns) {
  // A fresh child: in this process the thread may run already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [] {
    alarm(10); // a wait that never returns ends the child
    map_init();
    map_set(100, 5, 100, 0x808080);
    collapse_destroy(100, 4, 100);
    CHILD_CHECK(!map_isair(100, 5, 100));
    CHILD_CHECK(bqueue_size(&map_collapse_groups) == 0);
    _exit(0);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
