#include "Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace tamblor {
namespace {

TEST(DescribeSystemError, NamesTheReasonOnEveryThreadAtOnce) {
  // Threads that each describe their own error must each get their own reason, never another
  // thread's text (as strerror's one shared buffer gives). Codes the system does not know are
  // the ones whose text is built in a buffer.
  const std::vector<int> errors = {ENOENT, EACCES, EFBIG, 4001, 4002, 4003};
  std::vector<std::string> alone;
  for (const int error : errors) {
    alone.push_back(DescribeSystemError("cannot open x", error));
    EXPECT_EQ(alone.back().rfind("cannot open x: ", 0), 0u);
    EXPECT_GT(alone.back().size(), std::string("cannot open x: ").size());
  }
  EXPECT_NE(alone[0], alone[1]);
  std::vector<int> mismatches(errors.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < errors.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 2000; ++round) {
        if (DescribeSystemError("cannot open x", errors[i]) != alone[i]) ++mismatches[i];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(mismatches[i], 0) << alone[i];
}

}  // namespace
}  // namespace tamblor
