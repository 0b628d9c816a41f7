/*
 * A hash table with chained buckets that stores its own copies of keys and values, each of a fixed
 * size. Every lookup goes through bucket_of and the table's hash and compare functions, which
 * hashtable_init sets to the bytewise pair. Another pair has to be set after init and before the
 * first insert, because nodes already stored would sit in the wrong buckets. The bucket array
 * doubles when there are as many entries as buckets, and returns to 8 when the table is emptied.
 * There is no locking here, so threads that share a table must take turns.
 */
#include "core/hashtable.h"

#include "core/log.h"

#include <cstdlib>
#include <cstring>

// Resizing relinks nodes without copying them, so a value's address stays the same until its entry
// is removed or the table is cleared or destroyed.
struct hashtable_node {
  struct hashtable_node* next;
  void* key;
  void* value;
};

namespace {

const int min_buckets = 8;

// Returns 0 for equal keys, as table->compare must. All bytes count, including any padding in a
// struct used as a key.
int compare_bytes(const void* a, const void* b, int key_size) {
  return memcmp(a, b, (size_t)key_size) != 0;
}

// The result depends on the capacity, so it is out of date after a resize: hash 29 falls in bucket
// 5 of 8 but in bucket 13 of 16.
struct hashtable_node** bucket_of(const struct hashtable* table, const void* key) {
  uint32_t index = table->hash(key, table->key_size) % (uint32_t)table->capacity;
  return &table->buckets[index];
}

struct hashtable_node* find_node(const struct hashtable* table, const void* key) {
  for (struct hashtable_node* node = *bucket_of(table, key); node; node = node->next)
    if (table->compare(node->key, key, table->key_size) == 0)
      return node;
  return nullptr;
}

// free accepts null, so new_node can use this for a node with only one of its two copies
// allocated.
void free_node(struct hashtable_node* node) {
  free(node->key);
  free(node->value);
  free(node);
}

// A node with its own copies of key and value, or nullptr when out of memory.
struct hashtable_node* new_node(const struct hashtable* table, const void* key, const void* value) {
  struct hashtable_node* node = (struct hashtable_node*)malloc(sizeof(struct hashtable_node));
  if (!node)
    return nullptr;
  node->next = nullptr;
  node->key = malloc((size_t)table->key_size);
  node->value = malloc((size_t)table->value_size);
  if (!node->key || !node->value) {
    free_node(node);
    return nullptr;
  }
  memcpy(node->key, key, (size_t)table->key_size);
  memcpy(node->value, value, (size_t)table->value_size);
  return node;
}

void free_all_nodes(struct hashtable* table) {
  for (int i = 0; i < table->capacity; i++) {
    struct hashtable_node* node = table->buckets[i];
    while (node) {
      struct hashtable_node* next = node->next;
      free_node(node);
      node = next;
    }
    table->buckets[i] = nullptr;
  }
  table->count = 0;
}

} // namespace

// Does not release earlier buckets, so a table in use must go through hashtable_destroy first. If
// allocation fails the table is left unchanged.
bool hashtable_init(struct hashtable* table, int key_size, int value_size, int bucket_count) {
  if (!table)
    return false;
  if (bucket_count < min_buckets)
    bucket_count = min_buckets;
  struct hashtable_node** buckets =
      (struct hashtable_node**)calloc((size_t)bucket_count, sizeof(struct hashtable_node*));
  if (!buckets)
    return false;
  table->count = 0;
  table->capacity = bucket_count;
  table->key_size = key_size;
  table->value_size = value_size;
  table->compare = compare_bytes;
  table->hash = hashtable_hash_bytes;
  table->buckets = buckets;
  return true;
}

// Returns 0 for a new key, 1 when an existing key's value was overwritten in place, and -1 on
// failure.
int hashtable_insert(struct hashtable* table, const void* key, const void* value) {
  if (!table || !key || !value)
    return -1;
  // The new node is made before the table grows, so that a failure leaves the table untouched.
  struct hashtable_node* existing = find_node(table, key);
  struct hashtable_node* node = nullptr;
  if (!existing) {
    node = new_node(table, key, value);
    if (!node)
      return -1;
  }
  // With 8 entries in 8 buckets, the next insert first grows the table to 16. This happens for an
  // existing key too.
  if (table->count == table->capacity && hashtable_resize(table, 2 * table->capacity) < 0) {
    if (node)
      free_node(node);
    return -1;
  }
  if (existing) {
    memcpy(existing->value, value, (size_t)table->value_size);
    return 1;
  }
  // Looked up only now, since the resize above may have replaced the bucket array.
  struct hashtable_node** bucket = bucket_of(table, key);
  node->next = *bucket;
  *bucket = node;
  table->count++;
  return 0;
}

// Returns the table's own copy, so writing through the pointer changes the stored value.
void* hashtable_find(struct hashtable* table, const void* key) {
  if (!table || !key)
    return nullptr;
  struct hashtable_node* node = find_node(table, key);
  return node ? node->value : nullptr;
}

int hashtable_contains(struct hashtable* table, const void* key) {
  if (!table || !key)
    return -1;
  return find_node(table, key) != nullptr;
}

// Returns 0 whether or not the key was present. Walking the links instead of the nodes lets the
// first node of a chain be unlinked like any other.
int hashtable_remove(struct hashtable* table, const void* key) {
  if (!table || !key)
    return -1;
  for (struct hashtable_node** link = bucket_of(table, key); *link; link = &(*link)->next) {
    struct hashtable_node* node = *link;
    if (table->compare(node->key, key, table->key_size) != 0)
      continue;
    *link = node->next;
    free_node(node);
    table->count--;
    // An empty table goes back to 8 buckets; if that fails it simply keeps the larger array.
    if (table->count == 0)
      hashtable_resize(table, 0);
    // The loop must end here: link may point into the bucket array that hashtable_resize has just
    // freed.
    return 0;
  }
  return 0;
}

// After a removal, link already leads to the following node, so it advances only past nodes that
// stay. The function must not insert into or remove from the same table.
int hashtable_remove_if(struct hashtable* table, void* user,
                        bool (*function)(const void* key, void* value, void* user)) {
  if (!table || !function)
    return -1;
  bool removed = false;
  for (int i = 0; i < table->capacity; i++) {
    struct hashtable_node** link = &table->buckets[i];
    while (*link) {
      struct hashtable_node* node = *link;
      if (function(node->key, node->value, user)) {
        *link = node->next;
        free_node(node);
        table->count--;
        removed = true;
      } else {
        link = &node->next;
      }
    }
  }
  // Shrinking waits until the walk is over, because it replaces the array being walked.
  if (removed && table->count == 0)
    hashtable_resize(table, 0);
  return 0;
}

// The function returns true to go on; the result here is true only when it stopped the walk early.
// It may change values, but must not add or remove entries.
bool hashtable_for_each(struct hashtable* table, void* user,
                        bool (*function)(const void* key, void* value, void* user)) {
  if (!table || !function)
    return false;
  for (int i = 0; i < table->capacity; i++)
    for (struct hashtable_node* node = table->buckets[i]; node; node = node->next)
      if (!function(node->key, node->value, user))
        return true;
  return false;
}

// Leaves an empty table that is ready for use, unlike hashtable_destroy, after which
// hashtable_init is needed.
void hashtable_clear(struct hashtable* table) {
  if (!table)
    return;
  free_all_nodes(table);
  if (table->capacity > min_buckets) {
    struct hashtable_node** buckets =
        (struct hashtable_node**)calloc(min_buckets, sizeof(struct hashtable_node*));
    CHECK_ALLOCATION_ERROR(buckets);
    free(table->buckets);
    table->buckets = buckets;
    table->capacity = min_buckets;
  }
}

void hashtable_destroy(struct hashtable* table) {
  if (!table)
    return;
  free_all_nodes(table);
  free(table->buckets);
  table->buckets = nullptr;
}

// Sizes under 8 become 8, and a table already that small is left alone. The new array is allocated
// before anything changes, so -1 means the table is still intact.
int hashtable_resize(struct hashtable* table, int bucket_count) {
  if (!table)
    return -1;
  if (bucket_count < min_buckets) {
    if (table->capacity <= min_buckets)
      return 0;
    bucket_count = min_buckets;
  }
  struct hashtable_node** buckets =
      (struct hashtable_node**)calloc((size_t)bucket_count, sizeof(struct hashtable_node*));
  if (!buckets)
    return -1;
  struct hashtable_node** old_buckets = table->buckets;
  int old_capacity = table->capacity;
  // Both fields change before the loop, because bucket_of must place the nodes by the new array
  // and capacity.
  table->buckets = buckets;
  table->capacity = bucket_count;
  for (int i = 0; i < old_capacity; i++) {
    struct hashtable_node* node = old_buckets[i];
    while (node) {
      struct hashtable_node* next = node->next;
      struct hashtable_node** bucket = bucket_of(table, node->key);
      node->next = *bucket;
      *bucket = node;
      node = next;
    }
  }
  free(old_buckets);
  return 0;
}

// For the single byte 0x61: 5381 * 33 = 177573, and the exclusive or with 97 gives 177604.
uint32_t hashtable_hash_bytes(const void* key, int key_size) {
  const int8_t* bytes = (const int8_t*)key;
  uint32_t h = 5381;
  // Each byte counts as a signed value, so bytes from 0x80 up flip the high bits as well.
  for (int i = 0; i < key_size; i++)
    h = (h * 33) ^ (uint32_t)(int32_t)bytes[i];
  return h;
}

// For keys of exactly four bytes. Each step can be undone, so different keys get different hashes
// and share a bucket only through the modulo in bucket_of.
uint32_t hashtable_hash_u32(const void* key, int /*key_size*/) {
  uint32_t x;
  memcpy(&x, key, sizeof(x));
  x ^= x >> 16;
  x *= 0x45d9f3bu;
  x ^= x >> 16;
  x *= 0x45d9f3bu;
  x ^= x >> 16;
  return x;
}

// Returns 0 when the keys are equal, despite the name, because find_node takes 0 as a match.
int hashtable_equal_u32(const void* a, const void* b, int /*key_size*/) {
  uint32_t x, y;
  memcpy(&x, a, sizeof(x));
  memcpy(&y, b, sizeof(y));
  return x != y;
}
