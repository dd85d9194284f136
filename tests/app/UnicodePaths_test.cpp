// Game folders, archives and outputs named in several scripts, run as a user runs the tool: on
// Windows the suite runs these under a Russian, a German and a Chinese system, and every one of
// them must write what Linux writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "Process.h"
#include "TestFiles.h"
#include "TestPlatform.h"

namespace tamblor {
namespace {

using testing::FsPath;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::WriteFileBytes;

const std::string kSep(1, PathSeparator());

std::string ExpectedFile(const std::string& name) {
  return ReadFileBytes(std::string(TAMBLOR_SOURCE_DIR) + "/tests/expected/" + name);
}

// Whether `folder` lists an entry of exactly the name `name` (UTF-8), as the system stores it.
bool ListsEntry(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
    const std::u8string stored = entry.path().filename().u8string();
    if (std::string(stored.begin(), stored.end()) == name) return true;
  }
  return false;
}

class TUnicodePaths : public ::testing::Test {
 protected:
  // The sample game copied to `name` below the scratch folder, file times and all, through the
  // UTF-8 paths of the test support; the path, ending in the separator.
  std::string CopySampleGame(const std::string& name) {
    const std::filesystem::path from = FsPath(TAMBLOR_SAMPLE_GAME);
    const std::filesystem::path to = FsPath(FDir.Path() + name);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
      if (!entry.is_regular_file()) continue;
      const std::u8string relative = std::filesystem::relative(entry.path(), from).u8string();
      const std::u8string original = entry.path().u8string();
      testing::SetModificationTime(
          FDir.Path() + name + kSep + std::string(relative.begin(), relative.end()),
          testing::ModificationSeconds(std::string(original.begin(), original.end())));
    }
    return FDir.Path() + name + kSep;
  }

  testing::TTempDir FDir;
};

TEST(TUnicodePathsLeg, RunsOnTheSystemItAsksFor) {
  // The Windows leg names the ANSI code page each run is meant for: wine falls back to an
  // English system, silently, where the locale is missing.
  const char* wanted = std::getenv("TAMBLOR_EXPECT_ANSI_CODE_PAGE");
  if (wanted == nullptr) GTEST_SKIP() << "no code page asked for (TAMBLOR_EXPECT_ANSI_CODE_PAGE)";
  EXPECT_EQ(std::to_string(testing::SystemCodePages().first), wanted);
}

TEST_F(TUnicodePaths, EveryFolderAndOutputNameWritesTheSameFile) {
  // 乗 is 81 5C in GBK: a backslash byte inside a character.
  for (const std::string name : {"Größe", "Jeux été", "Игры", "游戏", "乗り物"}) {
    SCOPED_TRACE(name);
    const std::string game = CopySampleGame(name);
    ASSERT_TRUE(ListsEntry(FDir.Path(), name));
    ASSERT_TRUE(FolderExists(game));
    for (const bool add_on : {false, true}) {
      SCOPED_TRACE(add_on ? "-a1" : "base game");
      const std::string output = FDir.Path() + (add_on ? "Addon." : "IDs-") + name + ".lua";
      const TProcessResult result =
          RunProcess(TAMBLOR_EXE, add_on ? std::vector<std::string>{"-a1", game, output}
                                         : std::vector<std::string>{game, output});
      EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
      EXPECT_EQ(result.FStdout, "");
      EXPECT_EQ(result.FStderr, "");
      ASSERT_TRUE(ListsEntry(FDir.Path(), (add_on ? "Addon." : "IDs-") + name + ".lua"));
      EXPECT_EQ(ReadFileBytes(output), ExpectedFile(add_on ? "sample-Addon.IDs.lua" : "sample-IDs.lua"));
    }
  }
}

TEST_F(TUnicodePaths, AnArchiveNamedInCyrillicTakesPartInTheSearch) {
  // A name the system's code page may lack (a German or Chinese one lacks Cyrillic) is listed
  // and opened all the same; standard error names it in UTF-8.
  const std::string game = CopySampleGame("游戏");
  const std::string data = game + "data" + kSep;
  const std::string patch = data + "патч.pak";
  const std::string output = FDir.Path() + "Игры.lua";
  const int64_t newer = testing::ModificationSeconds(data + "data.pak") + 86400;

  WriteFileBytes(patch, ReadFileBytes(data + "data.pak"));
  testing::SetModificationTime(patch, newer);
  ASSERT_TRUE(ListsEntry(data, "патч.pak"));
  TProcessResult result = RunProcess(TAMBLOR_EXE, {"-v", game, output});
  EXPECT_EQ(result.FExitCode, 0) << result.FStderr;
  EXPECT_EQ(result.FStdout, "");
  EXPECT_NE(result.FStderr.find("tamblor: types.xml: read from " + patch + " (entry types.xml, "),
            std::string::npos)
      << result.FStderr;
  EXPECT_EQ(ReadFileBytes(output), ExpectedFile("sample-IDs.lua"));

  WriteFileBytes(patch, "not an archive");
  testing::SetModificationTime(patch, newer);
  result = RunProcess(TAMBLOR_EXE, {"-v", game, output});
  EXPECT_EQ(result.FExitCode, 0) << result.FStderr;
  const std::string skipped = "tamblor: warning: types.xml: skipped " + patch +
                              ": not a ZIP archive: no end of central directory record\n";
  EXPECT_EQ(result.FStderr.substr(0, skipped.size()), skipped) << result.FStderr;
  EXPECT_NE(result.FStderr.find("tamblor: types.xml: read from " + data + "data.pak (entry types.xml, "),
            std::string::npos)
      << result.FStderr;
  EXPECT_EQ(ReadFileBytes(output), ExpectedFile("sample-IDs.lua"));
}

}  // namespace
}  // namespace tamblor
