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
  const std::string game = dir.Path() + "game/";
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
    std::replace(path.begin(), path.end(), '/', PathSeparator());
    EXPECT_EQ(IsSearchedPlace(game, path), c.FSearched);
    // The game folder given without its separator names the same places.
    EXPECT_EQ(IsSearchedPlace(game.substr(0, game.size() - 1), path), c.FSearched);
  }

  std::vector<std::string> expected = {game + "dataa1/GameMechanics/RefTables/Skills.xdb",
                                       game + "dataa1/dataa1.pak", game + "data/types.xml"};
  if (kPosix) {
    expected.push_back(game + "DATAA1/gamemechanics/RefTables/skills.xdb");
    expected.push_back(game + "Data/data.pak");
  }
  std::vector<std::string> files = SearchedFiles(game);
  for (std::string& file : files) std::replace(file.begin(), file.end(), PathSeparator(), '/');
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
}

TEST(SearchedPlaces, CaseSpellingsAreTheEntriesEqualButForAsciiCaseInByteOrder) {
  const testing::TTempDir dir;
  testing::MakeFolders(dir.Path() + "data");
  testing::WriteFileBytes(dir.Path() + "datas", "");
  if (kPosix) {
    testing::WriteFileBytes(dir.Path() + "dAta", "");
    testing::MakeFolders(dir.Path() + "DATA");
  }
  EXPECT_EQ(CaseSpellings(dir.Path() + "missing/", "data"),
            kPosix ? std::vector<std::string>{} : std::vector<std::string>{"data"});
  EXPECT_EQ(CaseSpellings(dir.Path(), "data"),
            kPosix ? std::vector<std::string>({"DATA", "dAta", "data"}) : std::vector<std::string>{"data"});
}

}  // namespace
}  // namespace tamblor
