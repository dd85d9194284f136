// TestPlatform-win32.cpp: a redirected Windows console takes the OEM code page, CP866 on the
// systems the tool's texts are written for.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "CodePages.h"
#include "TestPlatform.h"

namespace tamblor::testing {

std::string ConsoleBytes(std::string_view utf8) { return AnsiToCp866(Utf8ToAnsi(utf8)); }

std::pair<unsigned, unsigned> SystemCodePages() noexcept { return {GetACP(), GetOEMCP()}; }

}  // namespace tamblor::testing
