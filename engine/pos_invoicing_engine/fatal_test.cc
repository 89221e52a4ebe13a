#include "pos_invoicing_engine/fatal.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace pos_invoicing_engine {
namespace {

// The heading names the thread and the file; the message follows on its own line.
TEST(FatalDeathTest, HeadingNamesThreadAndLocation) {
  EXPECT_DEATH(
      {
        pthread_setname_np(pthread_self(), "main");
        check(false, "tb.is_balanced");
      },
      "thread 'main' panicked at engine/pos_invoicing_engine/fatal_test.cc:[0-9]+:\n"
      "assertion failed: tb.is_balanced\n");
}

TEST(FatalDeathTest, EqualityShowsFoundAndExpected) {
  EXPECT_DEATH(check_eq(0.01, 0.0),
               "assertion `left == right` failed\n  left: 0.01\n right: 0.0\n");
  EXPECT_DEATH(check_eq(std::string("b"), std::string("a")), "  left: b\n right: a\n");
}

TEST(FatalDeathTest, IndexOutOfBounds) {
  EXPECT_DEATH(check_index(0, 0), "index out of bounds: the len is 0 but the index is 0\n");
}

TEST(Check, PassingChecksReturn) {
  check(true, "x");
  check_eq(1, 1);
  check_index(1, 0);
}

TEST(DebugText, FloatsKeepADecimalPoint) {
  EXPECT_EQ(debug_text(0.0), "0.0");
  EXPECT_EQ(debug_text(-0.0), "-0.0");
  EXPECT_EQ(debug_text(127000.0), "127000.0");
  EXPECT_EQ(debug_text(0.01), "0.01");
  EXPECT_EQ(debug_text(1e300), "1e+300");
}

}  // namespace
}  // namespace pos_invoicing_engine
