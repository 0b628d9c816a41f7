// A binary min-heap of packed block positions (height in bits 0-7, x in 8-19, z in 20-31),
// ordered by height only; one thread at a time.
#pragma once

#include <cstdint>

struct heap {
  int count;
  int capacity; // items
  uint32_t* items;
};

// Empty heap with room for 256 items.
void heap_init(struct heap* heap);
void heap_push(struct heap* heap, uint32_t item);
// Removes and returns an item with the smallest bits 0-7; the heap must not be empty.
uint32_t heap_pop(struct heap* heap);
bool heap_empty(const struct heap* heap);
void heap_destroy(struct heap* heap);
