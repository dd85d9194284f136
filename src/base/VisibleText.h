// VisibleText.h: untrusted text (file and entry names, the XML engine's messages) made safe to
// show on a terminal. Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tamblor {

/// `utf8` as a message may show it: a byte that is not part of valid UTF-8, a C0 control or
/// DEL as "\xNN"; a C1 control, U+2028, U+2029 and the bidirectional controls and marks
/// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as "\u{NNNN}"; a lone surrogate
/// encoded as three bytes (as a name the system gave in UTF-16 may hold) as "\u{DXXX}".
/// Everything else, backslashes included, stays as it is.
[[nodiscard]] std::string VisibleText(std::string_view utf8);

}  // namespace tamblor
