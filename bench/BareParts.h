// BareParts.h: the least each part of a run costs, each done alone with nothing kept: a ZIP
// directory read, an entry inflated, libxml2's tokenizer over a document with no tree built.
// For the perftest's yardstick; POSIX only, as the perftest is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamblor::bench {

/// Where an entry's data lie in its archive, as its directory record tells.
struct TBareEntry {
  std::uint64_t FLocalHeader = 0;
  std::uint64_t FCompressedSize = 0;
  std::uint64_t FSize = 0;
  std::uint32_t FCrc = 0;
  std::uint16_t FMethod = 0;
};

/// Reads the directory of the archive at `path` once and gives the last record of each of
/// `names` (compared apart from letter case and slash direction); none for a name it lacks
/// or for what is not a plain (non-ZIP64) archive.
[[nodiscard]] std::array<std::optional<TBareEntry>, 2> ScanDirectory(
    const std::string& path, const std::array<std::string_view, 2>& names);

/// The entry's bytes, stored or inflated, CRC checked; none when anything is wrong.
[[nodiscard]] std::optional<std::string> ReadEntry(const std::string& path, const TBareEntry& entry);

/// Runs libxml2's tokenizer over `bytes` with empty handlers (no tree, no callbacks) and with
/// the loader's entity substitution; whether the document was well formed.
[[nodiscard]] bool TokenizeOnly(std::string_view bytes);

}  // namespace tamblor::bench
