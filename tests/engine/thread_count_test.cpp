/*
 * Checks how requested thread counts resolve, from zero and negatives up to the cap.
 */
#include "engine/thread_count.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace plk {
namespace {

TEST(ThreadCount, ZeroMissingOrNegativeMeansEveryCore) {
  const unsigned all = std::min(AvailableCores(), kMaxThreads);
  EXPECT_GE(all, 1u);
  EXPECT_EQ(ThreadCount(0), all);
  EXPECT_EQ(ThreadCount(-3), all);
  EXPECT_EQ(ThreadCount(1), 1u);
  EXPECT_EQ(ThreadCount(3), 3u);
  // 2^30 still fits a positive int, so the cap decides here.
  EXPECT_EQ(ThreadCount(1 << 30), kMaxThreads);
}

}  // namespace
}  // namespace plk
