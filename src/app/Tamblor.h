// Tamblor.h: the run, from command line to saved file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Generation.h"

namespace tamblor {

/// The state of one run, filled from the command line.
struct TRunSettings {
  bool FAddOn = false;
  std::string FGameFolder;
  std::string FOutputFileName;
};

/// Settles the add-on switch, the game folder and the output name from the arguments (the
/// program name excluded); at least two arguments.
[[nodiscard]] TRunSettings ParseArguments(const std::vector<std::string>& args);

/// How the document stage uses threads: everything on the calling thread, in order; or the
/// skills document loaded on a second thread beside the types document.
enum class TThreadPlan { OneThread, TwoThreads };

/// The plan for a process that may use `cpus` CPUs.
[[nodiscard]] TThreadPlan ThreadPlanFor(unsigned cpus) noexcept;

/// Fills the two created documents from the newest "types.xml" and
/// "GameMechanics\\RefTables\\Skills.xdb" of the game folder, threads as `plan` has them; the
/// outcome is the same with either plan. Throws on any failure.
void LoadSourceDocuments(const TRunSettings& settings, TGeneration& run, TThreadPlan plan);

/// The types GenerateConstants looks up: of the types document's entries, a run reads theirs.
[[nodiscard]] std::span<const std::string_view> TypesReadByGeneration();

/// Appends every section of the Lua file, in order.
void GenerateConstants(TGeneration& run);

/// The whole content of the output file for `lines`.
[[nodiscard]] std::string JoinLines(const TLineList& lines);

/// Runs the tool on its arguments (program name excluded) and gives the exit code. Console
/// text goes to the standard output channel; an error of generation or saving propagates.
[[nodiscard]] int RunTamblor(const std::vector<std::string>& args);

/// The whole process: engine and console set up, the run, its errors reported. Exit code.
[[nodiscard]] int TamblorMain(int argc, char** argv);

}  // namespace tamblor
