/*
 * Holds items back to back in one block; each public function keeps the mutex for its whole run,
 * so the block cannot move during another thread's call. Adding doubles a full block, and updating
 * closes a hole with the last item instead of shifting the rest. locked_array_init must finish
 * before the other calls start.
 */
#include "core/locked_array.h"

#include "core/log.h"

#include <cstdlib>
#include <cstring>

namespace {

char* slot(const struct locked_array* array, int index) {
  return (char*)array->data + (size_t)index * (size_t)array->item_size;
}

} // namespace

void locked_array_init(struct locked_array* array, int item_size, int capacity) {
  // Doubling needs a starting room of at least one item.
  if (capacity < 1)
    capacity = 1;
  std::lock_guard<std::mutex> lock(array->mutex);
  array->data = malloc((size_t)capacity * (size_t)item_size);
  CHECK_ALLOCATION_ERROR(array->data);
  array->count = 0;
  array->capacity = capacity;
  array->item_size = item_size;
}

void locked_array_add(struct locked_array* array, const void* item) {
  std::lock_guard<std::mutex> lock(array->mutex);
  if (array->count == array->capacity) {
    array->capacity *= 2;
    array->data = realloc(array->data, (size_t)array->capacity * (size_t)array->item_size);
    CHECK_ALLOCATION_ERROR(array->data);
  }
  memcpy(slot(array, array->count), item, (size_t)array->item_size);
  array->count++;
}

void locked_array_update(struct locked_array* array, void* user,
                         bool (*function)(void* item, void* user)) {
  std::lock_guard<std::mutex> lock(array->mutex);
  int i = 0;
  // The count is read again each round because removals lower it: of A, B, C, dropping A puts C in
  // slot 0, so the visits run A, C, B.
  while (i < array->count) {
    if (!function(slot(array, i), user)) {
      i++;
      continue;
    }
    // The last item fills the hole and is visited next, from the same slot.
    array->count--;
    // Removing the last item leaves no hole, and memcpy must not get the same slot as source and
    // target.
    if (i < array->count)
      memcpy(slot(array, i), slot(array, array->count), (size_t)array->item_size);
  }
}
