// TypeTables.h: look-ups into the type tables of the types document; each reads the loaded
// document only, so any of them may run on several threads at once.
//
// Type and entry names come in as Windows-1251, and values leave as Windows-1251.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "CodePages.h"
#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlReadFilter.h"

namespace tamblor {

/// The `Entries` element of the first type below the document element's `SharedClasses`
/// whose `TypeName` text equals `type_name` apart from letter case; none when that type (or
/// `SharedClasses`) is absent, or when the first such type has no `Entries`.
/// Throws EXMLDocError when a `TypeName` holds more than one text node.
[[nodiscard]] TXmlNode FindTypeEntries(const TXmlDocumentPtr& types, std::string_view type_name);

/// The values of one type, read once from the document: the answers the query below
/// /Base/SharedClasses (LookupTypeValue in the reference) gives for that type, without a query
/// over the whole document for each entry.
class TTypeValueIndex {
 public:
  /// Indexes every entry of every type below /Base/SharedClasses whose `TypeName` has a text
  /// child equal to `type_name`. The document must stay loaded while the index is used.
  TTypeValueIndex(const TXmlDocumentPtr& types, std::string_view type_name);

  /// The value text of the entry `entry_name` of the type: the first text child of such an
  /// entry's `Value` in document order, names compared exactly; none when there is none.
  [[nodiscard]] std::optional<AnsiString> Find(std::string_view entry_name) const;

 private:
  // Entry names and values as the document holds them (UTF-8), so that names compare exactly
  // as the query compares them.
  std::unordered_map<std::string_view, std::string_view> FValues;
};

/// What FindTypeEntries, TTypeValueIndex and a walk over the Entries found read of the types
/// document when they look up only the types `type_names` (which must outlive the plan):
/// every type's fields and the text of its TypeName, and the entries of those types alone,
/// each with its fields and the texts of its Name and Value.
[[nodiscard]] TReadPlan TypesReadPlan(std::span<const std::string_view> type_names);

}  // namespace tamblor
