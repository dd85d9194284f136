#include "VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace tamblor {
namespace {

TEST(VisibleText, ShowsWhatCouldHideOrMoveTextAsEscapes) {
  struct TCase {
    const char* FName;
    std::string FText;
    std::string FShown;
  };
  const TCase cases[] = {
      {"plain, Cyrillic, a character outside the BMP and backslashes stay",
       "C:\\Игры\\a b\xF0\x9F\x98\x80.pak", "C:\\Игры\\a b\xF0\x9F\x98\x80.pak"},
      {"C0 controls and DEL", "a\nb\x1B[2K\x7F", "a\\x0Ab\\x1B[2K\\x7F"},
      {"a C1 control (CSI) as UTF-8",
       "x\xC2\x9B"
       "2Ky",
       "x\\u{009B}2Ky"},
      {"the first and last C1 controls", "\xC2\x80\xC2\x9F", "\\u{0080}\\u{009F}"},
      {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u{2028}\\u{2029}"},
      {"bidirectional overrides, isolates and marks",
       "\xE2\x80\xAEkap.exe\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       "\\u{202E}kap.exe\\u{202A}\\u{2066}\\u{2069}\\u{200E}\\u{200F}\\u{061C}"},
      {"neighbours of the marks stay", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5",
       "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5"},
      {"a lone byte 0x9B, 0xFF and 0xC0", "a\x9B\xFF\xC0z", "a\\x9B\\xFF\\xC0z"},
      {"a sequence cut short, at the end and before ASCII",
       "\xE2\x80"
       "a\xD0",
       "\\xE2\\x80a\\xD0"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"lone surrogates in three bytes", "\xED\xB2\x80-\xED\xA0\x80", "\\u{DC80}-\\u{D800}"},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(VisibleText(c.FText), c.FShown);
  }
}

}  // namespace
}  // namespace tamblor
