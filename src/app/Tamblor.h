// Tamblor.h: the run, from command line to saved file: its steps, one call each. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// Runs the tool on its arguments (program name excluded) and gives the exit code. Console
/// text goes to the standard output channel; an error of generation or saving propagates.
[[nodiscard]] int RunTamblor(const std::vector<std::string>& args);

/// The whole process: engine and console set up, the run, its errors reported. Exit code.
/// A process that starts with too little memory left to report an error the usual way ends
/// at once with "tamblor: EOutOfMemory: Out of memory" on standard error and exit code 1.
[[nodiscard]] int TamblorMain(int argc, char** argv);

}  // namespace tamblor
