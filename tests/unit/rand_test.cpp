/*
 * Pins the first five numbers that rand_next returns after rand_reset, in order.
 */
#include "core/rand.h"

#include "reset_fixture.h"

#include <gtest/gtest.h>

namespace {

using Random = ResetTest;

TEST_F(Random, FixedSequenceStartsAt41) {
  rand_reset();
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected)
    EXPECT_EQ(rand_next(), value);
}

} // namespace
