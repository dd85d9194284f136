/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. Utf8ToUtf16 loops over
 * DecodeUtf8At, which owns the position: it steps past a whole sequence on success and one byte on
 * failure, so the loop cannot stall on bad input. Surrogate pairs are joined going out and split
 * again coming back.
 */
#include "Utf16.h"

#include "CodePages.h"

namespace tamblor {
namespace {

constexpr bool IsHighSurrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// The first byte is read unchecked, so pos must be below utf8.size() on entry.
std::optional<char32_t> DecodeUtf8At(std::string_view utf8, std::size_t& pos,
                                     TSurrogates surrogates) noexcept {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t code = 0;
  char32_t least = 0;  // below it the form is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    code = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  // Here extra counts the bytes after the lead. With two bytes left and lead E2, 2 <= 2 holds and
  // the sequence counts as cut.
  if (utf8.size() - pos <= extra) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(utf8[pos + i]);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    code = (code << 6) | (c & 0x3F);
  }
  const bool surrogate = IsHighSurrogate(code) || IsLowSurrogate(code);
  // E0 80 80 yields 0, below 0x800, and F4 90 80 80 yields 0x110000; both pass the lead and
  // continuation tests and are stopped only here.
  if (code < least || code > 0x10FFFF || (surrogate && surrogates == TSurrogates::Refused)) {
    ++pos;
    return std::nullopt;
  }
  pos += extra + 1;
  return code;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (IsHighSurrogate(code) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(utf8, code);
  }
  return utf8;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string utf16;
  utf16.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t code = DecodeUtf8At(utf8, pos, TSurrogates::Taken).value_or(U'\uFFFD');
    if (code < 0x10000) {
      utf16 += static_cast<char16_t>(code);
    } else {
      utf16 += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return utf16;
}

}  // namespace tamblor
