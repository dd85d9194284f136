/*
 * Checks how a command line is split into words. Quotes group text and are dropped, a backslash is
 * an ordinary character, and outside quotes tabs and the control bytes tried here separate words
 * as spaces do. One table pairs command lines with the words they must give.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblor {
namespace {

TEST(SplitCommandLine, QuotesGroupAndAreDroppedBackslashesAreOrdinary) {
  struct TCase {
    const char* FCommandLine;
    std::vector<std::string> FWords;
  };
  // A quote does not end a word: a"b"c joins to abc. A pair of quotes standing alone still gives
  // an empty word, whereas a line of blanks gives no words at all.
  const TCase cases[] = {
      // What a shell's completion writes for a folder: the closing quote after a backslash.
      {R"(Tamblor.exe "X:\GAMES\Kestrava\" IDs.lua)", {"Tamblor.exe", R"(X:\GAMES\Kestrava\)", "IDs.lua"}},
      {R"("C:\Program Files\Tamblor.exe" -a1 "X:\My Games\Kestrava" "Addon IDs.lua")",
       {R"(C:\Program Files\Tamblor.exe)", "-a1", R"(X:\My Games\Kestrava)", "Addon IDs.lua"}},
      {R"(t.exe "")", {"t.exe", ""}},
      {R"(t.exe "" out.lua)", {"t.exe", "", "out.lua"}},
      {R"(t.exe X:\"My Games"\Kestrava out.lua)", {"t.exe", R"(X:\My Games\Kestrava)", "out.lua"}},
      {R"(t.exe a"b"c a""b)", {"t.exe", "abc", "ab"}},
      {R"(t.exe \"a b\")", {"t.exe", R"(\a b\)"}},
      {"t.exe\tgame\t\tout.lua", {"t.exe", "game", "out.lua"}},
      {"t.exe \"tab\tinside\"", {"t.exe", "tab\tinside"}},
      {"t.exe game out.lua   ", {"t.exe", "game", "out.lua"}},
      {"  t.exe  game", {"t.exe", "game"}},
      {"t.exe\x01game\x1Fout", {"t.exe", "game", "out"}},
      {"t.exe \"unclosed quote runs on", {"t.exe", "unclosed quote runs on"}},
      {"t.exe \xC8\xE3\xF0\xE0 \xE2\xFB\xE2\xEE\xE4.lua",
       {"t.exe", "\xC8\xE3\xF0\xE0", "\xE2\xFB\xE2\xEE\xE4.lua"}},
      {"", {}},
      {"   ", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FCommandLine);
    EXPECT_EQ(SplitCommandLine(c.FCommandLine), c.FWords);
  }
}

}  // namespace
}  // namespace tamblor
