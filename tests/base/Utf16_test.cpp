/*
 * Checks the conversions between UTF-16 and UTF-8 and the decoder of single characters. A lone
 * surrogate is carried as a three-byte sequence, so UTF-16 text that is not well formed also
 * survives the round trip. Bytes that are not UTF-8 become replacement characters instead of
 * stopping the conversion.
 */
#include "Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace tamblor {
namespace {

TEST(Utf16ToUtf8, EveryUnitSequenceComesBackWhole) {
  struct TCase {
    const char* FName;
    std::u16string FUtf16;
    std::string FUtf8;
  };
  // A pair is joined before it is encoded: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600, bytes F0 9F 98 80. In the reverse order the units form no pair and take three bytes
  // each.
  const TCase cases[] = {
      {"ASCII", u"IDs.lua", "IDs.lua"},
      {"Latin, Cyrillic, CJK", u"Größe Игры 游戏",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xD0\x98\xD0\xB3\xD1\x80\xD1\x8B \xE6\xB8\xB8\xE6\x88\x8F"},
      {"a lone high surrogate",
       u"a\xD83D"
       "b",
       "a\xED\xA0\xBD"
       "b"},
      {"a lone low surrogate", u"a\xDC80", "a\xED\xB2\x80"},
      {"a pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"a low before a high is two lone ones", u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
      {"U+FFFF", u"\xFFFF", "\xEF\xBF\xBF"},
      {"U+0000 inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(Utf16ToUtf8(c.FUtf16), c.FUtf8);
    EXPECT_EQ(Utf8ToUtf16(c.FUtf8), c.FUtf16);
  }
}

TEST(Utf8ToUtf16, WhatIsNotUtf8BecomesTheReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\xFFFD"
            "b");
  // Each refused byte gives its own replacement character, so two bytes give two.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // overlong '/'
  EXPECT_EQ(Utf8ToUtf16("\xE6\xB8"), u"\xFFFD\xFFFD");  // cut short
}

TEST(DecodeUtf8At, StrictRefusesWhatUtf8IsNot) {
  struct TCase {
    const char* FName;
    std::string FBytes;
    TSurrogates FSurrogates;
    std::optional<char32_t> FCode;
    std::size_t FNext;
  };
  // A refusal moves the position by one byte, whatever length the first byte announced, so
  // decoding resumes at the very next byte.
  const TCase cases[] = {
      {"ASCII", "z", TSurrogates::Refused, U'z', 1},
      {"two bytes", "\xC3\xA9", TSurrogates::Refused, U'\u00E9', 2},
      {"four bytes", "\xF4\x8F\xBF\xBF", TSurrogates::Refused, U'\U0010FFFF', 4},
      {"past U+10FFFF", "\xF4\x90\x80\x80", TSurrogates::Refused, std::nullopt, 1},
      {"overlong two bytes", "\xC1\xBF", TSurrogates::Refused, std::nullopt, 1},
      {"overlong three bytes", "\xE0\x80\xAF", TSurrogates::Refused, std::nullopt, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", TSurrogates::Refused, std::nullopt, 1},
      {"a surrogate refused", "\xED\xA0\x80", TSurrogates::Refused, std::nullopt, 1},
      {"a surrogate taken", "\xED\xA0\x80", TSurrogates::Taken, U'\xD800', 3},
      {"a continuation byte alone", "\x80", TSurrogates::Taken, std::nullopt, 1},
      {"cut short", "\xE6\xB8", TSurrogates::Taken, std::nullopt, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // The position is read as the start and then overwritten with the place to go on from.
    std::size_t pos = 0;
    EXPECT_EQ(DecodeUtf8At(c.FBytes, pos, c.FSurrogates), c.FCode);
    EXPECT_EQ(pos, c.FNext);
  }
}

}  // namespace
}  // namespace tamblor
