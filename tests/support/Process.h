// Process.h: runs a program as a child process and collects what it leaves behind.
#pragma once

#include <string>
#include <vector>

namespace tamblor::testing {

struct TProcessResult {
  int FExitCode = -1;  // -1 when the child did not exit normally (a crash, say)
  std::string FStdout;
  std::string FStderr;
};

/// Runs `program` with `args` in the folder `cwd` (the current one when empty), with no
/// standard input, and waits for it.
[[nodiscard]] TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& cwd = "");

}  // namespace tamblor::testing
