// SkillsDocuments.h: generated skills documents full of what trips a hand-written walk, and
// the walk's answers held to the path queries'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamblor::testing {

/// A skills document made from `seed` (the same seed gives the same text on every platform):
/// items with missing, repeated and nested look-alike fields, 0-3 prerequisites, namespaces
/// and prefixes, text split by comments, processing instructions and CDATA (empty ones too),
/// character references, and now and then an internal DTD whose entities hold values or markup.
[[nodiscard]] std::string GeneratedSkillsDocument(std::uint64_t seed);

/// What comparing the walk with the queries on one document found.
struct TWalkComparison {
  bool FLoaded = false;     // false: the text did not load, nothing was compared
  std::size_t FNodes = 0;   // the nodes the queries selected, over the 33 runs
  std::string FDifference;  // empty when every run gave the same nodes in the same order
};

/// Loads `text` as a source document (without validation when that load fails) and compares,
/// for each of the 33 runs, SelectSkillRuns with SelectNodes over the run's query text, node
/// for node.
[[nodiscard]] TWalkComparison CompareWalkWithQueries(std::string_view text);

}  // namespace tamblor::testing
