// Tamblor.h: the run, from command line to saved file: its steps, one call each. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The state of one run, filled from the command line.
struct TRunSettings {
  bool FAddOn = false;
  bool FVerbose = false;  // -v: say which copy of each data file was read
  std::string FGameFolder;
  std::string FOutputFileName;
};

/// Settles the add-on switch, the game folder and the output name from the arguments (the
/// program name excluded); at least two arguments. -v counts only where an argument is
/// otherwise left alone: first of three or more, or after the output.
[[nodiscard]] TRunSettings ParseArguments(const std::vector<std::string>& args);

/// Whether `arg` is one of the tool's switches: "-a1" in any letter case; "-v", "--verbose",
/// "-h", "--help", "--version" exactly; "/?" on Windows.
[[nodiscard]] bool IsSwitch(std::string_view arg);

/// Runs the tool on its arguments (program name excluded) and gives the exit code. Console
/// text goes to the standard output channel; an error of generation or saving propagates.
[[nodiscard]] int RunTamblor(const std::vector<std::string>& args);

/// The whole process: engine and console set up, the run, its errors reported. Exit code.
/// A process that starts with too little memory left to report an error the usual way ends
/// at once with "tamblor: EOutOfMemory: Out of memory" on standard error and exit code 1.
[[nodiscard]] int TamblorMain(int argc, char** argv);

}  // namespace tamblor
