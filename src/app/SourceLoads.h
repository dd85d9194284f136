// SourceLoads.h: the document stage: both data files found in one search and loaded into their
// documents, with the threads the CPUs at hand pay for. Called from the main thread; it joins
// every thread it starts before it returns or throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AddressSpace.h"
#include "Generation.h"
#include "RunSettings.h"

namespace tamblor {

/// How the document stage uses threads: everything on the calling thread, in order, one search
/// finding both files; or a search of its own for each file from the start, sharing the reads of
/// the archives' directories, the skills document found and loaded on a second thread while the
/// calling thread finds and loads the types document.
enum class TThreadPlan { OneThread, TwoThreads };

/// The plan for a process that may use `cpus` CPUs: one thread where there is one CPU, or
/// where the address space is limited, since a second thread's stack and the system
/// allocator's arena for it take address space that one thread leaves to the run.
[[nodiscard]] TThreadPlan ThreadPlanFor(unsigned cpus,
                                        bool address_space_limited = AddressSpaceLimited()) noexcept;

/// What the searches of the document stage tell beyond the copies, types.xml's lines first.
struct TSearchNotes {
  std::vector<std::string> FWarnings;  // "<folder> holds <spellings>; only <one> is used" once
                                       // each, and "<file>: skipped <archive>: <why>" for each
                                       // archive passed over for a fault of its own, as met
  std::vector<std::string> FReadFrom;  // "<file>: read from <place> ..." then "<file>: passed
                                       // over <place>: <why>" for the other places looked at
};

/// Creates the two documents of `run` and fills them from the newest "types.xml" and
/// "GameMechanics\\RefTables\\Skills.xdb" of the game folder, threads as `plan` has them; the
/// outcome is the same with either plan. Throws on any failure, the types document's first;
/// `notes` is filled first, of the files searched for up to the one that failed.
void LoadSourceDocuments(const TRunSettings& settings, TGeneration& run, TThreadPlan plan,
                         TSearchNotes& notes);

}  // namespace tamblor
