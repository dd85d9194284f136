#include "SystemErrors.h"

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

TEST(DescribeSystemError, OnWindowsTheSystemsTextThenItsNumber) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows' error codes and their texts; POSIX has strerror's words";
#else
  // The texts are the system's own (wine's differ from Windows'): one line, some words, the
  // period and line end taken off, then the number. A code with no text keeps the number.
  for (const int error : {3, 5, 32}) {
    SCOPED_TRACE(error);
    const std::string described = DescribeSystemError("cannot open x", error);
    const std::string number = " (system error " + std::to_string(error) + ")";
    ASSERT_TRUE(described.ends_with(number)) << described;
    const std::string text = described.substr(15, described.size() - 15 - number.size());
    EXPECT_EQ(described.substr(0, 15), "cannot open x: ");
    EXPECT_GE(text.size(), 3u) << described;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << described;
    EXPECT_NE(text.back(), '.') << described;
    EXPECT_NE(text.back(), ' ') << described;
  }
  EXPECT_EQ(DescribeSystemError("cannot open x", 0x2FFFFFFF), "cannot open x: system error 805306367");
#endif
}

}  // namespace
}  // namespace tamblor
