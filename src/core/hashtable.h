// A chained hash table of fixed-size keys and values, copied in and out by bytes; one thread at a
// time.
#pragma once

#include <cstdint>

struct hashtable_node;

struct hashtable {
  int count;
  int capacity; // buckets, never below 8
  int key_size;
  int value_size;
  // 0 when the two keys are equal.
  int (*compare)(const void* a, const void* b, int key_size);
  uint32_t (*hash)(const void* key, int key_size);
  struct hashtable_node** buckets;
};

// Empty table with at least 8 buckets, byte hash and byte comparison; false when out of memory.
bool hashtable_init(struct hashtable* table, int key_size, int value_size, int bucket_count);
// 0 when inserted, 1 when the key was there and its value replaced, -1 on failure.
int hashtable_insert(struct hashtable* table, const void* key, const void* value);
// Address of the stored value, or nullptr.
void* hashtable_find(struct hashtable* table, const void* key);
// 1 or 0; -1 for a missing table or key.
int hashtable_contains(struct hashtable* table, const void* key);
// 0 (also when the key is absent); -1 for a missing table or key.
int hashtable_remove(struct hashtable* table, const void* key);
// Removes every entry for which the function returns true; 0, or -1 for a missing table.
int hashtable_remove_if(struct hashtable* table, void* user,
                        bool (*function)(const void* key, void* value, void* user));
// Visits entries until the function returns false; true when it stopped early.
bool hashtable_for_each(struct hashtable* table, void* user,
                        bool (*function)(const void* key, void* value, void* user));
// Frees every entry; the table is left empty with 8 buckets.
void hashtable_clear(struct hashtable* table);
void hashtable_destroy(struct hashtable* table);
// Rehashes into bucket_count buckets; a count below 8 means 8, and leaves a table of 8 buckets
// alone. 0, or -1 when out of memory, leaving the table as it was.
int hashtable_resize(struct hashtable* table, int bucket_count);

uint32_t hashtable_hash_bytes(const void* key, int key_size);
// For 4-byte keys; set as the table's hash together with hashtable_equal_u32.
uint32_t hashtable_hash_u32(const void* key, int key_size);
int hashtable_equal_u32(const void* a, const void* b, int key_size);
