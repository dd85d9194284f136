// SourceLoads.h: the document stage: both data files found in one search and loaded into their
// documents, with the threads the CPUs at hand pay for. Called from the main thread; it joins
// every thread it starts before it returns or throws.
#pragma once

#include <string_view>

#include "Generation.h"
#include "Tamblor.h"

namespace tamblor {

/// The two data files, as the search names them (data-relative, '\\' separators).
inline constexpr std::string_view kTypesFileName = "types.xml";
inline constexpr std::string_view kSkillsFileName = "GameMechanics\\RefTables\\Skills.xdb";

/// How the document stage uses threads: everything on the calling thread, in order; or the
/// skills document loaded on a second thread beside the types document.
enum class TThreadPlan { OneThread, TwoThreads };

/// The plan for a process that may use `cpus` CPUs.
[[nodiscard]] TThreadPlan ThreadPlanFor(unsigned cpus) noexcept;

/// Creates the two documents of `run` and fills them from the newest "types.xml" and
/// "GameMechanics\\RefTables\\Skills.xdb" of the game folder, threads as `plan` has them; the
/// outcome is the same with either plan. Throws on any failure, the types document's first.
void LoadSourceDocuments(const TRunSettings& settings, TGeneration& run, TThreadPlan plan);

}  // namespace tamblor
