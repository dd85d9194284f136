// The names the game's file system takes for an extension.
#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestPlatform.h"

namespace tamblor {
namespace {

TEST(HasExtension, EndsInTheExtensionApartFromWindows1251LetterCase) {
  struct TCase {
    const char* FName;
    const char* FExtension;
    bool FExpected;
  };
  // "\xCF\xC0\xCA" and "\xEF\xE0\xEA" are an upper-case and a lower-case word in Windows-1251.
  const TCase cases[] = {
      {"data.pak", ".pak", true},
      {"UPPER.PAK", ".pak", true},
      {"Mixed.PaK", ".pak", true},
      {".pak", ".pak", true},
      {"pak", ".pak", false},
      {"datapak", ".pak", false},
      {"backup.pak.bak", ".pak", false},
      {"data.pa", ".pak", false},
      {"data.pakk", ".pak", false},
      {"", ".pak", false},
      {"data.\xCF\xC0\xCA", ".\xEF\xE0\xEA", true},
      {"data.\xEF\xE0\xEA", ".\xCF\xC0\xCA", true},
      {"data.\xCF\xC0\xCA", ".pak", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(HasExtension(c.FName, c.FExtension), c.FExpected);
  }
}

TEST(ListFolder, OrdersNamesAsNtfsDoes) {
  // NTFS orders a folder by the UTF-16 units of its names upper-cased; the POSIX listing sorts
  // to match. On Windows the system lists, and this table is checked against it. Names equal
  // after upper-casing, and names that are not UTF-8, exist only on POSIX.
  struct TCase {
    const char* FName;
    std::vector<std::string> FOrder;
    bool FPosixOnly = false;
  };
  const TCase cases[] = {
      {"ASCII", {"A.pak", "b.pak", "C.PAK", "c1.pak", "_.pak"}},
      {"Cyrillic, Ё before А", {"ё.pak", "а.pak", "Б.pak"}},
      {"Latin by the upper case", {"z.pak", "é.pak", "Ā.pak", "ÿ.pak"}},
      // wine's listing leaves ς as it is, and so puts it after Τ.
      {"final sigma as Σ", {"ς.pak", "Τ.pak"}, true},
      {"beyond the BMP by its surrogates", {"游.pak", "😀.pak", "Ａ.pak"}},
      {"equal upper case, then the bytes", {"É.pak", "é.pak", "Σ.pak", "ς.pak"}, true},
      {"a byte that is not UTF-8 as U+DCFF", {"游.pak", "\xFF.pak", "Ａ.pak"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    if (c.FPosixOnly && !testing::kPosix) continue;
    const testing::TTempDir dir;
    // Made in the reverse order, so that an order of creation shows.
    for (auto name = c.FOrder.rbegin(); name != c.FOrder.rend(); ++name) {
      testing::WriteFileBytes(dir.Path() + *name, "x");
      ASSERT_TRUE(FileExists(dir.Path() + *name)) << *name;
    }
    EXPECT_EQ(ListFolder(dir.Path(), ".pak"), c.FOrder);
  }
}

TEST(ListFolder, ANameWithALoneSurrogateOpensAgain) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX names are bytes; only UTF-16 names hold lone surrogates";
#else
  const testing::TTempDir dir;
  const std::filesystem::path made = testing::FsPath(dir.Path()) / std::wstring(L"\xD800x.pak");
  std::ofstream(made) << "x";
  if (!std::filesystem::exists(made)) GTEST_SKIP() << "the file system refuses a lone surrogate in a name";
  const std::vector<std::string> names = ListFolder(dir.Path(), ".pak");
  ASSERT_EQ(names, std::vector<std::string>{"\xED\xA0\x80x.pak"});
  EXPECT_TRUE(FileExists(dir.Path() + names[0]));
  EXPECT_EQ(ReadWholeFile(dir.Path() + names[0]), "x");
#endif
}

}  // namespace
}  // namespace tamblor
