#include "core/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

uint32_t item(uint32_t height, uint32_t x) {
  return height | x << 8;
}

TEST(Heap, PopsInNondecreasingHeight) {
  struct heap heap;
  heap_init(&heap);
  EXPECT_TRUE(heap_empty(&heap));
  std::mt19937 random(12345);
  std::vector<uint32_t> pushed;
  for (int i = 0; i < 1000; i++) { // beyond the initial room of 256
    pushed.push_back((uint32_t)random());
    heap_push(&heap, pushed.back());
  }
  std::vector<uint32_t> popped;
  while (!heap_empty(&heap))
    popped.push_back(heap_pop(&heap));
  ASSERT_EQ(popped.size(), pushed.size());
  for (size_t i = 1; i < popped.size(); i++)
    ASSERT_LE(popped[i - 1] & 0xFF, popped[i] & 0xFF) << "at " << i;
  std::sort(pushed.begin(), pushed.end());
  std::sort(popped.begin(), popped.end());
  EXPECT_EQ(popped, pushed);
  heap_destroy(&heap);
}

TEST(Heap, EqualHeightsPopByHeapShape) {
  // Items are (height, x); x tells them apart. Worked by hand from the sift rules: an equal item
  // never moves past another, and the left child wins a tie between children.
  const struct {
    const char* name;
    std::vector<uint32_t> pushes;
    std::vector<uint32_t> pops;
  } cases[] = {
      // [a b c d]: pop a, d to the root stays above its equal children; then c to the root.
      {"all equal",
       {item(5, 1), item(5, 2), item(5, 3), item(5, 4)},
       {item(5, 1), item(5, 4), item(5, 3), item(5, 2)}},
      // [1 5a 5b 9]: pop 1, 9 to the root swaps with the left 5.
      {"tie between children",
       {item(1, 1), item(5, 2), item(5, 3), item(9, 4)},
       {item(1, 1), item(5, 2), item(5, 3), item(9, 4)}},
      // Bits 8-31 play no part: a large x does not make an item larger.
      {"only the low byte counts",
       {item(7, 0), item(3, 4000), item(3, 0xFFFFFF)},
       {item(3, 4000), item(3, 0xFFFFFF), item(7, 0)}},
  };
  for (const auto& c : cases) {
    struct heap heap;
    heap_init(&heap);
    for (uint32_t i : c.pushes)
      heap_push(&heap, i);
    std::vector<uint32_t> pops;
    while (!heap_empty(&heap))
      pops.push_back(heap_pop(&heap));
    EXPECT_EQ(pops, c.pops) << c.name;
    heap_destroy(&heap);
  }
}

} // namespace
