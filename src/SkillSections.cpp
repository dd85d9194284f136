/*
 * Writes the Lua constants for skills, perks and feats. Each run pairs a group from kSkillGroups
 * with a hero class; its XPath query picks identifiers from the skills document, and EmitRun turns
 * them into "name = value" lines, with values from one index built over the types document before
 * the first run. EmitSkillSections and SkillQueryTexts share ForEachRun, so the query texts come
 * in the same order as the sections.
 */
#include "SkillSections.h"

#include <optional>
#include <string>

#include "LuaNames.h"
#include "TypeTables.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

// One row of the table below. A name is built as label, prefix, then the identifier without its
// first FCut characters: HERO_SKILL_NONE would give SKILL_NONE with a cut of 5, and PERK_NONE with
// a cut of 10 and the prefix PERK.
struct TSkillGroup {
  std::string_view FQuery;  // "%s" stands for the class identifier of the run
  int FFirstClass;          // runs for classes FFirstClass..FLastClass; -1: once
  int FLastClass;
  std::string_view FHeader;  // after "\t-- " and the label, if any
  bool FLabelledHeader;
  size_t FCut;                   // leading characters removed from the identifier
  std::string_view FNamePrefix;  // after the label, if the names carry one
  bool FLabelledName;
};

// In XPath a comparison with a missing element is false for both = and !=, so an Item without a
// HeroClass or BasicSkillID is found by none of the queries.
constexpr std::string_view kQuery1 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(obj/BasicSkillID/text() = \"HERO_SKILL_NONE\")]/ID/text()";
constexpr std::string_view kQuery2 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() != \"HERO_CLASS_NONE\") and "
    "(obj/BasicSkillID/text() = \"HERO_SKILL_NONE\")]/ID/text()";
// SkillType is not tested here, so whatever kQuery6 finds is found here too and is written under
// both names.
constexpr std::string_view kQuery3 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 0) and (obj/BasicSkillID/text() != "
    "\"HERO_SKILL_NONE\")]/ID/text()";
constexpr std::string_view kQuery4 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and (obj/SkillType/text() = "
    "\"SKILLTYPE_CLASS_PERK\")]/ID/"
    "text()";
// Exactly one prerequisite is asked for. A classless perk with two or more falls in no group, as
// kQuery3 and kQuery6 ask for none and kQuery8 for one.
constexpr std::string_view kQuery5 =
    "/Table_HeroSkill_SkillID/objects/Item[(obj/HeroClass/text() = \"HERO_CLASS_NONE\") and "
    "(count(obj/SkillPrerequisites/Item) = 1) and (obj/SkillPrerequisites/Item/Class/text() = \"%s\") and "
    "(obj/BasicSkillID/text() != \"HERO_SKILL_NONE\") and (obj/SkillType/text() = "
    "\"SKILLTYPE_CLASS_PERK\")]/ID/"
    "text()";
// Text is compared exactly, so SKILLTYPE_UINQUE_PERK matches only that very spelling.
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

constexpr int kOnce = -1;

// The eight groups in the order they are written; group 5 starts at class 0, unlike 4, 7 and 8.
constexpr TSkillGroup kSkillGroups[] = {
    {kQuery1, kOnce, kOnce, "Basic Skills", false, 5, "", false},
    {kQuery2, kOnce, kOnce, "Class skills", false, 5, "", false},
    {kQuery3, kOnce, kOnce, "Common perks", false, 10, "PERK", false},
    {kQuery4, 1, 7, " perks", true, 10, "PERK", false},
    {kQuery5, 0, 7, " perks", true, 10, "PERK", false},
    {kQuery6, 0, 0, " feats", true, 10, "_FEAT", true},
    {kQuery7, 1, 7, " feats", true, 10, "_FEAT", true},
    {kQuery8, 1, 7, " feats", true, 10, "_FEAT", true},
};

std::string FormQuery(std::string_view query, std::string_view class_id) {
  std::string text(query);
  // Only the first "%s" is replaced, so a query may hold one at most; a query without it comes
  // back unchanged.
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, class_id);
  return text;
}

void EmitRun(TGeneration& run, const TTypeValueIndex& skill_values, const TSkillGroup& group,
             int class_index) {
  const std::string_view label = HeroClassLabels[class_index];
  const TDomNodeList nodes = SelectNodes(run.FSkills, FormQuery(group.FQuery, HeroClassIds[class_index]));
  const size_t count = nodes.Length();
  // A run that finds nothing leaves no header and no closing line.
  if (count == 0) return;

  const std::string header = std::string(group.FLabelledHeader ? label : "") + std::string(group.FHeader);
  run.FLines.push_back("\t-- " + header);
  for (size_t i = 0; i < count; ++i) {
    const AnsiString id = nodes.Item(i).NodeValue();
    // Looked up with the whole identifier, before it is cut.
    const std::optional<AnsiString> value = skill_values.Find(id);
    // Without a value the line would not be valid Lua; the entry is left out.
    if (!value) continue;
    std::string line = "\t";
    if (group.FLabelledName) line += label;
    line += group.FNamePrefix;
    // An identifier no longer than the cut adds nothing; without the test, a shorter one would
    // make append throw std::out_of_range.
    if (id.size() > group.FCut) line.append(id, group.FCut, std::string::npos);
    // A view into `line` without the tab. It is valid only until `line` grows below, so it must be
    // used before that.
    const std::string_view name = std::string_view(line).substr(1);
    if (!IsLuaConstant(name, *value)) {
      run.FWarnings.push_back(LeftOutEntryWarning(header, name, *value));
      continue;
    }
    line += " = ";
    line += *value;
    run.FLines.push_back(std::move(line));
  }
  // A line of one space closes the run, even when all its entries were left out.
  run.FLines.emplace_back(" ");
}

// Calls `visit(group, class index)` for the 33 runs, in the order they are written.
template <typename TVisit>
void ForEachRun(TVisit visit) {
  for (const TSkillGroup& group : kSkillGroups) {
    if (group.FFirstClass == kOnce) {
      // Class 0 is only a placeholder here: the groups that run once have no "%s" in their query
      // and use no label.
      visit(group, 0);
    } else {
      // Both ends are included, so 1 to 7 makes seven runs. The class tables must reach index 7.
      for (int c = group.FFirstClass; c <= group.FLastClass; ++c) visit(group, c);
    }
  }
}

}  // namespace

std::vector<std::string> SkillQueryTexts() {
  std::vector<std::string> texts;
  ForEachRun([&](const TSkillGroup& group, int class_index) {
    texts.push_back(FormQuery(group.FQuery, HeroClassIds[class_index]));
  });
  return texts;
}

void EmitSkillSections(TGeneration& run) {
  // One walk over the types document instead of one query over all of it per entry.
  const TTypeValueIndex skill_values(run.FTypes, "SkillID");
  run.FLines.emplace_back(" ");
  ForEachRun(
      [&](const TSkillGroup& group, int class_index) { EmitRun(run, skill_values, group, class_index); });
}

}  // namespace tamblor
