// TypeTables.h: look-ups into the type tables of the types document.
#pragma once

#include <optional>
#include <string_view>

#include "CodePages.h"
#include "UXPathUnit.h"

namespace tamblor {

/// The `Entries` element of the first type below the document element's `SharedClasses`
/// whose `TypeName` text equals `type_name` apart from letter case; none when that type (or
/// `SharedClasses`) is absent, or when the first such type has no `Entries`.
/// Throws EXMLDocError when a `TypeName` holds more than one text node.
[[nodiscard]] TXmlNode FindTypeEntries(const TXmlDocumentPtr& types, std::string_view type_name);

/// The value text of the entry `entry_name` of the type `type_name` below /Base/SharedClasses:
/// the first text child of such an entry's `Value` in document order, names compared exactly.
/// None when there is no such entry, or no such entry's `Value` has text.
[[nodiscard]] std::optional<AnsiString> LookupTypeValue(const TXmlDocumentPtr& types,
                                                        std::string_view type_name,
                                                        std::string_view entry_name);

/// `text` as an XPath 1.0 expression whose value is exactly `text`, whatever quotes it holds.
[[nodiscard]] std::string XPathStringLiteral(std::string_view text);

}  // namespace tamblor
