// Test support: a fixture that starts and ends every test with the shared reset, for tests of
// the game's shared state and as the base of fixtures that arrange more.
#pragma once

#include "test_reset.h"

#include <gtest/gtest.h>

struct ResetTest : testing::Test {
  void SetUp() override {
    test_reset();
  }
  void TearDown() override {
    test_reset();
  }
};
