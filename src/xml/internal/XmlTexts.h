// XmlTexts.h: the engine's texts (UTF-8 bytes) as views and as Windows-1251, for the files
// of the XML layer only.
#pragma once

#include <string_view>

#include "CodePages.h"

namespace tamblor {

/// The engine's text as a view; empty for none.
inline std::string_view ViewOf(const unsigned char* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

/// The engine's text converted to Windows-1251; empty for none.
inline AnsiString AnsiOf(const unsigned char* text) { return Utf8ToAnsi(ViewOf(text)); }

}  // namespace tamblor
