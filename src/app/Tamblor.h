// Tamblor.h: the run, from command line to saved file: its steps, one call each. Main thread.
#pragma once

#include <string>
#include <vector>

namespace tamblor {

/// Runs the tool on its arguments (program name excluded) and gives the exit code. Console
/// text goes to the standard output channel; an error of generation or saving propagates.
/// `lossy` tells per argument whether it lost a character on the command line (none when
/// empty); a lost one in the game folder or the output ends the run before anything is read.
[[nodiscard]] int RunTamblor(const std::vector<std::string>& args, const std::vector<bool>& lossy = {});

/// The whole process: engine and console set up, the run, its errors reported. Exit code.
[[nodiscard]] int TamblorMain(int argc, char** argv);

}  // namespace tamblor
