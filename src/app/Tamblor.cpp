#include "Tamblor.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "CodePages.h"
#include "ConsoleTexts.h"
#include "Constants.h"
#include "Errors.h"
#include "EsConsole.h"
#include "Platform.h"
#include "SourceLoads.h"
#include "ULastVerFileLocator.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

constexpr std::string_view kAddOnSwitch = "-a1";

// The files the run may have read, taken before the output is opened (which may create it).
std::vector<TFileIdentity> GameFileIdentities(const TRunSettings& settings) {
  std::vector<TFileIdentity> identities;
  for (const std::string& path : SearchedFiles(settings.FGameFolder, settings.FAddOn,
                                               {std::string(kTypesFileName), std::string(kSkillsFileName)})) {
    if (const std::optional<TFileIdentity> identity = FileIdentity(path)) identities.push_back(*identity);
  }
  return identities;
}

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

int RunTamblor(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    WriteUsageBanner();
    return 0;
  }
  const TRunSettings settings = ParseArguments(args);

  TGeneration run;
  try {
    LoadSourceDocuments(settings, run, ThreadPlanFor(UsableCpuCount()));
  } catch (...) {
    ReportFailedStage(TFailureMessage::Folder);
    return 1;
  }

  // Opened without cutting: until the save, an existing file keeps its content.
  std::optional<TOutputFile> output;
  try {
    const std::vector<TFileIdentity> game_files = GameFileIdentities(settings);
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
