// TypeTables-reference.h: the reference that tests hold the run's fast path to: the type
// look-up and the skill runs as path queries over the documents, which TTypeValueIndex and
// SelectSkillRuns must answer alike. Linked by tests, fuzz targets and benchmarks only; as for
// the path queries, one call at a time on one document, different documents at once.
//
// Type and entry names come in as Windows-1251, and values leave as Windows-1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePages.h"
#include "XmlDocument.h"

namespace tamblor {

/// The value text of the entry `entry_name` of the type `type_name` below /Base/SharedClasses:
/// the first text child of such an entry's `Value` in document order, names compared exactly.
/// None when there is no such entry, or no such entry's `Value` has text.
[[nodiscard]] std::optional<AnsiString> LookupTypeValue(const TXmlDocumentPtr& types,
                                                        std::string_view type_name,
                                                        std::string_view entry_name);

/// `text` as an XPath 1.0 expression whose value is exactly `text`, whatever quotes it holds.
[[nodiscard]] std::string XPathStringLiteral(std::string_view text);

/// The query texts of the 33 skill runs, in the order the runs are made: each selects what
/// SelectSkillRuns gives for its run.
[[nodiscard]] std::vector<std::string> SkillQueryTexts();

}  // namespace tamblor
