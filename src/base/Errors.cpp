#include "Errors.h"

#include <cstring>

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

}  // namespace

std::string DescribeSystemError(const std::string& what, int error_number) {
  char buffer[256] = {};
#ifdef _WIN32
  const char* text = strerror_s(buffer, sizeof buffer, error_number) == 0 ? buffer : "unknown error";
#else
  const char* text = ErrorText(strerror_r(error_number, buffer, sizeof buffer), buffer);
#endif
  return what + ": " + text;
}

}  // namespace tamblor
