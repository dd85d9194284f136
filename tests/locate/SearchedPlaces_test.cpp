/*
 * Checks how game files are found when names may differ in letter case: which places below a game
 * folder count as searched, and which spelling a path resolves to when a folder holds several. The
 * tests work on real temporary folders, and what needs two such spellings side by side runs on
 * POSIX alone. IsSearchedPlace also answers for files that do not exist yet, while SearchedFiles
 * lists those present, so the first test holds both against one tree.
 */
#include "SearchedPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files.h"
#include "TestFiles.h"
#include "TestPlatform.h"

namespace tamblor {
namespace {

using testing::kPosix;

TEST(SearchedPlaces, EveryPlaceEitherSearchCouldReadIsGuardedWhateverTheSwitch) {
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game" + PathSeparator();
  testing::WriteFileBytes(game + "data/types.xml", "t");
  testing::WriteFileBytes(game + "dataa1/dataa1.pak", "p");
  testing::WriteFileBytes(game + "dataa1/GameMechanics/RefTables/Skills.xdb", "s");
  testing::MakeFolders(game + "other");
  if (kPosix) {
    // A mod's folders beside the game's, spelt otherwise: a search may read any of them.
    testing::WriteFileBytes(game + "Data/data.pak", "p");
    testing::WriteFileBytes(game + "DATAA1/gamemechanics/RefTables/skills.xdb", "s");
  }
  struct TCase {
    const char* FPath;  // below the game folder
    bool FSearched;
    bool FPosix = false;  // needs names that differ only in case
  };
  // The folder must exist but the file need not: data/new.pak counts although nothing has made it,
  // whereas Skills.xdb counts below dataa1, which has GameMechanics/RefTables, and not below data,
  // which lacks it. Names are matched whole, so types.xml.lua does not pass for types.xml, and a
  // pak counts directly in a data folder but not deeper.
  const TCase cases[] = {
      {"data/types.xml", true},
      {"data/TYPES.XML", true},
      {"data/new.pak", true},
      {"data/new.PAK", true},
      {"data/GameMechanics/RefTables/Skills.xdb", false},  // no such folder: nothing to make there
      {"data/types.xml.lua", false},
      {"data/Skills.xdb", false},
      {"dataa1/dataa1.pak", true},
      {"dataa1/new.pak", true},
      {"dataa1/types.xml", true},
      {"dataa1/GameMechanics/RefTables/Skills.xdb", true},
      {"dataa1/GameMechanics/RefTables/other.xdb", false},
      {"dataa1/GameMechanics/new.pak", false},
      {"other/new.pak", false},
      {"new.pak", false},
      {"types.xml", false},
      {"Data/data.pak", true, true},
      {"Data/types.xml", true, true},
      {"DATAA1/gamemechanics/RefTables/Skills.xdb", true, true},
      {"DATAA1/new.pak", true, true},
  };
  for (const TCase& c : cases) {
    if (c.FPosix && !kPosix) continue;
    SCOPED_TRACE(c.FPath);
    std::string path = game + c.FPath;
    // Cases are written with a slash, but the function is given the platform's own separator.
    std::replace(path.begin(), path.end(), '/', PathSeparator());
    EXPECT_EQ(IsSearchedPlace(game, path), c.FSearched);
    // The game folder given without its separator names the same places.
    EXPECT_EQ(IsSearchedPlace(game.substr(0, game.size() - 1), path), c.FSearched);
  }

  // Only files written above belong here; new.pak is a searched place but no file.
  std::vector<std::string> expected = {game + "dataa1/GameMechanics/RefTables/Skills.xdb",
                                       game + "dataa1/dataa1.pak", game + "data/types.xml"};
  if (kPosix) {
    expected.push_back(game + "DATAA1/gamemechanics/RefTables/skills.xdb");
    expected.push_back(game + "Data/data.pak");
  }
  std::vector<std::string> files = SearchedFiles(game);
  // Neither the order nor the kind of slash is under test, so both lists are brought to one form
  // before they are compared.
  for (std::vector<std::string>* list : {&files, &expected}) {
    for (std::string& file : *list) std::replace(file.begin(), file.end(), '\\', '/');
  }
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
}

TEST(JoinSearchedPath, TheExactSpellingElseTheFirstInByteOrderAndEachClashNamed) {
  if (!kPosix) GTEST_SKIP() << "one folder holds names that differ only in case on POSIX alone";
  struct TCase {
    const char* FName;
    std::vector<std::string> FFolders;  // below the folder
    std::vector<std::string> FFiles;
    // May use backslashes, as the last case does; they part folders on POSIX too.
    std::string FRelative;
    std::string FPath;  // below the folder
    std::vector<std::string> FClashes;
  };
  // With Data and DATA but no data, DATA is used because the byte of A (65) comes before that of a
  // (97). When nothing matches, the path keeps the spelling asked for. In the last case each step
  // chooses for itself: GameMechanics is there exactly, while Skills.xdb is not, so SKILLS.XDB
  // wins by byte order, and each folder reports its own clash.
  const TCase cases[] = {
      {"one spelling", {"Data"}, {}, "data", "Data", {}},
      {"none", {"other"}, {}, "data", "data", {}},
      {"Data and data", {"Data", "data"}, {}, "data", "data", {" holds Data, data; only data is used"}},
      {"DATA and Data, no exact spelling",
       {"Data", "DATA"},
       {},
       "data",
       "DATA",
       {" holds DATA, Data; only DATA is used"}},
      {"a file data beside a folder Data",
       {"Data"},
       {"data"},
       "data",
       "data",
       {" holds Data, data; only data is used"}},
      {"types.xml and TYPES.XML",
       {},
       {"types.xml", "TYPES.XML"},
       "types.xml",
       "types.xml",
       {" holds TYPES.XML, types.xml; only types.xml is used"}},
      {"a clash on the way and at the end",
       {"gamemechanics/RefTables", "GameMechanics/RefTables"},
       {"GameMechanics/RefTables/skills.xdb", "GameMechanics/RefTables/SKILLS.XDB"},
       "GameMechanics\\RefTables\\Skills.xdb",
       "GameMechanics/RefTables/SKILLS.XDB",
       {" holds GameMechanics, gamemechanics; only GameMechanics is used",
        "GameMechanics/RefTables/ holds SKILLS.XDB, skills.xdb; only SKILLS.XDB is used"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // Each case has its own folder and listings, so names left by one cannot appear as a clash in
    // another.
    const testing::TTempDir dir;
    for (const std::string& folder : c.FFolders) testing::MakeFolders(dir.Path() + folder);
    for (const std::string& file : c.FFiles) testing::WriteFileBytes(dir.Path() + file, "");
    TFolderListings listings;
    std::vector<std::string> clashes;
    EXPECT_EQ(JoinSearchedPath(listings, dir.Path(), c.FRelative, &clashes), dir.Path() + c.FPath);
    std::vector<std::string> expected;
    // A clash text starts with the folder's path, so an entry beginning with a space speaks of the
    // temporary folder itself.
    for (const std::string& clash : c.FClashes) expected.push_back(dir.Path() + clash);
    EXPECT_EQ(clashes, expected);
  }
}

}  // namespace
}  // namespace tamblor
