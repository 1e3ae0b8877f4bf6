// One stand-in service for a whole test program, started before its first
// test, cleared before each test and ended after the last.
#pragma once
#include <gtest/gtest.h>

#include "standin.h"

// The running test program's service; null outside its tests.
extern StandinService* Service;

class StandinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
};
