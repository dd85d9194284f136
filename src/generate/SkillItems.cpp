/*
 * Gathers what the skill queries test from each item of the skills document. ReadSkillItems checks
 * the document element and walks down to the items; ReadItem keeps the ID nodes and hands each obj
 * to ReadObj, which sorts texts into vectors by field name. The read shapes describe the same
 * paths, so a field added to the walk must be added to them as well.
 */
#include "SkillItems.h"

#include <algorithm>

#include "Errors.h"

namespace tamblor {
namespace {

// What `element/text()` selects: text and CDATA children, whatever comments, processing
// instructions or elements lie between them.
void AppendTexts(TXmlNode element, std::vector<std::string_view>& texts) {
  for (TXmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsTextNode()) texts.push_back(child.Utf8Content());
  }
}

// Appends rather than assigns, so an item with several obj elements, or a field that occurs twice,
// collects the texts of all of them.
void ReadObj(TXmlNode obj, TSkillItem& item) {
  // One look at each child's name, not one per name it could have.
  for (TXmlNode field = obj.FirstChild(); field; field = field.NextSibling()) {
    const std::string_view name = field.UnqualifiedElementName();
    if (name.empty()) continue;
    if (name == "HeroClass") {
      AppendTexts(field, item.FHeroClasses);
    } else if (name == "BasicSkillID") {
      AppendTexts(field, item.FBasicSkills);
    } else if (name == "SkillType") {
      AppendTexts(field, item.FSkillTypes);
    } else if (name == "SkillPrerequisites") {
      field.ForEachChildNamed("Item", [&](TXmlNode prerequisite) {
        // Counted before its Class is looked for, so a prerequisite without a Class still counts.
        ++item.FPrerequisites;
        prerequisite.ForEachChildNamed(
            "Class", [&](TXmlNode class_id) { AppendTexts(class_id, item.FPrerequisiteClasses); });
      });
    }
  }
}

TSkillItem ReadItem(TXmlNode element) {
  TSkillItem item;
  for (TXmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
    const std::string_view name = child.UnqualifiedElementName();
    if (name == "ID") {
      for (TXmlNode text = child.FirstChild(); text; text = text.NextSibling()) {
        if (text.IsTextNode()) item.FIds.push_back(text);
      }
    } else if (name == "obj") {
      ReadObj(child, item);
    }
  }
  return item;
}

// The fields ReadItem and ReadObj read, below the document element whatever its name.
constexpr TReadShape kPrerequisiteFields[] = {{.FLocalName = "Class"}};
// Each shape refers to the array of its children, so the arrays stand innermost first.
constexpr TReadShape kPrerequisites[] = {{.FLocalName = "Item", .FChildren = kPrerequisiteFields}};
constexpr TReadShape kObjFields[] = {{.FLocalName = "HeroClass"},
                                     {.FLocalName = "BasicSkillID"},
                                     {.FLocalName = "SkillType"},
                                     {.FLocalName = "SkillPrerequisites", .FChildren = kPrerequisites}};
constexpr TReadShape kItemFields[] = {{.FLocalName = "ID"}, {.FLocalName = "obj", .FChildren = kObjFields}};
constexpr TReadShape kItems[] = {{.FLocalName = "Item", .FChildren = kItemFields}};
constexpr TReadShape kObjects[] = {{.FLocalName = "objects", .FChildren = kItems}};
constexpr TReadShape kSkillsDocument[] = {{.FChildren = kObjects}};

}  // namespace

std::vector<TSkillItem> ReadSkillItems(const TXmlDocumentPtr& skills) {
  const TXmlNode root = skills ? skills->DocumentElement() : TXmlNode();
  // A null document and one without a document element both throw, whereas a document element of
  // another name gives an empty list below.
  if (!root) throw DOMException("Selected DOM Vendor does not support IDOMNodeSelect interface");
  std::vector<TSkillItem> items;
  if (!root.IsUnqualifiedElement("Table_HeroSkill_SkillID")) return items;
  // Items of one element are distinct subtrees visited in order, so the walk keeps document
  // order without sorting.
  root.ForEachChildNamed("objects", [&](TXmlNode objects) {
    objects.ForEachChildNamed("Item", [&](TXmlNode element) { items.push_back(ReadItem(element)); });
  });
  return items;
}

TReadPlan SkillsReadPlan() { return {.FDocument = kSkillsDocument, .FKeys = {}}; }

// Not the opposite of SomeTextDiffers: for the texts A and B with A wanted both are true, and for
// no texts both are false. Neither may be replaced by negating the other.
bool SomeTextEquals(const std::vector<std::string_view>& texts, std::string_view wanted) noexcept {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

bool SomeTextDiffers(const std::vector<std::string_view>& texts, std::string_view wanted) noexcept {
  return std::any_of(texts.begin(), texts.end(), [&](std::string_view text) { return text != wanted; });
}

}  // namespace tamblor
