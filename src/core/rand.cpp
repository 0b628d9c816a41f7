/*
 * Steps one 32-bit state, shared by all callers, and returns its bits 16 to 30.
 */
#include "core/rand.h"

static int rand_state = 1;

void rand_reset() {
  rand_state = 1;
}

int rand_next() {
  rand_state = (int)((unsigned int)rand_state * 214013U + 2531011U);
  return (rand_state >> 16) & 0x7FFF;
}
