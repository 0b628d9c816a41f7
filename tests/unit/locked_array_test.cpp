/*
 * Exercises an array whose update pass hands each item to a callback and removes the item when the
 * callback returns true. The single-threaded tests pin down which items are visited, in what
 * order, and what remains; the last test lets several threads add while another updates. A Visit
 * travels through the void pointer, carrying the removal rule in and the visited values out.
 */
#include "core/locked_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct Visit {
  std::function<bool(int)> remove;
  std::vector<int> seen;
};

bool visit(void* item, void* user) {
  Visit* v = (Visit*)user;
  int value = *(int*)item;
  v->seen.push_back(value);
  return v->remove(value);
}

// Reads the storage directly without locking, so it may be used only while no other thread adds or
// updates.
std::vector<int> contents(const struct locked_array* array) {
  const int* items = (const int*)array->data;
  return std::vector<int>(items, items + array->count);
}

std::vector<int> sorted(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// A small array that starts with room for 2 items, so that adding grows it.
struct IntArray : ::testing::Test {
  struct locked_array array;

  void SetUp() override {
    locked_array_init(&array, sizeof(int), 2);
  }
  void TearDown() override {
    free(array.data);
  }
  void add_range(int n) {
    for (int i = 0; i < n; i++)
      locked_array_add(&array, &i);
  }
};

TEST_F(IntArray, UpdateVisitsEveryItemOnceAndKeepsTheRest) {
  const struct {
    const char* name;
    std::function<bool(int)> remove;
  } cases[] = {
      {"none", [](int) { return false; }},
      {"all", [](int) { return true; }},
      {"even", [](int v) { return v % 2 == 0; }},
      {"first", [](int v) { return v == 0; }},
      {"last", [](int v) { return v == 9; }},
      {"the last three", [](int v) { return v >= 7; }},
      {"a run in the middle", [](int v) { return v >= 3 && v <= 6; }},
  };
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const auto& c : cases) {
    // Setting the count to zero empties the array but leaves its storage attached, so all the
    // cases run on one array.
    array.count = 0;
    add_range(10);
    Visit v{c.remove, {}};
    locked_array_update(&array, &v, visit);
    // Removal moves the last item into the gap, so neither the visits nor the remaining items keep
    // their insertion order; both are sorted before comparing.
    EXPECT_EQ(sorted(v.seen), all) << c.name;
    std::vector<int> kept;
    for (int i : all)
      if (!c.remove(i))
        kept.push_back(i);
    EXPECT_EQ(sorted(contents(&array)), kept) << c.name;
  }
}

TEST_F(IntArray, RemovedItemIsReplacedByTheLastWhichIsVisitedNext) {
  add_range(5);
  Visit v{[](int value) { return value == 1 || value == 4; }, {}};
  locked_array_update(&array, &v, visit);
  // 1 goes, 4 moves into its slot and goes too, then 3 fills the slot.
  EXPECT_EQ(v.seen, (std::vector<int>{0, 1, 4, 3, 2}));
  EXPECT_EQ(contents(&array), (std::vector<int>{0, 3, 2}));
}

// Each item is counted and removed in the same call, so an item lost or visited twice would show
// in the sum.
bool sum_and_remove(void* item, void* user) {
  *(long long*)user += *(int*)item;
  return true;
}

TEST_F(IntArray, AddsFromOtherThreadsDuringUpdates) {
  const int threads = 3, per_thread = 3000, total = threads * per_thread;
  std::atomic<int> finished{0};
  std::atomic<bool> updating{false};
  std::vector<std::thread> adders;
  for (int t = 0; t < threads; t++)
    adders.emplace_back([&, t] {
      // The adds begin once the updates have: the two always overlap, however busy the machine.
      while (!updating.load())
        std::this_thread::yield();
      for (int i = 0; i < per_thread; i++) {
        int value = t * per_thread + i;
        locked_array_add(&array, &value);
      }
      // Raised after a thread's last add, so a count of three means that no more items will come.
      finished++;
    });
  long long sum = 0;
  do {
    locked_array_update(&array, &sum, sum_and_remove);
    updating = true;
  } while (finished.load() < threads);
  for (auto& a : adders)
    a.join();
  // Items added after the last pass but before the loop saw every thread finished are still in the
  // array; this pass collects them.
  locked_array_update(&array, &sum, sum_and_remove);
  EXPECT_EQ(array.count, 0);
  // The threads add the values 0 to 8999 once each, which sum to 9000 * 8999 / 2 = 40495500.
  EXPECT_EQ(sum, (long long)total * (total - 1) / 2);
}

} // namespace
