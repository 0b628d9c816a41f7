/*
 * Keeps 32-bit items in an array read as a binary tree: the children of slot i are slots 2i + 1
 * and 2i + 2, and no item has a smaller key than its parent. A push appends an item and lets it
 * rise; a pop moves the last item to the root and lets it sink. After heap_destroy the capacity is
 * 0, which doubling cannot raise, so heap_init must run again before a push.
 */
#include "core/heap.h"

#include "core/log.h"

#include <cstdlib>

namespace {

const int initial_capacity = 256;

// Items that differ only above bit 7 tie: 0x105 and 0x205 both have key 5.
uint32_t key_of(uint32_t item) {
  return item & 0xFF;
}

void swap_items(uint32_t* items, int a, int b) {
  uint32_t t = items[a];
  items[a] = items[b];
  items[b] = t;
}

} // namespace

void heap_init(struct heap* heap) {
  heap->count = 0;
  heap->capacity = initial_capacity;
  heap->items = (uint32_t*)malloc(sizeof(uint32_t) * initial_capacity);
  CHECK_ALLOCATION_ERROR(heap->items);
}

void heap_push(struct heap* heap, uint32_t item) {
  if (heap->count == heap->capacity) {
    heap->capacity *= 2;
    heap->items = (uint32_t*)realloc(heap->items, sizeof(uint32_t) * (size_t)heap->capacity);
    CHECK_ALLOCATION_ERROR(heap->items);
  }
  uint32_t* items = heap->items;
  int position = heap->count++;
  items[position] = item;
  // An item in slot 5 meets slot 2, then slot 0; a tie stops the climb.
  while (position > 0) {
    int parent = (position - 1) / 2;
    if (key_of(items[position]) >= key_of(items[parent]))
      break;
    swap_items(items, position, parent);
    position = parent;
  }
}

uint32_t heap_pop(struct heap* heap) {
  uint32_t* items = heap->items;
  uint32_t top = items[0];
  int count = --heap->count;
  if (count == 0)
    return top;
  items[0] = items[count];
  int position = 0;
  for (;;) {
    int child = 2 * position + 1;
    if (child >= count)
      break;
    // The left child wins a tie; an item equal to its smaller child stays where it is.
    if (child + 1 < count && key_of(items[child + 1]) < key_of(items[child]))
      child++;
    if (key_of(items[child]) >= key_of(items[position]))
      break;
    swap_items(items, position, child);
    position = child;
  }
  return top;
}

bool heap_empty(const struct heap* heap) {
  return heap->count <= 0;
}

void heap_destroy(struct heap* heap) {
  free(heap->items);
  heap->items = nullptr;
  heap->count = 0;
  heap->capacity = 0;
}
