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

// The predicates of the queries, term by term; `=` and `!=` over a node set hold when some
// node's text is equal or differs, so an item may be both of a class and of none.
constexpr std::string_view kNoClass = "HERO_CLASS_NONE";
constexpr std::string_view kNoBasicSkill = "HERO_SKILL_NONE";

// What the queries' terms say of one item, each worked out once instead of once per run; a
// class term as a set of the indexes in HeroClassIds it holds for.
struct TItemTerms {
  bool FOfNoClass = false;         // HeroClass = 'HERO_CLASS_NONE'
  bool FOfSomeClass = false;       // HeroClass != 'HERO_CLASS_NONE'
  bool FIsSkill = false;           // BasicSkillID = 'HERO_SKILL_NONE'
  bool FIsPerkOrFeat = false;      // BasicSkillID != 'HERO_SKILL_NONE'
  bool FIsClassPerkType = false;   // SkillType = 'SKILLTYPE_CLASS_PERK'
  bool FIsFeatType = false;        // SkillType = 'SKILLTYPE_SPECIAL_PERK' or 'SKILLTYPE_UINQUE_PERK'
  bool FNoPrerequisite = false;    // count(SkillPrerequisites/Item) = 0
  unsigned FOfClass = 0;           // HeroClass = the class
  unsigned FOnlyPrerequisite = 0;  // one prerequisite, and its Class = the class
};

TItemTerms TermsOf(const TSkillItem& item) {
  TItemTerms terms;
  terms.FOfNoClass = SomeTextEquals(item.FHeroClasses, kNoClass);
  terms.FOfSomeClass = SomeTextDiffers(item.FHeroClasses, kNoClass);
  terms.FIsSkill = SomeTextEquals(item.FBasicSkills, kNoBasicSkill);
  terms.FIsPerkOrFeat = SomeTextDiffers(item.FBasicSkills, kNoBasicSkill);
  terms.FIsClassPerkType = SomeTextEquals(item.FSkillTypes, "SKILLTYPE_CLASS_PERK");
  terms.FIsFeatType = SomeTextEquals(item.FSkillTypes, "SKILLTYPE_SPECIAL_PERK") ||
                      SomeTextEquals(item.FSkillTypes, "SKILLTYPE_UINQUE_PERK");
  terms.FNoPrerequisite = item.FPrerequisites == 0;
  static_assert(HeroClassIds.size() <= sizeof(unsigned) * 8);
  for (std::size_t c = 0; c < HeroClassIds.size(); ++c) {
    if (SomeTextEquals(item.FHeroClasses, HeroClassIds[c])) terms.FOfClass |= 1u << c;
    if (item.FPrerequisites == 1 && SomeTextEquals(item.FPrerequisiteClasses, HeroClassIds[c]))
      terms.FOnlyPrerequisite |= 1u << c;
  }
  return terms;
}

// Whether a run's query selects an item, given the index of the run's class.
using TSelects = bool (*)(const TItemTerms& item, int class_index);

// One row of the group table.
struct TSkillGroup {
  TClassRange FRunsFor;
  TLabelledText FHeader;
  size_t FCharactersRemoved;  // from the front of the identifier, leaving the rest
  TLabelledText FNameBeforeRest;
  TSelects FSelects;  // the query's predicate, as the walk over the items tests it
};

bool OfClass(const TItemTerms& item, int class_index) { return (item.FOfClass >> class_index) & 1u; }
bool OnlyPrerequisiteIs(const TItemTerms& item, int class_index) {
  return (item.FOnlyPrerequisite >> class_index) & 1u;
}

bool SelectsBasicSkill(const TItemTerms& item, int) { return item.FOfNoClass && item.FIsSkill; }
bool SelectsClassSkill(const TItemTerms& item, int) { return item.FOfSomeClass && item.FIsSkill; }
bool SelectsCommonPerk(const TItemTerms& item, int) {
  return item.FOfNoClass && item.FNoPrerequisite && item.FIsPerkOrFeat;
}
bool SelectsClassPerk(const TItemTerms& item, int class_index) {
  return OfClass(item, class_index) && item.FIsPerkOrFeat && item.FIsClassPerkType;
}
bool SelectsPerkByPrerequisite(const TItemTerms& item, int class_index) {
  return item.FOfNoClass && OnlyPrerequisiteIs(item, class_index) && item.FIsPerkOrFeat &&
         item.FIsClassPerkType;
}
bool SelectsClasslessFeat(const TItemTerms& item, int) {
  return item.FOfNoClass && item.FNoPrerequisite && item.FIsPerkOrFeat && item.FIsFeatType;
}
bool SelectsClassFeat(const TItemTerms& item, int class_index) {
  return OfClass(item, class_index) && item.FIsPerkOrFeat && item.FIsFeatType;
}
bool SelectsFeatByPrerequisite(const TItemTerms& item, int class_index) {
  return item.FOfNoClass && OnlyPrerequisiteIs(item, class_index) && item.FIsPerkOrFeat && item.FIsFeatType;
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
  std::vector<TItemTerms> terms;
  terms.reserve(items.size());
  for (const TSkillItem& item : items) terms.push_back(TermsOf(item));
  TSkillRuns runs;
  ForEachRun([&](const TSkillGroup& group, int class_index) {
    std::vector<TXmlNode>& nodes = runs.emplace_back();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (group.FSelects(terms[i], class_index))
        nodes.insert(nodes.end(), items[i].FIds.begin(), items[i].FIds.end());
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
