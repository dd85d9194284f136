#include "Tamblor.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "EnumSections.h"
#include "Errors.h"
#include "EsConsole.h"
#include "OutputSafety.h"
#include "Platform.h"
#include "SkillItems.h"
#include "SkillSections.h"
#include "TypeTables.h"
#include "ULastVerFileLocator.h"
#include "UXPathUnit.h"

// The version has one home, the project() line of CMakeLists.txt, which defines this.
#ifndef TAMBLOR_VERSION
#error "TAMBLOR_VERSION is defined by the build"
#endif

namespace tamblor {
namespace {

// Console texts, written here in UTF-8 and held as Windows-1251 like every other text.
constexpr std::array<std::string_view, 14> kUsageBanner = {
    " ",
    " Генератор lua-файла с декларациями Kestrava-констант",
    " Copyright (c) 2026 the Tamblor developers",
    " Version " TAMBLOR_VERSION,
    " ",
    " Синтаксис: Tamblor.exe [-a1] <путь_к_папке_Kestrava> <выходной_lua_файл>",
    "   где [-a1] - необязательный ключ для генерации констант аддона \"Орвенгард\"",
    "       <путь_к_папке_Kestrava> - путь к папке c установленными Kestrava",
    "       <выходной_lua_файл> - имя создаваемого файла с константами для использования в скриптах",
    " ",
    " Примеры:",
    "   Tamblor.exe \"X:\\GAMES\\Kestrava\" IDs.lua",
    "   Tamblor.exe -a1 \"X:\\GAMES\\Kestrava\" Addon.IDs.lua",
    " ",
};
constexpr std::string_view kFolderMessage = "Не найдена или не указана папка Kestrava.";
constexpr std::string_view kOutputFileMessage = "Невозможно создать или не указан выходной lua-файл.";

constexpr std::string_view kAddOnSwitch = "-a1";
constexpr std::string_view kTypesFileName = "types.xml";
constexpr std::string_view kSkillsFileName = "GameMechanics\\RefTables\\Skills.xdb";

struct TEnumSectionRow {
  std::string_view FTypeName;
  std::string_view FCaption;
  int FStripCount;
};

constexpr std::array<TEnumSectionRow, 4> kLeadingSections = {{
    {"TownType", "Town type IDs", 0},
    {"WarMachineType", "War machines id`s", 0},
    {"CreatureType", "Creatures IDs", 0},
    {"SpellID", "spell IDs", 0},
}};
constexpr TEnumSectionRow kResourceSection = {"ResourceID", "Kinds of resources", 2};
constexpr std::array<std::string_view, 7> kTypesRead = {kLeadingSections[0].FTypeName,
                                                        kLeadingSections[1].FTypeName,
                                                        kLeadingSections[2].FTypeName,
                                                        kLeadingSections[3].FTypeName,
                                                        kArtifactTypeName,
                                                        kResourceSection.FTypeName,
                                                        kSkillTypeName};

void WriteConsoleLine(std::string_view utf8) { StandardOutput().WriteLine(Utf8ToAnsi(utf8)); }

// Reasons on standard error are one line each, in the encoding of paths, so that a path shows
// as it was given; a control byte (a line break in a path, say) shows as \xNN.
void ReportOnStandardError(std::string_view text) {
  std::string line = "tamblor: ";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      constexpr std::string_view kHex = "0123456789ABCDEF";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  WriteNativeStandardError(line + "\n");
}

void ReportUncaughtError(std::string_view class_name, std::string_view message) {
  // Standard output goes out first, so the report is the last thing the user sees.
  try {
    StandardOutput().Flush();
  } catch (...) {
  }
  try {
    ReportOnStandardError(std::string(class_name) + ": " + std::string(message));
  } catch (...) {
  }
}

// Why the stage whose exception is being handled failed, for the line under its message.
std::string CurrentFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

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
                        const TReadPlan& plan) {
  const std::string name(file_name);
  try {
    if (located.FError) std::rethrow_exception(located.FError);
  } catch (const ETamblorError& error) {
    throw EDataFileError(name + " cannot be read: " + error.what());
  }
  // A file found nowhere would leave the buffer empty, which no document loads from either.
  if (!located.FFound)
    throw EDataFileError(name + " found nowhere; looked at " + DescribeSearch(located.FReport));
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
  std::string().swap(located.FBytes);
}

// The skills document's share of the document stage: loaded, then its 33 runs selected,
// since none of that needs anything of the types document.
struct TSkillsLoad {
  TLocatedFile* FLocated;
  TXmlDocumentPtr FDocument;
  std::exception_ptr FFailure;      // why the document was not found or did not load
  std::optional<TSkillRuns> FRuns;  // none when the walk failed: generation fails as it would

  static void Run(void* load) noexcept {
    auto& self = *static_cast<TSkillsLoad*>(load);
    try {
      LoadSourceDocument(*self.FLocated, kSkillsFileName, *self.FDocument, SkillsReadPlan());
    } catch (...) {
      self.FFailure = std::current_exception();
      return;
    }
    try {
      self.FRuns = SelectSkillRuns(self.FDocument);
    } catch (...) {
      // The walk is made again where generation needs it, and fails there, as it would have.
    }
  }
};

}  // namespace

TRunSettings ParseArguments(const std::vector<std::string>& args) {
  TRunSettings settings;
  for (const std::string& arg : args) {
    if (settings.FAddOn) break;
    settings.FAddOn = AnsiSameText(arg, kAddOnSwitch);
  }
  // The switch may stand anywhere; it does not change which argument is taken for what.
  const size_t first = args.size() == 2 ? 0 : 1;
  settings.FGameFolder = args[first];
  settings.FOutputFileName = args[first + 1];
  return settings;
}

TThreadPlan ThreadPlanFor(unsigned cpus) noexcept {
  return cpus > 1 ? TThreadPlan::TwoThreads : TThreadPlan::OneThread;
}

void LoadSourceDocuments(const TRunSettings& settings, TGeneration& run, TThreadPlan plan) {
  TLastVerFileLocator locator;
  locator.SetGameFolder(settings.FGameFolder);
  locator.SetAddOn(settings.FAddOn);
  std::vector<TLocatedFile> located =
      locator.LocateEach({std::string(kTypesFileName), std::string(kSkillsFileName)});
  // With two threads the skills document loads beside the types document. Failures are
  // reported in the order of the loads, so that a run reports what loading one file after the
  // other would.
  TSkillsLoad skills{.FLocated = &located[1], .FDocument = run.FSkills, .FFailure = {}, .FRuns = {}};
  std::exception_ptr types_failure;
  {
    std::optional<TSideThread> side;
    if (plan == TThreadPlan::TwoThreads) side.emplace(TSkillsLoad::Run, &skills);
    try {
      LoadSourceDocument(located[0], kTypesFileName, *run.FTypes, TypesReadPlan(kTypesRead));
    } catch (...) {
      types_failure = std::current_exception();
    }
    if (side) side->Join();
    // On this thread, after the types; and as then, nothing after a failure.
    if ((!side || !side->Started()) && !types_failure) TSkillsLoad::Run(&skills);
  }
  if (types_failure) std::rethrow_exception(types_failure);
  if (skills.FFailure) std::rethrow_exception(skills.FFailure);
  run.FSkillRuns = std::move(skills.FRuns);
}

std::span<const std::string_view> TypesReadByGeneration() { return kTypesRead; }

void GenerateConstants(TGeneration& run) {
  for (const TEnumSectionRow& row : kLeadingSections) {
    EmitEnumSection(run, FindTypeEntries(run.FTypes, row.FTypeName), row.FCaption, row.FStripCount);
  }
  EmitArtifactSection(run);
  EmitEnumSection(run, FindTypeEntries(run.FTypes, kResourceSection.FTypeName), kResourceSection.FCaption,
                  kResourceSection.FStripCount);
  EmitSkillSections(run);
}

std::string JoinLines(const TLineList& lines) {
  size_t size = 0;
  for (const AnsiString& line : lines) size += line.size() + 2;
  std::string content;
  content.reserve(size);
  for (const AnsiString& line : lines) {
    content += line;
    content += "\r\n";
  }
  return content;
}

int RunTamblor(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    for (const std::string_view line : kUsageBanner) WriteConsoleLine(line);
    return 0;
  }
  const TRunSettings settings = ParseArguments(args);

  TGeneration run;
  try {
    run.FTypes = TXmlDocument::Create();
    run.FTypes->SetParseOptions(kSourceDocumentOptions);
    run.FSkills = TXmlDocument::Create();
    run.FSkills->SetParseOptions(kSourceDocumentOptions);
    LoadSourceDocuments(settings, run, ThreadPlanFor(UsableCpuCount()));
  } catch (...) {
    WriteConsoleLine(kFolderMessage);
    ReportOnStandardError(CurrentFailure());
    return 1;
  }

  // Opened without cutting: until the save, an existing file keeps its content.
  std::optional<TOutputFile> output;
  try {
    const std::vector<TFileIdentity> game_files = GameFileIdentities(
        settings.FGameFolder, settings.FAddOn, {std::string(kTypesFileName), std::string(kSkillsFileName)});
    // A new file there would be read as the game's own by the next run (and by the game).
    if (IsSearchedPlace(settings.FGameFolder, settings.FAddOn,
                        {std::string(kTypesFileName), std::string(kSkillsFileName)},
                        settings.FOutputFileName)) {
      throw EInOutError("cannot create " + settings.FOutputFileName + ": it is one of the game's files");
    }
    // Only a file there before the open can be one of the game's: a new one may be given the
    // number of a game file that another program replaced meanwhile.
    const bool existed = FileIdentity(settings.FOutputFileName).has_value();
    output.emplace(settings.FOutputFileName);
    const std::optional<TFileIdentity>& identity = output->Identity();
    if (existed && identity &&
        std::find(game_files.begin(), game_files.end(), *identity) != game_files.end()) {
      throw EInOutError("cannot create " + settings.FOutputFileName + ": it is one of the game's files");
    }
  } catch (...) {
    WriteConsoleLine(kOutputFileMessage);
    ReportOnStandardError(CurrentFailure());
    return 1;
  }

  GenerateConstants(run);
  for (const AnsiString& warning : run.FWarnings) WriteStandardError(warning + "\n");
  output->ReplaceContent(JoinLines(run.FLines));
  // The run ends here: the process's exit takes the trees back faster than freeing them would.
  LeaveToProcessExit(std::move(run.FTypes));
  LeaveToProcessExit(std::move(run.FSkills));
  return 0;
}

int TamblorMain(int argc, char** argv) {
  int exit_code = 1;
  {
    StartPlatform();
    const TXmlEngineSession engine;
    try {
      OpenStandardOutput();
      exit_code = RunTamblor(CommandLineArguments(argc, argv));
    } catch (const ETamblorError& error) {
      ReportUncaughtError(error.ClassName(), error.what());
    } catch (const std::bad_alloc&) {
      ReportUncaughtError("EOutOfMemory", "Out of memory");
    } catch (const std::exception& error) {
      ReportUncaughtError("Exception", error.what());
    }
  }
  CloseStandardOutput();
  return exit_code;
}

}  // namespace tamblor
