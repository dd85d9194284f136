/*
 * Turns the argument list into the settings of one run and words the complaints about arguments
 * that cannot work. ParseArguments gets the folder's position from FirstPathPosition, takes the
 * next argument as the output, and accepts whatever stands there. CheckOutputArgument and
 * GameFolderHint judge the result afterwards, the hint also from the raw arguments kept in
 * FArguments.
 */
#include "RunSettings.h"

#include <algorithm>

#include "CodePages.h"
#include "Errors.h"
#include "Files.h"
#include "SearchedPlaces.h"

namespace tamblor {
namespace {

constexpr std::string_view kAddOnSwitch = "-a1";

bool IsVerboseSwitch(std::string_view arg) { return arg == "-v" || arg == "--verbose"; }

// A switch that may follow the two paths.
bool IsTrailingSwitch(std::string_view arg) {
  return AnsiSameText(arg, kAddOnSwitch) || IsVerboseSwitch(arg);
}

std::string UsageLine() { return "usage: " + UsageSynopsis(); }

}  // namespace

TRunSettings ParseArguments(const std::vector<std::string>& args) {
  TRunSettings settings;
  settings.FArguments = args;
  for (const std::string& arg : args) {
    // Stops at the first match, since the assignment below would let a later argument turn the
    // flag off again.
    if (settings.FAddOn) break;
    settings.FAddOn = AnsiSameText(arg, kAddOnSwitch);
  }
  // -a1 may stand anywhere; only switches after the two paths move them to the front.
  const size_t first = FirstPathPosition(args);
  settings.FGameFolder = args[first];
  settings.FOutputFileName = args[first + 1];
  if (args.size() >= 3) {
    settings.FVerbose =
        (first == 1 && IsVerboseSwitch(args[0])) ||
        std::any_of(args.begin() + static_cast<std::ptrdiff_t>(first) + 2, args.end(), IsVerboseSwitch);
  }
  return settings;
}

std::size_t FirstPathPosition(const std::vector<std::string>& args) {
  if (args.size() == 2) return 0;
  // Two arguments have returned above, so args[2] exists as long as callers pass no fewer. GAME
  // OUT.lua --help gives 1, as help is no trailing switch: --help becomes the output name, which
  // CheckOutputArgument rejects.
  return !IsSwitch(args[0]) && IsTrailingSwitch(args[2]) ? 0 : 1;
}

bool IsHelpSwitch(std::string_view arg) {
  return arg == "--help" || arg == "-h" || (PathSeparator() == '\\' && arg == "/?");
}

bool IsSwitch(std::string_view arg) {
  return AnsiSameText(arg, kAddOnSwitch) || IsVerboseSwitch(arg) || arg == "--version" || IsHelpSwitch(arg);
}

std::string ProgramName() { return PathSeparator() == '\\' ? "tamblor.exe" : "tamblor"; }

std::string UsageSynopsis() { return ProgramName() + " [-a1 | -v] GAME OUT.lua [-a1] [-v]"; }

void CheckOutputArgument(const TRunSettings& settings) {
  if (settings.FOutputFileName.empty()) throw EInOutError("no output file given");
  if (IsSwitch(settings.FOutputFileName)) {
    throw EInOutError(settings.FOutputFileName + " is a switch, not an output file; " + UsageLine());
  }
}

std::string GameFolderHint(const TRunSettings& settings) {
  if (IsSwitch(settings.FGameFolder)) return "; GAME and OUT.lua are both needed: " + UsageLine();
  const std::vector<std::string>& args = settings.FArguments;
  std::string joined = args.empty() ? std::string() : args[0];
  // Unquoted, C:\My Games OUT.lua arrives as three arguments and Games is taken for the folder;
  // joining the first two finds the real one.
  for (size_t i = 1; i < args.size(); ++i) {
    joined += ' ' + args[i];
    if (FolderExists(joined) && FolderExists(DataFolders(joined, false).back())) {
      return "; put a path with blanks in quotes";
    }
  }
  return {};
}

}  // namespace tamblor
