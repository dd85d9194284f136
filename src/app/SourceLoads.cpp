#include "SourceLoads.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "Constants.h"
#include "Errors.h"
#include "FileTime.h"
#include "Files.h"
#include "SearchedPlaces.h"
#include "SharedReads.h"
#include "SkillItems.h"
#include "SkillSections.h"
#include "Threads.h"
#include "TypeTables.h"
#include "ULastVerFileLocator.h"

namespace tamblor {
namespace {

// Where the locator looked, for a file it found nowhere: "a/data/ (no such folder); ...".
std::string DescribeSearch(const TSearchReport& search) {
  std::string text;
  for (const TSearchPlace& place : search.FPlaces) {
    if (!text.empty()) text += "; ";
    text += place.FPath;
    if (!place.FProblem.empty()) text += " (" + place.FProblem + ")";
  }
  return text;
}

// Why a copy that is there was not read.
constexpr const char* kOlder = "older than the copy found";
constexpr const char* kSameTime = "same time as the copy read, which comes later in the order";
constexpr const char* kLooseFirst = "replaced by the loose file read";

// Adds to `notes` what the search for `file_name` passed over, and for -v where it read from.
void AddSearchNotes(std::string_view file_name, const TSearchReport& search, TSearchNotes& notes) {
  const std::string name(file_name);
  // Once per run for each folder and name, though both files' searches pass it.
  for (const std::string& clash : search.FCaseClashes) {
    if (std::find(notes.FWarnings.begin(), notes.FWarnings.end(), clash) == notes.FWarnings.end())
      notes.FWarnings.push_back(clash);
  }
  if (!search.FSourcePath.empty()) {
    std::string line = name + ": read from " + search.FSourcePath;
    if (!search.FSourceEntry.empty())
      line += " (entry " + search.FSourceEntry + ", " + LocalDaysText(search.FSourceTime) + ")";
    notes.FReadFrom.push_back(std::move(line));
  }
  for (const TSearchPlace& place : search.FPlaces) {
    if (place.FSkipped) {
      notes.FWarnings.push_back(name + ": skipped " + place.FPath + ": " + place.FProblem);
      continue;
    }
    if (place.FPath == search.FSourcePath) continue;
    std::string why = place.FProblem;
    if (why.empty() && place.FGaveCopy) {
      why = search.FSourceEntry.empty() ? kLooseFirst : place.FTime < search.FSourceTime ? kOlder : kSameTime;
    } else if (why.empty()) {
      why = HasExtension(place.FPath, kArchiveExtension) ? "not in this archive" : "no such file";
    }
    notes.FReadFrom.push_back(name + ": passed over " + place.FPath + ": " + why);
  }
  for (const std::string& older : search.FOlderArchives)
    notes.FReadFrom.push_back(name + ": passed over " + older + ": " + kOlder);
  for (const std::string& same : search.FSameTimeArchives)
    notes.FReadFrom.push_back(name + ": passed over " + same + ": " + kSameTime);
}

constexpr std::string_view kDataFolderHint =
    "; give the folder that holds data (a path with blanks in quotes)";

// Why a game folder cannot be searched at all, before anything is: none given, none there.
void CheckGameFolder(const TRunSettings& settings) {
  const std::string& game = settings.FGameFolder;
  if (game.empty()) throw EDataFileError("no game folder given");
  if (!FolderExists(game)) throw EDataFileError("no such game folder: " + game + GameFolderHint(settings));
}

// Whether the game folder looks like one of its own data folders, or holds none.
bool LooksLikeTheWrongFolder(const std::string& game) {
  std::string folder = game;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == PathSeparator())) folder.pop_back();
  const std::size_t cut = folder.find_last_of(std::string("/") + PathSeparator());
  const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
  if (AsciiSameText(last, "data") || AsciiSameText(last, "dataa1")) return true;
  return !FolderExists(DataFolders(game, false).back());
}

std::string DescribeParseError(const EDOMParseError& error) {
  std::string text = AnsiToNative(error.Reason());
  if (error.Line() > 0) {
    text += " (line " + std::to_string(error.Line());
    if (error.Column() > 0) text += ", column " + std::to_string(error.Column());
    text += ")";
  }
  return text;
}

// Loads the copy of `file_name` that the search found into `document`, built with only what
// `plan` reads. Throws EDataFileError naming the places looked at, or the copy that failed and why.
void LoadSourceDocument(TLocatedFile& located, std::string_view file_name, TXmlDocument& document,
                        const TReadPlan& plan, const std::string& game) {
  const std::string name(file_name);
  try {
    if (located.FError) std::rethrow_exception(located.FError);
  } catch (const ETamblorError& error) {
    throw EDataFileError(name + " cannot be read: " + error.what());
  }
  // A file found nowhere would leave the buffer empty, which no document loads from either.
  if (!located.FFound) {
    std::string why = name + " found nowhere; looked at " + DescribeSearch(located.FReport);
    if (LooksLikeTheWrongFolder(game)) why += kDataFolderHint;
    throw EDataFileError(why);
  }
  try {
    document.LoadReadParts(located.FBytes, plan);
  } catch (const EDOMParseError& error) {
    const TSearchReport& search = located.FReport;
    const std::string copy = search.FSourceEntry.empty()
                                 ? "at " + search.FSourcePath
                                 : "in " + search.FSourcePath + " (entry " + search.FSourceEntry + ")";
    throw EDataFileError("the copy of " + name + " " + copy + " does not load: " + DescribeParseError(error));
  }
  // The document holds what it needs of the bytes.
  located.FBytes.Clear();
}

// One document's share of the document stage: its copy, as the search found it, loaded with
// only what its plan reads.
struct TDocumentLoad {
  TDocumentLoad(std::string_view file_name, TXmlDocument& document, const TReadPlan& plan,
                const std::string& game)
      : FFileName(file_name), FDocument(&document), FPlan(plan), FGame(&game) {}

  std::string_view FFileName;
  TXmlDocument* FDocument;
  TReadPlan FPlan;
  const std::string* FGame;
  TLocatedFile FLocated;
  std::exception_ptr FFailure;  // why the document was not found or did not load

  static void Run(void* load) noexcept {
    auto& self = *static_cast<TDocumentLoad*>(load);
    try {
      LoadSourceDocument(self.FLocated, self.FFileName, *self.FDocument, self.FPlan, *self.FGame);
    } catch (...) {
      self.FFailure = std::current_exception();
    }
  }
};

// Where a document's own search runs beside the other's: the search numbered `FSearch` of `FReads`.
struct TOwnSearch {
  const TLastVerFileLocator* FLocator = nullptr;
  TSharedReads* FReads = nullptr;
  std::size_t FSearch = 0;
  std::exception_ptr FFailure;  // what the search threw: the system ran short between its steps

  // Searches for the file of `load`; false when the search threw.
  bool Find(TDocumentLoad& load) noexcept {
    try {
      load.FLocated = std::move(FLocator->LocateEach({std::string(load.FFileName)}, *FReads, FSearch)[0]);
      return true;
    } catch (...) {
      FFailure = std::current_exception();
      return false;
    }
  }
};

// The skills document's share: found, when it has a search of its own, then loaded, then its
// 33 runs selected, since none of that needs anything of the types document.
struct TSkillsLoad {
  TDocumentLoad* FLoad;
  const TXmlDocumentPtr* FDocument;
  std::optional<TOwnSearch> FSearch;  // none: the one search found it with the types file
  std::optional<TSkillRuns> FRuns;    // none when the walk failed: generation fails as it would

  static void Run(void* load) noexcept {
    auto& self = *static_cast<TSkillsLoad*>(load);
    if (self.FSearch && !self.FSearch->Find(*self.FLoad)) return;
    TDocumentLoad::Run(self.FLoad);
    if (self.FLoad->FFailure) return;
    try {
      self.FRuns = SelectSkillRuns(*self.FDocument);
    } catch (...) {
      // The walk is made again where generation needs it, and fails there, as it would have.
    }
  }
};

}  // namespace

TThreadPlan ThreadPlanFor(unsigned cpus, bool address_space_limited) noexcept {
  return cpus > 1 && !address_space_limited ? TThreadPlan::TwoThreads : TThreadPlan::OneThread;
}

void LoadSourceDocuments(const TRunSettings& settings, TGeneration& run, TThreadPlan plan,
                         TSearchNotes& notes) {
  run.FTypes = TXmlDocument::Create();
  run.FTypes->SetParseOptions(kSourceDocumentOptions);
  run.FSkills = TXmlDocument::Create();
  run.FSkills->SetParseOptions(kSourceDocumentOptions);
  CheckGameFolder(settings);
  TLastVerFileLocator locator;
  locator.SetGameFolder(settings.FGameFolder);
  locator.SetAddOn(settings.FAddOn);
  TDocumentLoad types(kTypesFileName, *run.FTypes, TypesReadPlan(TypesReadByGeneration()),
                      settings.FGameFolder);
  TDocumentLoad skills(kSkillsFileName, *run.FSkills, SkillsReadPlan(), settings.FGameFolder);
  TSkillsLoad skills_load{.FLoad = &skills, .FDocument = &run.FSkills, .FSearch = {}, .FRuns = {}};
  const std::vector<std::string> names = {std::string(kSkillsFileName), std::string(kTypesFileName)};
  // With two threads, each file has a search of its own from the start, sharing the reads of
  // the archives' directories: the side thread finds and loads the skills document while this
  // thread finds and loads the types document, the longer chain. With one, one search finds both.
  TSharedReads reads(names, 2);
  TOwnSearch types_search{.FLocator = &locator, .FReads = &reads, .FSearch = 0, .FFailure = {}};
  std::optional<TSideThread> side;  // declared last: joined before what it uses goes
  if (plan == TThreadPlan::TwoThreads) {
    skills_load.FSearch = TOwnSearch{.FLocator = &locator, .FReads = &reads, .FSearch = 1, .FFailure = {}};
    side.emplace(TSkillsLoad::Run, &skills_load);
    if (types_search.Find(types)) TDocumentLoad::Run(&types);
  } else {
    std::vector<TLocatedFile> located = locator.LocateEach(names);
    skills.FLocated = std::move(located[0]);
    types.FLocated = std::move(located[1]);
    TDocumentLoad::Run(&types);
  }
  // Alone, as loading one file after the other would: nothing of the skills file after the
  // types' failure.
  if ((!side || !side->Started()) && !types.FFailure && !types_search.FFailure)
    TSkillsLoad::Run(&skills_load);
  if (side) side->Join();
  if (types_search.FFailure) std::rethrow_exception(types_search.FFailure);
  // Failures are reported in the order of the loads, the types document's first.
  AddSearchNotes(kTypesFileName, types.FLocated.FReport, notes);
  if (types.FFailure) std::rethrow_exception(types.FFailure);
  if (skills_load.FSearch && skills_load.FSearch->FFailure)
    std::rethrow_exception(skills_load.FSearch->FFailure);
  AddSearchNotes(kSkillsFileName, skills.FLocated.FReport, notes);
  if (skills.FFailure) std::rethrow_exception(skills.FFailure);
  run.FSkillRuns = std::move(skills_load.FRuns);
}

}  // namespace tamblor
