// Process.h: runs a program as a child process and collects what it leaves behind.
// Process-posix.cpp and Process-win32.cpp implement it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tamblor::testing {

struct TProcessResult {
  int FExitCode = -1;      // -1 when the child did not exit normally (a crash, a kill, a timeout)
  int FSignal = 0;         // the signal that ended the child, 0 when it exited
  bool FTimedOut = false;  // killed because it ran past its timeout
  std::string FStdout;
  std::string FStderr;
  std::chrono::duration<double> FElapsed{};  // wall time from start to end of the child
  std::chrono::duration<double> FCpuTime{};  // processor time the child used, user and system
  bool FCpuTimeKnown = true;                 // false where the system cannot tell it (wine)
  std::uint64_t FPeakMemoryBytes = 0;        // the child's own peak resident memory
};

/// How long a child may run before it is killed: long enough for any run under sanitizers,
/// short enough that a hang fails its test rather than the whole suite.
inline constexpr std::chrono::seconds kDefaultProcessTimeout{120};

/// Runs `program` with `args` (UTF-8; on Windows through the wide command line) in the folder `cwd` (the
/// current one when empty), with no standard input, and waits for it; once `timeout` has passed it and
/// everything it started are killed and the result says FTimedOut. A program that cannot be started gives
/// exit code 127.
[[nodiscard]] TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& cwd = "",
                                        std::chrono::milliseconds timeout = kDefaultProcessTimeout);

}  // namespace tamblor::testing
