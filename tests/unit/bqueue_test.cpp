#include "core/bqueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

// A queue of ints whose storage is freed after the test (queues in the program live forever).
struct IntQueue : ::testing::Test {
  struct bqueue queue;

  void TearDown() override {
    free(queue.data);
  }

  void init(int capacity) {
    ASSERT_TRUE(bqueue_init(&queue, sizeof(int), capacity));
  }
  void put(int value) {
    bqueue_put(&queue, &value);
  }
  int take() {
    int value = -1;
    bqueue_take(&queue, &value);
    return value;
  }
};

TEST(Bqueue, InitRejectsEmptySizes) {
  struct bqueue queue;
  EXPECT_FALSE(bqueue_init(&queue, sizeof(int), 0));
  EXPECT_FALSE(bqueue_init(&queue, 0, 16));
}

TEST_F(IntQueue, WrappedFullRingGrowsAndShrinksKeepingOrder) {
  init(16);
  int next_in = 0, next_out = 0;
  while (next_in < 16)
    put(next_in++);
  for (int i = 0; i < 5; i++)
    ASSERT_EQ(take(), next_out++);
  while (next_in < 21)
    put(next_in++);
  // 16 items wrapping around the end of the ring: 5..15 then 16..20.
  ASSERT_EQ(queue.capacity, 16);
  ASSERT_EQ(queue.read_index, 5);
  ASSERT_EQ(queue.write_index, 5);

  put(next_in++);
  EXPECT_EQ(queue.capacity, 32);
  EXPECT_EQ(bqueue_size(&queue), 17);

  while (bqueue_size(&queue) > 9)
    ASSERT_EQ(take(), next_out++);
  EXPECT_EQ(queue.capacity, 32);
  ASSERT_EQ(take(), next_out++);
  EXPECT_EQ(bqueue_size(&queue), 8);
  EXPECT_EQ(queue.capacity, 16);

  while (next_out < next_in)
    ASSERT_EQ(take(), next_out++);
  EXPECT_EQ(queue.capacity, 16); // never below the initial capacity
}

TEST_F(IntQueue, RandomPutsAndTakesMatchAPlainFifo) {
  // Bursts of puts and takes move the ring through every layout: contiguous in either half,
  // wrapped, and empty with the indices anywhere; growth and shrinking happen many times.
  init(4);
  std::mt19937 random(7);
  std::deque<int> expected;
  int capacity = 4, next = 0, grew = 0, shrank = 0;
  for (int burst = 0; burst < 400; burst++) {
    int n = (int)(random() % 40);
    bool putting = random() % 2 == 0 || expected.empty();
    for (int i = 0; i < n; i++) {
      if (putting) {
        if ((int)expected.size() == capacity) {
          capacity *= 2;
          grew++;
        }
        put(next);
        expected.push_back(next++);
      } else if (!expected.empty()) {
        ASSERT_EQ(take(), expected.front());
        expected.pop_front();
        if (capacity / 2 >= 4 && capacity / 4 >= (int)expected.size()) {
          capacity /= 2;
          shrank++;
        }
      }
      ASSERT_EQ(queue.capacity, capacity);
      ASSERT_EQ(bqueue_size(&queue), (int)expected.size());
    }
  }
  EXPECT_GT(grew, 10);
  EXPECT_GT(shrank, 10);
}

TEST_F(IntQueue, ClearDropsItemsAndKeepsCapacity) {
  init(4);
  for (int i = 0; i < 7; i++)
    put(i);
  take();
  ASSERT_EQ(queue.capacity, 8);
  bqueue_clear(&queue);
  EXPECT_EQ(bqueue_size(&queue), 0);
  EXPECT_EQ(queue.capacity, 8);
  put(40);
  put(41);
  EXPECT_EQ(take(), 40);
  EXPECT_EQ(take(), 41);
}

TEST_F(IntQueue, TryTakeReturnsAtOnceWhenEmpty) {
  init(4);
  int value = -1;
  EXPECT_EQ(bqueue_try_take(&queue, &value), 0);
  EXPECT_EQ(value, -1);
  put(5);
  put(6);
  EXPECT_EQ(bqueue_try_take(&queue, &value), 1);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(take(), 6);
  EXPECT_EQ(bqueue_try_take(&queue, &value), 0);
}

TEST_F(IntQueue, ProducersAndConsumersPassEveryItemOnce) {
  // A small ring, so that it grows and shrinks while the threads contend for it. The consumers
  // start first and block on the empty queue.
  init(2);
  const int threads = 4, per_thread = 2000, total = threads * per_thread;
  std::vector<std::vector<int>> taken(threads);
  std::vector<std::thread> consumers, producers;
  for (int t = 0; t < threads; t++)
    consumers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; i++) {
        int value;
        bqueue_take(&queue, &value);
        taken[t].push_back(value);
      }
    });
  for (int t = 0; t < threads; t++)
    producers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; i++) {
        int value = t * per_thread + i;
        bqueue_put(&queue, &value);
      }
    });
  for (auto& p : producers)
    p.join();
  for (auto& c : consumers)
    c.join();

  EXPECT_EQ(bqueue_size(&queue), 0);
  std::vector<int> times_taken(total, 0);
  long long sum = 0;
  for (const auto& values : taken)
    for (int v : values) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, total);
      times_taken[v]++;
      sum += v;
    }
  EXPECT_EQ(sum, (long long)total * (total - 1) / 2);
  for (int v = 0; v < total; v++)
    ASSERT_EQ(times_taken[v], 1) << v;
  // Each producer's items reach any one consumer in the order they were put.
  for (const auto& values : taken) {
    std::vector<int> last(threads, -1);
    for (int v : values) {
      ASSERT_GT(v, last[v / per_thread]);
      last[v / per_thread] = v;
    }
  }
}

} // namespace
