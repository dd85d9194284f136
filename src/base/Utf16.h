// Utf16.h: UTF-16 (the Windows API's names) and UTF-8 (every text path inside) in both
// directions, without loss. Pure functions: any call may run on any thread at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamblor {

/// UTF-16 to UTF-8. A surrogate without its partner, which a Windows name may hold, becomes
/// its own three-byte form (as WTF-8 has it), so that Utf8ToUtf16 gives the same units back.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);

/// UTF-8 (with WTF-8's three-byte surrogates) to UTF-16. A byte that begins no well-formed
/// sequence becomes U+FFFD: such text never comes from Utf16ToUtf8.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);

/// Whether a UTF-8 decoder takes the three-byte forms of surrogates (WTF-8) or refuses them.
enum class TSurrogates { Refused, Taken };

/// Decodes the one character that starts at `pos` and moves `pos` past it; none for a byte
/// that starts no well-formed sequence (overlong forms, values past U+10FFFF, a cut sequence,
/// surrogates unless taken), and `pos` then moves one byte.
[[nodiscard]] std::optional<char32_t> DecodeUtf8At(std::string_view utf8, std::size_t& pos,
                                                   TSurrogates surrogates) noexcept;

}  // namespace tamblor
