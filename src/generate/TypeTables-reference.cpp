/*
 * Builds XPath 1.0 texts and, for type values, runs them. A look-up quotes both names into one
 * path and turns the first node selected into a value, or into none. The skill side runs no query:
 * it fills the class identifiers into eight patterns and returns the texts, which match the places
 * from SkillRunOrder by position. No state is kept between calls.
 */
#include "TypeTables-reference.h"

#include "SkillSections.h"
#include "UXPathUnit-reference.h"

namespace tamblor {
namespace {

std::string Quoted(std::string_view text, char quote) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += quote;
  literal += text;
  literal += quote;
  return literal;
}

// The skill groups' queries, in the order the groups are written; "%s" stands for the class
// identifier of the run.
constexpr std::string_view kQuery1 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(obj/BasicSkillID/text() = \"HERO_SKILL_NONE\")]/ID/text()";
// A != on a node set needs a node to compare, so an item without HeroClass text is selected
// neither here nor by kQuery1.
constexpr std::string_view kQuery2 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() != \"HERO_CLASS_NONE\") and "
    "(obj/BasicSkillID/text() = \"HERO_SKILL_NONE\")]/ID/text()";
// The count is also 0 when SkillPrerequisites is absent. SkillType is not tested, so whatever
// kQuery6 selects is selected here as well.
constexpr std::string_view kQuery3 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 0) and (obj/BasicSkillID/text() != "
    "\"HERO_SKILL_NONE\")]/ID/text()";
constexpr std::string_view kQuery4 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and (obj/SkillType/text() = "
    "\"SKILLTYPE_CLASS_PERK\")]/ID/"
    "text()";
// Exactly one prerequisite is required: an item with two, even of the same class, is left out here
// and in kQuery8.
constexpr std::string_view kQuery5 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 1) and (obj/SkillPrerequisites/Item/Class/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and (obj/SkillType/text() = "
    "\"SKILLTYPE_CLASS_PERK\")]/ID/"
    "text()";
constexpr std::string_view kQuery6 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 0) and  (obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and  "
    "((obj/SkillType/text() = \"SKILLTYPE_SPECIAL_PERK\") or (obj/SkillType/text() = "
    "\"SKILLTYPE_UINQUE_PERK\"))]/ID/text()";
constexpr std::string_view kQuery7 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and ((obj/SkillType/text() = "
    "\"SKILLTYPE_SPECIAL_PERK\") or "
    "(obj/SkillType/text() = \"SKILLTYPE_UINQUE_PERK\"))]/ID/text()";
constexpr std::string_view kQuery8 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 1) and  (obj/SkillPrerequisites/Item/Class/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and ((obj/SkillType/text() = "
    "\"SKILLTYPE_SPECIAL_PERK\") or "
    "(obj/SkillType/text() = \"SKILLTYPE_UINQUE_PERK\"))]/ID/text()";
// FGroup indexes this array, so its order must stay that of the groups: group 3 is kQuery4.
constexpr std::string_view kSkillQueries[] = {kQuery1, kQuery2, kQuery3, kQuery4,
                                              kQuery5, kQuery6, kQuery7, kQuery8};

// A query without "%s", such as kQuery1, comes back unchanged whatever the class.
std::string FormQuery(std::string_view query, std::string_view class_id) {
  std::string text(query);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, class_id);
  return text;
}

}  // namespace

std::optional<AnsiString> LookupTypeValue(const TXmlDocumentPtr& types, std::string_view type_name,
                                          std::string_view entry_name) {
  // The path goes through every matching type and entry, so an entry without value text gives way
  // to a later one of the same name.
  const std::string path = "/Base/SharedClasses/Item[TypeName/text() = " + XPathStringLiteral(type_name) +
                           "]/Entries/Item[Name/text() = " + XPathStringLiteral(entry_name) +
                           "]/Value/text()";
  const TXmlNode value = SelectNode(types, path);
  if (!value) return std::nullopt;
  return value.NodeValue();
}

std::string XPathStringLiteral(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return Quoted(text, '"');
  if (text.find('\'') == std::string_view::npos) return Quoted(text, '\'');
  // Both quotes: the pieces between double quotes in double quotes, each double quote in
  // single quotes.
  std::string result = "concat(";
  // For a"b'c the loop writes "a", then '"', then "b'c", each followed by a comma and a space.
  std::size_t start = 0;
  while (true) {
    const std::size_t quote = text.find('"', start);
    const std::string_view piece =
        text.substr(start, quote == std::string_view::npos ? quote : quote - start);
    if (!piece.empty()) {
      result += Quoted(piece, '"');
      result += ", ";
    }
    if (quote == std::string_view::npos) break;
    result += "'\"', ";
    start = quote + 1;
  }
  // Text that gets here holds both kinds of quote, so at least two arguments were written, which
  // is the fewest concat() accepts.
  result.resize(result.size() - 2);  // the last ", "
  result += ")";
  return result;
}

std::vector<std::string> SkillQueryTexts() {
  std::vector<std::string> texts;
  for (const TSkillRunPlace& run : SkillRunOrder()) {
    // FClass is read even for a query without "%s", so it must be a valid index in every run.
    texts.push_back(FormQuery(kSkillQueries[run.FGroup], HeroClassIds[run.FClass]));
  }
  return texts;
}

}  // namespace tamblor
