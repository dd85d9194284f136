// The document stage's choice of threads.
#include "SourceLoads.h"

#include <gtest/gtest.h>

namespace tamblor {
namespace {

TEST(ThreadPlanFor, TwoThreadsOnlyWithTwoCpusAndAnAddressSpaceWithoutLimit) {
  struct TCase {
    unsigned FCpus;
    bool FLimited;
    TThreadPlan FPlan;
  };
  // Both conditions are needed: 2 CPUs without a limit give two threads, while 1 CPU, or a limit
  // with even 15 CPUs, gives one. The 15 also shows that more CPUs do not change the plan further.
  constexpr TCase kCases[] = {
      {1, false, TThreadPlan::OneThread},   {2, false, TThreadPlan::TwoThreads},
      {15, false, TThreadPlan::TwoThreads}, {1, true, TThreadPlan::OneThread},
      {2, true, TThreadPlan::OneThread},    {15, true, TThreadPlan::OneThread},
  };
  for (const TCase& c : kCases) {
    EXPECT_EQ(ThreadPlanFor(c.FCpus, c.FLimited), c.FPlan)
        << c.FCpus << " CPUs, " << (c.FLimited ? "limited" : "unlimited") << " address space";
  }
}

}  // namespace
}  // namespace tamblor
