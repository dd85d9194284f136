// LuaNames.h: what a constants line of the Lua file may hold, so that no text taken from the
// game's data can add code to the scripts that load the file. Texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <string_view>

namespace tamblor {

/// Whether `text` is a Lua name: an ASCII letter or '_', then ASCII letters, digits or '_', and
/// no reserved word.
[[nodiscard]] bool IsLuaName(std::string_view text) noexcept;

/// Whether `text` is a Lua numeral: an optional '-', then decimal digits with an optional
/// fraction and exponent, or "0x" and hex digits.
[[nodiscard]] bool IsLuaNumeral(std::string_view text) noexcept;

/// Whether "\t" name " = " value is a constants line and nothing more: the name a Lua name,
/// the value a Lua numeral or a Lua name, each with any spaces and tabs around it.
[[nodiscard]] bool IsLuaConstant(std::string_view name, std::string_view value) noexcept;

/// The line (without its end) that reports an entry left out of `section` because it is not a
/// constant: the name and the value with control bytes shown as \xNN, each cut to 80
/// characters, then why ("the name is not an ASCII Lua name", "the name is a reserved word",
/// "the value is a reserved word", "the value is not a Lua numeral or name").
[[nodiscard]] std::string LeftOutEntryWarning(std::string_view section, std::string_view name,
                                              std::string_view value);

}  // namespace tamblor
