#include "XmlEncodings.h"

#include <gtest/gtest.h>

#include <string>

#include "CodePages.h"
#include "Errors.h"
#include "TestDocuments.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

// The root element's text, in Windows-1251, of a document declared in `encoding`.
std::string RootText(const std::string& encoding, const std::string& body) {
  return testing::LoadTestDocument("<?xml version='1.0' encoding='" + encoding + "'?>\n<a>" + body + "</a>")
      ->DocumentElement()
      .Text();
}

// Every byte from 0x80 up, but those left out.
std::string UpperHalf(const std::string& left_out = "") {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (left_out.find(static_cast<char>(b)) == std::string::npos) bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(XmlEncodings, EveryNameDecodesWithTheToolsTables) {
  struct TCase {
    const char* FEncoding;
    std::string FBody;
    std::string FExpected;  // Windows-1251
  };
  const std::string all_1251 = UpperHalf("\x98");
  const std::string all_866 = UpperHalf();
  const TCase cases[] = {
      // "Жар №" in each code page.
      {"windows-1251", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"WINDOWS-1251", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"cp1251", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"x-cp1251", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"csWindows1251", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"ms-cyrl", "\xC6\xE0\xF0 \xB9", "\xC6\xE0\xF0 \xB9"},
      {"IBM866", "\x86\xA0\xE0 \xFC", "\xC6\xE0\xF0 \xB9"},
      {"cp866", "\x86\xA0\xE0 \xFC", "\xC6\xE0\xF0 \xB9"},
      {"csIBM866", "\x86\xA0\xE0 \xFC", "\xC6\xE0\xF0 \xB9"},
      // Every assigned byte; CP866's box drawing has no Windows-1251 form.
      {"windows-1251", all_1251, all_1251},
      {"cp866", all_866, Cp866ToAnsi(all_866)},
      // Longer than any buffer the engine converts in one go.
      {"windows-1251", std::string(100000, '\xC6'), std::string(100000, '\xC6')},
      {"cp866", std::string(100000, '\xB0'), std::string(100000, '?')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.FEncoding) + ", " + std::to_string(c.FBody.size()) + " bytes");
    EXPECT_EQ(RootText(c.FEncoding, c.FBody), c.FExpected);
  }
}

TEST(XmlEncodings, TheUnassignedByteOfWindows1251FailsTheDocument) {
  for (const std::string& body : {std::string("\x98"), std::string(5000, '\xC6') + "\x98"}) {
    SCOPED_TRACE(body.size());
    EXPECT_THROW(static_cast<void>(RootText("windows-1251", body)), EDOMParseError);
  }
}

TEST(XmlEncodings, RegisteringAgainChangesNothing) {
  RegisterCodePageEncodings();
  RegisterCodePageEncodings();
  EXPECT_EQ(RootText("cp1251", "\xC6"), "\xC6");
}

}  // namespace
}  // namespace tamblor
