// ULastVerFileLocator.h: finds the latest version of a game data file among the loose files
// and .pak archives of the game's data folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Files.h"
#include "SearchedPlaces.h"
#include "ZipArchive.h"

namespace tamblor {

class TSharedReads;

/// What the archive extractions of the search for one file may produce between them: two
/// entries of the largest size allowed, thirty times the full-size types.xml. Archives that
/// each fail only once inflated (a wrong CRC-32) thus end the search with an error within a
/// second, however many of them there are.
inline constexpr uint64_t kMaxExtractedPerSearch = 2 * kMaxDataFileSize;

/// An archive of a data folder with its last-write time as a local day count, read once
/// before the archives are sorted: the sort compares fixed values, so a time that changes
/// meanwhile cannot make it inconsistent.
struct TArchiveFile {
  std::string FPath;
  double FTime = 0;
};

/// One place a Locate call looked at; `FProblem` says why it gave nothing where that is not
/// plain absence ("no such folder", the error of an archive or a loose file that could not be
/// read).
struct TSearchPlace {
  std::string FPath;
  std::string FProblem;
  bool FSkipped = false;   // an archive passed over for a fault of its own (FProblem says which)
  bool FGaveCopy = false;  // an archive that yielded the file (a later copy may have replaced it)
  double FTime = 0;        // an archive's local day count
};

/// What one Locate call looked at, in order, and where the copy it took came from.
struct TSearchReport {
  std::vector<TSearchPlace> FPlaces;        // data folders missing, loose paths, archives opened
  std::string FSourcePath;                  // the loose file or archive of the copy; empty when none
  std::string FSourceEntry;                 // the entry's name in that archive; empty for a loose file
  double FSourceTime = 0;                   // that file's local day count
  std::vector<std::string> FOlderArchives;  // passed over unopened: older than the copy held
  // Passed over unopened: as new as the copy held, which comes later in the order of the tries.
  std::vector<std::string> FSameTimeArchives;
  // Folders on the way holding several spellings of a name (JoinSearchedPath), as warned of.
  std::vector<std::string> FCaseClashes;
};

/// What the search of several files found for one of them: what its own Locate call would give.
struct TLocatedFile {
  bool FFound = false;
  TByteBuffer FBytes;         // the copy, when found
  TSearchReport FReport;      // what LastSearch would tell after its Locate call
  std::exception_ptr FError;  // what its Locate call would have thrown; then the rest is not a result
};

/// Finds the newest copy of a data file. A loose file beats every archive copy; with the
/// add-on switch, the add-on folder is searched first and a loose file there ends the search;
/// among archive copies the archive file with the newest last-write time wins, and among
/// equally new archives the one tried last.
class TLastVerFileLocator {
 public:
  /// `extract_bytes`: what the archive extractions of the search for one file may produce.
  explicit TLastVerFileLocator(uint64_t extract_bytes = kMaxExtractedPerSearch) noexcept
      : FExtractBytes(extract_bytes) {}

  /// The game folder, a separator appended unless it already ends in one.
  void SetGameFolder(const std::string& folder);
  [[nodiscard]] const std::string& GameFolder() const noexcept { return FGameFolder; }
  [[nodiscard]] bool AddOn() const noexcept { return FAddOn; }
  void SetAddOn(bool add_on) noexcept { FAddOn = add_on; }

  /// The reference the one search (LocateEach) is held to, one rule after the other; built in
  /// tamblor_locate_reference (ULastVerFileLocator-reference.cpp), which the tests, the fuzz
  /// targets and the benchmarks link and the tool does not.
  ///
  /// Finds `file_name` (a data-relative path with '\\' separators). True: the copy's bytes
  /// were appended to `dest`. False: no copy anywhere, `dest` untouched. Throws when a data
  /// folder cannot be listed or a loose file or a file time cannot be read; when the system
  /// runs short or fails while an archive is read (IsSystemShortage; EResourceError for
  /// memory), since that archive may hold the newest copy; and EExtractLimitError when the
  /// archives tried would extract more than the search for one file may. An archive at fault
  /// (damaged, or one this user may not read) is skipped, never an error.
  bool Locate(const std::string& file_name, std::string& dest);

  /// What the last Locate call looked at (also when it threw).
  [[nodiscard]] const TSearchReport& LastSearch() const noexcept { return FReport; }

  /// Finds each of `file_names` as a Locate call of its own would, in one search: each data
  /// folder is listed and its archives sorted once, and each archive that any of the files
  /// tries is opened once, its directory walked for all of them. A failure that would end a
  /// file's Locate call ends only that file's search and is handed back, not thrown. Throws
  /// (EResourceError, std::bad_alloc) where the system runs short before the files' steps or
  /// between them, where no one file's search can take the failure.
  [[nodiscard]] std::vector<TLocatedFile> LocateEach(const std::vector<std::string>& file_names) const;

  /// LocateEach as the search numbered `search` of those that share `reads`, each on a thread of
  /// its own: what each archive's directory and each folder's order of archives are, every one
  /// of them reads once for all. `file_names` are among those `reads` was made for. It gives
  /// what LocateEach of `file_names` alone gives.
  [[nodiscard]] std::vector<TLocatedFile> LocateEach(const std::vector<std::string>& file_names,
                                                     TSharedReads& reads, std::size_t search) const;

 private:
  // Locate's steps, beside it in the reference. `held` is the copy held so far: replaced by
  // a newer one, kept when a step yields nothing.
  bool SearchFolder(const std::string& dir, bool have_candidate, std::string& held);
  bool TryLooseFile(const std::string& path, std::string& held);
  bool TryArchive(const TArchiveFile& archive, bool have_candidate, std::string& held);

  bool FAddOn = false;
  std::string FGameFolder;
  double FBestTime = 0;
  std::string FFileName;
  bool FLooseFound = false;
  TSearchReport FReport;
  uint64_t FExtractBytes;
  TExtractBudget FExtractBudget{0};  // what the current Locate call may still extract
  TFolderListings FListings;         // the folders the current Locate call has listed
};

/// Newest first: the sign of list[index2].FTime - list[index1].FTime.
[[nodiscard]] int CompareByFileTime(const std::vector<TArchiveFile>& list, int index1, int index2) noexcept;

/// Sorts `list` by CompareByFileTime with the locator's quicksort; the order it leaves
/// archives of equal time in is part of the rules (it is not stable), so this is not std::sort.
void QuickSortList(std::vector<TArchiveFile>& list);

}  // namespace tamblor
