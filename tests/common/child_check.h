// Test support for checks inside a child process (a death test that exits 0 when all went
// well): a failed check says what failed and exits with a status the parent rejects.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHILD_CHECK(condition)                                                                     \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__);                       \
      exit(2);                                                                                     \
    }                                                                                              \
  } while (0)
