/*
 * Runs the built executable on small game folders made in temporary directories and checks what a
 * caller sees: exit code, standard output, standard error and the bytes of the output file. The
 * fixture supplies the folder and its paths; a test writes the data files it needs, starts the
 * process, then compares. Messages are matched whole, so one changed byte fails a test. The last
 * test calls ParseArguments directly, with no process.
 */
#include "Tamblor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Process.h"
#include "TestFiles.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::WriteFileBytes;

// Adjacent literals join into one text, so TAMBLOR_TEST_VERSION must itself be a string literal.
// The lines that look blank hold one space each, which the comparison needs.
constexpr const char* kBanner =
    " \n"
    " Генератор lua-файла с декларациями Kestrava-констант\n"
    " Copyright (c) 2026 the Tamblor developers\n"
    " Version " TAMBLOR_TEST_VERSION
    "\n"
    " \n"
    " Синтаксис: Tamblor.exe [-a1] <путь_к_папке_Kestrava> <выходной_lua_файл>\n"
    "   где [-a1] - необязательный ключ для генерации констант аддона \"Орвенгард\"\n"
    "       <путь_к_папке_Kestrava> - путь к папке c установленными Kestrava\n"
    "       <выходной_lua_файл> - имя создаваемого файла с константами для использования в скриптах\n"
    " \n"
    " Примеры:\n"
    "   Tamblor.exe \"X:\\GAMES\\Kestrava\" IDs.lua\n"
    "   Tamblor.exe -a1 \"X:\\GAMES\\Kestrava\" Addon.IDs.lua\n"
    " \n";
constexpr const char* kFolderMessage = "Не найдена или не указана папка Kestrava.\n";
constexpr const char* kOutputFileMessage = "Невозможно создать или не указан выходной lua-файл.\n";

// Well formed but without a single item, so a run succeeds and writes its headers with nothing
// below them.
constexpr const char* kEmptyTypes = "<Base><SharedClasses/></Base>";
constexpr const char* kEmptySkills = "<Table_HeroSkill_SkillID><objects/></Table_HeroSkill_SkillID>";

TProcessResult RunTamblorProcess(const std::vector<std::string>& args, const std::string& cwd = "") {
  return RunProcess(TAMBLOR_EXE, args, cwd);
}

/// What a run of an empty but valid game writes: the six section headers, then the skill
/// sections' opening separator.
std::string EmptyGameOutput() {
  std::string out;
  for (const char* caption : {"Town type IDs", "War machines id`s", "Creatures IDs", "spell IDs",
                              "Artifact type IDs", "Kinds of resources"}) {
    // Four CRLF lines, each led by a tab: an empty one, a rule, the caption and a rule.
    out += "\t\r\n\t--\r\n\t-- " + std::string(caption) + "\r\n\t--\r\n";
  }
  return out + " \r\n";
}

// GoogleTest builds a new fixture for each test, so none sees another's files, and a test that
// needs a game has to write it first.
class TTamblorRun : public ::testing::Test {
 protected:
  void MakeGame(const std::string& types = kEmptyTypes, const std::string& skills = kEmptySkills) {
    WriteFileBytes(Game() + "data/types.xml", types);
    WriteFileBytes(Game() + "data/GameMechanics/RefTables/Skills.xdb", skills);
  }
  [[nodiscard]] std::string Game() const { return FDir.Path() + "game/"; }
  [[nodiscard]] std::string Out() const { return FDir.Path() + "IDs.lua"; }
  [[nodiscard]] bool Exists(const std::string& path) const {
    // Any failure of stat counts as absent, and a folder counts as present.
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
  }

  testing::TTempDir FDir;
};

TEST_F(TTamblorRun, FewerThanTwoArgumentsShowTheBanner) {
  // The number of arguments decides: a lone -a1 gets the banner just as a lone folder does, and
  // the exit code is still 0.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-a1"}, {"game"}}) {
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    const TProcessResult result = RunTamblorProcess(args, FDir.Path());
    EXPECT_EQ(result.FExitCode, 0);
    EXPECT_EQ(result.FStdout, kBanner);
    EXPECT_EQ(result.FStderr, "");
  }
}

TEST_F(TTamblorRun, GoodGameWritesTheFileAndPrintsNothing) {
  MakeGame();
  const TProcessResult result = RunTamblorProcess({Game(), Out()});
  EXPECT_EQ(result.FExitCode, 0);
  EXPECT_EQ(result.FStdout, "");
  EXPECT_EQ(result.FStderr, "");
  EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
}

TEST_F(TTamblorRun, MissingDataGivesTheFolderMessage) {
  struct TCase {
    const char* FName;
    std::string FTypes;
    std::string FSkills;
  };
  // An empty string means that the file is not written at all, so the case of an empty Skills.xdb
  // uses one space to have a file with no document in it.
  const TCase cases[] = {
      {"no game folder", "", ""},
      {"types.xml but no Skills.xdb", kEmptyTypes, ""},
      {"types.xml not well formed", "<Base>", kEmptySkills},
      {"Skills.xdb empty", kEmptyTypes, " "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // A folder of its own for each case: in a shared one, a file from an earlier case could supply
    // what this one is meant to lack.
    const testing::TTempDir dir;
    const std::string game = dir.Path() + "game/";
    if (!c.FTypes.empty()) WriteFileBytes(game + "data/types.xml", c.FTypes);
    if (!c.FSkills.empty()) WriteFileBytes(game + "data/GameMechanics/RefTables/Skills.xdb", c.FSkills);
    WriteFileBytes(dir.Path() + "IDs.lua", "previous content");
    const TProcessResult result = RunTamblorProcess({game, dir.Path() + "IDs.lua"});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStdout, kFolderMessage);
    EXPECT_EQ(result.FStderr, "");
    EXPECT_EQ(ReadFileBytes(dir.Path() + "IDs.lua"), "previous content");
  }
}

TEST_F(TTamblorRun, UncreatableOutputGivesTheOutputFileMessage) {
  MakeGame();
  testing::MakeFolders(FDir.Path() + "a folder");
  // The first path lacks its parent folder; the second is itself a folder, so it cannot be opened
  // as a file.
  for (const std::string& out : {FDir.Path() + "missing/IDs.lua", FDir.Path() + "a folder"}) {
    SCOPED_TRACE(out);
    const TProcessResult result = RunTamblorProcess({Game(), out});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStdout, kOutputFileMessage);
    EXPECT_EQ(result.FStderr, "");
  }
  // The tool must not make the missing parent folder for the output.
  EXPECT_FALSE(Exists(FDir.Path() + "missing"));
}

TEST_F(TTamblorRun, GenerationErrorKeepsThePreviousFile) {
  // A Name holding a comment besides its text has no single text to write.
  MakeGame(
      "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>"
      "<Item><Name>TOWN_<!-- no -->HAVEN</Name><Value>0</Value></Item>"
      "</Entries></Item></SharedClasses></Base>");
  WriteFileBytes(Out(), "previous content\r\n");
  TProcessResult result = RunTamblorProcess({Game(), Out()});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, "");
  // Unlike the folder and output file messages, this failure is reported on standard error, with
  // the error's class name before its text.
  EXPECT_EQ(result.FStderr, "tamblor: EXMLDocError: Element does not contain a single text node\n");
  EXPECT_EQ(ReadFileBytes(Out()), "previous content\r\n");

  // With no earlier content to keep, the same failure must still leave no partly generated text
  // under the new name.
  const std::string fresh = FDir.Path() + "fresh.lua";
  result = RunTamblorProcess({Game(), fresh});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(ReadFileBytes(fresh), "");
}

TEST_F(TTamblorRun, ExistingOutputIsReplacedWhole) {
  MakeGame();
  // Far longer than the new output, so a run that wrote over the start without cutting the file
  // would leave x's at the end.
  WriteFileBytes(Out(), std::string(10000, 'x'));
  const TProcessResult result = RunTamblorProcess({Game(), Out()});
  EXPECT_EQ(result.FExitCode, 0);
  EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
}

TEST_F(TTamblorRun, AddOnSwitchAndArgumentPositions) {
  // Only the add-on folder's loose types.xml tells the runs apart.
  MakeGame();
  WriteFileBytes(
      Game() + "dataa1/types.xml",
      "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>"
      "<Item><Name>TOWN_ADDON</Name><Value>9</Value></Item></Entries></Item></SharedClasses></Base>");
  // The entry's Name and Value as the tool writes them, which only a run that reads dataa1 can
  // produce.
  const std::string addon_line = "\tTOWN_ADDON = 9\r\n";
  struct TCase {
    std::vector<std::string> FArgs;
    bool FAddOn;
  };
  // Two arguments are folder and output. From three on, the first is passed over as a position,
  // whatever it says, and the switch counts even after the output.
  const TCase cases[] = {
      {{Game(), Out()}, false},
      {{"-a1", Game(), Out()}, true},
      {{"-A1", Game(), Out()}, true},
      {{"ignored", Game(), Out()}, false},
      {{"ignored", Game(), Out(), "-a1"}, true},
      {{"ignored", Game(), Out(), "extra"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FArgs[0] + " ... " + std::to_string(c.FArgs.size()) + " arguments");
    const TProcessResult result = RunTamblorProcess(c.FArgs);
    // Stops at a failed run, since the file would still hold the output of the case before.
    ASSERT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
    EXPECT_EQ(ReadFileBytes(Out()).find(addon_line) != std::string::npos, c.FAddOn);
  }
}

TEST_F(TTamblorRun, UnusableStandardOutputEndsWithAnInOutError) {
  struct TCase {
    const char* FRedirect;
    const char* FReport;
  };
  const TCase cases[] = {
      {">&-", "tamblor: EInOutError: I/O error 9 opening standard output\n"},
      {">/dev/full", "tamblor: EInOutError: I/O error 28 writing standard output\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FRedirect);
    // The shell takes the executable's path as $0, and exec puts the tool in the shell's place, so
    // exit code and standard error are the tool's own. Without arguments it has the banner to
    // print and so needs standard output: closed, it gives error 9 (EBADF); on /dev/full, error 28
    // (ENOSPC).
    const TProcessResult result =
        RunProcess("/bin/sh", {"-c", std::string("exec \"$0\" ") + c.FRedirect, TAMBLOR_EXE});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStderr, c.FReport);
  }
}

TEST(ParseArguments, SwitchAnywherePositionsByCount) {
  struct TCase {
    std::vector<std::string> FArgs;
    bool FAddOn;
    const char* FFolder;
    const char* FOutput;
  };
  // The switch is matched whole and in either case, so -a1x does not count. It is not removed from
  // the list: with x, -a1, o the add-on is on and the folder is still the second argument, "-a1".
  // Arguments past the third matter only if one is the switch.
  const TCase cases[] = {
      {{"g", "o"}, false, "g", "o"},
      {{"-a1", "o"}, true, "-a1", "o"},
      {{"g", "-A1"}, true, "g", "-A1"},
      {{"-a1", "g", "o"}, true, "g", "o"},
      {{"x", "g", "o"}, false, "g", "o"},
      {{"x", "-a1", "o"}, true, "-a1", "o"},
      {{"x", "g", "o", "-a1"}, true, "g", "o"},
      {{"x", "g", "o", "y", "z"}, false, "g", "o"},
      {{"x", "g", "o", "-a1x"}, false, "g", "o"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.FArgs));
    const TRunSettings settings = ParseArguments(c.FArgs);
    EXPECT_EQ(settings.FAddOn, c.FAddOn);
    EXPECT_EQ(settings.FGameFolder, c.FFolder);
    EXPECT_EQ(settings.FOutputFileName, c.FOutput);
  }
}

}  // namespace
}  // namespace tamblor
