/*
 * Checks a chained hash table that copies fixed-size keys and values: insertion, lookup, removal,
 * iteration, and when the bucket count grows or shrinks. Most tests share a fixture keyed by
 * 32-bit integers, while others build their own table to use the default byte-wise hash or another
 * starting size. Callbacks receive a user pointer, through which they count visits or collect
 * keys. Visit order is pinned down with an identity hash, which makes the bucket of each key
 * predictable.
 */
#include "core/hashtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A table keyed by 32-bit integers, as the map and chunk tables are.
struct U32Table : ::testing::Test {
  struct hashtable table;

  void SetUp() override {
    ASSERT_TRUE(hashtable_init(&table, sizeof(uint32_t), sizeof(int), 8));
    // The functions are swapped while the table is empty; entries already stored would sit in
    // buckets chosen by the old hash.
    table.hash = hashtable_hash_u32;
    table.compare = hashtable_equal_u32;
  }
  void TearDown() override {
    hashtable_destroy(&table);
  }

  // Returns 0 for a new key, 1 when an existing key's value was replaced and -1 on a missing
  // argument.
  int insert(uint32_t key, int value) {
    return hashtable_insert(&table, &key, &value);
  }
  const int* find(uint32_t key) {
    return (const int*)hashtable_find(&table, &key);
  }
  // A result of 0 does not prove the key was there: removing an absent key also gives 0.
  int remove(uint32_t key) {
    return hashtable_remove(&table, &key);
  }
};

// Puts key k in bucket k mod capacity, so that chain and bucket order can be checked.
uint32_t identity_hash(const void* key, int) {
  uint32_t k;
  memcpy(&k, key, sizeof(k));
  return k;
}

bool record_key(const void* key, void*, void* user) {
  uint32_t k;
  memcpy(&k, key, sizeof(k));
  ((std::vector<uint32_t>*)user)->push_back(k);
  return true;
}

std::vector<uint32_t> keys_in_visit_order(struct hashtable* table) {
  std::vector<uint32_t> keys;
  // False means the walk reached the end; true would mean that the callback stopped it.
  EXPECT_FALSE(hashtable_for_each(table, &keys, record_key));
  return keys;
}

TEST(HashtableInit, BucketCountIsAtLeastEight) {
  const struct {
    int requested;
    int expected;
  } cases[] = {{0, 8}, {3, 8}, {8, 8}, {64, 64}};
  // Requests of 0 and 3 are raised to the minimum of 8; 8 and 64 are taken as they are.
  for (const auto& c : cases) {
    struct hashtable table;
    ASSERT_TRUE(hashtable_init(&table, 4, 4, c.requested));
    EXPECT_EQ(table.capacity, c.expected) << "requested " << c.requested;
    EXPECT_EQ(table.count, 0);
    hashtable_destroy(&table);
  }
}

TEST(HashtableHash, KnownValues) {
  const unsigned char a80[] = {0x80};
  const unsigned char ab[] = {'a', 'b'};
  // The hash starts at 5381 and for each byte multiplies by 33, then xors the byte in. For 0x80,
  // 5381 * 33 = 0x2B5A5, and xor with the sign-extended 0xFFFFFF80 gives 0xFFFD4A25.
  EXPECT_EQ(hashtable_hash_bytes("", 0), 5381u);
  EXPECT_EQ(hashtable_hash_bytes(a80, 1), 0xFFFD4A25u); // the byte counts as -128
  EXPECT_EQ(hashtable_hash_bytes(ab, 2), ((5381u * 33) ^ 'a') * 33 ^ 'b');

  const struct {
    uint32_t key;
    uint32_t expected;
  } cases[] = {{0, 0}, {1, 0x31251BA7u}};
  for (const auto& c : cases)
    EXPECT_EQ(hashtable_hash_u32(&c.key, 4), c.expected) << c.key;

  uint32_t x = 7, y = 7, z = 8;
  // As with memcmp, 0 means equal, so a replacement comparison must not return true for a match.
  EXPECT_EQ(hashtable_equal_u32(&x, &y, 4), 0);
  EXPECT_EQ(hashtable_equal_u32(&x, &z, 4), 1);
}

TEST_F(U32Table, NinthKeyDoublesTheBucketsAndEveryEntryStaysFindable) {
  // Eight entries in eight buckets are still allowed; growth comes with the ninth.
  for (uint32_t k = 0; k < 8; k++)
    ASSERT_EQ(insert(k, (int)k * 10), 0);
  EXPECT_EQ(table.capacity, 8);
  ASSERT_EQ(insert(8, 80), 0);
  EXPECT_EQ(table.capacity, 16);
  EXPECT_EQ(table.count, 9);
  for (uint32_t k = 0; k < 9; k++) {
    ASSERT_NE(find(k), nullptr) << k;
    EXPECT_EQ(*find(k), (int)k * 10);
  }
  EXPECT_EQ(find(9), nullptr);
}

TEST_F(U32Table, InsertingAnExistingKeyReplacesTheValue) {
  ASSERT_EQ(insert(5, 1), 0);
  ASSERT_EQ(insert(6, 2), 0);
  EXPECT_EQ(insert(5, 3), 1);
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(*find(5), 3);
  EXPECT_EQ(*find(6), 2);
}

TEST_F(U32Table, ManyKeysInsertedAndRemoved) {
  const uint32_t n = 1000;
  // Multiples of 7919 are distinct and spread out, and the largest, 999 * 7919 = 7911081, fits
  // easily in 32 bits.
  for (uint32_t k = 0; k < n; k++)
    ASSERT_EQ(insert(k * 7919, (int)k), 0);
  EXPECT_EQ(table.count, (int)n);
  EXPECT_GE(table.capacity, table.count); // at most one entry per bucket
  for (uint32_t k = 0; k < n; k++) {
    uint32_t key = k * 7919;
    ASSERT_EQ(hashtable_contains(&table, &key), 1) << k;
  }
  for (uint32_t k = 0; k < n; k++)
    ASSERT_EQ(remove(k * 7919), 0);
  EXPECT_EQ(table.count, 0);
  // Removing the last entry returns the table to the minimum size, however far it had grown.
  EXPECT_EQ(table.capacity, 8);
}

TEST(HashtableRemove, ShrinksOnlyWhenTheTableBecomesEmpty) {
  struct hashtable table;
  ASSERT_TRUE(hashtable_init(&table, sizeof(int), sizeof(int), 64));
  int one = 1, two = 2, absent = 3;
  ASSERT_EQ(hashtable_insert(&table, &one, &one), 0);
  ASSERT_EQ(hashtable_insert(&table, &two, &two), 0);

  EXPECT_EQ(hashtable_remove(&table, &absent), 0);
  EXPECT_EQ(hashtable_remove(&table, &one), 0);
  // One entry is left, so all 64 buckets stay; removal does not shrink the table step by step.
  EXPECT_EQ(table.capacity, 64);
  EXPECT_EQ(hashtable_contains(&table, &one), 0);
  EXPECT_EQ(hashtable_contains(&table, &two), 1);

  EXPECT_EQ(hashtable_remove(&table, &two), 0);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.capacity, 8);
  // The table must remain usable after its buckets were replaced by the smaller set.
  ASSERT_EQ(hashtable_insert(&table, &two, &two), 0);
  EXPECT_EQ(*(int*)hashtable_find(&table, &two), 2);
  hashtable_destroy(&table);
}

TEST_F(U32Table, MissingTableOrKey) {
  uint32_t key = 1;
  int value = 1;
  EXPECT_EQ(hashtable_insert(nullptr, &key, &value), -1);
  EXPECT_EQ(hashtable_insert(&table, nullptr, &value), -1);
  EXPECT_EQ(hashtable_contains(nullptr, &key), -1);
  EXPECT_EQ(hashtable_contains(&table, nullptr), -1);
  EXPECT_EQ(hashtable_remove(&table, nullptr), -1);
  EXPECT_EQ(hashtable_find(&table, nullptr), nullptr);
  // The refused insertions must not have changed the count.
  EXPECT_EQ(table.count, 0);
}

TEST(HashtableBytes, MultiByteKeysUseTheDefaultHashAndComparison) {
  struct hashtable table;
  // Six bytes cover the five letters and the terminator, so string literals of five letters can
  // serve as keys.
  ASSERT_TRUE(hashtable_init(&table, 6, sizeof(double), 8));
  char key[6] = "abcde";
  double value = 1.5;
  ASSERT_EQ(hashtable_insert(&table, key, &value), 0);
  // The same buffer becomes the second key. If the table kept the pointer, the first entry would
  // change with it.
  key[4] = 'x';
  value = 2.5;
  ASSERT_EQ(hashtable_insert(&table, key, &value), 0);
  value = 0; // the table holds its own copies
  EXPECT_EQ(*(double*)hashtable_find(&table, "abcde"), 1.5);
  EXPECT_EQ(*(double*)hashtable_find(&table, "abcdx"), 2.5);
  EXPECT_EQ(hashtable_find(&table, "abcdy"), nullptr);
  hashtable_destroy(&table);
}

// The user pointer counts calls, which shows that removing entries during the walk neither skips
// nor repeats any.
bool is_even_key(const void* key, void*, void* user) {
  ++*(int*)user;
  return *(const uint32_t*)key % 2 == 0;
}

bool always(const void*, void*, void*) {
  return true;
}

TEST_F(U32Table, RemoveIfDropsTheSelectedEntries) {
  for (uint32_t k = 0; k < 40; k++)
    ASSERT_EQ(insert(k, (int)k), 0);
  int visits = 0;
  EXPECT_EQ(hashtable_remove_if(&table, &visits, is_even_key), 0);
  EXPECT_EQ(visits, 40);
  EXPECT_EQ(table.count, 20);
  for (uint32_t k = 0; k < 40; k++)
    EXPECT_EQ(hashtable_contains(&table, &k), (int)(k % 2)) << k;

  // Growing happened at the 9th, 17th and 33rd key, giving 16, 32 and 64 buckets. The 20 entries
  // left do not shrink it.
  EXPECT_EQ(table.capacity, 64);
  EXPECT_EQ(hashtable_remove_if(&table, nullptr, always), 0);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.capacity, 8);
  EXPECT_EQ(hashtable_remove_if(nullptr, nullptr, always), -1);
}

TEST(HashtableRemoveIf, RemovingNothingKeepsAnEmptyTableSize) {
  struct hashtable table;
  ASSERT_TRUE(hashtable_init(&table, 4, 4, 32));
  EXPECT_EQ(hashtable_remove_if(&table, nullptr, always), 0);
  // Shrinking follows from an entry being removed, not from the table being empty, so the
  // requested 32 buckets stay.
  EXPECT_EQ(table.capacity, 32);
  hashtable_destroy(&table);
}

// The user pointer leads to two ints, the calls so far and the limit. With a limit of 3 the third
// call yields 3 < 3, which is false and ends the walk.
bool count_until_limit(const void*, void*, void* user) {
  int* seen_and_limit = (int*)user;
  return ++seen_and_limit[0] < seen_and_limit[1];
}

TEST_F(U32Table, ForEachStopsWhenTheFunctionReturnsFalse) {
  for (uint32_t k = 0; k < 6; k++)
    ASSERT_EQ(insert(k, 0), 0);
  int seen_and_limit[2] = {0, 3};
  EXPECT_TRUE(hashtable_for_each(&table, seen_and_limit, count_until_limit));
  EXPECT_EQ(seen_and_limit[0], 3);

  int all[2] = {0, 100};
  EXPECT_FALSE(hashtable_for_each(&table, all, count_until_limit));
  EXPECT_EQ(all[0], 6);
}

TEST_F(U32Table, VisitOrderFollowsBucketsAndChainsAcrossAResize) {
  // The table is still empty here, so changing the hash misplaces nothing.
  table.hash = identity_hash;
  // New entries go to the head of their chain: bucket 1 holds 17, 9, 1.
  for (uint32_t k : {1u, 9u, 17u, 2u})
    ASSERT_EQ(insert(k, 0), 0);
  EXPECT_EQ(keys_in_visit_order(&table), (std::vector<uint32_t>{17, 9, 1, 2}));

  // Moving chain 17, 9, 1 node by node to the heads of 16 buckets: bucket 1 holds 1, 17.
  ASSERT_EQ(hashtable_resize(&table, 16), 0);
  // With 16 buckets key 9 moves to bucket 9 and is visited last, while 17 mod 16 = 1 keeps 17
  // beside 1. Each move to a chain's head reverses their order.
  EXPECT_EQ(table.capacity, 16);
  EXPECT_EQ(keys_in_visit_order(&table), (std::vector<uint32_t>{1, 17, 2, 9}));

  // Below 8 means 8: bucket 1 then receives 1, 17 and 9 in that order.
  ASSERT_EQ(hashtable_resize(&table, 3), 0);
  EXPECT_EQ(table.capacity, 8);
  EXPECT_EQ(keys_in_visit_order(&table), (std::vector<uint32_t>{9, 17, 1, 2}));
  // A table of 8 buckets is left alone.
  ASSERT_EQ(hashtable_resize(&table, 0), 0);
  EXPECT_EQ(table.capacity, 8);
  EXPECT_EQ(keys_in_visit_order(&table), (std::vector<uint32_t>{9, 17, 1, 2}));
}

TEST_F(U32Table, ClearEmptiesAndReturnsToEightBuckets) {
  for (uint32_t k = 0; k < 20; k++)
    ASSERT_EQ(insert(k, 1), 0);
  // Twenty keys pass 8 and then 16 buckets, so there is a grown table for the clear to shrink.
  ASSERT_EQ(table.capacity, 32);
  hashtable_clear(&table);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.capacity, 8);
  EXPECT_EQ(find(3), nullptr);
  // The result 0 marks key 3 as new, so the clear left no trace of its old entry.
  EXPECT_EQ(insert(3, 4), 0);
  EXPECT_EQ(*find(3), 4);
}

} // namespace
