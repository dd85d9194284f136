// ULastVerFileLocator-reference.cpp: Locate, the search for one file taken rule by rule: the
// reference that LocateEach, the one search of the run, is held to by the tests, the fuzz
// targets and the benchmarks. The tool itself does not link it.
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "Errors.h"
#include "Files.h"
#include "SearchSteps.h"
#include "SearchedPlaces.h"
#include "ULastVerFileLocator.h"
#include "ZipArchive.h"

namespace tamblor {

bool TLastVerFileLocator::Locate(const std::string& file_name, std::string& dest) {
  FExtractBudget = TExtractBudget(FExtractBytes);
  FFileName = file_name;
  FBestTime = 0;
  FLooseFound = false;
  FReport = {};
  FListings = {};
  std::string held;
  bool found = false;
  for (const std::string_view name : DataFolderNames(FAddOn)) {
    // A loose file in the add-on folder keeps the base folder from being searched at all.
    if (FLooseFound) break;
    found = SearchFolder(DataFolderPath(FListings, FGameFolder, name, &FReport.FCaseClashes), found, held);
  }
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
  const std::string loose = ReadStep("cannot list " + dir, [&] {
    return JoinSearchedPath(FListings, dir, FFileName, &FReport.FCaseClashes);
  });
  if (TryLooseFile(loose, held)) return true;
  const std::vector<TArchiveFile> archives = SortedArchives(FListings, dir);
  bool had = have_candidate;
  TryRunsBackwards(
      archives, [] {},
      [&](const TArchiveFile& archive) {
        if (!TryArchive(archive, had, held)) return false;
        had = true;
        return true;
      },
      [&](const TArchiveFile& archive) { FReport.FSameTimeArchives.push_back(archive.FPath); });
  return had;
}

bool TLastVerFileLocator::TryLooseFile(const std::string& path, std::string& held) {
  FReport.FPlaces.push_back({path, ""});
  if (!IsLooseFilePlace(path)) return false;
  double time = 0;
  try {
    time = LocalFileTimeDays(path);
    held = ReadStep("cannot read " + path, [&] { return std::string(ReadWholeFile(path).View()); });
  } catch (const std::exception& error) {
    FReport.FPlaces.back().FProblem = error.what();
    throw;
  }
  FBestTime = time;
  FLooseFound = true;
  FReport.FSourcePath = path;
  FReport.FSourceTime = time;
  FReport.FSourceEntry.clear();
  return true;
}

bool TLastVerFileLocator::TryArchive(const TArchiveFile& archive, bool have_candidate, std::string& held) {
  // An archive exactly as old as the held copy's is opened: the one tried last wins.
  if (have_candidate && FBestTime > archive.FTime) {
    FReport.FOlderArchives.push_back(archive.FPath);
    return false;
  }
  FReport.FPlaces.push_back({.FPath = archive.FPath, .FProblem = "", .FTime = archive.FTime});
  try {
    const TZipArchive zip =
        ReadStep("cannot read " + archive.FPath, [&] { return TZipArchive::Open(archive.FPath); });
    std::string wanted = FFileName;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    const std::optional<size_t> index = zip.FindEntry(wanted);
    if (!index) return false;
    held = ReadStep("cannot extract " + wanted + " from " + archive.FPath,
                    [&] { return std::string(zip.Extract(*index, FExtractBudget).View()); });
    FBestTime = archive.FTime;
    FReport.FPlaces.back().FGaveCopy = true;
    FReport.FSourcePath = archive.FPath;
    FReport.FSourceEntry = std::move(wanted);
    FReport.FSourceTime = archive.FTime;
    return true;
  } catch (const EExtractLimitError& error) {
    // Not this archive's fault: the search for the file has cost what it may.
    FReport.FPlaces.back().FProblem = error.what();
    throw EExtractLimitError(archive.FPath + ": " + error.what());
  } catch (const std::exception& error) {
    // A damaged archive, or one this user may not read, counts as not holding the file; the
    // system's failure leaves open what it holds, and ends the search.
    FReport.FPlaces.back().FProblem = error.what();
    if (IsSystemFailure(error)) throw;
    FReport.FPlaces.back().FSkipped = true;
    return false;
  }
}

}  // namespace tamblor
