// The full-size install read on the smallest machine the tool is for: so that a run that gives
// up early on memory or descriptors cannot pass the out-of-memory tests by failing them all.
#include <gtest/gtest.h>

#include <string>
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

// 200,000 KiB of address space, or 12 descriptors (the three standard ones among them), each
// alone: the tool must still write the same file as with no limit.
TEST(TMachineFloors, AFullSizeInstallIsReadWithinTheAddressSpaceAndDescriptorFloors) {
  if (!kPosix) GTEST_SKIP() << "the limits are set through /bin/sh's ulimit, which Windows has not";
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory and own files would meet the limits";
#ifndef TAMBLOR_MAKE_BENCH_INSTALL
  GTEST_SKIP() << "the full-size install's writer is built with the benchmarks (TAMBLOR_BENCH=ON)";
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
