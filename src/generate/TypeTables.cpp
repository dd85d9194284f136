#include "TypeTables.h"

#include <string>

namespace tamblor {

TXmlNode FindTypeEntries(const TXmlDocumentPtr& types, std::string_view type_name) {
  if (!types) return TXmlNode();
  const TXmlNode root = types->DocumentElement();
  if (!root) return TXmlNode();
  // A document without a type table holds no types.
  const TXmlNode shared_classes = root.Child("SharedClasses");
  if (!shared_classes) return TXmlNode();

  for (TXmlNode type = shared_classes.FirstChild(); type; type = type.NextSibling()) {
    const TXmlNode name = type.Child("TypeName");
    if (!name) continue;
    // Nothing is trimmed: white space around the name keeps it from matching.
    if (AnsiSameText(name.Text(), type_name)) {
      // The first type of the name decides, with or without entries.
      return type.Child("Entries");
    }
  }
  return TXmlNode();
}

namespace {

// Whether some `field` child of `item` has a text child equal to `wanted`, as the predicate
// [field/text() = wanted] tests it.
bool HasFieldText(TXmlNode item, std::string_view field, std::string_view wanted) {
  bool found = false;
  item.ForEachChildNamed(field, [&](TXmlNode element) {
    for (TXmlNode text = element.FirstChild(); text && !found; text = text.NextSibling()) {
      found = text.IsTextNode() && text.Utf8Content() == wanted;
    }
  });
  return found;
}

// The first node of Value/text() below `entry` in document order, or none.
TXmlNode FirstValueText(TXmlNode entry) {
  TXmlNode first;
  entry.ForEachChildNamed("Value", [&](TXmlNode value) {
    for (TXmlNode text = value.FirstChild(); text && !first; text = text.NextSibling()) {
      if (text.IsTextNode()) first = text;
    }
  });
  return first;
}

}  // namespace

TTypeValueIndex::TTypeValueIndex(const TXmlDocumentPtr& types, std::string_view type_name) {
  const TXmlNode root = types ? types->DocumentElement() : TXmlNode();
  if (!root.IsUnqualifiedElement("Base")) return;
  const std::string wanted_type = AnsiToUtf8(type_name);
  // The walk is in document order, so the first value found for a name is the one the query
  // selects first; an entry without value text leaves the name to a later entry.
  root.ForEachChildNamed("SharedClasses", [&](TXmlNode shared_classes) {
    shared_classes.ForEachChildNamed("Item", [&](TXmlNode type) {
      if (!HasFieldText(type, "TypeName", wanted_type)) return;
      type.ForEachChildNamed("Entries", [&](TXmlNode entries) {
        entries.ForEachChildNamed("Item", [&](TXmlNode entry) {
          const TXmlNode value = FirstValueText(entry);
          if (!value) return;
          entry.ForEachChildNamed("Name", [&](TXmlNode name) {
            for (TXmlNode text = name.FirstChild(); text; text = text.NextSibling()) {
              if (text.IsTextNode()) FValues.try_emplace(text.Utf8Content(), value.Utf8Content());
            }
          });
        });
      });
    });
  });
}

std::optional<AnsiString> TTypeValueIndex::Find(std::string_view entry_name) const {
  const auto found = FValues.find(AnsiToUtf8(entry_name));
  if (found == FValues.end()) return std::nullopt;
  return Utf8ToAnsi(found->second);
}

namespace {

// An entry: its Name and Value texts. A type: its TypeName text, and its Entries where the
// type is one looked up. Below the document element, whatever its name, SharedClasses.
constexpr TReadShape kEntryFields[] = {{.FLocalName = "Name"}, {.FLocalName = "Value"}};
constexpr TReadShape kEntries[] = {{.FChildren = kEntryFields}};
constexpr TReadShape kTypeFields[] = {
    {.FLocalName = "TypeName"}, {.FLocalName = "Entries", .FChildren = kEntries, .FKeyField = "TypeName"}};
constexpr TReadShape kTypes[] = {{.FChildren = kTypeFields}};
constexpr TReadShape kSharedClasses[] = {{.FLocalName = "SharedClasses", .FChildren = kTypes}};
constexpr TReadShape kTypesDocument[] = {{.FChildren = kSharedClasses}};

}  // namespace

TReadPlan TypesReadPlan(std::span<const std::string_view> type_names) {
  return {.FDocument = kTypesDocument, .FKeys = type_names};
}

}  // namespace tamblor
