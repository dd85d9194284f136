// TestPlatform-posix.cpp: POSIX consoles take UTF-8, and the system has no code pages.
#include "TestPlatform.h"

namespace tamblor::testing {

std::string ConsoleBytes(std::string_view utf8) { return std::string(utf8); }

std::pair<unsigned, unsigned> SystemCodePages() noexcept { return {0, 0}; }

}  // namespace tamblor::testing
