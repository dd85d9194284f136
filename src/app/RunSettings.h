// RunSettings.h: the run's settings as the command line gives them, and the checks of the
// arguments made before anything is read. Main thread.
#pragma once

#include <cstddef>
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
  std::vector<std::string> FArguments;  // as given, for the hints of a failed run
};

/// Settles the add-on switch, the game folder and the output name from the arguments (the
/// program name excluded); at least two arguments. Two: the folder and the output. Three or
/// more whose first is no switch and whose third is "-a1" (any case), "-v" or "--verbose": the
/// folder and the output first, and each later one of those switches takes effect. Otherwise
/// the folder and the output are the second and third, and -v counts first or after them.
/// "-a1" in any case anywhere turns the add-on switch on.
[[nodiscard]] TRunSettings ParseArguments(const std::vector<std::string>& args);

/// Where the game folder stands among `args` (at least two); the output follows it.
[[nodiscard]] std::size_t FirstPathPosition(const std::vector<std::string>& args);

/// Whether `arg` is one of the tool's switches: "-a1" in any letter case; "-v", "--verbose",
/// "-h", "--help", "--version" exactly; "/?" on Windows.
[[nodiscard]] bool IsSwitch(std::string_view arg);

/// Whether `arg` asks for the help text: "--help", "-h"; "/?" on Windows.
[[nodiscard]] bool IsHelpSwitch(std::string_view arg);

/// The program's name as a user types it: "tamblor", "tamblor.exe" on Windows.
[[nodiscard]] std::string ProgramName();

/// "tamblor [-a1 | -v] GAME OUT.lua [-a1] [-v]", with this platform's program name.
[[nodiscard]] std::string UsageSynopsis();

/// Throws EInOutError when the output argument cannot name an output: empty, or a switch.
void CheckOutputArgument(const TRunSettings& settings);

/// Why the game folder `settings` names cannot be one, when the arguments tell: it is a switch
/// (the output forgotten, or a switch put between the paths), or blanks split a path that was
/// not put in quotes (the arguments from the first on, joined by blanks, name a folder that
/// holds data). Empty when they tell nothing; otherwise the text to add after the reason.
[[nodiscard]] std::string GameFolderHint(const TRunSettings& settings);

}  // namespace tamblor
