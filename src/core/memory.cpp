/*
 * Limits glibc's malloc to one arena through a mallopt call.
 */
#include "core/memory.h"

#include <malloc.h>

void memory_init() {
  mallopt(M_ARENA_MAX, 1);
}
