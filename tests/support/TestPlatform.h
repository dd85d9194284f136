// TestPlatform.h: what tests expect differently of each platform. TestPlatform-posix.cpp and
// TestPlatform-win32.cpp implement it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tamblor::testing {

/// The bytes the tool writes to a redirected standard output for the console text `utf8`:
/// the same UTF-8 on POSIX, CP866 on Windows.
[[nodiscard]] std::string ConsoleBytes(std::string_view utf8);

/// The system's ANSI and OEM code pages; {0, 0} where the system has none.
[[nodiscard]] std::pair<unsigned, unsigned> SystemCodePages() noexcept;

}  // namespace tamblor::testing
