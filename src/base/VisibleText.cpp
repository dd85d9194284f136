/*
 * Copies text through unchanged except for what could disturb a terminal or is not valid UTF-8.
 * VisibleText handles ASCII itself and passes other bytes to Decode, whose length decides between
 * a byte escape and a look at the code point. Each turn of the loop moves on by at least one byte,
 * so bad input cannot stall it.
 */
#include "VisibleText.h"

#include <cstddef>

namespace tamblor {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

void AppendCodeEscape(std::string& out, char32_t code) {
  out += "\\u{";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  out += '}';
}

// Characters that move the cursor, end a line or turn the order of what follows around.
bool IsHidingCharacter(char32_t code) noexcept {
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0x061C ||
         code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The code point of the sequence at `at` and its length; length 0 for a byte that starts no
// valid sequence. Surrogates are decoded (the caller shows them escaped).
std::size_t Decode(std::string_view text, std::size_t at, char32_t& code) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    // Reached for the continuation bytes 80 to BF, for C0 and C1, which could only start overlong
    // forms, and for F5 to FF, which would lie past U+10FFFF.
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string VisibleText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) {
        AppendByteEscape(out, lead);
      } else {
        out += utf8[at];
      }
      ++at;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = Decode(utf8, at, code);
    // Only the lead byte is escaped, and the bytes after it are examined afresh: E2 followed by
    // 'A' gives \xE2 and then a plain A. The code may hold a partial value here and must not be
    // used.
    if (length == 0) {
      AppendByteEscape(out, lead);
      ++at;
    } else {
      if (IsHidingCharacter(code) || (code >= 0xD800 && code <= 0xDFFF)) {
        AppendCodeEscape(out, code);
      } else {
        out.append(utf8.substr(at, length));
      }
      at += length;
    }
  }
  return out;
}

}  // namespace tamblor
