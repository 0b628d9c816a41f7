#include "core/memory.h"

#include "child_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

// The malloc arenas the process has, from the allocator's own report.
int arenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f)
    return -1;
  malloc_info(0, f);
  fclose(f);
  int count = 0;
  for (const char* p = text; (p = strstr(p, "<heap nr=")); p++)
    count++;
  free(text);
  return count;
}

// A new thread's allocations, as a mesh worker's, and the arenas before and after it ran.
void thread_allocates(int* before, int* after) {
  *before = arenas();
  std::thread worker([] {
    std::vector<void*> blocks;
    for (int k = 0; k < 256; k++)
      blocks.push_back(malloc(16384));
    for (void* b : blocks)
      free(b);
  });
  worker.join();
  *after = arenas();
}

// Each check in a child: an arena, once made, stays for the process.
void shares_after_init() {
  memory_init();
  int before, after;
  thread_allocates(&before, &after);
  CHILD_CHECK(before >= 1);
  CHILD_CHECK(after == before);
  exit(0);
}

// Without it the same thread makes an arena of its own, which the count can tell.
void own_arena_without() {
  int before, after;
  thread_allocates(&before, &after);
  CHILD_CHECK(after == before + 1);
  exit(0);
}

TEST(Memory, ThreadsShareTheArenaThatIsThere) {
  EXPECT_EXIT(shares_after_init(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(own_arena_without(), testing::ExitedWithCode(0), "");
}

} // namespace
