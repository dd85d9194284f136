#include "ULastVerFileLocator.h"

#include <algorithm>
#include <utility>

#include "Platform.h"
#include "ZipArchive.h"

namespace tamblor {
namespace {

constexpr std::string_view kArchiveMask = "*.pak";

int Sign(double value) noexcept { return (value > 0) - (value < 0); }

std::string DataFolderPath(const std::string& game_folder, std::string_view name) {
  std::string path = JoinDataPath(game_folder, name);
  if (path.empty() || path.back() != PathSeparator()) path += PathSeparator();
  return path;
}

void QuickSortRange(std::vector<std::string>& list, const TListCompare& compare, int left, int right) {
  // P names a position, not a value, and follows the pivot entry when it is exchanged; the
  // order this leaves archives of equal time in decides which copy wins.
  int i = 0;
  do {
    i = left;
    int j = right;
    int p = (left + right) / 2;
    do {
      while (compare(list, i, p) < 0) ++i;
      while (compare(list, j, p) > 0) --j;
      if (i <= j) {
        std::swap(list[i], list[j]);
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSortRange(list, compare, left, j);
    left = i;
  } while (i < right);
}

}  // namespace

void QuickSortList(std::vector<std::string>& list, const TListCompare& compare) {
  if (list.size() < 2) return;
  QuickSortRange(list, compare, 0, static_cast<int>(list.size()) - 1);
}

int CompareByFileTime(const std::vector<std::string>& list, int index1, int index2) {
  return Sign(LocalFileTimeDays(list[index2]) - LocalFileTimeDays(list[index1]));
}

void TLastVerFileLocator::SetGameFolder(const std::string& folder) {
  FGameFolder = folder;
  if (FGameFolder.empty() || FGameFolder.back() != PathSeparator()) FGameFolder += PathSeparator();
}

bool TLastVerFileLocator::Locate(const std::string& file_name, std::string& dest) {
  FFileName = file_name;
  FLooseFound = false;
  std::string buffer;
  FBuffer = &buffer;
  struct TReleaseBuffer {
    std::string*& FBuffer;
    ~TReleaseBuffer() { FBuffer = nullptr; }
  } release{FBuffer};

  bool found = false;
  if (FAddOn) found = SearchFolder(DataFolderPath(FGameFolder, "dataa1"), false);
  // A loose file in the add-on folder keeps the base folder from being searched at all.
  if (!FLooseFound) found = SearchFolder(DataFolderPath(FGameFolder, "data"), found) || found;
  if (found) {
    if (dest.empty()) {
      dest = std::move(buffer);
    } else {
      dest += buffer;
    }
  }
  return found;
}

bool TLastVerFileLocator::SearchFolder(const std::string& dir, bool have_candidate) {
  if (TryLooseFile(JoinDataPath(dir, FFileName))) return true;
  bool had = have_candidate;
  std::vector<std::string> archives = ListFolder(dir, kArchiveMask);
  // Folders that match the mask fall out here.
  for (size_t k = archives.size(); k-- > 0;) {
    std::string path = dir + archives[k];
    if (FileExists(path)) {
      archives[k] = std::move(path);
    } else {
      archives.erase(archives.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  QuickSortList(archives, CompareByFileTime);
  for (const std::string& archive : archives) had = TryArchive(archive, had) || had;
  return had;
}

bool TLastVerFileLocator::TryLooseFile(const std::string& path) {
  if (!FileExists(path)) return false;
  const double time = LocalFileTimeDays(path);
  *FBuffer = ReadWholeFile(path);
  FBestTime = time;
  FLooseFound = true;
  return true;
}

bool TLastVerFileLocator::TryArchive(const std::string& archive_path, bool have_candidate) {
  if (!FileExists(archive_path)) return false;
  const double time = LocalFileTimeDays(archive_path);
  // An archive exactly as old as the held copy's is opened: the one tried last wins.
  if (have_candidate && FBestTime > time) return false;
  try {
    const TZipArchive archive = TZipArchive::Open(archive_path);
    std::string wanted = FFileName;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    const std::optional<size_t> index = archive.FindEntry(wanted);
    if (!index) return false;
    std::string bytes = archive.Extract(*index);
    *FBuffer = std::move(bytes);
    FBestTime = time;
    return true;
  } catch (const std::exception&) {
    // A damaged or unreadable archive counts as not holding the file.
    return false;
  }
}

}  // namespace tamblor
