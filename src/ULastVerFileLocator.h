// ULastVerFileLocator.h: finds the latest version of a game data file among the loose files
// and .pak archives of the game's data folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tamblor {

/// Finds the newest copy of a data file. A loose file beats every archive copy; with the
/// add-on switch, the add-on folder is searched first and a loose file there ends the search;
/// among archive copies the archive file with the newest last-write time wins, and among
/// equally new archives the one tried last.
class TLastVerFileLocator {
 public:
  /// The game folder, a separator appended unless it already ends in one.
  void SetGameFolder(const std::string& folder);
  [[nodiscard]] bool AddOn() const noexcept { return FAddOn; }
  void SetAddOn(bool add_on) noexcept { FAddOn = add_on; }

  /// Finds `file_name` (a data-relative path with '\\' separators). True: the copy's bytes
  /// were appended to `dest`. False: no copy anywhere, `dest` untouched. Throws when a loose
  /// file or a file time cannot be read; a damaged archive is skipped, never an error.
  bool Locate(const std::string& file_name, std::string& dest);

 private:
  bool SearchFolder(const std::string& dir, bool have_candidate);
  bool TryLooseFile(const std::string& path);
  bool TryArchive(const std::string& archive_path, bool have_candidate);

  bool FAddOn = false;
  std::string FGameFolder;
  std::string* FBuffer = nullptr;  // the held copy; exists only during Locate
  double FBestTime = 0;
  std::string FFileName;
  bool FLooseFound = false;
};

/// Newest first: the sign of time(list[index2]) - time(list[index1]), times read afresh.
[[nodiscard]] int CompareByFileTime(const std::vector<std::string>& list, int index1, int index2);

using TListCompare = std::function<int(const std::vector<std::string>&, int, int)>;

/// Sorts `list` by `compare` with the locator's quicksort; the order it leaves equal items in
/// is part of the rules (it is not stable), so this is not std::sort.
void QuickSortList(std::vector<std::string>& list, const TListCompare& compare);

}  // namespace tamblor
