/*
 * Converts text between Windows-1251, CP866 and UTF-8, and compares it regardless of letter case.
 * Unicode is the middle step: a byte is looked up in its page's table of the upper 128 characters,
 * and the way back is a search of the same table. Bytes below 0x80 are the same everywhere and
 * bypass the tables. Upper-casing a Windows-1251 byte reads a second table, built from the first
 * on first use. The string conversions do not fail: a character the target page lacks becomes '?'.
 */
#include "CodePages.h"

#include <array>
#include <cstdint>

namespace tamblor {
namespace {

using TUpperHalf = std::array<char16_t, 128>;

// Unicode of the bytes 0x80 to 0xFF; U+FFFD marks the byte Windows-1251 leaves unassigned.
constexpr TUpperHalf kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Entry i stands for byte 0x80 + i. The small Cyrillic letters lie in two runs, 0xA0 to 0xAF and
// 0xE0 to 0xEF, with the box-drawing characters between them, so no fixed offset could replace the
// table.
constexpr TUpperHalf kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr char16_t kReplacement = 0xFFFD;

constexpr char16_t ToUnicode(const TUpperHalf& table, unsigned char c) {
  // Byte 0xC0 of Windows-1251 reads entry 64, U+0410.
  return c < 0x80 ? char16_t{c} : table[c - 0x80];
}

// The reverse of a table, as a sorted list would be overkill for 128 pairs: a linear scan
// runs only for non-ASCII characters, which are rare in the game's data.
int FromUnicode(const TUpperHalf& table, char32_t u) noexcept {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i) {
    // U+FFFD must not match: it also marks the unassigned entry of Windows-1251, so malformed
    // UTF-8 would otherwise turn into byte 0x98 instead of '?'.
    if (table[i] == u && u != kReplacement) return 0x80 + i;
  }
  return -1;
}

// Covers just the small letters that the Windows-1251 table can yield; any other character comes
// back unchanged.
constexpr char32_t UnicodeUpper(char32_t u) {
  if (u >= 'a' && u <= 'z') return u - 0x20;
  if (u >= 0x430 && u <= 0x44F) return u - 0x20;  // а..я
  if (u >= 0x450 && u <= 0x45F) return u - 0x50;  // ѐ..џ
  if (u == 0x491) return 0x490;                   // ґ
  return u;
}

std::array<char, 256> MakeUpperTable() {
  std::array<char, 256> upper{};
  for (int b = 0; b < 256; ++b) {
    // Byte 0xB8 gives U+0451, whose capital U+0401 is byte 0xA8.
    const int up =
        FromUnicode(kWindows1251, UnicodeUpper(ToUnicode(kWindows1251, static_cast<unsigned char>(b))));
    // Byte 0x98 has no character to map back from, so it stays itself.
    upper[b] = static_cast<char>(up >= 0 ? up : b);
  }
  return upper;
}

const std::array<char, 256>& UpperTable() {
  // Initialised once, on the first call, even if several threads arrive together.
  static const std::array<char, 256> table = MakeUpperTable();
  return table;
}

// Decodes one UTF-8 sequence at `pos`, advancing it; malformed input yields U+FFFD and
// consumes one byte, so decoding always makes progress.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  // The caller must make sure that `pos` is inside `s`. The lead byte is consumed here, so each
  // early return below leaves `pos` just after it.
  const auto lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t u = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    u = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    u = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    u = lead & 0x07;
  } else {
    return kReplacement;
  }
  // In a sequence cut short by the end of the text, the bytes after the lead are decoded again on
  // their own: E2 82 at the end gives U+FFFD twice.
  if (pos + extra > s.size()) return kReplacement;
  for (int i = 0; i < extra; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    // The byte that breaks the sequence is not consumed, so D0 followed by 'A' gives U+FFFD and
    // then 'A'.
    if ((c & 0xC0) != 0x80) return kReplacement;
    // Each following byte adds six bits: D0 90 gives 0x10, then 0x410.
    u = (u << 6) | (c & 0x3F);
  }
  pos += extra;
  return u;
}

std::string Recode(std::string_view in, const TUpperHalf& from, const TUpperHalf& to) {
  std::string out;
  // One byte in gives one byte out, so this size is exact.
  out.reserve(in.size());
  for (const char c : in) {
    const int b = FromUnicode(to, ToUnicode(from, static_cast<unsigned char>(c)));
    out += b >= 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

// The length of the ASCII text `text` begins with: the same bytes in every code page here.
size_t AsciiPrefix(std::string_view text) noexcept {
  size_t n = 0;
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+2116 takes this branch and becomes E2 84 96.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  // Names and numbers of the data files are ASCII nearly always.
  size_t pos = AsciiPrefix(utf8);
  AnsiString out(utf8.substr(0, pos));
  if (pos == utf8.size()) return out;
  // Enough for the whole result: each step consumes at least one byte and appends exactly one.
  out.reserve(utf8.size());
  while (pos < utf8.size()) {
    const char32_t u = DecodeUtf8(utf8, pos);
    const int b = FromUnicode(kWindows1251, u);
    out += b >= 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const size_t ascii = AsciiPrefix(ansi);
  std::string out(ansi.substr(0, ascii));
  if (ascii == ansi.size()) return out;
  // An estimate, not a limit: most letters take two bytes, but some signs, such as U+20AC, take
  // three and may make the string grow.
  out.reserve(ansi.size() * 2);
  for (const char c : ansi.substr(ascii))
    AppendUtf8(out, ToUnicode(kWindows1251, static_cast<unsigned char>(c)));
  return out;
}

AnsiString Cp866ToAnsi(std::string_view oem) { return Recode(oem, kCp866, kWindows1251); }

std::string AnsiToCp866(std::string_view ansi) { return Recode(ansi, kWindows1251, kCp866); }

char16_t CodePageToUnicode(TCodePage page, char byte) noexcept {
  return ToUnicode(page == TCodePage::Cp866 ? kCp866 : kWindows1251, static_cast<unsigned char>(byte));
}

int UnicodeToCodePage(TCodePage page, char32_t code) noexcept {
  return FromUnicode(page == TCodePage::Cp866 ? kCp866 : kWindows1251, code);
}

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
char AnsiUpperCase(char c) noexcept { return UpperTable()[static_cast<unsigned char>(c)]; }

bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
  // Upper-casing maps one byte to one byte, so texts of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperCase(a[i]) != AnsiUpperCase(b[i])) return false;
  }
  return true;
}

// Bytes from 0x80 up must be identical: 0xE0 and 0xC0 differ here, though AnsiSameText takes them
// as equal.
bool AsciiSameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

void AppendVisible(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Compared unsigned, so bytes from 0x80 up pass unchanged; a line feed becomes \x0A.
  if (byte >= 0x20 && byte != 0x7F) {
    out += c;
    return;
  }
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace tamblor
