// CodePages.h: the two single-byte code pages the tool's texts live in.
//
// Every text the tool keeps is a byte string in Windows-1251 (the ANSI code page of the
// systems the game is played on); archive names written by MS-DOS hosts are in CP866 (their
// OEM code page). These conversions are fixed tables, the same on every platform.
#pragma once

#include <string>
#include <string_view>

namespace tamblor {

/// A text in Windows-1251.
using AnsiString = std::string;

/// Appends the UTF-8 form of one Unicode code point.
void AppendUtf8(std::string& out, char32_t code);

/// UTF-8 to Windows-1251; a character Windows-1251 lacks, or a malformed sequence, becomes '?'.
[[nodiscard]] AnsiString Utf8ToAnsi(std::string_view utf8);
/// Windows-1251 to UTF-8 (the one unassigned byte, 0x98, becomes U+FFFD).
[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi);
/// CP866 to Windows-1251; a character Windows-1251 lacks becomes '?'.
[[nodiscard]] AnsiString Cp866ToAnsi(std::string_view oem);
/// Windows-1251 to CP866; a character CP866 lacks becomes '?'.
[[nodiscard]] std::string AnsiToCp866(std::string_view ansi);

/// The two code pages, for conversions one character at a time.
enum class TCodePage { Windows1251, Cp866 };
/// The Unicode character of one byte (U+FFFD for a byte the code page leaves unassigned).
[[nodiscard]] char16_t CodePageToUnicode(TCodePage page, char byte) noexcept;
/// The byte of one Unicode character, or -1 when the code page lacks it.
[[nodiscard]] int UnicodeToCodePage(TCodePage page, char32_t code) noexcept;

/// Upper case of one Windows-1251 character (Latin and Cyrillic letters).
[[nodiscard]] char AnsiUpperCase(char c) noexcept;
/// Equal apart from letter case, for ASCII and the letters of Windows-1251.
[[nodiscard]] bool AnsiSameText(std::string_view a, std::string_view b) noexcept;
/// Equal apart from the case of the ASCII letters A to Z only.
[[nodiscard]] bool AsciiSameText(std::string_view a, std::string_view b) noexcept;

/// Appends `c`, or for a control byte (below 0x20, and 0x7F) its escape "\\xNN", so that a
/// text shown in a message stays on its line.
void AppendVisible(std::string& out, char c);

}  // namespace tamblor
