#include "ULastVerFileLocator.h"

#include <algorithm>
#include <exception>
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

void QuickSortRange(std::vector<TArchiveFile>& list, int left, int right) {
  // P names a position, not a value, and follows the pivot entry when it is exchanged; the
  // order this leaves archives of equal time in decides which copy wins.
  int i = 0;
  do {
    i = left;
    int j = right;
    int p = (left + right) / 2;
    do {
      while (CompareByFileTime(list, i, p) < 0) ++i;
      while (CompareByFileTime(list, j, p) > 0) --j;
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
    if (left < j) QuickSortRange(list, left, j);
    left = i;
  } while (i < right);
}

}  // namespace

void QuickSortList(std::vector<TArchiveFile>& list) {
  if (list.size() < 2) return;
  QuickSortRange(list, 0, static_cast<int>(list.size()) - 1);
}

int CompareByFileTime(const std::vector<TArchiveFile>& list, int index1, int index2) noexcept {
  return Sign(list[index2].FTime - list[index1].FTime);
}

void TLastVerFileLocator::SetGameFolder(const std::string& folder) {
  FGameFolder = folder;
  if (FGameFolder.empty() || FGameFolder.back() != PathSeparator()) FGameFolder += PathSeparator();
}

bool TLastVerFileLocator::Locate(const std::string& file_name, std::string& dest) {
  FFileName = file_name;
  FLooseFound = false;
  FReport = {};
  std::string held;
  bool found = false;
  if (FAddOn) found = SearchFolder(DataFolderPath(FGameFolder, "dataa1"), false, held);
  // A loose file in the add-on folder keeps the base folder from being searched at all.
  if (!FLooseFound) found = SearchFolder(DataFolderPath(FGameFolder, "data"), found, held) || found;
  if (found) {
    if (dest.empty()) {
      dest = std::move(held);
    } else {
      dest += held;
    }
  }
  return found;
}

bool TLastVerFileLocator::SearchFolder(const std::string& dir, bool have_candidate, std::string& held) {
  if (!FolderExists(dir)) {
    FReport.FPlaces.push_back({dir, "no such folder"});
    return have_candidate;
  }
  if (TryLooseFile(JoinDataPath(dir, FFileName), held)) return true;
  std::vector<TArchiveFile> archives;
  for (std::string& name : ListFolder(dir, kArchiveMask)) {
    std::string path = dir + name;
    // Folders that match the mask fall out here.
    if (!FileExists(path)) continue;
    const double time = LocalFileTimeDays(path);
    archives.push_back({std::move(path), time});
  }
  QuickSortList(archives);
  bool had = have_candidate;
  // Of archives of equal time the one tried last wins, so each run of them is tried from its
  // end backwards up to the first good copy: the same winner, without inflating the copies
  // it would have replaced (damaged ones included).
  for (size_t end = 0; end < archives.size();) {
    const size_t begin = end;
    while (end < archives.size() && archives[end].FTime == archives[begin].FTime) ++end;
    for (size_t k = end; k-- > begin;) {
      if (TryArchive(archives[k], had, held)) {
        had = true;
        break;
      }
    }
  }
  return had;
}

bool TLastVerFileLocator::TryLooseFile(const std::string& path, std::string& held) {
  FReport.FPlaces.push_back({path, ""});
  if (!FileExists(path)) return false;
  const double time = LocalFileTimeDays(path);
  held = ReadWholeFile(path);
  FBestTime = time;
  FLooseFound = true;
  FReport.FSourcePath = path;
  FReport.FSourceEntry.clear();
  return true;
}

bool TLastVerFileLocator::TryArchive(const TArchiveFile& archive, bool have_candidate, std::string& held) {
  // An archive exactly as old as the held copy's is opened: the one tried last wins.
  if (have_candidate && FBestTime > archive.FTime) return false;
  FReport.FPlaces.push_back({archive.FPath, ""});
  try {
    const TZipArchive zip = TZipArchive::Open(archive.FPath);
    std::string wanted = FFileName;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    const std::optional<size_t> index = zip.FindEntry(wanted);
    if (!index) return false;
    held = zip.Extract(*index);
    FBestTime = archive.FTime;
    FReport.FSourcePath = archive.FPath;
    FReport.FSourceEntry = std::move(wanted);
    return true;
  } catch (const std::exception& error) {
    // A damaged or unreadable archive counts as not holding the file.
    FReport.FPlaces.back().FProblem = error.what();
    return false;
  }
}

std::vector<std::string> SearchedFiles(const std::string& game_folder, bool add_on,
                                       const std::vector<std::string>& file_names) {
  std::string game = game_folder;
  if (game.empty() || game.back() != PathSeparator()) game += PathSeparator();
  std::vector<std::string> folders = {DataFolderPath(game, "data")};
  if (add_on) folders.push_back(DataFolderPath(game, "dataa1"));
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    for (const std::string& name : file_names) {
      std::string path = JoinDataPath(folder, name);
      if (FileExists(path)) files.push_back(std::move(path));
    }
    for (const std::string& archive : ListFolder(folder, kArchiveMask)) {
      if (FileExists(folder + archive)) files.push_back(folder + archive);
    }
  }
  return files;
}

}  // namespace tamblor
