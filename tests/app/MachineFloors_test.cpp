// The full-size install read on the smallest machine the tool is for: so that a run that gives
// up early on memory or descriptors cannot pass the out-of-memory tests by failing them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "TestFiles.h"
#include "TestPlatform.h"

namespace tamblor {
namespace {

using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;

using testing::kPosix;
using testing::kSanitized;

#ifdef TAMBLOR_ANY_PLAN_EXE
// A run of `exe` on `game` with `kib` KiB of address space.
TProcessResult RunWithAddressSpace(const char* exe, long kib, const std::string& game,
                                   const std::string& output) {
  return RunProcess("/bin/sh",
                    {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", exe, game, output});
}

bool NamesMemory(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("memory") != std::string::npos;
}
#endif

// From the least address space the process starts in up to plenty, in steps: each run writes
// the whole file, or ends with exit 1 and a line that names memory, never another reason (a
// good file called not well-formed, an older copy), never a signal. The tool under a limit
// takes one thread; the test build that leaves the plan to the CPUs takes two.
TEST(TMachineFloors, EveryLimitOnAddressSpaceGivesTheWholeFileOrAMessageNamingMemory) {
  if (!kPosix) GTEST_SKIP() << "the limits are set through /bin/sh's ulimit, which Windows has not";
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#ifdef TAMBLOR_ANY_PLAN_EXE
  const testing::TTempDir dir;
  struct TGame {
    const char* FName;
    std::string FPath;
    long FTopKib;
    long FStepKib;
  };
  std::vector<TGame> games = {{"the sample game", std::string(TAMBLOR_SAMPLE_GAME) + "/", 140'000, 1'000}};
#ifdef TAMBLOR_MAKE_BENCH_INSTALL
  const TProcessResult made = RunProcess(TAMBLOR_MAKE_BENCH_INSTALL, {dir.Path() + "full/"});
  ASSERT_EQ(made.FExitCode, 0) << made.FStderr;
  games.push_back({"a full-size install", dir.Path() + "full/", 240'000, 4'000});
#endif
  struct TPlan {
    const char* FName;
    const char* FExe;
  };
  std::vector<TPlan> plans = {{"one thread (the tool)", TAMBLOR_EXE}};
  if (std::thread::hardware_concurrency() >= 2 && testing::CpusOfThisThread() >= 2) {
    plans.push_back({"two threads (forced)", TAMBLOR_ANY_PLAN_EXE});
  } else {
    std::printf("  one CPU: no run of the two-thread plan\n");
  }
  const std::string output = dir.Path() + "limited.lua";
  for (const TGame& game : games) {
    const TProcessResult free = RunProcess(TAMBLOR_EXE, {game.FPath, dir.Path() + "free.lua"});
    ASSERT_EQ(free.FExitCode, 0) << free.FStdout << free.FStderr;
    const std::string expected = ReadFileBytes(dir.Path() + "free.lua");
    for (const TPlan& plan : plans) {
      SCOPED_TRACE(std::string(game.FName) + ", " + plan.FName);
      // The floor: the least limit, in steps of 64 KiB, at which the process gets as far as
      // saying something of its own.
      long floor = 36'000;
      for (;; floor += 64) {
        ASSERT_LT(floor, 80'000) << "the process never starts";
        const TProcessResult run = RunWithAddressSpace(plan.FExe, floor, game.FPath, output);
        if (run.FExitCode == 0 || run.FExitCode == 1) break;
      }
      int written = 0, messages = 0;
      for (long kib = floor; kib <= game.FTopKib; kib += game.FStepKib) {
        std::remove(output.c_str());
        const TProcessResult run = RunWithAddressSpace(plan.FExe, kib, game.FPath, output);
        const std::string said = " at " + std::to_string(kib) + " KiB: exit " +
                                 std::to_string(run.FExitCode) + ", signal " + std::to_string(run.FSignal) +
                                 ", " + run.FStdout + run.FStderr;
        if (run.FExitCode == 0) {
          ++written;
          EXPECT_TRUE(ReadFileBytes(output) == expected) << "another file" << said;
          EXPECT_EQ(run.FStderr, free.FStderr) << said;
        } else {
          ++messages;
          EXPECT_EQ(run.FExitCode, 1) << said;
          EXPECT_TRUE(NamesMemory(run.FStderr)) << said;
        }
      }
      std::printf("  %s, %s: floor %ld KiB; %d runs wrote the file, %d named memory\n", game.FName,
                  plan.FName, floor, written, messages);
      const TProcessResult top = RunWithAddressSpace(plan.FExe, game.FTopKib, game.FPath, output);
      EXPECT_EQ(top.FExitCode, 0) << "not even " << game.FTopKib << " KiB suffice: " << top.FStderr;
    }
  }
#else
  GTEST_SKIP() << "the test build that forces the two-thread plan is built on POSIX only";
#endif
}

// 200,000 KiB of address space, or 12 descriptors (the three standard ones among them), each
// alone: the tool must still write the same file as with no limit.
TEST(TMachineFloors, AFullSizeInstallIsReadWithinTheAddressSpaceAndDescriptorFloors) {
  if (!kPosix) GTEST_SKIP() << "the limits are set through /bin/sh's ulimit, which Windows has not";
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory and own files would meet the limits";
#ifndef TAMBLOR_MAKE_BENCH_INSTALL
  GTEST_SKIP() << "the full-size install's writer is built on POSIX only";
#else
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game/";
  const TProcessResult made = RunProcess(TAMBLOR_MAKE_BENCH_INSTALL, {game});
  ASSERT_EQ(made.FExitCode, 0) << made.FStderr;
  for (const bool add_on : {false, true}) {
    SCOPED_TRACE(add_on ? "with -a1" : "without -a1");
    std::vector<std::string> args = {game, dir.Path() + "free.lua"};
    if (add_on) args.insert(args.begin(), "-a1");
    const TProcessResult free = RunProcess(TAMBLOR_EXE, args);
    ASSERT_EQ(free.FExitCode, 0) << free.FStdout << free.FStderr;
    const std::string expected = ReadFileBytes(dir.Path() + "free.lua");
    ASSERT_GT(expected.size(), 50000u);  // the full-size file, some 76 KB
    for (const char* limit : {"ulimit -v 200000", "ulimit -n 12"}) {
      SCOPED_TRACE(limit);
      const std::string output = dir.Path() + "limited.lua";
      args.back() = output;
      std::vector<std::string> sh_args = {"-c", std::string(limit) + " && exec \"$0\" \"$@\"", TAMBLOR_EXE};
      sh_args.insert(sh_args.end(), args.begin(), args.end());
      const TProcessResult limited = RunProcess("/bin/sh", sh_args);
      EXPECT_EQ(limited.FSignal, 0);
      EXPECT_EQ(limited.FExitCode, 0) << limited.FStdout << limited.FStderr;
      EXPECT_EQ(limited.FStdout, "");
      EXPECT_EQ(limited.FStderr, free.FStderr);
      EXPECT_TRUE(ReadFileBytes(output) == expected) << "the file differs from the unlimited run's";
    }
  }
#endif
}

}  // namespace
}  // namespace tamblor
