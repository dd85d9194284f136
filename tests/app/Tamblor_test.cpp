/*
 * Runs the built program as a child process on game folders made in a temporary directory, and
 * checks its exit code, both output streams and the file it leaves. Tables whose rows need
 * different files wipe the game folder before each row, so that one row's archives cannot feed the
 * next. Archive times are set by hand, because the search prefers the newer copy and the times of
 * writing would make the order a matter of chance. The two LoadSourceDocuments tests at the end
 * start no process: they call the loader directly with both thread plans, inside one engine
 * session.
 */
#include "Tamblor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "CodePages.h"
#include "Constants.h"
#include "Errors.h"
#include "Files.h"
#include "Process.h"
#include "SourceLoads.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "UXPathUnit.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::WriteFileBytes;

// Passed through ConsoleBytes because the program writes Russian text to standard output in the
// console's code page on Windows, so the UTF-8 literal cannot be compared with the child's bytes
// as it stands. The reasons on standard error are compared as UTF-8 instead.
const std::string kBanner = testing::ConsoleBytes(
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
    " \n");
const std::string kFolderMessage = testing::ConsoleBytes("Не найдена или не указана папка Kestrava.\n");
const std::string kOutputFileMessage =
    testing::ConsoleBytes("Невозможно создать или не указан выходной lua-файл.\n");

// The smallest documents the program accepts: both load, and no constant comes out of them. A test
// that cares about one document takes the other from here, so that a failure can come only from
// the one it wrote.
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
    // For "Town type IDs" this adds a line with a tab alone, then "\t--", "\t-- Town type IDs" and
    // "\t--", each ended by CR LF. The order of the captions is the order of the sections in the
    // file, so a section that moves fails the comparison.
    out += "\t\r\n\t--\r\n\t-- " + std::string(caption) + "\r\n\t--\r\n";
  }
  return out + " \r\n";
}

// Gives a test its own temporary folder with fixed places for the game and the output. GoogleTest
// builds a new fixture object for each test, so tests share no files; rows of a table inside one
// test do, and their loops have to clean up.
class TTamblorRun : public ::testing::Test {
 protected:
  void MakeGame(const std::string& types = kEmptyTypes, const std::string& skills = kEmptySkills) {
    MakeGameIn(Game(), types, skills);
  }
  // Static and given the folder, so that tests can put a game under a name with blanks or Cyrillic
  // letters. The folder must end in a separator, as the file names are appended to it directly.
  static void MakeGameIn(const std::string& game, const std::string& types = kEmptyTypes,
                         const std::string& skills = kEmptySkills) {
    WriteFileBytes(game + "data/types.xml", types);
    WriteFileBytes(game + "data/GameMechanics/RefTables/Skills.xdb", skills);
  }
  // Ends in a slash on Windows too. Tests append "data/..." to it directly, and those that compare
  // shown paths on Windows have to allow for the backslash the program adds after it.
  [[nodiscard]] std::string Game() const { return FDir.Path() + "game/"; }
  [[nodiscard]] std::string Out() const { return FDir.Path() + "IDs.lua"; }

  testing::TTempDir FDir;
};

// Fewer than two arguments cannot name both paths, and the run counts as a request for help: the
// exit code is 0 and standard error stays empty. The lone -a1 shows that a switch is counted like
// any other argument here.
TEST_F(TTamblorRun, FewerThanTwoArgumentsShowTheBanner) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-a1"}, {"game"}}) {
    // The first list is empty, so args[0] may not be touched for it.
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    const TProcessResult result = RunTamblorProcess(args, FDir.Path());
    EXPECT_EQ(result.FExitCode, 0);
    EXPECT_EQ(result.FStdout, kBanner);
    EXPECT_EQ(result.FStderr, "");
  }
}

TEST_F(TTamblorRun, HelpAndVersionAsTheOnlyArgument) {
#ifdef _WIN32
  // "/?" is tried on Windows alone: on POSIX a leading slash starts an absolute path.
  const std::vector<std::string> helps = {"--help", "-h", "/?"};
  const std::string program = "tamblor.exe";
#else
  const std::vector<std::string> helps = {"--help", "-h"};
  const std::string program = "tamblor";
#endif
  for (const std::string& help : helps) {
    SCOPED_TRACE(help);
    const TProcessResult result = RunTamblorProcess({help}, FDir.Path());
    EXPECT_EQ(result.FExitCode, 0);
    // The help text follows the banner, so only the beginning is compared. substr cuts at the end
    // of a shorter output instead of throwing, so a missing banner shows as a plain mismatch.
    EXPECT_EQ(result.FStdout.substr(0, kBanner.size()), kBanner);
    EXPECT_NE(result.FStdout.find("Usage: " + program + " [-a1 | -v] GAME OUT.lua [-a1] [-v]\n"),
              std::string::npos)
        << result.FStdout;
    EXPECT_NE(result.FStdout.find("Exit codes: 0"), std::string::npos) << result.FStdout;
    EXPECT_EQ(result.FStderr, "");
  }
  const TProcessResult version = RunTamblorProcess({"--version"}, FDir.Path());
  EXPECT_EQ(version.FExitCode, 0);
  // The expected text ends in a line break inside the compared part, so a version with something
  // added after it, such as a further digit, does not pass as the expected one.
  EXPECT_EQ(version.FStdout.substr(0, std::string("tamblor " TAMBLOR_TEST_VERSION "\n").size()),
            "tamblor " TAMBLOR_TEST_VERSION "\n");
  EXPECT_NE(version.FStdout.find("MIT licence"), std::string::npos) << version.FStdout;
  // Built, the program has no documentation beside it: the files are named only.
  EXPECT_NE(RunTamblorProcess({"--help"}).FStdout.find("More: README.md; the licence: LICENSE.\n"),
            std::string::npos);
  EXPECT_NE(version.FStdout.find("see LICENSE.\nMore: README.md.\n"), std::string::npos) << version.FStdout;
  // Anywhere else they are what they were: a folder name.
  const TProcessResult two = RunTamblorProcess({"--help", Out()}, FDir.Path());
  EXPECT_EQ(two.FExitCode, 1);
  // With two arguments --help is no longer a request: it is taken as the game folder, which does
  // not exist, and the run fails like any run with a wrong folder.
  EXPECT_EQ(two.FStdout, kFolderMessage);
}

TEST_F(TTamblorRun, HelpAndVersionNameTheDocumentationInstalledWithTheProgram) {
  // As a package or `cmake --install` lays it out, and as the Windows archive does.
  const std::string sep(1, PathSeparator());
  const std::string program_name = testing::kPosix ? "tamblor" : "tamblor.exe";
  // On POSIX the program goes into bin/ and its documents into share/doc/tamblor/ beside it. On
  // Windows both names come out as the temporary folder itself, with everything side by side, and
  // the readme is called README.txt.
  const std::string bin = FDir.Path() + (testing::kPosix ? "bin" + sep : "");
  const std::string docs =
      testing::kPosix ? FDir.Path() + "share" + sep + "doc" + sep + "tamblor" + sep : bin;
  const std::string readme = docs + (testing::kPosix ? "README.md" : "README.txt");
  testing::MakeFolders(bin);
  // The program has to be run from a copy inside the layout, since it finds the documents from its
  // own place. Run from where it was built, as in the test before, it prints bare file names.
  std::filesystem::copy_file(TAMBLOR_EXE, bin + program_name);
  WriteFileBytes(readme, "readme");
  WriteFileBytes(docs + "LICENSE", "licence");
  const TProcessResult help = RunProcess(bin + program_name, {"--help"}, FDir.Path());
  EXPECT_EQ(help.FExitCode, 0);
  // The full path is expected in its plain form, without "bin/.." in the middle, so the program
  // has to resolve the way from its own folder before printing it.
  EXPECT_NE(help.FStdout.find("More: " + readme + "; the licence: " + docs + "LICENSE.\n"), std::string::npos)
      << help.FStdout;
  const TProcessResult version = RunProcess(bin + program_name, {"--version"}, FDir.Path());
  EXPECT_NE(version.FStdout.find("see " + docs + "LICENSE.\nMore: " + readme + ".\n"), std::string::npos)
      << version.FStdout;
}

TEST_F(TTamblorRun, AddOnSwitchWithoutAnAddOnFolderIsWarned) {
  MakeGame();
  const TProcessResult result = RunTamblorProcess({"-a1", Game(), Out()});
  EXPECT_EQ(result.FExitCode, 0);
  EXPECT_EQ(result.FStdout, "");
  // A missing add-on folder is no error: the run goes on with the base game and exits with 0. The
  // folder is quoted as it was given, so the expected text uses Game() unchanged.
  EXPECT_EQ(result.FStderr, "tamblor: warning: -a1: " + Game() +
                                " has no dataa1 folder; the file holds the base game's constants\n");
  EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
}

TEST_F(TTamblorRun, RedirectedOutputOnWindowsIsCp866) {
#ifndef _WIN32
  GTEST_SKIP() << "the OEM code page of a Windows console";
#endif
  // The bytes are CP866 on every Windows; the Russian system is checked for, as the suite's
  // main leg runs there (under wine that takes LANG=ru_RU.UTF-8 and that locale generated).
  if (testing::SystemCodePages() != std::pair<unsigned, unsigned>{1251, 866})
    GTEST_SKIP() << "the suite's check that its main leg runs on a Russian system";
  const TProcessResult result = RunTamblorProcess({}, FDir.Path());
  // Thirteen bytes are a blank, a line break, a blank, the nine letters of the first word and a
  // blank, at one byte a letter. In UTF-8 the nine letters alone would take eighteen, so the wrong
  // encoding cannot match.
  EXPECT_EQ(result.FStdout.substr(0, 13), " \n \x83\xA5\xAD\xA5\xE0\xA0\xE2\xAE\xE0 ");  // " Генератор "
  // The unclosed root makes types.xml fail to load, which brings up the second Russian message,
  // the one about the folder.
  MakeGame("<Base>");
  EXPECT_EQ(RunTamblorProcess({Game(), Out()}).FStdout,
            "\x8D\xA5 \xAD\xA0\xA9\xA4\xA5\xAD\xA0 \xA8\xAB\xA8 \xAD\xA5 \xE3\xAA\xA0\xA7\xA0\xAD\xA0 "
            "\xAF\xA0\xAF\xAA\xA0 Kestrava.\n");
}

TEST_F(TTamblorRun, GoodGameWritesTheFileAndPrintsNothing) {
  MakeGame();
  const TProcessResult result = RunTamblorProcess({Game(), Out()});
  EXPECT_EQ(result.FExitCode, 0);
  EXPECT_EQ(result.FStdout, "");
  EXPECT_EQ(result.FStderr, "");
  EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
}

TEST_F(TTamblorRun, QuotedFolderEndingInItsSeparatorStaysOneArgument) {
  // On Windows the child's command line reads "...\my game\" "out put.lua": the backslash
  // before the closing quote is an ordinary character, not an escape.
  const std::string game = FDir.Path() + "my game" + PathSeparator();
  MakeGameIn(game);
  // The output name is relative and has a blank of its own. It is resolved against the child's
  // working folder, which is why the file is looked for in the temporary folder below.
  const TProcessResult result = RunTamblorProcess({game, "out put.lua"}, FDir.Path());
  EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
  EXPECT_EQ(ReadFileBytes(FDir.Path() + "out put.lua"), EmptyGameOutput());
}

TEST_F(TTamblorRun, EachFailureGivesItsMessageAndOneLineOfWhy) {
  // The paths hold Cyrillic names: the reasons show them as they were given, in UTF-8.
  const std::string sep(1, PathSeparator());
  const std::string game_shown = FDir.Path() + "игра" + sep;
  const std::string data_shown = game_shown + "data" + sep;
  // The same strings under a second name: the path given to the program and the path expected in
  // its messages must be equal byte for byte.
  const std::string& game = game_shown;
  const std::string& data = data_shown;
  // Two spellings of one file. Messages name the document with backslashes on each platform, while
  // the places searched are shown with the system's separator, so a single expected line can hold
  // both.
  const std::string skills = "GameMechanics\\RefTables\\Skills.xdb";
  const std::string skills_path = "GameMechanics" + sep + "RefTables" + sep + "Skills.xdb";
  const std::string loose_skills = data + skills_path;
  const std::string loose_skills_shown = data_shown + skills_path;
  const std::string not_well_formed = "<Base>\n <Item>\n</Base>";
  const std::string tag_mismatch = "Opening and ending tag mismatch: Item line 2 and Base (line 3, column 8)";
#ifdef _WIN32
  // The system's error codes, the path not found and access denied, after the system's own
  // text: wine's words are not Windows', so only that there is a text is checked.
  const std::string no_such_folder = ": ";
  const std::string no_such_folder_end = " (system error 3)\n";
  const std::string a_folder = ": ";
  const std::string a_folder_end = " (system error 5)\n";
#else
  // Here the system's text is known, so the whole rest of the line is expected and the two "end"
  // strings stay empty, which turns off the check for a text in between.
  const std::string no_such_folder = ": No such file or directory\n";
  const std::string no_such_folder_end;
  const std::string a_folder = ": Is a directory\n";
  const std::string a_folder_end;
#endif
  // Puts an archive with a single entry into the game's data folder. Calling it more than once in
  // a row's FFill gives several archives, whose order in the search is then set by their times.
  const auto pak = [&](const std::string& name, const testing::TZipEntrySpec& entry) {
    testing::TZipSpec layout;
    layout.FEntries = {entry};
    testing::WriteZip(data + name, layout);
  };
  struct TCase {
    const char* FName;
    std::function<void()> FFill;
    std::string FOutput;  // the output argument, as the system takes it; IDs.lua when empty
    std::string FStdout;
    std::string FStderr;          // the whole line, or how it starts when FStderrHas is given
    std::string FStderrHas = {};  // what else it holds: the OS's words, not ours
    bool FAddOn = false;
    std::optional<std::string> FGame = {};  // the game folder argument, when not `game`
    std::string FStderrEnd = {};            // how it ends, some text after FStderrHas
  };
  // An empty FOutput already stands for the usual IDs.lua, so a row that wants to pass an empty
  // argument needs another marker. The loop below turns it back into an empty string.
  const std::string kEmptyOutput = "(empty)";  // an empty argument, as FOutput
  // Added where the data folder itself is missing. Where the folder is there but a document is
  // not, the rows below expect the line without it, as the folder given was the right one.
  const std::string hint = "; give the folder that holds data (a path with blanks in quotes)";
#ifdef _WIN32
  const std::string usage = "usage: tamblor.exe [-a1 | -v] GAME OUT.lua [-a1] [-v]";
#else
  const std::string usage = "usage: tamblor [-a1 | -v] GAME OUT.lua [-a1] [-v]";
#endif
  // The rows also fix the order of the checks. A switch as the output is refused with the output
  // message although no game folder was made, so that check comes before the search. With "-a1"
  // followed by the game's folder, the folder passes as an output name and the missing folder
  // "-a1" is what is reported.
  const TCase cases[] = {
      {"no game folder", [] {}, "", kFolderMessage, "tamblor: no such game folder: " + game_shown + "\n"},
      {"an empty game folder argument", [] {}, "", kFolderMessage, "tamblor: no game folder given\n", "",
       false, ""},
      {"a switch where the game folder goes", [] {}, "", kFolderMessage,
       "tamblor: no such game folder: -v; GAME and OUT.lua are both needed: " + usage + "\n", "", false,
       "-v"},
      {"a switch as the output", [] {}, "-a1", kOutputFileMessage,
       "tamblor: -a1 is a switch, not an output file; " + usage + "\n"},
      {"--help as the output", [] {}, "--help", kOutputFileMessage,
       "tamblor: --help is a switch, not an output file; " + usage + "\n"},
      {"the output forgotten after -a1", [&] { MakeGameIn(game); }, game, kFolderMessage,
       "tamblor: no such game folder: -a1; GAME and OUT.lua are both needed: " + usage + "\n", "", false,
       "-a1"},
      {"an empty output argument", [&] { MakeGameIn(game); }, kEmptyOutput, kOutputFileMessage,
       "tamblor: no output file given\n"},
      {"no data folder, add-on switch on", [&] { testing::MakeFolders(game + "dataa1"); }, "", kFolderMessage,
       "tamblor: types.xml found nowhere; looked at " + game_shown + "dataa1" + sep + "types.xml; " +
           data_shown + " (no such folder)" + hint + "\n",
       "", true},
      {"types.xml in no archive",
       [&] {
         pak("other.pak", {.FName = "other.xml", .FData = "x"});
         pak("crc.pak", {.FName = "types.xml", .FData = "<Base/>", .FCrc32 = 1});
         // One second apart, so that other.pak is the newer and is met first. That is the order in
         // which the expected line lists the two; without set times it would depend on how fast
         // the files were written.
         testing::SetModificationTime(data + "other.pak", 1'700'000'001);
         testing::SetModificationTime(data + "crc.pak", 1'700'000'000);
       },
       "", kFolderMessage,
       // The warning of the archive passed over first, the line of why last.
       "tamblor: warning: types.xml: skipped " + data_shown +
           "crc.pak: entry 'types.xml': CRC-32 mismatch\n" + "tamblor: types.xml found nowhere; looked at " +
           data_shown + "types.xml; " + data_shown + "other.pak; " + data_shown +
           "crc.pak (entry 'types.xml': CRC-32 mismatch)\n"},
      {"types.xml but no Skills.xdb", [&] { WriteFileBytes(data + "types.xml", kEmptyTypes); }, "",
       kFolderMessage, "tamblor: " + skills + " found nowhere; looked at " + loose_skills_shown + "\n"},
      {"loose types.xml not well formed",
       [&] {
         // The other document is good, here and in the next row, so that the mismatch in types.xml
         // is the one thing that can go wrong.
         WriteFileBytes(data + "types.xml", not_well_formed);
         WriteFileBytes(loose_skills, kEmptySkills);
       },
       "", kFolderMessage,
       "tamblor: the copy of types.xml at " + data_shown + "types.xml does not load: " + tag_mismatch + "\n"},
      {"archived types.xml not well formed",
       [&] {
         pak("data.pak", {.FName = "types.xml", .FData = not_well_formed});
         WriteFileBytes(loose_skills, kEmptySkills);
       },
       "", kFolderMessage,
       "tamblor: the copy of types.xml in " + data_shown +
           "data.pak (entry types.xml) does not load: " + tag_mismatch + "\n"},
      {"Skills.xdb empty",
       [&] {
         WriteFileBytes(data + "types.xml", kEmptyTypes);
         // A file of no bytes is found and then fails to load. This is not the case of a missing
         // file, which the row above the malformed ones reports as "found nowhere".
         WriteFileBytes(loose_skills, "");
       },
       "", kFolderMessage,
       "tamblor: the copy of " + skills + " at " + loose_skills_shown +
           " does not load: Document is empty (line 1, column 1)\n"},
      {"output in a missing folder", [&] { MakeGameIn(game); }, FDir.Path() + "нет" + sep + "вывод.lua",
       kOutputFileMessage, "tamblor: ", FDir.Path() + "нет" + sep + "вывод.lua" + no_such_folder, false,
       std::nullopt, no_such_folder_end},
      {"output a folder",
       [&] {
         MakeGameIn(game);
         // The output path exists but is a folder, so the game loads without trouble and the
         // failure comes from opening the output.
         testing::MakeFolders(FDir.Path() + "папка");
       },
       FDir.Path() + "папка", kOutputFileMessage, "tamblor: ", FDir.Path() + "папка" + a_folder, false,
       std::nullopt, a_folder_end},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // Clears what the row before left, its output folder and archives included; otherwise the
    // search could find a document this row means to be missing.
    std::filesystem::remove_all(FDir.Path());
    testing::MakeFolders(FDir.Path());
    c.FFill();
    const std::string output = c.FOutput.empty() ? Out() : c.FOutput == kEmptyOutput ? "" : c.FOutput;
    // Written in each row, after the wipe. Where IDs.lua is the output, this shows that a failed
    // run does not empty it; in the other rows it shows that no default name is written instead.
    WriteFileBytes(Out(), "previous content");
    const std::string game_arg = c.FGame.value_or(game);
    const TProcessResult result =
        RunTamblorProcess(c.FAddOn ? std::vector<std::string>{"-a1", game_arg, output}
                                   : std::vector<std::string>{game_arg, output});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStdout, c.FStdout);
    const std::string& stderr_start = c.FStderr;
    // Without FStderrHas the line must match as a whole. With it, FStderr is just the beginning,
    // and the parts that come from the system are checked piece by piece.
    if (c.FStderrHas.empty()) {
      EXPECT_EQ(result.FStderr, stderr_start);
    } else {
      EXPECT_EQ(result.FStderr.substr(0, stderr_start.size()), stderr_start) << result.FStderr;
      const std::string& has = c.FStderrHas;
      const size_t at = result.FStderr.find(has);
      EXPECT_NE(at, std::string::npos) << result.FStderr;
      if (!c.FStderrEnd.empty() && at != std::string::npos) {
        EXPECT_TRUE(result.FStderr.ends_with(c.FStderrEnd)) << result.FStderr;
        // Asks for at least one character between the path and the ending. On Windows that is the
        // system's own text, which stands between ": " and " (system error 3)"; its words are not
        // checked, but it must not be missing.
        EXPECT_GT(result.FStderr.size(), at + has.size() + c.FStderrEnd.size()) << result.FStderr;
      }
      // A single line break means a single line: the reason may not be spread over several, nor
      // follow some other message.
      EXPECT_EQ(std::count(result.FStderr.begin(), result.FStderr.end(), '\n'), 1) << result.FStderr;
    }
    EXPECT_EQ(ReadFileBytes(Out()), "previous content");
  }
  EXPECT_FALSE(FolderExists(FDir.Path() + "нет"));
}

TEST_F(TTamblorRun, UnquotedBlanksInTheGameFolderGetAHint) {
  const std::string game = FDir.Path() + "Program Files (x86)" + PathSeparator() + "Kestrava";
  MakeGameIn(game + PathSeparator());
  // The four arguments are what a shell makes of the folder's path without quotes. The parser
  // skips the first and takes Files as the folder and "(x86)/Kestrava" as the output, which is why
  // the message names just "Files". The first three joined with blanks are the real folder, and
  // this brings the hint.
  const TProcessResult result = RunTamblorProcess(
      {FDir.Path() + "Program", "Files", "(x86)" + std::string(1, PathSeparator()) + "Kestrava", "IDs.lua"},
      FDir.Path());
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, kFolderMessage);
  EXPECT_EQ(result.FStderr, "tamblor: no such game folder: Files; put a path with blanks in quotes\n");
  // The last argument was meant as the output but is not taken as one, so nothing may appear under
  // its name in the working folder.
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() + "IDs.lua"));
}

// Every file below `folder`, with its content.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    // Folders are listed too, with a fixed text in place of content, so that an empty folder made
    // by a run counts as a change.
    files.emplace_back(path, entry.is_regular_file() ? ReadFileBytes(path) : "(folder)");
  }
  // A directory iterator promises no order. Sorting lets two listings of an unchanged folder
  // compare equal.
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(TTamblorRun, NoFileEitherSearchCouldReadIsEverTheOutput) {
  // The add-on's files are the game's too, with or without -a1; and on POSIX a mod's folder
  // spelt otherwise than the game's is one a search may read.
  MakeGame();
  // The refusal repeats the output path as it was given, and the same string is used in the
  // expected message, so the part after the game folder is written with the system's separator.
  const auto native = [&](std::string path) {
    std::replace(path.begin(), path.end(), '/', PathSeparator());
    return Game() + path;
  };
  const std::string addon_skills = native("dataa1/GameMechanics/RefTables/Skills.xdb");
  testing::TZipSpec archive;
  archive.FEntries = {{.FName = "other.xml", .FData = "x"}};
  testing::WriteZip(native("dataa1/dataa1.pak"), archive);
  WriteFileBytes(addon_skills, kEmptySkills);
  // On Windows this name would be the data folder itself. On POSIX it is a second folder, and it
  // also causes the warning about two spellings expected below.
  if (testing::kPosix) testing::WriteZip(native("Data/data.pak"), archive);
  struct TCase {
    std::string FOutput;
    bool FPosix = false;
  };
  // Half of the paths exist and half do not. Names such as data/new.pak are refused as well: once
  // written, such a file would be one that a later search opens as an archive of the game.
  const TCase cases[] = {
      {native("dataa1/dataa1.pak")},  {addon_skills},           {native("dataa1/new.pak")},
      {native("dataa1/types.xml")},   {native("data/new.pak")}, {native("Data/data.pak"), true},
      {native("Data/new.pak"), true},
  };
  for (const bool add_on : {false, true}) {
    for (const TCase& c : cases) {
      if (c.FPosix && !testing::kPosix) continue;
      SCOPED_TRACE(c.FOutput + (add_on ? " with -a1" : ""));
      // Taken anew for each run, so the comparison afterwards is about this run alone and a change
      // is blamed on the row that made it.
      const auto before = FilesBelow(Game());
      const TProcessResult result =
          RunTamblorProcess(add_on ? std::vector<std::string>{"-a1", Game(), c.FOutput}
                                   : std::vector<std::string>{Game(), c.FOutput});
      EXPECT_EQ(result.FExitCode, 1);
      EXPECT_EQ(result.FStdout, kOutputFileMessage);
      // The search itself warns of the mod's folder beside the game's.
      const std::string clash =
          testing::kPosix ? "tamblor: warning: " + Game() + " holds Data, data; only data is used\n" : "";
      EXPECT_EQ(result.FStderr,
                clash + "tamblor: cannot create " + c.FOutput + ": it is one of the game's files\n");
      // Compared inside EXPECT_TRUE so that a failure does not print the bytes of the archives.
      EXPECT_TRUE(FilesBelow(Game()) == before) << "the game folder changed";
    }
  }
}

TEST_F(TTamblorRun, GenerationErrorKeepsThePreviousFile) {
  // A Name holding a comment besides its text has no single text to write.
  MakeGame(
      "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>"
      "<Item><Name>TOWN_<!-- no -->HAVEN</Name><Value>0</Value></Item>"
      "</Entries></Item></SharedClasses></Base>");
  WriteFileBytes(Out(), "previous content\r\n");
  // Both documents load here; the failure comes later, while the constants are made. For this
  // reason standard output stays empty: the folder message belongs to documents that cannot be
  // found or loaded.
  TProcessResult result = RunTamblorProcess({Game(), Out()});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, "");
  EXPECT_EQ(result.FStderr, "tamblor: EXMLDocError: Element does not contain a single text node\n");
  EXPECT_EQ(ReadFileBytes(Out()), "previous content\r\n");

  // The same failure with a name that held nothing before: it reads as empty afterwards, so no
  // constants made before the error are left in a half-written file.
  const std::string fresh = FDir.Path() + "fresh.lua";
  result = RunTamblorProcess({Game(), fresh});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(ReadFileBytes(fresh), "");
}

TEST_F(TTamblorRun, FailedSaveReportsThePathAsGiven) {
  // A UTF-8 name used to come out as if it were Windows-1251 ("РІС‹РІРѕРґ.lua").
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full, where every write fails";
  MakeGame();
  const std::string output = FDir.Path() + "вывод.lua";
  // The link can be opened like a normal file, but the device behind it refuses each write for
  // lack of space. So the failure comes while saving, after the output has been opened.
  std::filesystem::create_symlink("/dev/full", output);
  const TProcessResult result = RunTamblorProcess({Game(), output});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, "");
  // rfind with position 0 tests the beginning of the line. The system's words between it and the
  // path are left open.
  EXPECT_EQ(result.FStderr.rfind("tamblor: EInOutError: ", 0), 0u) << result.FStderr;
  EXPECT_NE(result.FStderr.find(output), std::string::npos) << result.FStderr;
}

TEST_F(TTamblorRun, ExistingOutputIsReplacedWhole) {
  MakeGame();
  // Much longer than the new content, which is about 200 bytes. If the file were written over
  // without being cut first, the rest of the x's would still stand behind it.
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
  const std::string addon_line = "\tTOWN_ADDON = 9\r\n";
  struct TCase {
    std::vector<std::string> FArgs;
    bool FAddOn;
    bool FVerbose = false;  // -v's lines on standard error
  };
  // The first argument of three is skipped unless it is a switch, hence the rows with "ignored".
  // After the paths, switches are looked for among all that follows: in the last row -A1 still
  // counts behind "extra".
  const TCase cases[] = {
      {{Game(), Out()}, false},
      {{"-a1", Game(), Out()}, true},
      {{"-A1", Game(), Out()}, true},
      {{"ignored", Game(), Out()}, false},
      {{"ignored", Game(), Out(), "-a1"}, true},
      {{"ignored", Game(), Out(), "extra"}, false},
      {{"-v", Game(), Out()}, false, true},
      // Switches after the two paths.
      {{Game(), Out(), "-a1"}, true},
      {{Game(), Out(), "-v"}, false, true},
      {{Game(), Out(), "-a1", "-v"}, true, true},
      {{Game(), Out(), "--verbose", "extra", "-A1"}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.FArgs));
    // Without this a run that wrote nothing would be judged by the file of the row before.
    std::filesystem::remove(Out());
    const TProcessResult result = RunTamblorProcess(c.FArgs);
    ASSERT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
    EXPECT_EQ(ReadFileBytes(Out()).find(addon_line) != std::string::npos, c.FAddOn);
    // The text ": read from " appears in the lines that -v adds and not in a warning, so finding
    // it tells whether the switch was taken.
    EXPECT_EQ(result.FStderr.find(": read from ") != std::string::npos, c.FVerbose) << result.FStderr;
  }
}

// The local time that the tool shows for a file dated `seconds` (Unix time).
std::string LocalIsoTime(int64_t seconds) {
  // Worked out here in local time instead of being written as a fixed text, so the expected lines
  // hold in whatever time zone the tests run. The text takes 19 characters and its end mark, well
  // within the buffer.
  const auto time = static_cast<std::time_t>(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::localtime(&time));
  return text;
}

TEST_F(TTamblorRun, SkippedArchivesAreWarnedAndVerboseTellsWhichCopyWasRead) {
  // An archive passed over for a fault of its own is warned of, in the order the search meets
  // it; -v adds where each copy came from and the places passed over, after the warnings.
  const std::string sep(1, PathSeparator());
  // Paths as the search forms them: a separator put after the game folder unless it ends in one.
  const std::string searched = Game().back() == PathSeparator() ? Game() : Game() + sep;
  const std::string data = searched + "data" + sep;
  const std::string skills = "GameMechanics\\RefTables\\Skills.xdb";
  const std::string loose_skills = data + "GameMechanics" + sep + "RefTables" + sep + "Skills.xdb";
  constexpr int64_t kOld = 1'717'243'200;  // 2024-06-01 12:00 UTC
  constexpr int64_t kNew = kOld + 86'400;
  const std::string types_entry = "<Base><SharedClasses/></Base>";
  // Builds the archive in memory, lets `spoil` damage the finished bytes and only then writes
  // them, so the damage is not covered by a matching checksum. The time is set last, as writing
  // the file would change it again.
  const auto pak_in = [&](const std::string& folder, const std::string& name,
                          std::vector<testing::TZipEntrySpec> entries, int64_t time,
                          const std::function<void(std::string&)>& spoil = {}) {
    testing::TZipSpec layout;
    layout.FEntries = std::move(entries);
    std::string bytes = testing::BuildZip(layout);
    if (spoil) spoil(bytes);
    WriteFileBytes(folder + name, bytes);
    testing::SetModificationTime(folder + name, time);
  };
  const auto pak = [&](const std::string& name, std::vector<testing::TZipEntrySpec> entries, int64_t time,
                       const std::function<void(std::string&)>& spoil = {}) {
    pak_in(data, name, std::move(entries), time, spoil);
  };
  const testing::TZipEntrySpec types{.FName = "types.xml", .FData = types_entry};
  // Stored without compression, so that the document's text stands in the archive as plain bytes
  // and `flip` can find it there. In a compressed entry the search for the text would have nothing
  // to find.
  const testing::TZipEntrySpec stored_types{
      .FName = "types.xml", .FData = types_entry, .FMethod = testing::TZipMethod::Stored};
  const testing::TZipEntrySpec skills_entry{.FName = "GameMechanics/RefTables/Skills.xdb",
                                            .FData = kEmptySkills};
  // Half of the bytes are enough to lose the end of central directory record, which stands at the
  // end of a ZIP file.
  const auto truncate = [](std::string& bytes) { bytes.resize(bytes.size() / 2); };
  // Seven characters into the text stands the S of SharedClasses, and 0x20 turns it into a small
  // s. The length stays the same and the text is still well-formed XML, so the checksum is what
  // gives the change away.
  const auto flip = [&](std::string& bytes) { bytes[bytes.find(types_entry) + 7] ^= 0x20; };
  const std::string truncated = "not a ZIP archive: no end of central directory record";
  const std::string warning = "tamblor: warning: ";
  struct TCase {
    const char* FName;
    std::function<void()> FFill;
    std::vector<std::string> FArgs;  // the game folder and the output filled in where empty
    std::string FStderr;
    bool FFails = false;  // the folder message
  };
  const std::string addon = searched + "dataa1" + sep;
  const std::string too_large =
      "cannot read " + data + "types.xml: larger than " + std::to_string(kMaxDataFileSize) + " bytes";
  // Expected texts follow a fixed order: first the warnings, then for types.xml where it was read
  // from and what was passed over, then the same for Skills.xdb. An archive already named in a
  // warning is not repeated among the places passed over.
  const TCase cases[] = {
      {"a truncated newest archive: warned, the older copy read",
       [&] {
         // The newer archive is tried first and fails, and the search falls back to the older one
         // instead of ending the run.
         pak("old.pak", {types}, kOld);
         pak("new.pak", {types}, kNew, truncate);
       },
       {"", ""},
       warning + "types.xml: skipped " + data + "new.pak: " + truncated + "\n"},
      {"a byte flipped in the newest copy: warned for its CRC, the older copy read",
       [&] {
         pak("old.pak", {types}, kOld);
         pak("new.pak", {stored_types}, kNew, flip);
       },
       {"", ""},
       warning + "types.xml: skipped " + data + "new.pak: entry 'types.xml': CRC-32 mismatch\n"},
      {"a damaged archive older than the copy read is never opened: no warning",
       [&] {
         // Here the damaged archive is the older. The good copy is newer and is found first, and
         // an older archive could not replace it, so there is no reason to open the damaged one.
         pak("old.pak", {types}, kOld, truncate);
         pak("new.pak", {types}, kNew);
       },
       {"", ""},
       ""},
      {"a newer archive lacking the file: no warning",
       [&] {
         pak("old.pak", {types}, kOld);
         pak("new.pak", {{.FName = "other.xml", .FData = "x"}}, kNew);
       },
       {"", ""},
       ""},
      {"an archive damaged for both files: types.xml's warning first",
       [&] {
         // The loop has just written a loose Skills.xdb, which would be read without opening an
         // archive. It has to go for the damaged archive to be met a second time.
         std::filesystem::remove(loose_skills);
         pak("old.pak", {types, skills_entry}, kOld);
         pak("new.pak", {types, skills_entry}, kNew, truncate);
       },
       {"", ""},
       warning + "types.xml: skipped " + data + "new.pak: " + truncated + "\n" + warning + skills +
           ": skipped " + data + "new.pak: " + truncated + "\n"},
      {"-v first: the archive copy, the loose file and the places passed over",
       [&] {
         pak("old.pak", {types}, kOld);
         pak("new.pak", {types}, kNew, truncate);
         // The newest of the three holds just the other document, so for types.xml it is passed
         // over without a warning, while Skills.xdb is still read from the loose file.
         pak("newest.pak", {skills_entry}, kNew + 86'400);
       },
       {"-v", "", ""},
       warning + "types.xml: skipped " + data + "new.pak: " + truncated + "\n" +  //
           "tamblor: types.xml: read from " + data + "old.pak (entry types.xml, " + LocalIsoTime(kOld) +
           ")\n" + "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" +
           "tamblor: types.xml: passed over " + data + "newest.pak: not in this archive\n" +
           "tamblor: " + skills + ": read from " + loose_skills + "\n"},
      {"-v after the output, with -a1: the warnings first, a copy older than the one read",
       [&] {
         pak("old.pak", {types}, kOld);
         pak("new.pak", {types}, kNew);
       },
       {"-a1", "", "", "--verbose"},
       warning + "-a1: " + Game() + " has no dataa1 folder; the file holds the base game's constants\n" +
           "tamblor: types.xml: read from " + data + "new.pak (entry types.xml, " + LocalIsoTime(kNew) +
           ")\n" + "tamblor: types.xml: passed over " + searched + "dataa1" + sep + ": no such folder\n" +
           "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" +
           "tamblor: types.xml: passed over " + data + "old.pak: older than the copy found\n" +
           "tamblor: " + skills + ": read from " + loose_skills + "\n" + "tamblor: " + skills +
           ": passed over " + searched + "dataa1" + sep + ": no such folder\n"},
      {"-v where the game folder goes stays the folder name",
       [&] { pak("old.pak", {types}, kOld); },
       {"x", "-v", ""},
       std::string("tamblor: no such game folder: -v; GAME and OUT.lua are both needed: usage: ") +
           (sep == "\\" ? "tamblor.exe" : "tamblor") + " [-a1 | -v] GAME OUT.lua [-a1] [-v]\n"},
      {"another argument first, -V after the output: ignored as before",
       [&] { pak("old.pak", {types}, kOld); },
       {"-x", "", "", "-V"},
       ""},
      {"-a1 -v after the output: an add-on copy replaced by a newer base copy is older, not missing",
       [&] {
         // The add-on's copy is a day older than the base game's. Being in the add-on folder does
         // not save it: the newer copy is read, and the report has to say "older" for a file that
         // was there.
         pak_in(addon, "addon.pak", {types}, kOld);
         pak("new.pak", {types}, kNew);
       },
       {"", "", "-a1", "-v"},
       "tamblor: types.xml: read from " + data + "new.pak (entry types.xml, " + LocalIsoTime(kNew) + ")\n" +
           "tamblor: types.xml: passed over " + addon + "types.xml: no such file\n" +
           "tamblor: types.xml: passed over " + addon + "addon.pak: older than the copy found\n" +
           "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" + "tamblor: " + skills +
           ": read from " + loose_skills + "\n" + "tamblor: " + skills + ": passed over " + addon +
           "GameMechanics" + sep + "RefTables" + sep + "Skills.xdb: no such file\n" + "tamblor: " + skills +
           ": passed over " + addon + "addon.pak: not in this archive\n"},
      {"-a1 -v: an add-on copy replaced by a base copy of the same time",
       [&] {
         // With equal times the copy that is tried later replaces the earlier one, so the base
         // game's archive wins over the add-on's. The loose Skills.xdb in the add-on folder ends
         // that document's search at once.
         pak_in(addon, "addon.pak", {types}, kOld);
         pak("base.pak", {types}, kOld);
         WriteFileBytes(addon + "GameMechanics/RefTables/Skills.xdb", kEmptySkills);
       },
       {"-v", "", "", "-a1"},
       "tamblor: types.xml: read from " + data + "base.pak (entry types.xml, " + LocalIsoTime(kOld) + ")\n" +
           "tamblor: types.xml: passed over " + addon + "types.xml: no such file\n" +
           "tamblor: types.xml: passed over " + addon +
           "addon.pak: same time as the copy read, which comes later in the order\n" +
           "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" + "tamblor: " + skills +
           ": read from " + addon + "GameMechanics" + sep + "RefTables" + sep + "Skills.xdb\n"},
      {"-v: of two archives of one time the other is named too",
       [&] {
         // Both archives are in one folder with one time: a.pak is read, and b.pak must still be
         // named so that the user learns of the second candidate.
         pak("a.pak", {types}, kOld);
         pak("b.pak", {types}, kOld);
       },
       {"", "", "-v"},
       "tamblor: types.xml: read from " + data + "a.pak (entry types.xml, " + LocalIsoTime(kOld) + ")\n" +
           "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" +
           "tamblor: types.xml: passed over " + data +
           "b.pak: same time as the copy read, which comes later in the order\n" + "tamblor: " + skills +
           ": read from " + loose_skills + "\n"},
      {"-v: a loose types.xml too large to read is named with why, never as missing",
       [&] {
         pak("old.pak", {types}, kOld);
         WriteFileBytes(data + "types.xml", "");
         // One byte over the limit, reached by setting the size instead of writing the content.
         // The good archive beside it is not used in its place: the run ends, because a loose file
         // that is there but cannot be read is an error.
         std::filesystem::resize_file(data + "types.xml", kMaxDataFileSize + 1);
       },
       {"", "", "-v"},
       "tamblor: types.xml: passed over " + data + "types.xml: " + too_large + "\n" +
           "tamblor: types.xml cannot be read: " + too_large + "\n",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::filesystem::remove_all(Game());
    // Written before FFill, so that a row which does not care about Skills.xdb has a good one, and
    // a row that does can remove or add to it.
    WriteFileBytes(loose_skills, kEmptySkills);
    c.FFill();
    std::vector<std::string> args = c.FArgs;
    bool game_given = false;
    for (std::string& arg : args) {
      // The first blank becomes the game folder and the second the output: {"-a1", "", "",
      // "--verbose"} turns into -a1, folder, output, --verbose. The row with "-v" as the folder
      // has one blank, so the game folder lands in the output's place there, where the run fails
      // before it matters.
      if (!arg.empty()) continue;
      arg = game_given ? Out() : Game();
      game_given = true;
    }
    const TProcessResult result = RunTamblorProcess(args);
    EXPECT_EQ(result.FStderr, c.FStderr);
    // Rows about a wrong game folder are known by their message, so they need no flag of their
    // own.
    const bool fails = c.FFails || c.FStderr.find("no such game folder") != std::string::npos;
    EXPECT_EQ(result.FExitCode, fails ? 1 : 0) << result.FStdout;
    if (!fails) {
      EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
    }
  }
}

TEST_F(TTamblorRun, HostileArchiveNamesAreShownEscapedInEveryLine) {
  // A mod's archive named so that, printed raw, it would move the cursor or turn the line
  // around: a warning, a -v line and the line of why each show it escaped.
  // The game folder as the run shows it: on Windows only a backslash ends a folder.
  std::string data = Game();
  if (data.back() != PathSeparator()) data += PathSeparator();
  data += "data" + std::string(1, PathSeparator());
  struct TCase {
    const char* FName;
    std::string FArchive;  // before ".pak"
    std::string FShown;
    bool FPosix = false;  // a name Windows cannot hold: bytes that are not UTF-16, a control
  };
  const TCase cases[] = {
      {"U+009B (CSI)",
       "a\xC2\x9B"
       "2K",
       "a\\u{009B}2K"},
      {"U+202E", "\xE2\x80\xAEkap", "\\u{202E}kap"},
      {"a byte 0x9B",
       "b\x9B"
       "2K",
       "b\\x9B2K", true},
      {"a byte 0xFF", "c\xFF", "c\\xFF", true},
      {"an escape and a line break", "d\x1B[1A\n", "d\\x1B[1A\\x0A", true},
      // Windows holds such a name, but wine refuses to make one.
      {"a lone surrogate as WTF-8", "e\xED\xB2\x80", "e\\u{DC80}", true},
  };
  for (const TCase& c : cases) {
    if (c.FPosix && !testing::kPosix) continue;
    SCOPED_TRACE(c.FName);
    std::filesystem::remove_all(testing::FsPath(Game()));
    WriteFileBytes(data + "GameMechanics" + PathSeparator() + "RefTables" + PathSeparator() + "Skills.xdb",
                   kEmptySkills);
    testing::TZipSpec other;
    other.FEntries = {{.FName = "other.xml", .FData = "x"}};
    testing::WriteZip(data + c.FArchive + "-other.pak", other);
    // A second older than the damaged archive, so the search meets the damaged one first and then
    // this one, which is sound but lacks types.xml. The line of why lists them in that order.
    testing::SetModificationTime(data + c.FArchive + "-other.pak", 1'700'000'000);
    WriteFileBytes(data + c.FArchive + ".pak", "not an archive");
    testing::SetModificationTime(data + c.FArchive + ".pak", 1'700'000'001);
    const TProcessResult result = RunTamblorProcess({"-v", Game(), Out()});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStdout, kFolderMessage);
    const std::string damaged = data + c.FShown + ".pak";
    const std::string lacking = data + c.FShown + "-other.pak";
    const std::string why = "not a ZIP archive: no end of central directory record";
    // types.xml is in neither archive, so a single run prints all three kinds of line. The damaged
    // archive's name is in the warning and in the line of why, the other's in the -v line and in
    // the line of why, and each has to be escaped there.
    EXPECT_EQ(result.FStderr, "tamblor: warning: types.xml: skipped " + damaged + ": " + why + "\n" +
                                  "tamblor: types.xml: passed over " + data + "types.xml: no such file\n" +
                                  "tamblor: types.xml: passed over " + lacking + ": not in this archive\n" +
                                  "tamblor: types.xml found nowhere; looked at " + data + "types.xml; " +
                                  damaged + " (" + why + "); " + lacking + "\n");
  }
}

TEST_F(TTamblorRun, LooseDataPathThatIsNoFileEndsTheRunAndAFolderIsPassedOver) {
  if (!testing::kPosix) GTEST_SKIP() << "pipes, devices and links in a game folder are POSIX's";
  // An archive copy is there too: a loose path that holds something else is never passed over
  // for it, and never waited on.
  const std::string data = Game() + "data/";
  const std::string loose = data + "types.xml";
  struct TCase {
    const char* FName;
    std::function<void()> FMake;
    std::string FWhy;  // empty: the archive copy is read
  };
  // Opening a pipe that has no writer would block, so a run that did not look at the kind of file
  // first would hang here instead of failing. The link points to itself, so even asking for its
  // time fails. A folder of that name is the exception: it counts as no file, and the archive is
  // searched.
  const TCase cases[] = {
      {"a pipe", [&] { ASSERT_TRUE(testing::MakeFifo(loose)); }, "not a regular file: " + loose},
      {"a device", [&] { std::filesystem::create_symlink("/dev/null", loose); },
       "not a regular file: " + loose},
      {"a loop of links", [&] { std::filesystem::create_symlink(loose, loose); },
       "cannot read the time of " + loose + ": Too many levels of symbolic links"},
      {"a folder", [&] { testing::MakeFolders(loose); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::filesystem::remove_all(Game());
    MakeGame();
    // MakeGame has put a good types.xml at this path. It must go before FMake can put a pipe, link
    // or folder there.
    std::filesystem::remove(loose);
    testing::TZipSpec layout;
    layout.FEntries = {{.FName = "types.xml", .FData = kEmptyTypes}};
    // A good copy within reach of the search: the failing rows show that it is not quietly taken
    // in place of the odd loose path, and the folder row shows that it can be read.
    testing::WriteZip(data + "data.pak", layout);
    c.FMake();
    WriteFileBytes(Out(), "previous content");
    const TProcessResult result = RunTamblorProcess({Game(), Out()});
    if (c.FWhy.empty()) {
      EXPECT_EQ(result.FExitCode, 0) << result.FStderr;
      EXPECT_EQ(result.FStderr, "");
      EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
    } else {
      EXPECT_EQ(result.FExitCode, 1);
      EXPECT_EQ(result.FStdout, kFolderMessage);
      EXPECT_EQ(result.FStderr, "tamblor: types.xml cannot be read: " + c.FWhy + "\n");
      EXPECT_EQ(ReadFileBytes(Out()), "previous content");
    }
  }
}

TEST_F(TTamblorRun, NamesEqualButForCaseOnTheSearchsPathAreWarnedOnce) {
  if (!testing::kPosix) GTEST_SKIP() << "one folder holds names that differ only in case on POSIX alone";
  const std::string game = Game();
  const auto fill = [](const std::string& data) {
    WriteFileBytes(data + "types.xml", kEmptyTypes);
    WriteFileBytes(data + "GameMechanics/RefTables/Skills.xdb", kEmptySkills);
  };
  const std::string warning = "tamblor: warning: ";
  struct TCase {
    const char* FName;
    std::function<void()> FMake;
    bool FAddOn;
    std::string FStderr;
    bool FFails = false;  // the folder message
  };
  // The names are listed in byte order, capitals first. The spelling in small letters is used if
  // it exists; if not, the first of the list is, so of DATA and Data it is DATA.
  const TCase cases[] = {
      {"Data and data", [&] { fill(game + "data/"), fill(game + "Data/"); }, false,
       warning + game + " holds Data, data; only data is used\n"},
      {"DATA and Data, no data", [&] { fill(game + "DATA/"), testing::MakeFolders(game + "Data"); }, false,
       warning + game + " holds DATA, Data; only DATA is used\n"},
      {"types.xml and TYPES.XML",
       [&] {
         fill(game + "data/");
         // This text is not well-formed XML, as its attribute has no value. If the wrong spelling
         // were read, the run would fail instead of just warning.
         WriteFileBytes(game + "data/TYPES.XML", "<not read/>");
       },
       false, warning + game + "data/ holds TYPES.XML, types.xml; only types.xml is used\n"},
      {"a file data beside a folder Data",
       [&] {
         fill(game + "Data/");
         // The exact spelling is taken even though it is a file and the folder Data holds a
         // complete game. The run then fails, and the warning above the reason tells the user
         // about the other name.
         WriteFileBytes(game + "data", "");
       },
       false,
       warning + game + " holds Data, data; only data is used\n" +
           "tamblor: types.xml found nowhere; looked at " + game +
           "data/ (no such folder); give the folder that holds data (a path with blanks in quotes)\n",
       true},
      {"DataA1 and dataa1 with -a1",
       [&] {
         // The add-on folders are empty, so both documents come from data. The clash is still
         // reported, because -a1 makes the search go through the add-on folder.
         fill(game + "data/");
         testing::MakeFolders(game + "DataA1");
         testing::MakeFolders(game + "dataa1");
       },
       true, warning + game + " holds DataA1, dataa1; only dataa1 is used\n"},
      {"DataA1 and dataa1 without -a1: never looked in",
       [&] {
         fill(game + "data/");
         testing::MakeFolders(game + "DataA1");
         testing::MakeFolders(game + "dataa1");
       },
       false, ""},
      {"loose files in dataa1 end the search: the base folder's spellings are never looked at",
       [&] {
         // With both loose files found in the add-on folder there is no need to go on to the base
         // folder. Its two spellings, and the two of types.xml inside it, therefore bring no
         // warning.
         fill(game + "dataa1/");
         fill(game + "data/");
         fill(game + "Data/");
         WriteFileBytes(game + "data/TYPES.XML", "");
       },
       true, ""},
      {"archives whose names differ in case only are all archives",
       [&] {
         fill(game + "data/");
         testing::TZipSpec layout;
         layout.FEntries = {{.FName = "other.xml", .FData = "x"}};
         // The archives are both searched, not chosen between, so two names that differ in case
         // leave nothing out and need no warning.
         testing::WriteZip(game + "data/a.pak", layout);
         testing::WriteZip(game + "data/A.PAK", layout);
       },
       false, ""},
      {"one spelling only", [&] { fill(game + "Data/"); }, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::filesystem::remove_all(game);
    c.FMake();
    // Removes the file of the row before, so that the content checked below was written by this
    // run.
    std::filesystem::remove(Out());
    const TProcessResult result = RunTamblorProcess(c.FAddOn ? std::vector<std::string>{"-a1", game, Out()}
                                                             : std::vector<std::string>{game, Out()});
    EXPECT_EQ(result.FStderr, c.FStderr);
    EXPECT_EQ(result.FExitCode, c.FFails ? 1 : 0) << result.FStdout;
    if (!c.FFails) {
      EXPECT_EQ(ReadFileBytes(Out()), EmptyGameOutput());
    }
  }
}

TEST_F(TTamblorRun, UnusableStandardOutputEndsWithAnInOutError) {
#ifdef _WIN32
  GTEST_SKIP() << "closes and fills standard output through a POSIX shell and /dev/full";
#endif
  struct TCase {
    const char* FRedirect;
    const char* FReport;
  };
  // The first redirection closes standard output, so it cannot even be opened; the second leaves
  // it open but lets each write fail. The numbers are the system's codes for a bad descriptor and
  // for a full device.
  const TCase cases[] = {
      {">&-", "tamblor: EInOutError: I/O error 9 opening standard output\n"},
      {">/dev/full", "tamblor: EInOutError: I/O error 28 writing standard output\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FRedirect);
    // The argument after the script becomes $0, so the program's path needs no quoting inside the
    // script. exec replaces the shell, and the exit code is the program's own. It gets no
    // arguments, so the banner is what it tries to print.
    const TProcessResult result =
        RunProcess("/bin/sh", {"-c", std::string("exec \"$0\" ") + c.FRedirect, TAMBLOR_EXE});
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStderr, c.FReport);
  }
}

TEST(LoadSourceDocuments, ReportsWhatLoadingOneFileAfterTheOtherWouldWithOrWithoutASecondThread) {
  // Made before the first document and destroyed after the last one, since the documents are
  // created inside the loops below.
  const TXmlEngineSession engine;
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game" + PathSeparator();
  // The types document fails only at its end, long after an empty Skills.xdb has failed: the
  // failure that happens first is not always the one to report.
  std::string types = "<Base><SharedClasses>\n";
  for (int i = 0; i < 20000; ++i) types += "<Item><TypeName>T</TypeName></Item>\n";
  // The wrong closing tag stands behind 20000 items, so the parser has to read all of them before
  // it can fail. With two threads the empty Skills.xdb is then very likely to fail first, and the
  // report must still be about types.xml.
  const std::string bad_types = types + "</Shared></Base>";
  const std::string good_types = types + "</SharedClasses></Base>";
  const std::string skills = "GameMechanics\\RefTables\\Skills.xdb";
  struct TCase {
    const char* FName;
    std::optional<std::string> FTypes;  // none: no such file
    std::optional<std::string> FSkills;
    std::string FFailureStart;  // empty: both load
  };
  const TCase cases[] = {
      {"both fail to load", bad_types, "", "the copy of types.xml "},
      {"types.xml fails, no Skills.xdb", bad_types, std::nullopt, "the copy of types.xml "},
      {"no types.xml, Skills.xdb fails", std::nullopt, "", "types.xml found nowhere"},
      {"Skills.xdb fails", good_types, "", "the copy of " + skills + " "},
      {"no Skills.xdb", good_types, std::nullopt, skills + " found nowhere"},
      {"both load", good_types, kEmptySkills, ""},
  };
  for (const TThreadPlan plan : {TThreadPlan::OneThread, TThreadPlan::TwoThreads}) {
    SCOPED_TRACE(plan == TThreadPlan::OneThread ? "one thread" : "two threads");
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.FName);
      std::filesystem::remove_all(game);
      testing::MakeFolders(game + "data");
      // A missing value leaves the file out, while an empty string makes a file of no bytes. The
      // first ends as "found nowhere", the second as a copy that does not load.
      if (c.FTypes) WriteFileBytes(game + "data/types.xml", *c.FTypes);
      if (c.FSkills) WriteFileBytes(game + "data/GameMechanics/RefTables/Skills.xdb", *c.FSkills);
      // New documents for each row and plan, so nothing loaded before can pass for this run's
      // result. The options are set before loading, since they govern how the text is parsed.
      TGeneration run;
      run.FTypes = TXmlDocument::Create();
      run.FTypes->SetParseOptions(kSourceDocumentOptions);
      run.FSkills = TXmlDocument::Create();
      run.FSkills->SetParseOptions(kSourceDocumentOptions);
      std::string failure;
      try {
        TSearchNotes notes;
        LoadSourceDocuments(ParseArguments({game, "IDs.lua"}), run, plan, notes);
      } catch (const ETamblorError& error) {
        failure = error.what();
      }
      EXPECT_EQ(failure.substr(0, c.FFailureStart.size()), c.FFailureStart) << failure;
      if (c.FFailureStart.empty()) {
        // An empty FFailureStart matches any text in the check above, so success needs this check
        // of its own.
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(run.FTypes->Active());
        // ASSERT and not EXPECT, as the next line reads through the pointer-like value.
        ASSERT_TRUE(run.FSkillRuns) << "the skill runs are selected while the documents load";
        EXPECT_EQ(run.FSkillRuns->size(), 33u);
      }
    }
  }
}

TEST(LoadSourceDocuments, EveryThreadPlanGivesTheSameDocumentsAndReasons) {
  const TXmlEngineSession engine;
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game" + PathSeparator();
  // Makes 3000 entries named after `town`, so the first line of the generated section shows which
  // copy was read: types("OLD") gives OLD_0 = 0. The size gives two threads enough work to
  // overlap.
  const auto types = [](const std::string& town) {
    std::string text = "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>";
    for (int i = 0; i < 3000; ++i) {
      text += "<Item><Name>" + town + "_" + std::to_string(i) + "</Name><Value>" + std::to_string(i) +
              "</Value></Item>";
    }
    return text + "</Entries></Item></SharedClasses></Base>";
  };
  const std::string skills_entry = "GameMechanics/RefTables/Skills.xdb";
  const auto archive = [&](const std::string& path, int64_t time,
                           std::vector<testing::TZipEntrySpec> entries) {
    testing::TZipSpec zip;
    zip.FEntries = std::move(entries);
    testing::WriteZip(game + path, zip);
    testing::SetModificationTime(game + path, time);
  };
  const auto entry = [](const std::string& name, const std::string& data) {
    testing::TZipEntrySpec zip_entry;
    zip_entry.FName = name;
    zip_entry.FData = data;
    return zip_entry;
  };
  // The data stay intact but the checksum stored with them is wrong, so the fault shows up when
  // the entry is checked and not when the XML is parsed.
  const auto damaged = [&](const std::string& name, const std::string& data) {
    testing::TZipEntrySpec zip_entry = entry(name, data);
    zip_entry.FCrc32 = 0x12345678;
    return zip_entry;
  };
  struct TCase {
    const char* FName;
    bool FAddOn;
    std::function<void()> FWrite;
    std::string FExpected;  // what the outcome starts with
  };
  const TCase cases[] = {
      {"one archive copy", false,
       [&] {
         archive("data/a.pak", 1'700'000'000,
                 {entry("types.xml", types("NEW")), entry(skills_entry, kEmptySkills)});
       },
       "\t\n\t--\n\t-- Town type IDs\n\t--\n\tNEW_0 = 0\n"},
      {"a newer copy that fails its CRC, then a good one", false,
       [&] {
         archive("data/new.pak", 1'800'000'000, {damaged("types.xml", types("BAD"))});
         archive("data/old.pak", 1'700'000'000,
                 {entry("types.xml", types("OLD")), entry(skills_entry, kEmptySkills)});
       },
       "\t\n\t--\n\t-- Town type IDs\n\t--\n\tOLD_0 = 0\n"},
      {"a copy that is no XML", false,
       [&] {
         // Cut before archiving, so the checksum fits the shortened text and the archive itself is
         // in order. An entry takes at least 47 characters and there are 3000, so 50,000
         // characters end well inside the list and the XML cannot be complete.
         archive("data/a.pak", 1'700'000'000,
                 {entry("types.xml", types("NEW").substr(0, 50'000)), entry(skills_entry, kEmptySkills)});
       },
       "the copy of types.xml in "},
      {"an add-on copy, then a loose file", true,
       [&] {
         // The add-on's archive holds both documents, but the loose types.xml of the base folder
         // comes later and takes its place. Skills.xdb has no other copy and still comes from the
         // archive.
         archive("dataa1/a.pak", 1'700'000'000,
                 {entry("types.xml", types("ADDON")), entry(skills_entry, kEmptySkills)});
         WriteFileBytes(game + "data/types.xml", types("LOOSE"));
       },
       "\t\n\t--\n\t-- Town type IDs\n\t--\n\tLOOSE_0 = 0\n"},
      {"an add-on copy replaced by a newer base copy, another base copy of its time", true,
       [&] {
         // Two replacements wait for the add-on's copy. FExpected is empty and fits any outcome,
         // so this row is judged by the comparison of the two plans alone.
         archive("dataa1/a.pak", 1'700'000'000,
                 {entry("types.xml", types("ADDON")), entry(skills_entry, kEmptySkills)});
         archive("data/b.pak", 1'800'000'000, {entry("types.xml", types("B"))});
         archive("data/c.pak", 1'800'000'000, {entry("types.xml", types("C"))});
       },
       ""},
      // Of two archives of equal time the first listed, a.pak, is tried last.
      {"two add-on copies of equal time: the one tried last wins", true,
       [&] {
         archive("dataa1/a.pak", 1'700'000'000,
                 {entry("types.xml", types("A")), entry(skills_entry, kEmptySkills)});
         archive("dataa1/b.pak", 1'700'000'000, {entry("types.xml", types("B"))});
       },
       "\t\n\t--\n\t-- Town type IDs\n\t--\n\tA_0 = 0\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::filesystem::remove_all(game);
    // Both folders are made even if a row writes to neither, so a missing folder cannot add a
    // reason of its own to the outcome.
    testing::MakeFolders(game + "data");
    testing::MakeFolders(game + "dataa1");
    c.FWrite();
    std::string outcomes[2];
    for (const TThreadPlan plan : {TThreadPlan::TwoThreads, TThreadPlan::OneThread}) {
      TGeneration run;
      run.FTypes = TXmlDocument::Create();
      run.FTypes->SetParseOptions(kSourceDocumentOptions);
      run.FSkills = TXmlDocument::Create();
      run.FSkills->SetParseOptions(kSourceDocumentOptions);
      std::string& outcome = outcomes[plan == TThreadPlan::OneThread ? 1 : 0];
      // Declared outside the try block, because the notes are added to the outcome after a failure
      // as well.
      TSearchNotes notes;
      try {
        LoadSourceDocuments(ParseArguments(c.FAddOn ? std::vector<std::string>{"-a1", game, "IDs.lua"}
                                                    : std::vector<std::string>{game, "IDs.lua"}),
                            run, plan, notes);
        GenerateConstants(run);
        // The lines are joined with a plain line break, so the expected texts above have no CR,
        // unlike the files that the program writes.
        for (const std::string& line : run.FLines) outcome += line + "\n";
      } catch (const ETamblorError& error) {
        // Assigned and not appended: after a failure the outcome begins with the reason, and this
        // is what the row about the broken XML compares.
        outcome = error.what();
      }
      // What the run says of the search is the same with either plan too.
      for (const std::string& line : notes.FWarnings) outcome += "warning: " + line + "\n";
      for (const std::string& line : notes.FReadFrom) outcome += line + "\n";
    }
    // An outcome can hold thousands of lines, so the strings are compared inside EXPECT_TRUE and
    // just the first 300 characters of each are printed.
    EXPECT_TRUE(outcomes[0] == outcomes[1])
        << "two threads: " << outcomes[0].substr(0, 300) << "\none thread: " << outcomes[1].substr(0, 300);
    // Checking one outcome is enough, as the line above has compared it with the other.
    EXPECT_EQ(outcomes[0].substr(0, c.FExpected.size()), c.FExpected) << outcomes[0].substr(0, 300);
  }
}

}  // namespace
}  // namespace tamblor
