#include "LuaNames.h"

#include <algorithm>
#include <array>

#include "CodePages.h"

namespace tamblor {
namespace {

constexpr std::array<std::string_view, 22> kReservedWords = {
    "and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
    "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};

constexpr size_t kShownLength = 80;
constexpr std::string_view kCutMark = "...";

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) noexcept { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Standard Lua of every version reads only ASCII letters, digits and '_' in names: one other
// byte, and it refuses the whole file.
bool IsNameStart(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsNamePart(char c) noexcept { return IsNameStart(c) || IsDigit(c); }

// Spaces and tabs around a text change nothing in a Lua statement; every other white space
// (a line end above all) may.
std::string_view WithoutBlanks(std::string_view text) noexcept {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Skips a run of characters for which `is_part` holds; true when there was at least one.
template <typename TIsPart>
bool SkipRun(std::string_view text, size_t& at, TIsPart is_part) noexcept {
  const size_t start = at;
  while (at < text.size() && is_part(text[at])) ++at;
  return at > start;
}

// The text with control bytes as \xNN, cut with "..." to kShownLength characters; an escape
// is shown whole or not at all.
std::string Shown(std::string_view text) {
  std::string shown;
  size_t fits_with_mark = 0;  // the length to cut to, should the text be too long
  for (const char c : text) {
    AppendVisible(shown, c);
    if (shown.size() + kCutMark.size() <= kShownLength) fits_with_mark = shown.size();
    if (shown.size() > kShownLength) {
      shown.resize(fits_with_mark);
      return shown += kCutMark;
    }
  }
  return shown;
}

bool IsReservedWord(std::string_view text) noexcept {
  return std::find(kReservedWords.begin(), kReservedWords.end(), text) != kReservedWords.end();
}

bool IsNameShaped(std::string_view text) noexcept {
  return !text.empty() && IsNameStart(text.front()) && std::all_of(text.begin(), text.end(), IsNamePart);
}

}  // namespace

bool IsLuaName(std::string_view text) noexcept { return IsNameShaped(text) && !IsReservedWord(text); }

bool IsLuaNumeral(std::string_view text) noexcept {
  size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
    at += 2;
    return SkipRun(text, at, IsHexDigit) && at == text.size();
  }
  if (!SkipRun(text, at, IsDigit)) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!SkipRun(text, at, IsDigit)) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!SkipRun(text, at, IsDigit)) return false;
  }
  return at == text.size();
}

bool IsLuaConstant(std::string_view name, std::string_view value) noexcept {
  const std::string_view bare_value = WithoutBlanks(value);
  return IsLuaName(WithoutBlanks(name)) && (IsLuaNumeral(bare_value) || IsLuaName(bare_value));
}

std::string LeftOutEntryWarning(std::string_view section, std::string_view name, std::string_view value) {
  const std::string_view bare_name = WithoutBlanks(name);
  const std::string_view bare_value = WithoutBlanks(value);
  std::string why;
  if (!IsNameShaped(bare_name)) {
    why = "the name is not an ASCII Lua name";
  } else if (IsReservedWord(bare_name)) {
    why = "the name is a reserved word";
  } else if (IsReservedWord(bare_value)) {
    why = "the value is a reserved word";
  } else {
    why = "the value is not a Lua numeral or name";
  }
  return "tamblor: warning: " + std::string(section) + ": entry not a Lua constant, left out: name \"" +
         Shown(name) + "\", value \"" + Shown(value) + "\": " + why;
}

}  // namespace tamblor
