// FilteredLoads.h: generated types documents full of what trips a filtered load, and the
// filtered loads of a run held to the whole loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamblor::testing {

/// A types document made from `seed` (the same seed gives the same text on every platform):
/// the types a run reads among others, their names in other letter cases, split by comments,
/// processing instructions, CDATA and references, repeated, missing, after the entries or in
/// processing instructions; namespaces and prefixes; nested look-alikes; deep, long and
/// broken content in what a run does not read; now and then a document type, or a cut.
/// Its SkillID entries name the identifiers of GeneratedSkillsDocument.
[[nodiscard]] std::string GeneratedTypesDocument(std::uint64_t seed);

/// A types document of some 24 MB whose unread notes hold formatting blanks enough to fill
/// the dictionary the engine keeps names in, before a new long name: a load that leaves them
/// out of the dictionary succeeds where the whole load fails. Each load takes seconds.
[[nodiscard]] std::string DictionaryFillingTypesDocument();

/// What comparing the filtered loads with the whole loads found.
struct TFilterComparison {
  bool FTypesLoaded = false;   // both loads of the types document succeeded
  bool FSkillsLoaded = false;  // both loads of the skills document succeeded
  std::size_t FLines = 0;      // lines compared over every section
  std::string FDifference;     // empty when everything compared was the same
};

/// Loads each document whole and as a run loads it (the driver's read plans), and compares
/// the outcomes (the same error where one fails), the lines, warnings and errors of every
/// section alone and of the whole generation, the type-value index of each type a run reads
/// for every text of the types document, and the skill items with what each of the 33 runs
/// selects.
[[nodiscard]] TFilterComparison CompareFilteredLoads(std::string_view types, std::string_view skills);

}  // namespace tamblor::testing
