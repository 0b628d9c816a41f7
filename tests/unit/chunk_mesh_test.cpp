#include "world/chunk_mesh.h"

#include "core/settings.h"
#include "world/map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A hand-made world for the mesher: a solid bitmap and the colour entries to mesh.
struct Snapshot {
  std::vector<uint32_t> solids = std::vector<uint32_t>(512 * 512 * 64 / 32, 0);
  std::vector<voxel_block> blocks;
  void solid(int x, int y, int z) {
    uint32_t bit = ((uint32_t)z * 512 + (uint32_t)x) * 64 + (uint32_t)(63 - y);
    solids[bit >> 5] |= 1u << (bit & 31);
  }
  void block(int x, int y, int z, uint32_t store_color) {
    solid(x, y, z);
    blocks.push_back({(uint32_t)z << 20 | (uint32_t)x << 8 | (uint32_t)(63 - y), store_color});
  }
};

struct Mesh {
  struct tesselator t;
  int32_t max_y = -1;
  uint32_t groups[CHUNK_FACE_GROUPS + 1];
  Mesh(const Snapshot& s, int ambient_occlusion) {
    tesselator_create(&t, VERTEX_SHORT, false);
    chunk_generate(s.blocks.data(), (int)s.blocks.size(), s.solids.data(), &t, &max_y,
                   ambient_occlusion, groups);
  }
  ~Mesh() {
    tesselator_free(&t);
  }
  // RGBA of one vertex of one quad.
  std::vector<int> color(int quad, int vertex = 0) const {
    const uint8_t* c = t.colors + (quad * 4 + vertex) * 4;
    return {c[0], c[1], c[2], c[3]};
  }
  // The minimum corner of a quad: tells which face of which block it is.
  std::vector<int> low_corner(int quad) const {
    const int16_t* v = (const int16_t*)t.vertices + quad * 12;
    std::vector<int> low = {v[0], v[1], v[2]};
    for (int k = 1; k < 4; k++)
      for (int a = 0; a < 3; a++)
        low[a] = std::min(low[a], (int)v[k * 3 + a]);
    return low;
  }
};

TEST(ChunkWorkers, CountFollowsTheProcessors) {
  struct {
    int cpus, workers;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {15, 7}, {31, 15}, {32, 16}, {128, 16}};
  for (const auto& c : cases)
    EXPECT_EQ(chunk_worker_count(c.cpus), c.workers) << c.cpus;
}

TEST(ChunkGenerate, LoneBlockFacesAndShades) {
  Snapshot s;
  s.block(100, 63, 200, 0xC86432); // red 200, green 100, blue 50
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 6u);
  EXPECT_EQ(m.max_y, 64);
  // -z, +z, -x, +x, top, bottom; shades 7/8, 5/8, 3/4, 3/4, 1, 1/2.
  const std::vector<std::vector<int>> expected = {{175, 87, 43, 255},  {125, 62, 31, 255},
                                                  {150, 75, 37, 255},  {150, 75, 37, 255},
                                                  {200, 100, 50, 255}, {100, 50, 25, 255}};
  for (int q = 0; q < 6; q++)
    for (int v = 0; v < 4; v++)
      EXPECT_EQ(m.color(q, v), expected[q]) << "quad " << q;
  EXPECT_EQ(m.low_corner(0), (std::vector<int>{100, 63, 200}));
  EXPECT_EQ(m.low_corner(1), (std::vector<int>{100, 63, 201}));
  EXPECT_EQ(m.low_corner(4), (std::vector<int>{100, 64, 200}));
}

TEST(ChunkGenerate, BottomLayerHasNoBottomFaceAndTheWorldWraps) {
  Snapshot s;
  s.block(0, 0, 10, 0x808080);
  s.solid(511, 0, 10); // across the x = 0 edge
  s.solid(0, 0, 9);    // covers the -z face
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 3u); // +z, +x and top
  EXPECT_EQ(m.low_corner(0), (std::vector<int>{0, 0, 11}));
  EXPECT_EQ(m.low_corner(1), (std::vector<int>{1, 0, 10}));
  EXPECT_EQ(m.low_corner(2), (std::vector<int>{0, 1, 10}));
  EXPECT_EQ(m.max_y, 1);
}

TEST(ChunkGenerate, SunlightIsBlockedFromAboveAndMinusZ) {
  Snapshot s;
  s.block(50, 20, 50, 0xFF0000);
  s.solid(50, 21, 49);
  Mesh m(s, 0);
  ASSERT_EQ(m.t.quad_count, 6u);
  EXPECT_EQ(m.color(4), (std::vector<int>{218, 0, 0, 255})) << "255 * 109 / 127 on top";
  EXPECT_EQ(m.color(0), (std::vector<int>{190, 0, 0, 255})) << "then 7/8 on -z";
  s.solid(50, 25, 45); // j = 5 takes 10 more
  Mesh darker(s, 0);
  EXPECT_EQ(darker.color(4), (std::vector<int>{198, 0, 0, 255}));
}

TEST(ChunkGenerate, AmbientOcclusionDarkensCornersPerVertex) {
  Snapshot s;
  s.block(30, 10, 30, 0xFFFFFF);
  // Top face vertices: (30,11,30) (30,11,31) (31,11,31) (31,11,30). Both side cells of the
  // first one are solid; only the diagonal cell of the third is.
  s.solid(29, 11, 30);
  s.solid(30, 11, 29);
  s.solid(29, 11, 29);
  s.solid(31, 11, 31);
  Mesh m(s, 1);
  int top = -1;
  for (int q = 0; q < (int)m.t.quad_count; q++)
    if (m.low_corner(q) == std::vector<int>{30, 11, 30})
      top = q;
  ASSERT_GE(top, 0);
  // The sunlight over the block is cut by (30, 11, 29) at j = 1: 255 * 109 / 127 = 218.
  EXPECT_EQ(m.color(top, 0), (std::vector<int>{54, 54, 54, 255})) << "both sides: 1/4";
  EXPECT_EQ(m.color(top, 1), (std::vector<int>{163, 163, 163, 255})) << "one side: 3/4";
  EXPECT_EQ(m.color(top, 2), (std::vector<int>{163, 163, 163, 255})) << "only a corner: 3/4";
  EXPECT_EQ(m.color(top, 3), (std::vector<int>{163, 163, 163, 255})) << "one side: 3/4";
}

TEST(ChunkGenerate, EmptyListGivesNoQuadsAndHeightOne) {
  Snapshot s;
  Mesh m(s, 1);
  EXPECT_EQ(m.t.quad_count, 0u);
  EXPECT_EQ(m.max_y, 1);
}

TEST(ChunkGenerate, QuadsComeInRunsByDirection) {
  // Two blocks side by side along x and one on top of the first, in both meshing styles.
  for (int ambient_occlusion : {0, 1}) {
    Snapshot s;
    s.block(40, 21, 8, 0x808080);
    s.block(40, 20, 8, 0x808080);
    s.block(41, 20, 8, 0x808080);
    Mesh m(s, ambient_occlusion);
    // -z, +z, -x, +x, top, bottom
    const uint32_t sizes[CHUNK_FACE_GROUPS] = {3, 3, 2, 2, 2, 2};
    // The axis each run's quads lie flat on, and the planes they can lie in.
    const int axis[CHUNK_FACE_GROUPS] = {2, 2, 0, 0, 1, 1};
    const std::vector<int> planes[CHUNK_FACE_GROUPS] = {{8}, {9}, {40}, {41, 42}, {21, 22}, {20}};
    ASSERT_EQ(m.groups[0], 0u);
    ASSERT_EQ(m.groups[CHUNK_FACE_GROUPS], m.t.quad_count);
    for (int f = 0; f < CHUNK_FACE_GROUPS; f++) {
      ASSERT_EQ(m.groups[f + 1] - m.groups[f], sizes[f]) << "run " << f;
      for (uint32_t q = m.groups[f]; q < m.groups[f + 1]; q++) {
        const int16_t* v = (const int16_t*)m.t.vertices + q * 12;
        for (int k = 1; k < 4; k++)
          EXPECT_EQ(v[k * 3 + axis[f]], v[axis[f]]) << "run " << f << " quad " << q;
        EXPECT_NE(std::find(planes[f].begin(), planes[f].end(), v[axis[f]]), planes[f].end())
            << "run " << f << " plane " << v[axis[f]];
      }
    }
  }
}

TEST(ChunkMinimap, TopBlockWinsAndEvery64thLineIsWhite) {
  Snapshot s;
  // Chunk (4, 0) covers x = 64 ... 79 and z = 0 ... 15; entries run top to bottom.
  s.block(70, 40, 5, 0x112233);
  s.block(70, 39, 5, 0x445566);
  s.block(64, 12, 7, 0x778899);
  s.block(71, 12, 0, 0x778899);
  std::vector<uint8_t> tile(1024, 7);
  chunk_minimap_tile(s.blocks.data(), (int)s.blocks.size(), 4, 0, tile.data());
  auto pixel = [&](int row, int column) {
    const uint8_t* p = &tile[(row * 16 + column) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(5, 6), (std::vector<int>{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(pixel(7, 0), (std::vector<int>{255, 255, 255, 255})) << "x = 64";
  EXPECT_EQ(pixel(0, 7), (std::vector<int>{255, 255, 255, 255})) << "z = 0";
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{7, 7, 7, 7})) << "columns without entries untouched";
}

struct ChunkQueueTest : testing::Test {
  void SetUp() override {
    static bool ready = (map_init(), chunk_mesh_prepare(), true);
    (void)ready;
  }
  std::vector<std::pair<int, int>> drain() {
    std::vector<std::pair<int, int>> jobs;
    while (bqueue_size(&chunk_work_queue) > 0) {
      struct chunk_job job;
      bqueue_take(&chunk_work_queue, &job);
      EXPECT_TRUE(job.x >= 0 && job.x < CHUNKS_PER_SIDE && job.z >= 0 && job.z < CHUNKS_PER_SIDE)
          << job.x << "," << job.z;
      jobs.push_back({job.x, job.z});
    }
    return jobs;
  }
};

TEST_F(ChunkQueueTest, RebuildQueuesEveryChunkCentreFirst) {
  chunk_block_update(3, 3, 3); // the pending set is left alone
  chunk_rebuild_all();
  chunk_rebuild_all(); // the second drops what the first queued
  std::vector<std::pair<int, int>> jobs = drain();
  ASSERT_EQ(jobs.size(), (size_t)CHUNK_RESULT_COUNT_FULL);
  std::vector<std::pair<int, int>> first(jobs.begin(), jobs.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{15, 15}, {15, 16}, {15, 15}, {16, 15}}));
  std::set<std::pair<int, int>> all(jobs.begin(), jobs.end());
  EXPECT_EQ(all.size(), 1024u);
  // Ring by ring: a job never lies farther out than the one after the first of the next ring.
  auto ring = [](std::pair<int, int> c) {
    return std::max(std::max(15 - c.first, c.first - 16), std::max(15 - c.second, c.second - 16));
  };
  for (size_t k = 1; k < jobs.size(); k++)
    EXPECT_GE(ring(jobs[k]), ring(jobs[k - 1]));
  chunk_queue_updates();
  EXPECT_EQ(drain(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

// Workers meshing while the main thread edits the world; ThreadSanitizer watches this one.
// Runs in a child process, since its workers live until the process ends.
[[noreturn]] void mesh_while_editing() {
  map_init();
  chunk_mesh_prepare();
  for (int k = 0; k < 2; k++)
    std::thread(chunk_worker).detach();
  const int jobs = 128;
  for (int k = 0; k < jobs; k++) {
    struct chunk_job job = {k % 32, k / 32, 0};
    bqueue_put(&chunk_work_queue, &job);
  }
  // The settings screen applies new settings meanwhile, as it may at any frame.
  for (int k = 0; k < 2000; k++) {
    map_set((k * 37) % 512, 1 + k % 20, (k * 91) % 64, k % 3 ? 0x336699 : -1);
    settings.ambient_occlusion = k % 2;
  }
  int taken = 0, with_quads = 0;
  while (taken < jobs) {
    struct chunk_result result;
    bqueue_take(&chunk_result_queue, &result);
    with_quads += result.mesh.quad_count > 0;
    tesselator_free(&result.mesh);
    free(result.minimap_tile);
    taken++;
  }
  exit(with_quads == jobs ? 0 : 3);
}

TEST(ChunkThreads, WorkersMeshWhileTheMapChanges) {
  // A fresh child: threads of earlier tests (the collapse thread) must not be forked along.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(mesh_while_editing(), testing::ExitedWithCode(0), "");
}

} // namespace
