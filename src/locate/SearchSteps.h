// SearchSteps.h: the steps that the search for one file (Locate) and the search for several
// (LocateEach) share, so that both take them alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ULastVerFileLocator.h"

namespace tamblor {

/// The archives of the data folder `dir`, newest first in the sort's order; folders that
/// match the mask are left out. Throws when a time cannot be read.
[[nodiscard]] std::vector<TArchiveFile> SortedArchives(const std::string& dir);

/// Tries `archives` (as SortedArchives gives them) in the search's order. Of archives of equal
/// time the one tried last wins, so each run of them is tried from its end backwards up to the
/// first good copy: the same winner, without inflating the copies it would have replaced
/// (damaged ones included). `begin_run()` is called before each run; `try_archive(archive)`
/// gives true when the run needs no more tries.
template <typename TBeginRun, typename TTryArchive>
void TryRunsBackwards(const std::vector<TArchiveFile>& archives, TBeginRun begin_run,
                      TTryArchive try_archive) {
  for (std::size_t end = 0; end < archives.size();) {
    const std::size_t begin = end;
    while (end < archives.size() && archives[end].FTime == archives[begin].FTime) ++end;
    begin_run();
    for (std::size_t k = end; k-- > begin;) {
      if (try_archive(archives[k])) break;
    }
  }
}

}  // namespace tamblor
