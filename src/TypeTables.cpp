#include "TypeTables.h"

#include <string>

namespace tamblor {

TXmlNode FindTypeEntries(const TXmlDocumentPtr& types, std::string_view type_name) {
  if (!types) return TXmlNode();
  const TXmlNode root = types->DocumentElement();
  if (!root) return TXmlNode();
  // A document without a type table holds no types.
  const TXmlNode shared_classes = root.ChildNodes().FindNode("SharedClasses");
  if (!shared_classes) return TXmlNode();

  const TXmlNodeList classes = shared_classes.ChildNodes();
  for (std::size_t i = 0; i < classes.Count(); ++i) {
    const TXmlNodeList fields = classes.Get(i).ChildNodes();
    const TXmlNode name = fields.FindNode("TypeName");
    if (!name) continue;
    // Nothing is trimmed: white space around the name keeps it from matching.
    if (AnsiSameText(name.Text(), type_name)) {
      // The first type of the name decides, with or without entries.
      return fields.FindNode("Entries");
    }
  }
  return TXmlNode();
}

std::optional<AnsiString> LookupTypeValue(const TXmlDocumentPtr& types, std::string_view type_name,
                                          std::string_view entry_name) {
  const std::string path = "/Base/SharedClasses/Item[TypeName/text() = " + XPathStringLiteral(type_name) +
                           "]/Entries/Item[Name/text() = " + XPathStringLiteral(entry_name) +
                           "]/Value/text()";
  const TDomNode value = SelectNode(types, path);
  if (!value) return std::nullopt;
  return value.NodeValue();
}

std::string XPathStringLiteral(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  // Both quotes: the pieces between double quotes in double quotes, each double quote in
  // single quotes.
  std::string result = "concat(";
  bool first = true;
  std::size_t start = 0;
  const auto append = [&](std::string_view piece) {
    if (!first) result += ", ";
    first = false;
    result += piece;
  };
  while (start <= text.size()) {
    const std::size_t quote = text.find('"', start);
    const std::string_view piece =
        text.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
    if (!piece.empty()) append("\"" + std::string(piece) + "\"");
    if (quote == std::string_view::npos) break;
    append("'\"'");
    start = quote + 1;
  }
  result += ")";
  return result;
}

}  // namespace tamblor
