// GameFolders.h: generated game folders full of what trips a search for several files at
// once, and the one search held to one Locate call per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SharedReads.h"
#include "ULastVerFileLocator.h"

namespace tamblor::testing {

/// The names the comparison searches for: the two data files, and a name with letters outside
/// ASCII (Windows-1251), which archives of MS-DOS hosts store in CP866.
[[nodiscard]] const std::vector<std::string>& GeneratedFolderNames();

/// Writes the game folder made from `seed` into `root` (an empty folder whose path ends in a
/// separator; the same seed gives the same folder on every platform): data folders present or
/// not, in any letter case; loose copies, some unreadable where the system allows; archives of
/// equal, second and sub-second times holding copies under their names, case variants,
/// look-alikes and duplicates, from Unix and MS-DOS hosts, good and damaged in every way an
/// entry can be (bad CRC, unsupported method, encrypted, cut short, inflating past its size,
/// over the size bound, bad local header); prefixed, commented, ZIP64 and padded archives,
/// archives cut short or with a damaged directory, non-ZIP and empty `.pak` files, folders
/// named `*.pak` and names that only contain ".pak".
void WriteGeneratedGameFolder(const std::string& root, std::uint64_t seed);

/// LocateEach of `names` as the two-thread plan runs it: the first name searched on the tool's
/// side thread, the others on this one, sharing their reads (read ahead as `read_ahead` says).
/// Gives the outcomes in the order of `names`; throws what either search threw, this thread's first.
[[nodiscard]] std::vector<TLocatedFile> LocateOnTwoThreads(const TLastVerFileLocator& locator,
                                                           const std::vector<std::string>& names,
                                                           TReadAhead read_ahead);

/// What comparing the two searches over one folder found; the counts are Locate's outcomes.
struct TSearchComparison {
  std::size_t FFromArchives = 0;  // names found in an archive
  std::size_t FLoose = 0;         // names found as loose files
  std::size_t FErrors = 0;        // names whose search ended in an error
  std::size_t FProblems = 0;      // places that gave nothing for a reason (a damaged archive, say)
  std::string FDifference;        // empty when both searches agree on every name
};

/// Searches `root` for `names` with one Locate call per name (one locator, the calls in order, as
/// the driver made them) and with LocateEach, as one search and as two on two threads sharing
/// their reads, each also with every archive read ahead, and compares, for each name, found or not,
/// the bytes, the report (every place with its problem, the source path and entry) and the
/// error, by class and message. The difference told is the first one.
[[nodiscard]] TSearchComparison CompareSearchWithLocate(const std::string& root, bool add_on,
                                                        const std::vector<std::string>& names);

}  // namespace tamblor::testing
