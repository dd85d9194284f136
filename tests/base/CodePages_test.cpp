/*
 * Checks the conversions between UTF-8, Windows-1251 and CP866, and the two comparisons that
 * ignore letter case. Expected bytes are spelled as hex escapes, so a wrong mapping shows as a
 * differing byte. A character the target page lacks becomes a question mark, so such a text cannot
 * be converted back.
 */
#include "CodePages.h"

#include <gtest/gtest.h>

namespace tamblor {
namespace {

TEST(CodePages, Utf8AndWindows1251RoundTripCyrillic) {
  const std::string utf8 = "Орвенгард, ёЁ №";
  const AnsiString ansi = Utf8ToAnsi(utf8);
  EXPECT_EQ(ansi, "\xCE\xF0\xE2\xE5\xED\xE3\xE0\xF0\xE4, \xB8\xA8 \xB9");
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
}

TEST(CodePages, CharactersWindows1251LacksBecomeQuestionMarks) {
  // The literal is split because a hex escape takes in all hex digits that follow, and an
  // adjoining b would count as one.
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\x80"
                       "b"),
            "a?b");                                    // a CJK character
  EXPECT_EQ(Utf8ToAnsi("x\xF0\x9F\x98\x80y"), "x?y");  // outside the BMP
  EXPECT_EQ(Utf8ToAnsi("\xC3"), "?");                  // cut short
  EXPECT_EQ(Utf8ToAnsi("\xFF\xFE"), "??");             // never valid
}

TEST(CodePages, OemNamesConvertToAnsi) {
  // "Мир" in CP866, and a box-drawing character Windows-1251 lacks.
  EXPECT_EQ(Cp866ToAnsi("\x8C\xA8\xE0"), "\xCC\xE8\xF0");
  EXPECT_EQ(Cp866ToAnsi("a\xC4"
                        "b"),
            "a?b");
  EXPECT_EQ(AnsiToCp866("\xCC\xE8\xF0"), "\x8C\xA8\xE0");
}

TEST(CodePages, SameTextIgnoresCaseOfLatinAndCyrillicLetters) {
  EXPECT_TRUE(AnsiSameText("-A1", "-a1"));
  EXPECT_TRUE(AnsiSameText(Utf8ToAnsi("ТипГорода"), Utf8ToAnsi("типгорода")));
  EXPECT_TRUE(AnsiSameText(Utf8ToAnsi("ЁЖЇҐ"), Utf8ToAnsi("ёжїґ")));
  EXPECT_FALSE(AnsiSameText("TownType", "TownTypes"));
  EXPECT_FALSE(AnsiSameText("a", "b"));
  EXPECT_TRUE(AsciiSameText("Types.XML", "types.xml"));
  // Latin letters alone are folded here: the two Cyrillic letters, bytes C6 and E6, stay
  // different.
  EXPECT_FALSE(AsciiSameText(Utf8ToAnsi("Ж"), Utf8ToAnsi("ж")));
}

}  // namespace
}  // namespace tamblor
