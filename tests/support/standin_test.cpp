/*
 * One service process serves the whole suite: it is started once, checked and cleared before each
 * test, and deleted after the last test.
 */
#include "standin_test.h"

StandinService* Service = nullptr;

void StandinTest::SetUpTestSuite() {
  Service = new StandinService();
  ASSERT_TRUE(Service->Ok()) << "the stand-in service did not start";
}

void StandinTest::TearDownTestSuite() {
  delete Service;
  Service = nullptr;
}

void StandinTest::SetUp() {
  ASSERT_NE(Service, nullptr);
  ASSERT_TRUE(Service->Ok()) << "the stand-in service did not start";
  Service->Clear();
}
