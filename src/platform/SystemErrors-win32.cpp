// SystemErrors-win32.cpp: the system's texts of its error codes, from FormatMessageW.
#include <windows.h>

#include <iterator>
#include <string>

#include "SystemErrors.h"
#include "Utf16.h"

namespace tamblor {
namespace {

// The system's own text of an error code, in English where the system has it (the words a
// search for the message finds), else in its own language; UTF-8, with the line end and the
// period the system puts after it taken off. Empty when the system knows no text.
std::string SystemErrorText(DWORD error) {
  wchar_t buffer[512];
  DWORD length = 0;
  for (const DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD{0}}) {
    length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                            language, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    if (length > 0) break;
  }
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ' || buffer[length - 1] == L'.')) {
    --length;
  }
  std::u16string text(length, u' ');
  for (DWORD i = 0; i < length; ++i) {
    // Inside the text a line break would split the reason's one line.
    if (buffer[i] != L'\r' && buffer[i] != L'\n') text[i] = static_cast<char16_t>(buffer[i]);
  }
  return Utf16ToUtf8(text);
}

}  // namespace

std::string DescribeSystemError(const std::string& what, int error_number) {
  // The number as well: the text is in whatever language the system has.
  const std::string text = SystemErrorText(static_cast<DWORD>(error_number));
  const std::string number = "system error " + std::to_string(error_number);
  return what + ": " + (text.empty() ? number : text + " (" + number + ")");
}

}  // namespace tamblor
