#include "core/bqueue.h"

#include "core/log.h"

#include <cstdlib>
#include <cstring>

namespace {

char* slot(const struct bqueue* queue, int index) {
  return (char*)queue->data + (size_t)index * (size_t)queue->item_size;
}

// Moves count items from index from to index to, within the storage.
void move_items(struct bqueue* queue, int to, int from, int count) {
  memmove(slot(queue, to), slot(queue, from), (size_t)count * (size_t)queue->item_size);
}

// Doubles a full ring. Full means read_index == write_index, so the items from read_index to the
// old end go to the end of the new storage, and the ring stays in order.
void grow(struct bqueue* queue) {
  int old_capacity = queue->capacity;
  queue->capacity = 2 * old_capacity;
  queue->data = realloc(queue->data, (size_t)queue->capacity * (size_t)queue->item_size);
  CHECK_ALLOCATION_ERROR(queue->data);
  move_items(queue, queue->read_index + old_capacity, queue->read_index,
             old_capacity - queue->read_index);
  queue->read_index += old_capacity;
}

// Halves the ring when three quarters of it are unused, never below the initial capacity. The
// items are first gathered inside the first half.
void shrink_if_sparse(struct bqueue* queue) {
  int half = queue->capacity / 2;
  if (half < queue->min_capacity || queue->capacity / 4 < queue->count)
    return;
  int read = queue->read_index;
  int write = queue->write_index;
  if ((read > half ? read : half) < write) {
    move_items(queue, 0, read, queue->count);
    queue->read_index = 0;
    queue->write_index = queue->count;
  } else if (write < read) {
    int tail = queue->capacity - read;
    move_items(queue, half - tail, read, tail);
    queue->read_index = half - tail;
  }
  queue->data = realloc(queue->data, (size_t)half * (size_t)queue->item_size);
  CHECK_ALLOCATION_ERROR(queue->data);
  queue->capacity = half;
  queue->read_index %= half;
  queue->write_index %= half;
}

} // namespace

bool bqueue_init(struct bqueue* queue, int item_size, int capacity) {
  if (item_size <= 0 || capacity <= 0)
    return false;
  void* data = malloc((size_t)item_size * (size_t)capacity);
  if (!data)
    return false;
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->item_size = item_size;
  queue->min_capacity = capacity;
  queue->capacity = capacity;
  queue->count = 0;
  queue->write_index = 0;
  queue->read_index = 0;
  queue->data = data;
  return true;
}

void bqueue_put(struct bqueue* queue, const void* item) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (queue->count == queue->capacity)
    grow(queue);
  memcpy(slot(queue, queue->write_index), item, (size_t)queue->item_size);
  queue->count++;
  queue->write_index = (queue->write_index + 1) % queue->capacity;
  queue->available.notify_one();
}

// Moves the oldest item out; the caller holds the mutex and the queue is not empty.
static void take_locked(struct bqueue* queue, void* destination) {
  memcpy(destination, slot(queue, queue->read_index), (size_t)queue->item_size);
  queue->count--;
  queue->read_index = (queue->read_index + 1) % queue->capacity;
  shrink_if_sparse(queue);
  queue->available.notify_one();
}

void bqueue_take(struct bqueue* queue, void* destination) {
  std::unique_lock<std::mutex> lock(queue->mutex);
  while (queue->count == 0)
    queue->available.wait(lock);
  take_locked(queue, destination);
}

int bqueue_try_take(struct bqueue* queue, void* destination) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (queue->count == 0)
    return 0;
  take_locked(queue, destination);
  return 1;
}

int bqueue_size(struct bqueue* queue) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  return queue->count;
}

void bqueue_clear(struct bqueue* queue) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->count = 0;
  queue->read_index = 0;
  queue->write_index = 0;
  queue->available.notify_one();
}
