// CommandLine.h: a raw command line split into words as the game's platform splits it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The words of `command_line`, the program's name first. Blanks and control characters
/// separate words; a double quote starts or ends a quoted stretch, in which they do not, and
/// is dropped (so `""` is an empty word, and an unclosed quote runs to the end); a backslash
/// is an ordinary character, so a quoted folder may end in one.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace tamblor
