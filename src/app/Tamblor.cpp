#include "Tamblor.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "AddressSpace.h"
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

// Memory the run needs at least to make and report an error: where the process starts with
// less (an address-space limit just above what its libraries take), even the exception that
// says so could not be made, and the C++ runtime would end the process without a word.
constexpr std::size_t kStartingRoom = 256 * 1024;

bool StartsWithRoom() noexcept {
  // Through a volatile pointer, so that the compiler keeps the request it could otherwise drop.
  void* volatile room = std::malloc(kStartingRoom);
  const bool roomy = room != nullptr;
  std::free(room);
  return roomy;
}

}  // namespace

int RunTamblor(const std::vector<std::string>& args) {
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
  if (!StartsWithRoom()) {
    // The parts of the usual report, written as they are: nothing may be allocated here.
    WriteNativeStandardError("tamblor: EOutOfMemory: Out of memory\n");
    return 1;
  }
  KeepFreedMemory();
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
