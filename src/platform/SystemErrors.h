// SystemErrors.h: the system's own words for the code of a failed call. May be called from
// several threads at once.
#pragma once

#include <string>

namespace tamblor {

/// "<what>: <reason>", for errors that come from a failed system call: on POSIX the reason of
/// errno; on Windows the system's text of the error code (UTF-8, in English where the system
/// has it) and " (system error N)", or "system error N" alone where the system has no text.
[[nodiscard]] std::string DescribeSystemError(const std::string& what, int error_number);

}  // namespace tamblor
