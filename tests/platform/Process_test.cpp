// The child-process runner of the tests: the bounds of the bad-input rows and the timeout that
// keeps a hang from stalling the suite rest on what it measures.
#include "Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestFiles.h"

namespace tamblor {
namespace {

using namespace std::chrono_literals;
using testing::RunProcess;
using testing::TProcessResult;

constexpr const char* kShell = "/bin/sh";

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs POSIX shell scripts as children";
#endif
  }
};

TEST_F(ProcessTest, ReportsExitOutputsAndElapsedTime) {
  const TProcessResult result = RunProcess(kShell, {"-c", "sleep 0.3; echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.FExitCode, 3);
  EXPECT_EQ(result.FSignal, 0);
  EXPECT_FALSE(result.FTimedOut);
  EXPECT_EQ(result.FStdout, "out\n");
  EXPECT_EQ(result.FStderr, "err\n");
  EXPECT_GE(result.FElapsed, 0.3s);
  EXPECT_LT(result.FElapsed, 30s);
  EXPECT_LT(result.FCpuTime, 0.25s);  // sleeping costs no processor time
}

TEST_F(ProcessTest, ReportsTheSignalThatEndedTheChild) {
  const TProcessResult result = RunProcess(kShell, {"-c", "kill -SEGV $$"});
  EXPECT_EQ(result.FExitCode, -1);
  EXPECT_EQ(result.FSignal, 11);
  EXPECT_FALSE(result.FTimedOut);
}

TEST_F(ProcessTest, PeakMemoryAndProcessorTimeAreTheChildsOwn) {
  // The shell holds the 100 MB text it substitutes; a plain `true` stays far below that, and
  // the 300 MB this process holds count for neither.
  const std::string held(300'000'000, 'x');
  const TProcessResult big =
      RunProcess(kShell, {"-c", "x=$(head -c 100000000 /dev/zero | tr '\\0' a); echo ${#x}"});
  ASSERT_EQ(big.FStdout, "100000000\n");
  EXPECT_GT(big.FPeakMemoryBytes, 100'000'000u);
  EXPECT_LT(big.FPeakMemoryBytes, 280'000'000u);
  EXPECT_GT(big.FCpuTime, 0s);
  const TProcessResult small = RunProcess(kShell, {"-c", "true"});
  EXPECT_GT(small.FPeakMemoryBytes, 0u);
  EXPECT_LT(small.FPeakMemoryBytes, 50'000'000u);
  EXPECT_EQ(held.size(), 300'000'000u);
}

TEST_F(ProcessTest, TimeoutKillsTheChildAndWhatItStarted) {
  // Were the background child left alive, it would leave its mark after the run.
  const testing::TTempDir dir;
  const std::string mark = dir.Path() + "mark";
  const TProcessResult result =
      RunProcess(kShell, {"-c", "(sleep 0.5; : >\"$0\") & sleep 100", mark}, "", 200ms);
  EXPECT_TRUE(result.FTimedOut);
  EXPECT_EQ(result.FExitCode, -1);
  EXPECT_EQ(result.FSignal, 9);
  EXPECT_LT(result.FElapsed, 10s);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the background child outlived the timeout";
}

TEST_F(ProcessTest, AProgramThatCannotStartExitsWith127) {
  EXPECT_EQ(RunProcess("/nonexistent/program", {}).FExitCode, 127);
}

// The same runner on Windows, with the system's command interpreter as the child.
class ProcessWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    GTEST_SKIP() << "runs Windows' cmd.exe as children";
#endif
  }
  static std::string Cmd() {
    const char* comspec = std::getenv("ComSpec");
    return comspec != nullptr ? comspec : "C:\\Windows\\System32\\cmd.exe";
  }
};

TEST_F(ProcessWin32Test, ReportsExitAndOutputs) {
  const TProcessResult result = RunProcess(Cmd(), {"/c", "echo out&echo err 1>&2&exit 3"});
  EXPECT_EQ(result.FExitCode, 3);
  EXPECT_FALSE(result.FTimedOut);
  EXPECT_EQ(result.FStdout.rfind("out", 0), 0u) << result.FStdout;
  EXPECT_EQ(result.FStderr.rfind("err", 0), 0u) << result.FStderr;
}

TEST_F(ProcessWin32Test, TimeoutEndsTheChild) {
  const TProcessResult result = RunProcess(Cmd(), {"/c", "for /L %i in (1,1,2000000000) do @rem"}, "", 300ms);
  EXPECT_TRUE(result.FTimedOut);
  EXPECT_EQ(result.FExitCode, -1);
  EXPECT_GE(result.FElapsed, 0.3s);
  EXPECT_LT(result.FElapsed, 30s);
}

// The figures the bad-input bounds rest on: the 300 MB and the processor time this process
// spends count for neither. Where the child's processor time cannot be told, it says so.
TEST_F(ProcessWin32Test, PeakMemoryAndProcessorTimeAreTheChildsOwn) {
  const std::string held(300'000'000, 'x');
  const auto busy_until = std::chrono::steady_clock::now() + 1s;
  volatile std::uint64_t spins = 0;
  while (std::chrono::steady_clock::now() < busy_until) spins = spins + 1;
  const TProcessResult result = RunProcess(Cmd(), {"/c", "for /L %i in (1,1,20000) do @rem"});
  EXPECT_EQ(result.FExitCode, 0);
  EXPECT_GT(result.FPeakMemoryBytes, 0u);
  EXPECT_LT(result.FPeakMemoryBytes, 50'000'000u);
  if (result.FCpuTimeKnown) {
    EXPECT_LT(result.FCpuTime, 0.9s);
  }
  EXPECT_EQ(held.size(), 300'000'000u);
}

TEST_F(ProcessWin32Test, AProgramThatCannotStartExitsWith127) {
  EXPECT_EQ(RunProcess("C:\\nonexistent\\program.exe", {}).FExitCode, 127);
}

}  // namespace
}  // namespace tamblor
