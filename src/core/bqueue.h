// A blocking first-in first-out queue of fixed-size items, safe between any number of threads.
// Callers keep queues as globals or statics; a queue is never destroyed.
#pragma once

#include <condition_variable>
#include <mutex>

struct bqueue {
  int item_size;
  int min_capacity; // the initial capacity; the ring never shrinks below it
  int capacity;     // items
  int count;
  int write_index; // next free slot
  int read_index;  // oldest item
  void* data;
  std::mutex mutex;                  // guards every field above
  std::condition_variable available; // signalled once by every put, take and clear
};

// False when the storage cannot be allocated (or a size is not positive).
bool bqueue_init(struct bqueue* queue, int item_size, int capacity);
// Appends a copy of the item, growing the ring when full.
void bqueue_put(struct bqueue* queue, const void* item);
// Waits until the queue holds an item, then moves the oldest into destination.
void bqueue_take(struct bqueue* queue, void* destination);
// Moves the oldest item into destination without waiting; 0 when the queue is empty.
int bqueue_try_take(struct bqueue* queue, void* destination);
int bqueue_size(struct bqueue* queue);
// Drops every item; the capacity stays.
void bqueue_clear(struct bqueue* queue);
