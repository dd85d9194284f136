#include "ULastVerFileLocator.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "Errors.h"
#include "Files.h"
#include "SearchSteps.h"
#include "SearchedPlaces.h"
#include "SharedReads.h"
#include "ZipArchive.h"

namespace tamblor {
namespace {

int Sign(double value) noexcept { return (value > 0) - (value < 0); }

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

// One file of a search of several, with what its own Locate call would hold at this point.
struct TFileSearch {
  std::size_t FIndex = 0;  // among the names of the search
  std::string FName;       // data-relative, with '\\' separators
  std::string FEntryName;  // as archives store it, with '/' separators
  TByteBuffer FHeld;
  bool FHave = false;
  double FBestTime = 0;
  bool FLooseFound = false;
  TSearchReport FReport;
  TExtractBudget FBudget{0};
  std::exception_ptr FError;  // set: the search of this file is over
};

// Where the files of one LocateEach call read archives: the `folder`th data folder of `reads`,
// as the search numbered `search`.
struct TArchiveReads {
  TSharedReads& FReads;
  std::size_t FSearch;
  std::size_t FFolder;
};

// The loose file of `search` in `dir`; true when there is one. Throws as reading it does.
bool TryLooseFileOf(TFolderListings& listings, const std::string& dir, TFileSearch& search) {
  const std::string path = ReadStep("cannot list " + dir, [&] {
    return JoinSearchedPath(listings, dir, search.FName, &search.FReport.FCaseClashes);
  });
  search.FReport.FPlaces.push_back({path, ""});
  if (!IsLooseFilePlace(path)) return false;
  double time = 0;
  try {
    time = LocalFileTimeDays(path);
    search.FHeld = ReadStep("cannot read " + path, [&] { return ReadWholeFile(path); });
  } catch (const std::exception& error) {
    search.FReport.FPlaces.back().FProblem = error.what();
    throw;
  }
  search.FBestTime = time;
  search.FHave = true;
  search.FLooseFound = true;
  search.FReport.FSourcePath = path;
  search.FReport.FSourceTime = time;
  search.FReport.FSourceEntry.clear();
  return true;
}

// Opens the `archive_index`th archive of the folder once for every search in `trying`, each of which is
// tried as Locate tries it; gives those that took their copy from it.
std::vector<TFileSearch*> TryArchiveFor(const TArchiveFile& archive, std::size_t archive_index,
                                        const std::vector<TFileSearch*>& trying, const TArchiveReads& reads) {
  for (TFileSearch* search : trying)
    search->FReport.FPlaces.push_back({.FPath = archive.FPath, .FProblem = "", .FTime = archive.FTime});
  const TArchiveDirectory directory = reads.FReads.Open(reads.FFolder, archive_index);
  const TZipArchive* zip = directory.FArchive.get();
  std::string problem;
  std::exception_ptr failure;  // the system's: it ends the search of every file tried here
  if (directory.FFailure) {
    try {
      std::rethrow_exception(directory.FFailure);
    } catch (const std::exception& error) {
      problem = error.what();
      if (IsSystemFailure(error)) failure = directory.FFailure;
    }
  }
  std::vector<TFileSearch*> took;
  for (TFileSearch* search : trying) {
    // A damaged archive, or one this user may not read, counts as not holding the file.
    if (directory.FFailure) {
      search->FReport.FPlaces.back().FProblem = problem;
      search->FReport.FPlaces.back().FSkipped = !failure;
      search->FError = failure;
      continue;
    }
    if (zip == nullptr) continue;  // it holds none of the files
    try {
      const std::optional<size_t> index = zip->FindEntry(search->FEntryName);
      if (!index) continue;
      search->FHeld = ReadStep("cannot extract " + search->FEntryName + " from " + archive.FPath,
                               [&] { return zip->Extract(*index, search->FBudget); });
      search->FBestTime = archive.FTime;
      search->FHave = true;
      search->FReport.FPlaces.back().FGaveCopy = true;
      search->FReport.FSourcePath = archive.FPath;
      search->FReport.FSourceEntry = search->FEntryName;
      search->FReport.FSourceTime = archive.FTime;
      took.push_back(search);
    } catch (const EExtractLimitError& error) {
      // Not this archive's fault: the search for the file has cost what it may.
      search->FReport.FPlaces.back().FProblem = error.what();
      search->FError = std::make_exception_ptr(EExtractLimitError(archive.FPath + ": " + error.what()));
    } catch (const std::bad_alloc&) {
      throw;  // the machine running short, not a damaged entry
    } catch (const std::exception& error) {
      search->FReport.FPlaces.back().FProblem = error.what();
      if (IsSystemFailure(error)) {
        search->FError = std::current_exception();
      } else {
        search->FReport.FPlaces.back().FSkipped = true;
      }
    }
  }
  return took;
}

// Searches `dir` for every file of `searches` as Locate's SearchFolder does for one.
void SearchFolderFor(TFolderListings& listings, const std::string& dir,
                     const std::vector<TFileSearch*>& searches, const TArchiveReads& reads) {
  if (searches.empty()) return;
  if (!FolderExists(dir)) {
    for (TFileSearch* search : searches) search->FReport.FPlaces.push_back({dir, "no such folder"});
    return;
  }
  std::vector<TFileSearch*> in_archives;
  for (TFileSearch* search : searches) {
    bool loose = false;
    try {
      loose = TryLooseFileOf(listings, dir, *search);
    } catch (...) {
      search->FError = std::current_exception();
      continue;
    }
    // A loose file ends the search for it, in any folder.
    if (!loose) in_archives.push_back(search);
  }
  // Loose files everywhere: the archives are not even listed, as no Locate call would list them.
  if (in_archives.empty()) return;
  const std::vector<TArchiveFile>* sorted = nullptr;
  try {
    sorted = &reads.FReads.Archives(reads.FSearch, reads.FFolder, listings, dir);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    for (TFileSearch* search : in_archives) search->FError = error;
    return;
  }
  // A file leaves a run at its first good copy, and an archive older than a file's held copy
  // is not tried for it.
  std::vector<TFileSearch*> in_run;
  std::vector<TFileSearch*> took_in_run;  // left the run at a copy: the rest of it is passed over
  const std::vector<TArchiveFile>& archives = *sorted;
  const auto index_of = [&](const TArchiveFile& archive) {
    return static_cast<std::size_t>(&archive - archives.data());
  };
  const auto pass_over = [&](const TArchiveFile& archive) {
    for (TFileSearch* search : took_in_run) search->FReport.FSameTimeArchives.push_back(archive.FPath);
  };
  TryRunsBackwards(
      archives,
      [&] {
        in_run = in_archives;
        took_in_run.clear();
      },
      [&](const TArchiveFile& archive) {
        pass_over(archive);
        std::vector<TFileSearch*> trying;
        for (TFileSearch* search : in_run) {
          if (search->FError) continue;
          if (!search->FHave || search->FBestTime <= archive.FTime) {
            trying.push_back(search);
          } else {
            search->FReport.FOlderArchives.push_back(archive.FPath);
          }
        }
        if (!trying.empty()) {
          for (TFileSearch* took : TryArchiveFor(archive, index_of(archive), trying, reads)) {
            in_run.erase(std::find(in_run.begin(), in_run.end(), took));
            took_in_run.push_back(took);
          }
        }
        reads.FReads.Passed(reads.FSearch, reads.FFolder, index_of(archive));
        return in_run.empty();
      },
      [&](const TArchiveFile& archive) {
        pass_over(archive);
        reads.FReads.Passed(reads.FSearch, reads.FFolder, index_of(archive));
      });
}

}  // namespace

bool IsSystemFailure(const std::exception& error) noexcept {
  // Memory can run out outside a step too, while a message is made, say.
  if (dynamic_cast<const EResourceError*>(&error) != nullptr ||
      dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return true;
  const auto* in_out = dynamic_cast<const EInOutError*>(&error);
  return in_out != nullptr && IsSystemShortage(in_out->SystemError());
}

std::vector<TArchiveFile> SortedArchives(TFolderListings& listings, const std::string& dir) {
  std::vector<TArchiveFile> archives;
  for (std::string& path : ReadStep("cannot list " + dir, [&] { return ArchivePaths(listings, dir); })) {
    const double time = LocalFileTimeDays(path);
    archives.push_back({std::move(path), time});
  }
  QuickSortList(archives);
  return archives;
}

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

std::vector<TLocatedFile> TLastVerFileLocator::LocateEach(const std::vector<std::string>& file_names) const {
  TSharedReads reads(file_names, 1);
  return LocateEach(file_names, reads, 0);
}

std::vector<TLocatedFile> TLastVerFileLocator::LocateEach(const std::vector<std::string>& file_names,
                                                          TSharedReads& reads,
                                                          std::size_t search_number) const {
  // However the search ends, what it held for itself is let go, and it waits for nothing more.
  struct TFinish {
    TSharedReads& FReads;
    std::size_t FSearch;
    ~TFinish() { FReads.Finished(FSearch); }
  } finish{reads, search_number};
  std::vector<TFileSearch> searches(file_names.size());
  for (size_t i = 0; i < file_names.size(); ++i) {
    searches[i].FIndex = i;
    searches[i].FName = file_names[i];
    searches[i].FEntryName = file_names[i];
    searches[i].FBudget = TExtractBudget(FExtractBytes);
    std::replace(searches[i].FEntryName.begin(), searches[i].FEntryName.end(), '\\', '/');
  }
  const auto still_searching = [&searches] {
    std::vector<TFileSearch*> list;
    for (TFileSearch& search : searches) {
      // A loose file in the add-on folder keeps the base folder from being searched for it.
      if (!search.FError && !search.FLooseFound) list.push_back(&search);
    }
    return list;
  };
  // Each folder is listed once for all the files; a data folder is looked for only while a
  // file is still searched for.
  TFolderListings listings;
  const std::vector<std::string_view> folders = DataFolderNames(FAddOn);
  for (size_t f = 0; f < folders.size(); ++f) {
    const std::vector<TFileSearch*> searching = still_searching();
    if (searching.empty()) break;
    std::vector<std::string> clashes;
    std::string dir;
    try {
      dir = DataFolderPath(listings, FGameFolder, folders[f], &clashes);
    } catch (...) {
      // The game folder could not be listed for want of means: no file can be searched further.
      for (TFileSearch* search : searching) search->FError = std::current_exception();
      break;
    }
    for (TFileSearch* search : searching) {
      search->FReport.FCaseClashes.insert(search->FReport.FCaseClashes.end(), clashes.begin(), clashes.end());
    }
    SearchFolderFor(listings, dir, searching, {.FReads = reads, .FSearch = search_number, .FFolder = f});
  }
  std::vector<TLocatedFile> located(searches.size());
  for (size_t i = 0; i < searches.size(); ++i) {
    located[i].FFound = searches[i].FHave;
    if (located[i].FFound) located[i].FBytes = std::move(searches[i].FHeld);
    located[i].FReport = std::move(searches[i].FReport);
    located[i].FError = searches[i].FError;
  }
  return located;
}

}  // namespace tamblor
