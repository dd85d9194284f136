// LuaNames.h: what a constants line of the Lua file may hold, so that no text taken from the
// game's data can add code to the scripts that load the file. Texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <string_view>

namespace tamblor {

/// Whether `text` is a Lua name: a letter, '_' or a byte 0x80-0xFF, then letters, digits, '_'
/// or such bytes, and no reserved word. Bytes 0x80-0xFF stand for the letters of the game's
/// own language.
[[nodiscard]] bool IsLuaName(std::string_view text) noexcept;

/// Whether `text` is a Lua numeral: an optional '-', then decimal digits with an optional
/// fraction and exponent, or "0x" and hex digits.
[[nodiscard]] bool IsLuaNumeral(std::string_view text) noexcept;

/// Whether "\t" name " = " value is a constants line and nothing more: the name a Lua name,
/// the value a Lua numeral or a Lua name, each with any spaces and tabs around it.
[[nodiscard]] bool IsLuaConstant(std::string_view name, std::string_view value) noexcept;

/// The line (without its end) that reports an entry left out of `section` because it is not a
/// constant: the name and the value with control bytes shown as \xNN, each cut to 80
/// characters.
[[nodiscard]] std::string LeftOutEntryWarning(std::string_view section, std::string_view name,
                                              std::string_view value);

}  // namespace tamblor
