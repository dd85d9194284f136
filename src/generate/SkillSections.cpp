#include "SkillSections.h"

#include <optional>
#include <string>

#include "LuaNames.h"
#include "SkillItems.h"
#include "TypeTables.h"

namespace tamblor {
namespace {

// The class indexes a group runs for, one run each, in ascending order.
struct TClassRange {
  int FFirst;
  int FLast;
};

constexpr TClassRange Classes(int first, int last) { return {.FFirst = first, .FLast = last}; }

// A group that runs once runs for class 0: where its texts have a label, it is label 0.
constexpr TClassRange kOnce = Classes(0, 0);

// A header (after "\t-- "), or the part of a constant name before the rest of the identifier:
// a fixed text, alone or after the class label of the run.
struct TLabelledText {
  bool FAfterLabel;
  std::string_view FText;
};

constexpr TLabelledText Plain(std::string_view text) { return {.FAfterLabel = false, .FText = text}; }
constexpr TLabelledText AfterLabel(std::string_view text) { return {.FAfterLabel = true, .FText = text}; }

// Whether a run's query selects an item, given the class identifier of the run.
using TSelects = bool (*)(const TSkillItem& item, std::string_view class_id);

// One row of the group table.
struct TSkillGroup {
  TClassRange FRunsFor;
  TLabelledText FHeader;
  size_t FCharactersRemoved;  // from the front of the identifier, leaving the rest
  TLabelledText FNameBeforeRest;
  TSelects FSelects;  // the query's predicate, as the walk over the items tests it
};

// The predicates of the queries, term by term; `=` and `!=` over a node set hold when some
// node's text is equal or differs, so an item may be both of a class and of none.
constexpr std::string_view kNoClass = "HERO_CLASS_NONE";
constexpr std::string_view kNoBasicSkill = "HERO_SKILL_NONE";

bool OfClass(const TSkillItem& item, std::string_view class_id) {
  return SomeTextEquals(item.FHeroClasses, class_id);
}
bool OfNoClass(const TSkillItem& item) { return OfClass(item, kNoClass); }
bool OfSomeClass(const TSkillItem& item) { return SomeTextDiffers(item.FHeroClasses, kNoClass); }
bool IsSkill(const TSkillItem& item) { return SomeTextEquals(item.FBasicSkills, kNoBasicSkill); }
bool IsPerkOrFeat(const TSkillItem& item) { return SomeTextDiffers(item.FBasicSkills, kNoBasicSkill); }
bool IsClassPerkType(const TSkillItem& item) {
  return SomeTextEquals(item.FSkillTypes, "SKILLTYPE_CLASS_PERK");
}
bool IsFeatType(const TSkillItem& item) {
  return SomeTextEquals(item.FSkillTypes, "SKILLTYPE_SPECIAL_PERK") ||
         SomeTextEquals(item.FSkillTypes, "SKILLTYPE_UINQUE_PERK");
}
bool OnlyPrerequisiteIs(const TSkillItem& item, std::string_view class_id) {
  return item.FPrerequisites == 1 && SomeTextEquals(item.FPrerequisiteClasses, class_id);
}

bool SelectsBasicSkill(const TSkillItem& item, std::string_view) { return OfNoClass(item) && IsSkill(item); }
bool SelectsClassSkill(const TSkillItem& item, std::string_view) {
  return OfSomeClass(item) && IsSkill(item);
}
bool SelectsCommonPerk(const TSkillItem& item, std::string_view) {
  return OfNoClass(item) && item.FPrerequisites == 0 && IsPerkOrFeat(item);
}
bool SelectsClassPerk(const TSkillItem& item, std::string_view class_id) {
  return OfClass(item, class_id) && IsPerkOrFeat(item) && IsClassPerkType(item);
}
bool SelectsPerkByPrerequisite(const TSkillItem& item, std::string_view class_id) {
  return OfNoClass(item) && OnlyPrerequisiteIs(item, class_id) && IsPerkOrFeat(item) && IsClassPerkType(item);
}
bool SelectsClasslessFeat(const TSkillItem& item, std::string_view) {
  return OfNoClass(item) && item.FPrerequisites == 0 && IsPerkOrFeat(item) && IsFeatType(item);
}
bool SelectsClassFeat(const TSkillItem& item, std::string_view class_id) {
  return OfClass(item, class_id) && IsPerkOrFeat(item) && IsFeatType(item);
}
bool SelectsFeatByPrerequisite(const TSkillItem& item, std::string_view class_id) {
  return OfNoClass(item) && OnlyPrerequisiteIs(item, class_id) && IsPerkOrFeat(item) && IsFeatType(item);
}

// The eight groups in the order they are written; group 5 starts at class 0, unlike 4, 7 and 8.
constexpr TSkillGroup kSkillGroups[] = {
    // 1 Basic skills
    {.FRunsFor = kOnce,
     .FHeader = Plain("Basic Skills"),
     .FCharactersRemoved = 5,
     .FNameBeforeRest = Plain(""),
     .FSelects = SelectsBasicSkill},
    // 2 Class skills
    {.FRunsFor = kOnce,
     .FHeader = Plain("Class skills"),
     .FCharactersRemoved = 5,
     .FNameBeforeRest = Plain(""),
     .FSelects = SelectsClassSkill},
    // 3 Common perks
    {.FRunsFor = kOnce,
     .FHeader = Plain("Common perks"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = Plain("PERK"),
     .FSelects = SelectsCommonPerk},
    // 4 Class perks
    {.FRunsFor = Classes(1, 7),
     .FHeader = AfterLabel(" perks"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = Plain("PERK"),
     .FSelects = SelectsClassPerk},
    // 5 Perks by prerequisite class
    {.FRunsFor = Classes(0, 7),
     .FHeader = AfterLabel(" perks"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = Plain("PERK"),
     .FSelects = SelectsPerkByPrerequisite},
    // 6 Classless feats
    {.FRunsFor = kOnce,
     .FHeader = AfterLabel(" feats"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = AfterLabel("_FEAT"),
     .FSelects = SelectsClasslessFeat},
    // 7 Class feats
    {.FRunsFor = Classes(1, 7),
     .FHeader = AfterLabel(" feats"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = AfterLabel("_FEAT"),
     .FSelects = SelectsClassFeat},
    // 8 Feats by prerequisite class
    {.FRunsFor = Classes(1, 7),
     .FHeader = AfterLabel(" feats"),
     .FCharactersRemoved = 10,
     .FNameBeforeRest = AfterLabel("_FEAT"),
     .FSelects = SelectsFeatByPrerequisite},
};

// The header, or the name before the rest, of a run whose class label is `label`.
std::string Labelled(const TLabelledText& text, std::string_view label) {
  std::string out;
  if (text.FAfterLabel) out += label;
  out += text.FText;
  return out;
}

void EmitRun(TGeneration& run, const TTypeValueIndex& skill_values, const TSkillGroup& group, int class_index,
             const std::vector<TXmlNode>& nodes) {
  if (nodes.empty()) return;
  const std::string_view label = HeroClassLabels[class_index];
  const std::string header = Labelled(group.FHeader, label);
  const std::string name_before_rest = Labelled(group.FNameBeforeRest, label);
  run.FLines.push_back("\t-- " + header);
  for (const TXmlNode node : nodes) {
    const AnsiString id = node.NodeValue();
    // Looked up with the whole identifier, before it is cut.
    const std::optional<AnsiString> value = skill_values.Find(id);
    // Without a value the line would not be valid Lua; the entry is left out.
    if (!value) continue;
    std::string line = "\t" + name_before_rest;
    if (id.size() > group.FCharactersRemoved) line.append(id, group.FCharactersRemoved, std::string::npos);
    const std::string_view name = std::string_view(line).substr(1);
    if (!IsLuaConstant(name, *value)) {
      run.FWarnings.push_back(LeftOutEntryWarning(header, name, *value));
      continue;
    }
    line += " = ";
    line += *value;
    run.FLines.push_back(std::move(line));
  }
  run.FLines.emplace_back(" ");
}

// Calls `visit(group, class index)` for the 33 runs, in the order they are written.
template <typename TVisit>
void ForEachRun(TVisit visit) {
  for (const TSkillGroup& group : kSkillGroups) {
    for (int c = group.FRunsFor.FFirst; c <= group.FRunsFor.FLast; ++c) visit(group, c);
  }
}

}  // namespace

std::vector<TSkillRunPlace> SkillRunOrder() {
  std::vector<TSkillRunPlace> order;
  ForEachRun([&](const TSkillGroup& group, int class_index) {
    order.push_back({.FGroup = static_cast<std::size_t>(&group - kSkillGroups), .FClass = class_index});
  });
  return order;
}

TSkillRuns SelectSkillRuns(const TXmlDocumentPtr& skills) {
  const std::vector<TSkillItem> items = ReadSkillItems(skills);
  TSkillRuns runs;
  ForEachRun([&](const TSkillGroup& group, int class_index) {
    std::vector<TXmlNode>& nodes = runs.emplace_back();
    for (const TSkillItem& item : items) {
      if (group.FSelects(item, HeroClassIds[class_index]))
        nodes.insert(nodes.end(), item.FIds.begin(), item.FIds.end());
    }
  });
  return runs;
}

void EmitSkillSections(TGeneration& run) {
  // One walk over the types document instead of one query over all of it per entry, and one
  // over the skills document instead of 33 queries.
  const TTypeValueIndex skill_values(run.FTypes, kSkillTypeName);
  run.FLines.emplace_back(" ");
  const TSkillRuns walked = run.FSkillRuns ? TSkillRuns() : SelectSkillRuns(run.FSkills);
  const TSkillRuns& selected = run.FSkillRuns ? *run.FSkillRuns : walked;
  std::size_t next = 0;
  ForEachRun([&](const TSkillGroup& group, int class_index) {
    EmitRun(run, skill_values, group, class_index, selected[next++]);
  });
}

}  // namespace tamblor
