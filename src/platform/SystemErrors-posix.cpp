// SystemErrors-posix.cpp: errno's words, from strerror_r.
#include <cstring>

#include "SystemErrors.h"

namespace tamblor {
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
  const char* text = ErrorText(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return what + ": " + text;
}

}  // namespace tamblor
