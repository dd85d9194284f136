#include "Tamblor.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "CodePages.h"
#include "Console.h"
#include "ConsoleTexts.h"
#include "Constants.h"
#include "Errors.h"
#include "EsConsole.h"
#include "Files.h"
#include "OutputFile.h"
#include "OutputSafety.h"
#include "RunSettings.h"
#include "SearchedPlaces.h"
#include "SourceLoads.h"
#include "Threads.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

// The game folder's and the output's positions among the arguments.
size_t FirstPathArgument(const std::vector<std::string>& args) { return FirstPathPosition(args); }

// An argument the command line could not carry whole names some other folder or file.
void CheckArgumentArrived(const std::vector<std::string>& args, const std::vector<bool>& lossy,
                          size_t index) {
  if (index < lossy.size() && lossy[index]) {
    throw EInOutError(args[index] +
                      ": a character outside the system's code page; use a folder name without it");
  }
}

// Started by a double-click, the window closes as the run ends: it stays until a key is pressed.
void WaitIfOwnWindow(size_t argument_count) {
  if (!ShouldWaitForKey(argument_count, ReadConsoleFacts())) return;
  WriteCloseWindowPrompt();
  WaitForKey();
}

// Said after the document stage: the add-on switch with no add-on folder to search.
std::vector<std::string> AddOnWarnings(const TRunSettings& settings) {
  std::string game = settings.FGameFolder;
  if (!settings.FAddOn || game.empty() || !FolderExists(game)) return {};
  if (FolderExists(DataFolders(game, true).front())) return {};
  if (game.back() != PathSeparator() && game.back() != '/') game += PathSeparator();
  return {"-a1: " + game + " has no dataa1 folder; the file holds the base game's constants"};
}

}  // namespace

int RunTamblor(const std::vector<std::string>& args, const std::vector<bool>& lossy) {
  if (args.size() == 1 && IsHelpSwitch(args[0])) {
    WriteUsageBanner();
    WriteHelp();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    WriteVersion();
    return 0;
  }
  if (args.size() < 2) {
    WriteUsageBanner();
    WaitIfOwnWindow(args.size());
    return 0;
  }
  const TRunSettings settings = ParseArguments(args);
  try {
    CheckArgumentArrived(args, lossy, FirstPathArgument(args));
  } catch (...) {
    ReportFailedStage(TFailureMessage::Folder);
    return 1;
  }
  try {
    CheckArgumentArrived(args, lossy, FirstPathArgument(args) + 1);
    CheckOutputArgument(settings);
  } catch (...) {
    ReportFailedStage(TFailureMessage::OutputFile);
    return 1;
  }

  TGeneration run;
  std::vector<std::string> notices;
  TSearchNotes notes;
  // The archives passed over come first: they may be why the copy read is not the one expected.
  const auto write_notes = [&] {
    WriteNotices(notes.FWarnings);
    WriteNotices(notices);
    if (settings.FVerbose) WriteSearchReport(notes.FReadFrom);
  };
  try {
    notices = AddOnWarnings(settings);
    LoadSourceDocuments(settings, run, ThreadPlanFor(UsableCpuCount()), notes);
  } catch (...) {
    write_notes();
    ReportFailedStage(TFailureMessage::Folder);
    return 1;
  }
  write_notes();

  // Opened without cutting: until the save, an existing file keeps its content.
  std::optional<TOutputFile> output;
  try {
    OpenOutputFile(settings, output);
  } catch (...) {
    ReportFailedStage(TFailureMessage::OutputFile);
    return 1;
  }

  GenerateConstants(run);
  WriteWarnings(run.FWarnings);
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
      std::vector<bool> lossy;
      const std::vector<std::string> args = CommandLineArguments(argc, argv, &lossy);
      exit_code = RunTamblor(args, lossy);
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
