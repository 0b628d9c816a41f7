#include "core/memory.h"

#include "child_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <latch>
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

// Threads that allocate while all of them run, as the mesh workers and Mesa's threads do,
// and the arenas before and while they run. So many live threads cannot all be given the
// arenas that ended threads left, which any thread may take over.
void threads_allocate(int* before, int* during) {
  *before = arenas();
  const int n = 48;
  std::latch allocated(n), counted(1);
  std::vector<std::thread> workers;
  for (int k = 0; k < n; k++)
    workers.emplace_back([&, k] {
      // Written to, so that the allocation is made.
      char* volatile block = (char*)malloc(16384);
      memset(block, k, 64);
      allocated.count_down();
      counted.wait();
      free(block);
    });
  allocated.wait();
  *during = arenas();
  counted.count_down();
  for (auto& worker : workers)
    worker.join();
}

// Each check in a child: an arena, once made, stays for the process.
void shares_after_init() {
  memory_init();
  int before, during;
  threads_allocate(&before, &during);
  CHILD_CHECK(before >= 1);
  CHILD_CHECK(during == before);
  exit(0);
}

// Without it the threads make arenas of their own, which the count can tell.
void own_arenas_without() {
  int before, during;
  threads_allocate(&before, &during);
  CHILD_CHECK(during > before);
  exit(0);
}

TEST(Memory, ThreadsShareTheArenaThatIsThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator has no malloc arenas";
#endif
  EXPECT_EXIT(shares_after_init(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(own_arenas_without(), testing::ExitedWithCode(0), "");
}

} // namespace
