// A growable array of fixed-size items under a mutex: items may be added from any thread while
// one thread walks them and drops those it is done with. The order of the items is not kept.
#pragma once

#include <mutex>

struct locked_array {
  void* data;
  int count;
  int capacity; // items
  int item_size;
  std::mutex mutex; // guards every field above and the items
};

void locked_array_init(struct locked_array* array, int item_size, int capacity);
// Appends a copy of the item.
void locked_array_add(struct locked_array* array, const void* item);
// Passes every item to the function once, removing those for which it returns true. The function
// runs with the mutex held and must not add to the same array.
void locked_array_update(struct locked_array* array, void* user,
                         bool (*function)(void* item, void* user));
