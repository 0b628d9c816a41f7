#include "render/chunk.h"

#include "core/settings.h"
#include "render/matrix.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Visibility with a frustum that holds the whole world and its copies around it.
struct ChunkVisibleTest : testing::Test {
  std::vector<struct chunk_visible> list = std::vector<struct chunk_visible>(50 * 50);
  void SetUp() override {
    static bool ready = (map_init(), chunk_prepare(), true);
    (void)ready;
    settings.render_distance = 128;
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_ortho(-4000, 4000, -4000, 4000, -4000, 4000);
    matrix_select(matrix_view);
    matrix_identity();
    matrix_select(matrix_model);
    matrix_identity();
    frustum_update();
  }
  const struct chunk_visible* find(int count, int x, int z, int wx, int wz) {
    for (int k = 0; k < count; k++)
      if (list[k].chunk == &chunks[z][x] && list[k].wx == wx && list[k].wz == wz)
        return &list[k];
    return nullptr;
  }
};

TEST_F(ChunkVisibleTest, CandidatesReachTheRenderDistanceAndTheWrappedCopies) {
  // Chunk (0, 10) has its centre at (8, 168).
  EXPECT_NE(find(chunk_visible_list(8 + 150, 168, list.data()), 0, 10, 0, 0), nullptr)
      << "150 blocks away is within reach";
  EXPECT_EQ(find(chunk_visible_list(8 + 151, 168, list.data()), 0, 10, 0, 0), nullptr)
      << "151 blocks away is not";

  // Near x = 0 the far column x = 31 is drawn a world's width to the -x side.
  int count = chunk_visible_list(2, 260, list.data());
  EXPECT_NE(find(count, 31, 16, -1, 0), nullptr);
  EXPECT_EQ(find(count, 31, 16, 0, 0), nullptr) << "the copy at its own place is too far";
  EXPECT_EQ(find(count, 31, 16, 1, 0), nullptr);
  // Nearest first, judged by each chunk's own position.
  for (int k = 1; k < count; k++)
    EXPECT_GE((int)list[k].distance - (int)list[k - 1].distance, -1);
  EXPECT_EQ(list[0].chunk, &chunks[16][0]);
}

TEST_F(ChunkVisibleTest, BoxesOutsideTheViewAreLeftOut) {
  // A view that holds only x > 300: a narrow ortho box around (400, 0, 256).
  matrix_select(matrix_projection);
  matrix_identity();
  matrix_ortho(300, 500, -100, 100, -1000, 1000);
  matrix_select(matrix_model);
  frustum_update();
  int count = chunk_visible_list(400, 256, list.data());
  ASSERT_GT(count, 0);
  for (int k = 0; k < count; k++)
    EXPECT_GE(list[k].chunk->x * 16 + list[k].wx * 512 + 16, 300 - 8) << k;
}

} // namespace
