// The names the game's file system takes for an extension.
#include "Files.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tamblor
