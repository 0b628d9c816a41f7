/*
 * Stores items back to back in one block whose capacity is counted in bytes and changes in steps
 * of 64 items. list_create allocates nothing; the first list_add does, through realloc on a null
 * pointer. Adding, removing and clearing may move the block, so an address from list_add or
 * list_get holds only until the next of these calls.
 */
#include "core/list.h"

#include "core/log.h"

#include <cstdlib>
#include <cstring>

void list_create(struct list* list, int item_size) {
  list->data = nullptr;
  list->count = 0;
  list->item_size = item_size;
  list->capacity_bytes = 0;
}

// A zeroed struct has item size 0 and so counts as not created.
bool list_created(const struct list* list) {
  return list->item_size > 0;
}

void* list_add(struct list* list, const void* item) {
  if (list->capacity_bytes < list->item_size * (list->count + 1)) {
    list->capacity_bytes += list->item_size * 64;
    list->data = realloc(list->data, (size_t)list->capacity_bytes);
    CHECK_ALLOCATION_ERROR(list->data);
  }
  char* slot = (char*)list->data + (size_t)list->item_size * (size_t)list->count;
  if (item)
    memcpy(slot, item, (size_t)list->item_size);
  else
    memset(slot, 0, (size_t)list->item_size);
  list->count++;
  return slot;
}

void list_remove(struct list* list, int index) {
  char* base = (char*)list->data;
  size_t size = (size_t)list->item_size;
  if (index < list->count - 1)
    memmove(base + size * (size_t)index, base + size * (size_t)(index + 1),
            size * (size_t)(list->count - 1 - index));
  list->count--;

  if (list->capacity_bytes == list->item_size * 64)
    return;
  // Shrinks only when room for more than 96 items is free: with room for 128, 32 items change
  // nothing and 31 cut it to 64. The 33 slots then left keep alternating adds and removes from
  // reallocating each time.
  if (list->item_size * list->count >= list->capacity_bytes - list->item_size * 96)
    return;
  list->capacity_bytes -= list->item_size * 64;
  list->data = realloc(list->data, (size_t)list->capacity_bytes);
  CHECK_ALLOCATION_ERROR(list->data);
}

void* list_get(const struct list* list, int index) {
  return (char*)list->data + (size_t)list->item_size * (size_t)index;
}

int list_size(const struct list* list) {
  return list->count;
}

void list_sort(struct list* list, int (*compare)(const void* a, const void* b)) {
  if (list->count > 1)
    qsort(list->data, (size_t)list->count, (size_t)list->item_size, compare);
}

void list_clear(struct list* list) {
  list->count = 0;
  list->capacity_bytes = list->item_size * 64;
  list->data = realloc(list->data, (size_t)list->capacity_bytes);
  CHECK_ALLOCATION_ERROR(list->data);
}
