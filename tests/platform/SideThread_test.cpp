// The run's second thread: started on other CPUs than its starter's where there are others.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "TestPlatform.h"
#include "Threads.h"

namespace tamblor {
namespace {

// Filled in by the side thread through RecordWhere. FCpu and FCpus are plain ints, so the tests
// read them only once the thread has been joined or its TSideThread has ended.
struct TWorkSeen {
  std::atomic<int> FRuns = 0;
  int FCpu = -1;
  int FCpus = 0;
};

void RecordWhere(void* seen_pointer) noexcept {
  auto& seen = *static_cast<TWorkSeen*>(seen_pointer);
  seen.FCpu = testing::CurrentCpu();
  seen.FCpus = testing::CpusOfThisThread();
  ++seen.FRuns;
}

TEST(TSideThread, RunsTheWorkOnceOnTheStartersCpusLessTheOneItRunsOn) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const testing::TPinnedCpus pinned(2);
    if (pinned.Cpus().empty()) GTEST_SKIP() << "needs two CPUs that a thread can be kept to";
    // Declared outside the inner block so that it outlives the thread that writes to it.
    TWorkSeen seen;
    {
      TSideThread side(RecordWhere, &seen);
      ASSERT_TRUE(side.Started());
      // The first round leaves the wait to the end of the object's life.
      if (round > 0) {
        side.Join();
        EXPECT_EQ(seen.FRuns, 1);
        // A second Join must neither run the work again nor make Started turn false.
        side.Join();
        EXPECT_TRUE(side.Started());
      }
    }
    // In round 0 nothing has called Join, so this count also shows that the destructor waited for
    // the work.
    EXPECT_EQ(seen.FRuns, 1);
    EXPECT_EQ(seen.FCpus, 1) << "one of the two CPUs left out";
    EXPECT_NE(std::find(pinned.Cpus().begin(), pinned.Cpus().end(), seen.FCpu), pinned.Cpus().end())
        << "ran on CPU " << seen.FCpu;
  }
}

// Leaving out the starter's CPU would leave none here, so the thread must still start and run on
// that one.
TEST(TSideThread, SharesTheStartersOnlyCpu) {
  const testing::TPinnedCpus pinned(1);
  if (pinned.Cpus().empty()) GTEST_SKIP() << "needs a CPU that a thread can be kept to";
  TWorkSeen seen;
  {
    TSideThread side(RecordWhere, &seen);
    EXPECT_TRUE(side.Started());
  }
  EXPECT_EQ(seen.FRuns, 1);
  EXPECT_EQ(seen.FCpu, pinned.Cpus().front());
}

}  // namespace
}  // namespace tamblor
