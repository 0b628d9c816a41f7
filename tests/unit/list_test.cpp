/*
 * Checks a growable array stored as raw bytes: how its allocation follows the item count up and
 * down, what removing, sorting and clearing do to the items, and that a zeroed struct counts as
 * not created. The tests read capacity_bytes directly and free l.data themselves.
 */
#include "core/list.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct item {
  int a, b;
};

TEST(List, GrowsBySixtyFourItemsAndShrinksWithHysteresis) {
  struct list l;
  list_create(&l, sizeof(item));
  EXPECT_TRUE(list_created(&l));
  EXPECT_EQ(l.capacity_bytes, 0);

  for (int k = 0; k < 64; k++) {
    item it = {k, -k};
    list_add(&l, &it);
  }
  EXPECT_EQ(l.capacity_bytes, 64 * (int)sizeof(item));
  list_add(&l, nullptr);
  EXPECT_EQ(l.capacity_bytes, 128 * (int)sizeof(item));
  EXPECT_EQ(((item*)list_get(&l, 64))->a, 0); // a zero-filled item

  // 65 items plus 125 make 190, which takes three blocks of 64.
  for (int k = 0; k < 125; k++)
    list_add(&l, nullptr);
  ASSERT_EQ(list_size(&l), 190);
  EXPECT_EQ(l.capacity_bytes, 192 * (int)sizeof(item));

  // Shrinks only once more than 96 items' worth is unused, by 64 items at a time.
  struct {
    int count_after_remove;
    int capacity_items;
  } steps[] = {{96, 192}, {95, 128}, {32, 128}, {31, 64}, {0, 64}};
  // At 96 items exactly 96 of the 192 are unused and nothing shrinks; at 95 it is 97, so one block
  // goes. The same happens from 128 at 31 items, while an empty list has only 64 unused and keeps
  // them.
  for (const auto& s : steps) {
    while (list_size(&l) > s.count_after_remove)
      list_remove(&l, list_size(&l) - 1);
    EXPECT_EQ(l.capacity_bytes, s.capacity_items * (int)sizeof(item)) << s.count_after_remove;
  }
  free(l.data);
}

TEST(List, RemoveKeepsOrderAndClearKeepsRoom) {
  struct list l;
  list_create(&l, sizeof(int));
  for (int k = 0; k < 5; k++)
    list_add(&l, &k);
  list_remove(&l, 1);
  list_remove(&l, 3); // the last item
  ASSERT_EQ(list_size(&l), 3);
  EXPECT_EQ(*(int*)list_get(&l, 0), 0);
  EXPECT_EQ(*(int*)list_get(&l, 1), 2);
  EXPECT_EQ(*(int*)list_get(&l, 2), 3);

  list_sort(&l, [](const void* a, const void* b) { return *(const int*)b - *(const int*)a; });
  EXPECT_EQ(*(int*)list_get(&l, 0), 3);
  EXPECT_EQ(*(int*)list_get(&l, 2), 0);

  list_clear(&l);
  EXPECT_EQ(list_size(&l), 0);
  EXPECT_EQ(l.capacity_bytes, 64 * (int)sizeof(int));
  free(l.data);
}

TEST(List, NotCreatedUntilGivenAnItemSize) {
  struct list l = {};
  EXPECT_FALSE(list_created(&l));
}

} // namespace
