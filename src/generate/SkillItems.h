// SkillItems.h: the items of the skills table as the skill queries read them, gathered by one
// walk over the skills document.
//
// Texts are the engine's own (UTF-8), so that they compare exactly as the queries compare them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "XmlDocument.h"

namespace tamblor {

/// What the skill queries test of one `Item` of /Table_HeroSkill_SkillID/objects: for each
/// path, the texts of every text and CDATA node it reaches (over every element of each name,
/// in document order), and the count of prerequisite items.
struct TSkillItem {
  std::vector<std::string_view> FHeroClasses;          // obj/HeroClass/text()
  std::vector<std::string_view> FBasicSkills;          // obj/BasicSkillID/text()
  std::vector<std::string_view> FSkillTypes;           // obj/SkillType/text()
  std::vector<std::string_view> FPrerequisiteClasses;  // obj/SkillPrerequisites/Item/Class/text()
  std::size_t FPrerequisites = 0;                      // count(obj/SkillPrerequisites/Item)
  std::vector<TXmlNode> FIds;                          // ID/text(), in document order
};

/// Every such item, in document order. As for an XPath name test without a prefix, only
/// elements in no namespace count, so a document element of another name or in a namespace
/// gives none. The document must stay loaded while the items are used. Throws DOMException
/// when the document has no document element, as the path queries do.
[[nodiscard]] std::vector<TSkillItem> ReadSkillItems(const TXmlDocumentPtr& skills);

/// What ReadSkillItems reads of the skills document.
[[nodiscard]] TReadPlan SkillsReadPlan();

/// XPath 1.0's `nodes = wanted` for the texts of a node set: some text equals `wanted`.
[[nodiscard]] bool SomeTextEquals(const std::vector<std::string_view>& texts,
                                  std::string_view wanted) noexcept;
/// XPath 1.0's `nodes != wanted`: some text differs from `wanted` (false for no texts).
[[nodiscard]] bool SomeTextDiffers(const std::vector<std::string_view>& texts,
                                   std::string_view wanted) noexcept;

}  // namespace tamblor
