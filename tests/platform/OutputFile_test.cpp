// The output file and the save: replaced whole or not at all, whatever happens to the run or
// the disk; links, permission bits, devices and pipes; never one of the game's files.
#include "OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "Process.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::TTempDir;
using testing::WriteFileBytes;

using testing::kPosix;
using testing::kSanitized;
constexpr const char* kNeedsPosix = "runs the tool through /bin/sh with POSIX files, signals and limits";

// ConsoleBytes turns the text into the bytes the tool is expected to print, so two tests below can
// compare this with the whole of standard output, line end included.
const std::string kOutputFileMessage =
    testing::ConsoleBytes("Невозможно создать или не указан выходной lua-файл.\n");
constexpr const char* kSkillsPath = "data/GameMechanics/RefTables/Skills.xdb";
// A table with no objects: MakeGame writes it as a loose file, while TSaveGameFiles packs it into
// data/x.pak, so that the archive is one the run reads from.
constexpr const char* kEmptySkills = "<Table_HeroSkill_SkillID><objects/></Table_HeroSkill_SkillID>";

/// The names of the entries of `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no set order; sorting lets the tests compare the
  // result with a list written in name order.
  std::sort(names.begin(), names.end());
  return names;
}

/// A types document of `count` towns named `prefix` and a number: a Lua file of about 24
/// bytes a town, big enough that its save outlasts a pipe's buffer.
std::string ManyTowns(const std::string& prefix, int count) {
  std::string xml = "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>";
  for (int i = 0; i < count; ++i) {
    // Counting from 100000 keeps the numbers six digits long and so the names equally long: with
    // the prefix TOWN_NUMBER_, the town for i = 7 is TOWN_NUMBER_100007 with the value 7.
    xml += "<Item><Name>" + prefix + std::to_string(100000 + i) + "</Name><Value>" + std::to_string(i) +
           "</Value></Item>";
  }
  return xml + "</Entries></Item></SharedClasses></Base>";
}

/// Runs `script` with /bin/sh, the tool as $0 and `args` as $1...
TProcessResult RunShell(const std::string& script, const std::vector<std::string>& args) {
  // The first argument after the script of sh -c becomes $0, so TAMBLOR_EXE has to stand right
  // there and args begin at $1. Passing paths this way, and not pasting them into the script,
  // keeps spaces in them harmless as long as the script quotes its parameters.
  std::vector<std::string> sh_args = {"-c", script, TAMBLOR_EXE};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  return RunProcess("/bin/sh", sh_args);
}

TEST(TOutputFile, ReplacesTheWholeFileKeepingItsModeAndNothingBeside) {
  const TTempDir dir;
  const std::string existing = dir.Path() + "existing.lua";
  // Far longer than the new content, so a file overwritten in place without being cut would show a
  // tail of x after it.
  WriteFileBytes(existing, std::string(10000, 'x'));
  // Mode 0640, set on purpose so that it can differ from the mode a new file gets by default;
  // otherwise keeping the old mode and giving a fresh one could look the same.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A new file gets the mode any new file gets here.
  const std::string fresh = dir.Path() + "fresh.lua";
  WriteFileBytes(dir.Path() + "any new file", "");
  const fs::perms new_mode = fs::status(dir.Path() + "any new file").permissions();
  // Removed again before any output is made, because the listing at the end accepts only the two
  // output files.
  fs::remove(dir.Path() + "any new file");

  for (const std::string& path : {existing, fresh}) {
    SCOPED_TRACE(path);
    // Read before the output is opened, since afterwards the old mode could already be gone. The
    // fresh path has no file to ask yet, so it takes the mode measured on the probe file.
    const fs::perms mode = path == fresh ? new_mode : fs::status(path).permissions();
    TOutputFile output(path);
    output.ReplaceContent("new content\r\n");
    EXPECT_EQ(ReadFileBytes(path), "new content\r\n");
    if (kPosix) {
      EXPECT_EQ(fs::status(path).permissions(), mode);
    }
  }
  // Two names and no third: a temporary file left beside either output would appear here.
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"existing.lua", "fresh.lua"}));
}

TEST(TOutputFile, ReplacedFileKeepsItsHiddenAndSystemMarks) {
  if (kPosix) GTEST_SKIP() << "hidden and system are attributes of Windows files";
  // The move of a fresh file over the old one used to leave a plain file. (The access list is
  // kept too where the system allows; no test here can see it.)
  const TTempDir dir;
  const std::string existing = dir.Path() + "existing.lua";
  const std::string fresh = dir.Path() + "fresh.lua";
  WriteFileBytes(existing, "old");
  ASSERT_TRUE(testing::MarkHiddenAndSystem(existing));
  for (const std::string& path : {existing, fresh}) {
    SCOPED_TRACE(path);
    TOutputFile output(path);
    output.ReplaceContent("new content\r\n");
    EXPECT_EQ(ReadFileBytes(path), "new content\r\n");
    // Only the file that was marked beforehand may carry the marks; the fresh one must come out
    // without them, so marking each output would fail too.
    EXPECT_EQ(testing::IsHiddenAndSystem(path), path == existing);
  }
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"existing.lua", "fresh.lua"}));
}

TEST(TOutputFile, SymbolicLinkStaysAndItsTargetIsReplaced) {
  if (!kPosix) GTEST_SKIP() << "symbolic links need a privilege on Windows";
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "existing target" : "dangling link");
    const TTempDir dir;
    const std::string target = dir.Path() + "elsewhere/target.lua";
    testing::MakeFolders(dir.Path() + "elsewhere");
    if (target_exists) WriteFileBytes(target, "old");
    // The target is relative, so it resolves against the folder of the link and not against the
    // working folder of the test.
    fs::create_symlink("elsewhere/target.lua", dir.Path() + "IDs.lua");

    TOutputFile output(dir.Path() + "IDs.lua");
    output.ReplaceContent("new");
    EXPECT_TRUE(fs::is_symlink(dir.Path() + "IDs.lua"));
    // read_symlink gives the text stored in the link, so this also fails if the link was made anew
    // with an absolute path to the same target.
    EXPECT_EQ(fs::read_symlink(dir.Path() + "IDs.lua"), "elsewhere/target.lua");
    EXPECT_EQ(ReadFileBytes(target), "new");
    // The target's folder is listed because a replacement of the target may put its temporary file
    // there, not beside the link.
    EXPECT_EQ(Entries(dir.Path() + "elsewhere"), std::vector<std::string>{"target.lua"});
  }
}

TEST(TOutputFile, UnusablePathFailsWithThePathAndTheReason) {
  const TTempDir dir;
  testing::MakeFolders(dir.Path() + "a folder");
  // Two ways to be unusable: the parent folder does not exist, or the path itself is a folder. The
  // constructor has to fail for both, before any content is given.
  for (const std::string& path : {dir.Path() + "missing/IDs.lua", dir.Path() + "a folder"}) {
    SCOPED_TRACE(path);
    try {
      TOutputFile output(path);
      ADD_FAILURE() << "opened";
    } catch (const EInOutError& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("cannot create " + path + ": ")) << message;
      // The prefix check alone would pass with nothing after the colon, so the length shows that
      // some text of the reason follows. The text itself differs between systems and is not
      // compared.
      EXPECT_GT(message.size(), ("cannot create " + path + ": ").size()) << "no reason given";
    }
  }
  // The folder named missing must not have been created on the way to the failure.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"a folder"});
}

TEST(TOutputFile, RefusalOfTheCheckComesBeforeAnythingIsMade) {
  const TTempDir dir;
  testing::MakeFolders(dir.Path() + "elsewhere");
  WriteFileBytes(dir.Path() + "existing.lua", "old");
  WriteFileBytes(dir.Path() + "elsewhere/target.lua", "old");
  if (kPosix) {
    fs::create_symlink("elsewhere/target.lua", dir.Path() + "link.lua");
    fs::create_symlink("elsewhere/none.lua", dir.Path() + "dangling.lua");
  }
  struct TCase {
    std::string FPath;
    std::string FRefused;  // the place the check refuses
    bool FExisting;        // refused with the file's identity
    bool FThroughLink;
  };
  // The refused place of a link is its target, not the link's own name. For link.lua the check
  // must be asked about elsewhere/target.lua with an identity; for dangling.lua about
  // elsewhere/none.lua without one, as no file is there.
  const TCase cases[] = {
      {dir.Path() + "new.lua", dir.Path() + "new.lua", false, false},
      {dir.Path() + "existing.lua", dir.Path() + "existing.lua", true, false},
      {dir.Path() + "link.lua", dir.Path() + "elsewhere/target.lua", true, true},
      {dir.Path() + "dangling.lua", dir.Path() + "elsewhere/none.lua", false, true},
  };
  // Taken once before the loop: since every case is refused, the folders must look the same after
  // each of them.
  const std::vector<std::string> listing = Entries(dir.Path());
  const std::vector<std::string> elsewhere = Entries(dir.Path() + "elsewhere");
  for (const TCase& c : cases) {
    if (c.FThroughLink && !kPosix) continue;  // links need a privilege on Windows
    SCOPED_TRACE(c.FPath);
    // Making or removing an entry updates the modification time of its folder. With that time set
    // a year back, a file that was made and deleted again is noticed, though the listing would
    // look unchanged.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::error_code error;
    fs::last_write_time(dir.Path() + "elsewhere", long_ago, error);
    // Where the folder's time cannot be set, the comparison with long_ago would mean nothing, so
    // it is dropped and the listings alone decide.
    const bool timed = !error;
    // Throws only for the expected pair of place and identity, and lets other questions pass. For
    // existing.lua the first question has no identity and returns; the second has one and is
    // refused. If the expected question is never asked, nothing throws and EXPECT_THROW fails.
    const TOutputPlaceCheck check = [&](const std::string& place, const std::optional<TFileIdentity>& file) {
      // Every name is asked first with no identity, before a file could be made there.
      if (place != c.FRefused || file.has_value() != c.FExisting) return;
      EXPECT_TRUE(!file || *file == FileIdentity(c.FRefused));
      throw EInOutError("refused " + place);
    };
    // Only the constructor runs, without ReplaceContent, so the refusal has to come while the
    // output is being opened.
    EXPECT_THROW(TOutputFile output(c.FPath, check), EInOutError);
    EXPECT_EQ(Entries(dir.Path()), listing);
    EXPECT_EQ(Entries(dir.Path() + "elsewhere"), elsewhere);
    EXPECT_TRUE(!timed || fs::last_write_time(dir.Path() + "elsewhere") == long_ago)
        << "a file came and went";
    EXPECT_EQ(ReadFileBytes(dir.Path() + "elsewhere/target.lua"), "old");
    EXPECT_EQ(ReadFileBytes(dir.Path() + "existing.lua"), "old");
  }
}

/// A game of many towns whose run writes `Out()`, which holds `kPrevious` beforehand.
class TSave : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeGame(Game(), "TOWN_NUMBER_");
    WriteFileBytes(Out(), kPrevious);
  }
  static void MakeGame(const std::string& game, const std::string& prefix) {
    // At about 24 bytes a town, 20000 towns give an output of roughly 480 KB.
    WriteFileBytes(game + "data/types.xml", ManyTowns(prefix, 20000));
    WriteFileBytes(game + kSkillsPath, kEmptySkills);
  }
  /// What a whole run on `game` writes.
  [[nodiscard]] std::string ExpectedOutput(const std::string& game) const {
    // A folder of its own, apart from OutFolder, keeps listings of the latter down to the one
    // output. A second call overwrites this file, which is harmless because the content has been
    // returned as a string.
    const std::string path = FDir.Path() + "expected/IDs.lua";
    testing::MakeFolders(FDir.Path() + "expected");
    const TProcessResult result = RunProcess(TAMBLOR_EXE, {game, path});
    EXPECT_EQ(result.FExitCode, 0) << result.FStderr;
    return ReadFileBytes(path);
  }
  [[nodiscard]] std::string Game() const { return FDir.Path() + "game/"; }
  [[nodiscard]] std::string OutFolder() const { return FDir.Path() + "out/"; }
  [[nodiscard]] std::string Out() const { return OutFolder() + "IDs.lua"; }

  static constexpr const char* kPrevious = "previous content\r\n";
  TTempDir FDir;
};

TEST_F(TSave, FailedWriteLeavesTheOutputAsItWasAndNoNewFile) {
  if (!kPosix) GTEST_SKIP() << kNeedsPosix;
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own files would meet the file size limit";
  // A file size limit of 4 KiB fails the save's writes part way (EFBIG) as a full disk would.
  // The tool itself ignores SIGXFSZ, which would otherwise end it with the new file left.
  const TProcessResult result = RunShell("ulimit -f 8; exec \"$0\" \"$1\" \"$2\"", {Game(), Out()});
  // A signal of 0 with exit code 1 shows that the tool saw the failed write and ended by itself,
  // and was not stopped by the limit.
  EXPECT_EQ(result.FSignal, 0);
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, "");
  EXPECT_EQ(result.FStderr, "tamblor: EInOutError: cannot write " + Out() + ": File too large\n");
  EXPECT_EQ(ReadFileBytes(Out()), kPrevious);
  EXPECT_EQ(Entries(OutFolder()), std::vector<std::string>{"IDs.lua"});
}

TEST_F(TSave, KillAtAnyMomentLeavesTheOldFileOrTheNewWhole) {
  const std::string expected = ExpectedOutput(Game());
  // This run is timed to scale the delays below, so the kills fall at the same shares of a run on
  // slow and fast machines.
  const TProcessResult whole = RunProcess(TAMBLOR_EXE, {Game(), Out()});
  ASSERT_EQ(whole.FExitCode, 0);
  const auto run_ms = std::chrono::duration<double, std::milli>(whole.FElapsed).count();
  // A quarter of the delays spread over the run, the rest near its end, where the save is.
  constexpr int kRuns = 120;
  int old_whole = 0;
  int new_whole = 0;
  for (int i = 0; i < kRuns; ++i) {
    // The first 30 runs go from 0 to about 0.77 of the measured time, the other 90 from 0.7 to
    // about 1.19. Going past 1 allows for runs slower than the measured one and lets some finish
    // before the kill.
    const double share =
        i < kRuns / 4 ? 0.8 * i / (kRuns / 4) : 0.7 + 0.5 * (i - kRuns / 4) / (kRuns - kRuns / 4);
    // The added millisecond keeps the delay above zero for i = 0. With a run of 200 ms, a share of
    // 0.5 gives 101 ms.
    const auto delay = std::chrono::milliseconds(1 + static_cast<int>(share * run_ms));
    WriteFileBytes(Out(), kPrevious);
    const TProcessResult result = RunProcess(TAMBLOR_EXE, {Game(), Out()}, "", delay);
    const std::string now = ReadFileBytes(Out());
    if (now == kPrevious) {
      // The old content is acceptable only if the run was cut short by the delay; one that ended
      // in time must have replaced it.
      ASSERT_TRUE(result.FTimedOut) << "a whole run left the old file";
      ++old_whole;
    } else {
      ASSERT_EQ(now.size(), expected.size()) << "killed after " << delay.count() << " ms";
      // A plain truth check, since ASSERT_EQ would print both contents, hundreds of kilobytes, on
      // failure.
      ASSERT_TRUE(now == expected) << "killed after " << delay.count() << " ms";
      ++new_whole;
    }
  }
  // The two counts are recorded and not asserted, because how many kills land before or after the
  // replacement depends on timing.
  RecordProperty("old_whole", old_whole);
  RecordProperty("new_whole", new_whole);
}

TEST_F(TSave, TwoRunsOnOneOutputLeaveOneWholeOutput) {
  const std::string other_game = FDir.Path() + "other/";
  MakeGame(other_game, "TOWN_OTHER_");
  const std::string ours = ExpectedOutput(Game());
  const std::string theirs = ExpectedOutput(other_game);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    WriteFileBytes(Out(), kPrevious);
    // Three runs of each game at once.
    std::vector<TProcessResult> results(6);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < results.size(); ++i) {
      // The index is captured by value because the loop goes on changing it while the thread
      // starts. The vector already has its full size, so each thread writes its own element and
      // nothing moves.
      runs.emplace_back([&, i] {
        results[i] = RunProcess(TAMBLOR_EXE, {i % 2 ? other_game : Game(), Out()});
      });
    }
    // All threads are joined before results or the output are read; until then both may still be
    // changing.
    for (std::thread& run : runs) run.join();
    for (const TProcessResult& result : results) {
      // Windows opens the output without sharing: a run that finds it open is refused, early
      // (the output-file message) or when its move meets another run's open file.
      if (kPosix || result.FExitCode == 0) {
        EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
      } else {
        EXPECT_EQ(result.FExitCode, 1);
      }
    }
    const std::string now = ReadFileBytes(Out());
    // Either game may win, but a mixture of the two may not. Windows may also keep the previous
    // content, as each run can be refused there.
    ASSERT_TRUE(now == ours || now == theirs || (!kPosix && now == kPrevious))
        << now.size() << " bytes, neither output";
  }
}

TEST_F(TSave, FolderThatTakesNoNewFileGivesTheOutputFileMessage) {
  if (!kPosix) GTEST_SKIP() << kNeedsPosix;
  // The file may be written but not replaced. Root may write any folder, so it runs the tool
  // as "nobody" from a copy it can reach.
  fs::permissions(FDir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(TAMBLOR_EXE, FDir.Path() + "tamblor");
  // Mode 0555: the folder can be listed and entered, but no entry can be made or renamed in it.
  fs::permissions(OutFolder(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  const TProcessResult result = RunShell(
      "if [ \"$(id -u)\" != 0 ]; then exec \"$1tamblor\" \"$2\" \"$3\"; fi\n"
      "command -v setpriv >/dev/null || exit 77\n"
      "chown 65534 \"$3\" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$1tamblor\" \"$2\" "
      "\"$3\"",
      {FDir.Path(), Game(), Out()});
  // The script itself exits with 77 when setpriv is absent; 126 is the shell's code for a program
  // that was found but could not be executed. Neither says anything about the save, so both skip.
  if (result.FExitCode == 77) GTEST_SKIP() << "running as root without setpriv to become another user";
  if (result.FExitCode == 126) GTEST_SKIP() << "the temporary folder does not let programs run";
  EXPECT_EQ(result.FExitCode, 1) << result.FStderr;
  EXPECT_EQ(result.FStdout, kOutputFileMessage);
  EXPECT_EQ(ReadFileBytes(Out()), kPrevious);
  EXPECT_EQ(Entries(OutFolder()), std::vector<std::string>{"IDs.lua"});
}

TEST_F(TSave, DevicesAndPipesAreWrittenStraight) {
  if (!kPosix) GTEST_SKIP() << kNeedsPosix;
  const std::string expected = ExpectedOutput(Game());
  struct TCase {
    const char* FName;
    const char* FScript;  // $0 the tool, $1 the game, $2 a scratch folder
    int FExitCode;
    std::string FStdout;
    std::string FStderr;
  };
  // Opening a named pipe for writing waits for a reader, so cat starts in the background first;
  // the -p test then fails the case if a plain file replaced the pipe. A pipeline reports the
  // status of its last command, so the one-byte case keeps the tool's exit code in a file.
  const TCase cases[] = {
      {"/dev/stdout into a pipe", "\"$0\" \"$1\" /dev/stdout | cat", 0, expected, ""},
      {"/dev/null", "exec \"$0\" \"$1\" /dev/null", 0, "", ""},
      {"a named pipe",
       "mkfifo \"$2f\" && { cat \"$2f\" & \"$0\" \"$1\" \"$2f\"; x=$?; wait; [ -p \"$2f\" ] && exit $x; }", 0,
       expected, ""},
      {"a reader that goes after one byte",
       "{ \"$0\" \"$1\" /dev/stdout; echo $? >\"$2code\"; } | head -c1; exit \"$(cat \"$2code\")\"", 1,
       expected.substr(0, 1), "tamblor: EInOutError: cannot write /dev/stdout: Broken pipe\n"},
      {"/dev/full", "exec \"$0\" \"$1\" /dev/full", 1, "",
       "tamblor: EInOutError: cannot write /dev/full: No space left on device\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const TTempDir scratch;
    const TProcessResult result = RunShell(c.FScript, {Game(), scratch.Path()});
    EXPECT_EQ(result.FExitCode, c.FExitCode);
    EXPECT_TRUE(result.FStdout == c.FStdout) << result.FStdout.size() << " bytes on standard output";
    EXPECT_EQ(result.FStderr, c.FStderr);
  }
}

TEST(TSaveGameFiles, OutputNamingAGameFileGivesTheOutputFileMessage) {
  const TTempDir dir;
  const std::string game = dir.Path() + "game/";
  WriteFileBytes(game + "data/types.xml", ManyTowns("TOWN_", 1));
  testing::TZipSpec skills;
  skills.FEntries.push_back({.FName = "GameMechanics/RefTables/Skills.xdb", .FData = kEmptySkills});
  testing::WriteZip(game + "data/x.pak", skills);
  testing::TZipSpec other;
  other.FEntries.push_back({.FName = "readme.txt", .FData = "not read"});
  // An archive with nothing the run needs: its place in the data folder alone must be enough to
  // refuse it as an output.
  testing::WriteZip(game + "data/other.pak", other);
  WriteFileBytes(game + "dataa1/types.xml", ManyTowns("TOWN_ADDON_", 1));
  // With this folder present, the SKILLS.xdb case cannot pass merely because its parent is
  // missing.
  testing::MakeFolders(game + "data/GameMechanics/RefTables");
  if (kPosix) {
    fs::create_symlink(game + "data/types.xml", dir.Path() + "types-link.lua");
    fs::create_symlink(game + "data/x.pak", dir.Path() + "pak-link.lua");
    // A hard link has no target path to follow, so its name does not lead to the archive; only the
    // identity of the file does.
    fs::create_hard_link(game + "data/x.pak", dir.Path() + "pak-hard-link.lua");
  }
  const std::vector<std::string> game_files = {"data/types.xml", "data/x.pak", "data/other.pak",
                                               "dataa1/types.xml"};
  std::vector<std::string> before;
  for (const std::string& file : game_files) before.push_back(ReadFileBytes(game + file));

  struct TCase {
    std::vector<std::string> FArgs;
    bool FThroughLink;
    bool FNew = false;  // no file there yet: a new one would be read by the next run
  };
  // NEW.Pak and SKILLS.xdb vary the letter case: a new name counts as a game file even when its
  // case differs from the usual one.
  const TCase cases[] = {
      {{game, game + "data/types.xml"}, false},
      {{game, game + "data/x.pak"}, false},
      {{game, game + "data/other.pak"}, false},
      {{"-a1", game, game + "dataa1/types.xml"}, false},
      {{"-a1", game, game + "data/x.pak"}, false},
      {{game, dir.Path() + "types-link.lua"}, true},
      {{game, dir.Path() + "pak-link.lua"}, true},
      {{game, dir.Path() + "pak-hard-link.lua"}, true},
      {{game, game + "data/new.pak"}, false, true},
      {{"-a1", game, game + "dataa1/NEW.Pak"}, false, true},
      {{game, game + "data/GameMechanics/RefTables/SKILLS.xdb"}, false, true},
  };
  for (const TCase& c : cases) {
    if (c.FThroughLink && !kPosix) continue;  // links need a privilege on Windows
    SCOPED_TRACE(c.FArgs.back());
    const TProcessResult result = RunProcess(TAMBLOR_EXE, c.FArgs);
    EXPECT_EQ(result.FExitCode, 1);
    EXPECT_EQ(result.FStdout, kOutputFileMessage);
    // Each case compares all the game files, not just the one named as output, so damage to a
    // neighbour shows as well.
    for (size_t i = 0; i < game_files.size(); ++i) {
      EXPECT_TRUE(ReadFileBytes(game + game_files[i]) == before[i]) << game_files[i] << " changed";
    }
    if (c.FNew) {
      EXPECT_FALSE(fs::exists(c.FArgs.back())) << "a file was made in the game's folder";
    }
  }
}

}  // namespace
}  // namespace tamblor
