// A growable array of fixed-size items, copied in and out by bytes; one thread at a time.
#pragma once

struct list {
  void* data;
  int count;
  int item_size;
  int capacity_bytes;
};

void list_create(struct list* list, int item_size);
bool list_created(const struct list* list);
// Appends a copy of the item (or a zero-filled item) and returns its address.
void* list_add(struct list* list, const void* item);
// Removes the item at the index, keeping the order of the rest.
void list_remove(struct list* list, int index);
void* list_get(const struct list* list, int index);
int list_size(const struct list* list);
void list_sort(struct list* list, int (*compare)(const void* a, const void* b));
// Empties the list, keeping room for 64 items.
void list_clear(struct list* list);
