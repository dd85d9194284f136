#include "Errors.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cstring>
#include <iterator>

#include "CodePages.h"

namespace tamblor {

EDOMParseError::EDOMParseError(const std::string& message)
    : ETamblorError(message), FReason(message.substr(0, message.find("\r\n"))) {}

EDOMParseError::EDOMParseError(const std::string& reason, int line, int column, std::string_view excerpt)
    : ETamblorError(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + std::string(excerpt)),
      FReason(reason),
      FLine(line),
      FColumn(column) {}

namespace {

// strerror's buffer is shared by all threads, and reads of data files fail on several at
// once. glibc's own strerror_r gives the text, perhaps not in the buffer; the POSIX one gives
// 0 and fills the buffer. Whichever the library declares, one of these takes its result.
[[maybe_unused]] const char* ErrorText(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

#ifdef _WIN32
// The system's own text of a Windows error code, in English where the system has it (the
// words a search for the message finds), else in its own language; Windows-1251, with the
// line end and the period the system puts after it taken off. Empty when the system knows no
// text.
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
  std::string text;
  for (DWORD i = 0; i < length; ++i) {
    // Inside the text a line break would split the reason's one line.
    const wchar_t c = buffer[i] == L'\r' || buffer[i] == L'\n' ? L' ' : buffer[i];
    const int b = UnicodeToCodePage(TCodePage::Windows1251, static_cast<char32_t>(c));
    text += b >= 0 ? static_cast<char>(b) : '?';
  }
  return text;
}
#endif

}  // namespace

std::string DescribeSystemError(const std::string& what, int error_number) {
#ifdef _WIN32
  // The number as well: the text is in whatever language the system has.
  const std::string text = SystemErrorText(static_cast<DWORD>(error_number));
  const std::string number = "system error " + std::to_string(error_number);
  return what + ": " + (text.empty() ? number : text + " (" + number + ")");
#else
  char buffer[256] = {};
  const char* text = ErrorText(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return what + ": " + text;
#endif
}

}  // namespace tamblor
