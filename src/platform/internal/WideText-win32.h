// WideText-win32.h: the tool's UTF-8 text and the wide API's UTF-16, converted at the door;
// private to the layer. Pure functions: any thread.
#pragma once

#include <string>
#include <string_view>

#include "Utf16.h"

namespace tamblor {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API's units are UTF-16");

/// A UTF-8 path or text as the wide API takes it.
[[nodiscard]] inline std::wstring WideText(std::string_view utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

/// A name or text the wide API gave, as UTF-8: every unit kept, so that it opens again.
[[nodiscard]] inline std::string Utf8Text(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace tamblor
