// SearchSteps.h: the steps that the search for one file (Locate) and the search for several
// (LocateEach) share, so that both take them alike.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Errors.h"
#include "Files.h"
#include "SearchedPlaces.h"
#include "ULastVerFileLocator.h"

namespace tamblor {

/// Runs `step`, a read of the file or folder that `what` names ("cannot read <path>"). Memory
/// that cannot be had becomes EResourceError "<what>: out of memory", so that the error names
/// the path. A step that found no descriptor left to open its file is run once more, never
/// waited for: the search holds no file open between its steps, so it has none to give back,
/// but another thread may have closed one meanwhile.
template <typename TStep>
auto ReadStep(const std::string& what, TStep step) -> decltype(step()) {
  try {
    try {
      return step();
    } catch (const EInOutError& error) {
      if (!IsOutOfDescriptors(error.SystemError())) throw;
    }
    return step();
  } catch (const std::bad_alloc&) {
    throw EResourceError(what + ": out of memory");
  }
}

/// Whether `error`, met while an archive was read, is the system's failure and not the
/// archive's (IsSystemShortage, or memory): then the search ends with it, since the archive
/// may hold the newest copy, instead of passing the archive over for an older one.
[[nodiscard]] bool IsSystemFailure(const std::exception& error) noexcept;

/// The archives of the data folder `dir` (from its listing in `listings`), newest first in the
/// sort's order; folders that match the mask are left out. Throws when the folder cannot be
/// listed or a time cannot be read.
[[nodiscard]] std::vector<TArchiveFile> SortedArchives(TFolderListings& listings, const std::string& dir);

/// Tries `archives` (as SortedArchives gives them) in the search's order. Of archives of equal
/// time the one tried last wins, so each run of them is tried from its end backwards up to the
/// first good copy: the same winner, without inflating the copies it would have replaced
/// (damaged ones included). `begin_run()` is called before each run; `try_archive(archive)`
/// gives true when the run needs no more tries; `pass_over(archive)` is called for each archive
/// of the run left untried then.
template <typename TBeginRun, typename TTryArchive, typename TPassOver>
void TryRunsBackwards(const std::vector<TArchiveFile>& archives, TBeginRun begin_run, TTryArchive try_archive,
                      TPassOver pass_over) {
  for (std::size_t end = 0; end < archives.size();) {
    const std::size_t begin = end;
    while (end < archives.size() && archives[end].FTime == archives[begin].FTime) ++end;
    begin_run();
    for (std::size_t k = end; k-- > begin;) {
      if (!try_archive(archives[k])) continue;
      while (k-- > begin) pass_over(archives[k]);
      break;
    }
  }
}

}  // namespace tamblor
