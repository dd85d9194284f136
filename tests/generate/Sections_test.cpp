/*
 * Checks the lines that the enum, artifact and skill sections add to a generation run. Small XML
 * builders make a types document and a skill table, the fixture loads both into one TGeneration,
 * and the emit functions append to its FLines and FWarnings. Those two lists grow across calls, so
 * tests that emit more than once either expect the joined output or clear the lists between rows.
 * The skill tests depend on both documents: the table selects and orders the skills, and the
 * SkillID type supplies their values.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "EnumSections.h"
#include "Errors.h"
#include "Generation.h"
#include "SkillSections.h"
#include "TestDocuments.h"
#include "TypeTables.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

using TLines = std::vector<std::string>;

// This text and the next mean that a skill has no hero class or no parent skill. They are ordinary
// texts to the parser, and an absent or empty element does not count as either of them.
constexpr const char* kNone = "HERO_CLASS_NONE";
constexpr const char* kNoSkill = "HERO_SKILL_NONE";
constexpr const char* kClassPerk = "SKILLTYPE_CLASS_PERK";
constexpr const char* kSpecialPerk = "SKILLTYPE_SPECIAL_PERK";
// The tests expect feats from exactly this spelling, so the order of its letters must be kept.
constexpr const char* kUniquePerk = "SKILLTYPE_UINQUE_PERK";

// The builders paste their arguments in without escaping, so cases can pass comments, CDATA or
// empty elements as content.
std::string TypeXml(const std::string& type_name, const std::string& entries) {
  return "    <Item>\n      <TypeName>" + type_name + "</TypeName>\n      <Entries>" + entries +
         "</Entries>\n    </Item>\n";
}

// Line breaks and indents stand between the elements, so the code under test also meets text nodes
// that hold nothing but white space.
std::string EntryXml(const std::string& name, const std::string& value) {
  return "\n        <Item>\n          <Name>" + name + "</Name>\n          <Value>" + value +
         "</Value>\n        </Item>";
}

// Keeps the order of the pairs and allows repeated names, which a map would not; several cases
// depend on both.
std::string EntriesXml(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml;
  for (const auto& [name, value] : entries) xml += EntryXml(name, value);
  return xml + "\n      ";
}

// Types are found below Base and SharedClasses. The skill value test renames Base in this text to
// show that the lookup depends on it.
std::string TypesXml(const std::string& types) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Base>\n  <SharedClasses>\n" + types +
         "  </SharedClasses>\n</Base>\n";
}

// An empty list still gives the element, which is a different input from leaving the element out;
// the skill cases expect both to count as no prerequisites.
std::string PrerequisitesXml(const std::vector<std::string>& classes) {
  std::string xml = "<SkillPrerequisites>";
  for (const std::string& c : classes) xml += "<Item><Class>" + c + "</Class></Item>";
  return xml + "</SkillPrerequisites>";
}

/// One `Item` of the skill table; `prerequisites` is the whole SkillPrerequisites element, or
/// empty to leave it out.
std::string SkillXml(const std::string& id, const std::string& hero_class, const std::string& basic_skill,
                     const std::string& skill_type, const std::string& prerequisites = "") {
  return "    <Item>\n      <ID>" + id + "</ID>\n      <obj>\n        <HeroClass>" + hero_class +
         "</HeroClass>\n        <BasicSkillID>" + basic_skill + "</BasicSkillID>\n        <SkillType>" +
         skill_type + "</SkillType>\n        " + prerequisites + "\n      </obj>\n    </Item>\n";
}

// With no items this is a valid, empty table, which serves the tests that deal with types alone.
std::string SkillsXml(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table_HeroSkill_SkillID>\n  <objects>\n" + items +
         "  </objects>\n</Table_HeroSkill_SkillID>\n";
}

// The four lines that open an enum or artifact section. They are present even when the section has
// no entries.
TLines Header(const std::string& caption) { return {"\t", "\t--", "\t-- " + caption, "\t--"}; }

TLines Concat(TLines a, const TLines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One run shared by all steps of a test. The fixture is built anew for each test but not for each
// row of a table, so the loops over cases must clear the output themselves.
class TSections : public ::testing::Test {
 protected:
  // Replaces both documents but leaves the lines and warnings of earlier calls in place.
  void Load(const std::string& types, const std::string& skills = SkillsXml("")) {
    FRun.FTypes = LoadTestDocument(types);
    FRun.FSkills = LoadTestDocument(skills);
  }
  // The lines of one EmitEnumSection call for the type `type_name`.
  TLines EnumSection(const std::string& type_name, int strip_count) {
    // The result is everything in FLines, so it equals one section only if the list was empty
    // before the call.
    EmitEnumSection(FRun, FindTypeEntries(FRun.FTypes, type_name), "Caption", strip_count);
    return FRun.FLines;
  }

  // Declared before FRun so that it is constructed first and destroyed last: the documents held by
  // FRun are gone before the XML session ends.
  TXmlEngineSession FEngine;
  TGeneration FRun;
};

TEST_F(TSections, ArtifactAndResourceExample) {
  // TownType comes first but must not show up in the output, which proves that types are chosen by
  // name and not by position.
  Load(
      TypesXml(TypeXml("TownType", EntriesXml({{"TOWN_X", "0"}})) +
               TypeXml("ArtifactEffect",
                       EntriesXml({{"ARTIFACT_LANTERN", "12"}, {"artifact_bell", "13"}, {"COMPASS", "14"}})) +
               TypeXml("ResourceID", EntriesXml({{"RTCOPPER", "0"}, {"RTSILK", "1"}}))));
  EmitArtifactSection(FRun);
  EmitEnumSection(FRun, FindTypeEntries(FRun.FTypes, "ResourceID"), "Kinds of resources", 2);
  // Both sections follow each other in one list. COMPASS gains the prefix and artifact_bell does
  // not, as the prefix is recognised in either letter case. RTCOPPER loses its first 2 characters
  // and becomes COPPER.
  EXPECT_EQ(FRun.FLines, (TLines{"\t", "\t--", "\t-- Artifact type IDs", "\t--", "\tARTIFACT_LANTERN = 12",
                                 "\tartifact_bell = 13", "\tARTIFACT_COMPASS = 14", "\t", "\t--",
                                 "\t-- Kinds of resources", "\t--", "\tCOPPER = 0", "\tSILK = 1"}));
}

TEST_F(TSections, SkillExample) {
  // One skill of each kind. Open Sky has no class and no prerequisites, so it appears twice, as a
  // common perk and as a NONE feat. Lucky Star has no class either, but its single prerequisite
  // places it under RANGER.
  const std::string items =
      SkillXml("HERO_SKILL_STARGAZING", kNone, kNoSkill, "SKILLTYPE_SKILL", PrerequisitesXml({})) +
      SkillXml("HERO_SKILL_QUICK_STEP", "HERO_CLASS_WIZARD", "HERO_SKILL_STARGAZING", kClassPerk,
               PrerequisitesXml({})) +
      SkillXml("HERO_SKILL_OPEN_SKY", kNone, "HERO_SKILL_STARGAZING", kUniquePerk, PrerequisitesXml({})) +
      SkillXml("HERO_SKILL_LUCKY_STAR", kNone, "HERO_SKILL_STARGAZING", kSpecialPerk,
               PrerequisitesXml({"HERO_CLASS_RANGER"}));
  Load(TypesXml(TypeXml("SkillID", EntriesXml({{"HERO_SKILL_STARGAZING", "41"},
                                               {"HERO_SKILL_QUICK_STEP", "77"},
                                               {"HERO_SKILL_LUCKY_STAR", "102"},
                                               {"HERO_SKILL_OPEN_SKY", "130"}}))),
       SkillsXml(items));
  EmitSkillSections(FRun);
  // Basic skills lose 5 characters of the identifier, so HERO_SKILL_STARGAZING gives
  // SKILL_STARGAZING. Perks and feats lose 10 and gain a prefix: HERO_SKILL_QUICK_STEP leaves
  // _QUICK_STEP and becomes PERK_QUICK_STEP. A line with one space stands before each group and
  // once more at the end.
  EXPECT_EQ(FRun.FLines,
            (TLines{" ", "\t-- Basic Skills", "\tSKILL_STARGAZING = 41", " ", "\t-- Common perks",
                    "\tPERK_OPEN_SKY = 130", " ", "\t-- WIZARD perks", "\tPERK_QUICK_STEP = 77", " ",
                    "\t-- NONE feats", "\tNONE_FEAT_OPEN_SKY = 130", " ", "\t-- RANGER feats",
                    "\tRANGER_FEAT_LUCKY_STAR = 102", " "}));
}

// One content of an Entries element, the number of characters to cut from the front of its names,
// and the output expected below the heading.
struct TEnumCase {
  const char* FName;
  std::string FEntries;  // the content of the Entries element
  int FStripCount;
  TLines FExpected;       // the entry lines after the header
  TLines FWarnings = {};  // for the entries left out
};

// The warning for an entry left out of a section.
std::string LeftOut(const std::string& name, const std::string& value,
                    const std::string& section = "Caption") {
  // Picks the reason by the names these tests use, not by the real rule: an empty name, one
  // holding a question mark, bracket, space or the byte A8, or the name 1. A case with another
  // kind of bad name needs an addition here, or the value will be blamed.
  const std::string why = name.empty() || name.find_first_of("?() \xA8") != std::string::npos || name == "1"
                              ? "the name is not an ASCII Lua name"
                              : "the value is not a Lua numeral or name";
  return "tamblor: warning: " + section + ": entry not a Lua constant, left out: name \"" + name +
         "\", value \"" + value + "\": " + why;
}

TEST_F(TSections, EnumSectionCases) {
  // The cut may leave nothing or no valid name: XY and Z become empty, and R_1 becomes 1, which
  // Lua takes as a number. The cut counts characters: ЖЖCOAL starts with two letters of two bytes
  // each, and removing 2 bytes would leave one of them. An Item lacking Name or Value is skipped
  // silently, while an empty element counts as an empty text and gives a warning.
  const TEnumCase cases[] = {
      {"no children", "", 0, {}},
      {"white space and comments only", "\n        <!-- none yet -->\n      ", 0, {}},
      {"child without Value or without Name",
       "<Item><Name>A</Name></Item><Item><Value>1</Value></Item><Item/>",
       0,
       {}},
      {"child of another name than Item", "<Entry><Name>A</Name><Value>1</Value></Entry>", 0, {"\tA = 1"}},
      {"Name and Value in any order among other children",
       "<Item><Value>1</Value><Note>n</Note><Name>A</Name></Item>",
       0,
       {"\tA = 1"}},
      {"names of other letter case do not count", "<Item><name>A</name><Value>1</Value></Item>", 0, {}},
      {"empty Name is left out", "<Item><Name/><Value>3</Value></Item>", 0, {}, {LeftOut("", "3")}},
      {"values written as they stand, an empty one left out",
       EntriesXml({{"A", " 7 "}, {"B", "seven"}, {"C", ""}}),
       0,
       {"\tA =  7 ", "\tB = seven"},
       {LeftOut("C", "")}},
      {"CDATA value", "<Item><Name>A</Name><Value><![CDATA[12]]></Value></Item>", 0, {"\tA = 12"}},
      {"two entries of the same name, in document order",
       EntriesXml({{"A", "2"}, {"A", "1"}}),
       0,
       {"\tA = 2", "\tA = 1"}},
      {"strip 2 from names of any length; the emptied ones left out",
       EntriesXml({{"RTCOPPER", "0"}, {"XY", "1"}, {"Z", "2"}, {"", "3"}, {"R_1", "4"}}),
       2,
       {"\tCOPPER = 0"},
       {LeftOut("", "1"), LeftOut("", "2"), LeftOut("", "3"), LeftOut("1", "4")}},
      {"strip counts characters, not UTF-8 bytes", EntriesXml({{"ЖЖCOAL", "4"}}), 2, {"\tCOAL = 4"}},
      {"strip 0 or less keeps the name", EntriesXml({{"RTCOPPER", "0"}}), -1, {"\tRTCOPPER = 0"}},
      {"no prefix outside the artifact section", EntriesXml({{"LANTERN", "0"}}), 0, {"\tLANTERN = 0"}},
      {"texts converted to Windows-1251, then left out as no ASCII Lua names",
       EntriesXml({{"Ёж€", "Ж"}, {"TOWN_中", "3"}}),
       0,
       {},
       {LeftOut("\xA8\xE6\x88", "\xC6"), LeftOut("TOWN_?", "3")}},
  };
  for (const TEnumCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // Without clearing, the lines and warnings of the previous row would be compared again.
    FRun.FLines.clear();
    FRun.FWarnings.clear();
    Load(TypesXml(TypeXml("TownType", c.FEntries)));
    EXPECT_EQ(EnumSection("TownType", c.FStripCount), Concat(Header("Caption"), c.FExpected));
    EXPECT_EQ(FRun.FWarnings, c.FWarnings);
  }
}

TEST_F(TSections, ArtifactPrefixRule) {
  // The prefix counts as present only with its underscore, in any letter case, and at the very
  // start. ARTIFACT and ARTIFACTS therefore gain it, and _ARTIFACT_X ends up with two underscores.
  // An empty name becomes ARTIFACT_, which is a valid Lua name, so it is written and not left out.
  const std::pair<const char*, const char*> cases[] = {
      {"ARTIFACT_LANTERN", "ARTIFACT_LANTERN"},
      {"artifact_bell", "artifact_bell"},
      {"Artifact_Mixed", "Artifact_Mixed"},
      {"COMPASS", "ARTIFACT_COMPASS"},
      {"ARTIFACT", "ARTIFACT_ARTIFACT"},
      {"ARTIFACTS", "ARTIFACT_ARTIFACTS"},
      {"ARTIFACT_", "ARTIFACT_"},
      {"", "ARTIFACT_"},
      {"_ARTIFACT_X", "ARTIFACT__ARTIFACT_X"},
      {"RTSTONE", "ARTIFACT_RTSTONE"},
  };
  std::string entries;
  for (const auto& [name, expected] : cases) entries += EntryXml(name, "5");
  Load(TypesXml(TypeXml("ArtifactEffect", entries)));
  EmitArtifactSection(FRun);
  // The rows start after the 4 heading lines. The test stops here on a wrong count, because the
  // loop below would read past the end of the list.
  ASSERT_EQ(FRun.FLines.size(), 4 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(FRun.FLines[4 + i], "\t" + std::string(cases[i].second) + " = 5");
  }
}

// A type that the document lacks is no error: both kinds of section still write their heading, so
// the file keeps its outline.
TEST_F(TSections, MissingTypeGivesTheHeaderAlone) {
  Load(TypesXml(TypeXml("SpellID", EntriesXml({{"SPELL_X", "1"}}))));
  EXPECT_EQ(EnumSection("TownType", 0), Header("Caption"));
  FRun.FLines.clear();
  EmitArtifactSection(FRun);
  EXPECT_EQ(FRun.FLines, Header("Artifact type IDs"));
}

TEST_F(TSections, NameWithCommentFailsAfterTheLinesBefore) {
  // The comment splits the second name into two text nodes, TOWN and _B. The reader refuses that
  // instead of joining them or taking the first.
  Load(TypesXml(TypeXml("TownType", EntryXml("TOWN_A", "0") + EntryXml("TOWN<!-- x -->_B", "1"))));
  // A try block is used because the message is compared too, and the lines written so far are
  // examined afterwards.
  try {
    EmitEnumSection(FRun, FindTypeEntries(FRun.FTypes, "TownType"), "Caption", 0);
    FAIL() << "no error";
  } catch (const EXMLDocError& error) {
    EXPECT_STREQ(error.what(), "Element does not contain a single text node");
  }
  // The lines emitted before the error stay in the run; the emit function does not take them back.
  EXPECT_EQ(FRun.FLines, Concat(Header("Caption"), {"\tTOWN_A = 0"}));
}

// A skill table and the identifiers with their values, kept apart so that a case can have a skill
// without a value or a value without a skill. FExpected is the whole output, including the
// separator lines.
struct TSkillCase {
  const char* FName;
  std::string FItems;
  std::vector<std::pair<std::string, std::string>> FSkillIds;
  TLines FExpected;
  TLines FWarnings = {};
};

TEST_F(TSections, SkillSectionCases) {
  const std::string no_prerequisites = PrerequisitesXml({});
  // A basic skill has neither class nor parent skill, and a class skill has a class but no parent.
  // Perks and feats have a parent, and are grouped by their own class or, lacking one, by a single
  // prerequisite class. Two prerequisites match no group, even when both name the same class.
  // Within a group the lines keep the order of the table, but the groups have a fixed order:
  // KNIGHT comes before WIZARD although the table lists the wizard perk first. With nothing
  // selected, just the closing separator remains.
  const TSkillCase cases[] = {
      {"nothing selected",
       SkillXml("HERO_SKILL_A", "HERO_CLASS_KNIGHT", "HERO_SKILL_B", "SKILLTYPE_OTHER"),
       {{"HERO_SKILL_A", "1"}},
       {" "}},
      {"skills in document order",
       SkillXml("HERO_SKILL_B", kNone, kNoSkill, "") + SkillXml("HERO_SKILL_A", kNone, kNoSkill, ""),
       {{"HERO_SKILL_A", "1"}, {"HERO_SKILL_B", "2"}},
       {" ", "\t-- Basic Skills", "\tSKILL_B = 2", "\tSKILL_A = 1", " "}},
      {"class skill",
       SkillXml("HERO_SKILL_A", "HERO_CLASS_WARLOCK", kNoSkill, ""),
       {{"HERO_SKILL_A", "1"}},
       {" ", "\t-- Class skills", "\tSKILL_A = 1", " "}},
      {"same header twice: class perks, then perks by prerequisite class",
       SkillXml("HERO_SKILL_BY_PREREQ", kNone, "HERO_SKILL_X", kClassPerk,
                PrerequisitesXml({"HERO_CLASS_KNIGHT"})) +
           SkillXml("HERO_SKILL_WIZARDRY", "HERO_CLASS_WIZARD", "HERO_SKILL_X", kClassPerk,
                    no_prerequisites) +
           SkillXml("HERO_SKILL_KNIGHTLY", "HERO_CLASS_KNIGHT", "HERO_SKILL_X", kClassPerk, no_prerequisites),
       {{"HERO_SKILL_BY_PREREQ", "3"}, {"HERO_SKILL_WIZARDRY", "2"}, {"HERO_SKILL_KNIGHTLY", "1"}},
       {" ", "\t-- KNIGHT perks", "\tPERK_KNIGHTLY = 1", " ", "\t-- WIZARD perks", "\tPERK_WIZARDRY = 2", " ",
        "\t-- KNIGHT perks", "\tPERK_BY_PREREQ = 3", " "}},
      {"perk whose only prerequisite is no class: NONE perks",
       SkillXml("HERO_SKILL_OPEN_HAND", kNone, "HERO_SKILL_X", kClassPerk, PrerequisitesXml({kNone})),
       {{"HERO_SKILL_OPEN_HAND", "4"}},
       {" ", "\t-- NONE perks", "\tPERK_OPEN_HAND = 4", " "}},
      {"feat whose only prerequisite is no class: nowhere",
       SkillXml("HERO_SKILL_A", kNone, "HERO_SKILL_X", kSpecialPerk, PrerequisitesXml({kNone})) +
           SkillXml("HERO_SKILL_B", kNone, "HERO_SKILL_X", kUniquePerk, PrerequisitesXml({kNone})),
       {{"HERO_SKILL_A", "1"}, {"HERO_SKILL_B", "2"}},
       {" "}},
      {"same item twice: common perk and classless feat; no SkillPrerequisites counts as none",
       SkillXml("HERO_SKILL_LAST_STAND", kNone, "HERO_SKILL_X", kSpecialPerk),
       {{"HERO_SKILL_LAST_STAND", "5"}},
       {" ", "\t-- Common perks", "\tPERK_LAST_STAND = 5", " ", "\t-- NONE feats",
        "\tNONE_FEAT_LAST_STAND = 5", " "}},
      {"two prerequisites, or one of an unknown class: nowhere",
       SkillXml("HERO_SKILL_A", kNone, "HERO_SKILL_X", kClassPerk,
                PrerequisitesXml({"HERO_CLASS_KNIGHT", "HERO_CLASS_KNIGHT"})) +
           SkillXml("HERO_SKILL_B", kNone, "HERO_SKILL_X", kSpecialPerk,
                    PrerequisitesXml({"HERO_CLASS_RANGER", "HERO_CLASS_WIZARD"})) +
           SkillXml("HERO_SKILL_C", kNone, "HERO_SKILL_X", kClassPerk, PrerequisitesXml({"HERO_CLASS_BARD"})),
       {{"HERO_SKILL_A", "1"}, {"HERO_SKILL_B", "2"}, {"HERO_SKILL_C", "3"}},
       {" "}},
      {"class feat and feat by prerequisite class use the labels",
       SkillXml("HERO_SKILL_EMBER_STORM", "HERO_CLASS_DEMON_LORD", "HERO_SKILL_X", kSpecialPerk) +
           SkillXml("HERO_SKILL_ICE_RUNE", kNone, "HERO_SKILL_X", kUniquePerk,
                    PrerequisitesXml({"HERO_CLASS_RUNEMAGE"})),
       {{"HERO_SKILL_EMBER_STORM", "61"}, {"HERO_SKILL_ICE_RUNE", "73"}},
       {" ", "\t-- DEMON feats", "\tDEMON_FEAT_EMBER_STORM = 61", " ", "\t-- RUNEMAGE feats",
        "\tRUNEMAGE_FEAT_ICE_RUNE = 73", " "}},
      {"no HeroClass or BasicSkillID text: nowhere",
       SkillXml("HERO_SKILL_A", "", kNoSkill, "") + SkillXml("HERO_SKILL_B", kNone, "", kClassPerk) +
           SkillXml("HERO_SKILL_C", "", "HERO_SKILL_X", kSpecialPerk),
       {{"HERO_SKILL_A", "1"}, {"HERO_SKILL_B", "2"}, {"HERO_SKILL_C", "3"}},
       {" "}},
      {"short identifiers",
       SkillXml("HERO_", kNone, kNoSkill, "") + SkillXml("HERO", kNone, kNoSkill, "") +
           SkillXml("HERO_SKILL", "HERO_CLASS_KNIGHT", "HERO_SKILL_X", kClassPerk) +
           SkillXml("HERO_SKIL", "HERO_CLASS_RANGER", "HERO_SKILL_X", kUniquePerk),
       {{"HERO_", "1"}, {"HERO", "2"}, {"HERO_SKILL", "3"}, {"HERO_SKIL", "4"}},
       {" ", "\t-- Basic Skills", " ", "\t-- KNIGHT perks", "\tPERK = 3", " ", "\t-- RANGER feats",
        "\tRANGER_FEAT = 4", " "},
       {LeftOut("", "1", "Basic Skills"), LeftOut("", "2", "Basic Skills")}},
      {"names and values that are more than a constant: left out under their header",
       SkillXml("HERO_SKILL_A", kNone, kNoSkill, "") +
           SkillXml("HERO_SKILL_B()", "HERO_CLASS_KNIGHT", "HERO_SKILL_X", kClassPerk) +
           SkillXml("HERO_SKILL_C end", kNone, "HERO_SKILL_X", kUniquePerk,
                    PrerequisitesXml({"HERO_CLASS_WIZARD"})),
       {{"HERO_SKILL_A", "1 os.exit()"}, {"HERO_SKILL_B()", "2"}, {"HERO_SKILL_C end", "3"}},
       {" ", "\t-- Basic Skills", " ", "\t-- KNIGHT perks", " ", "\t-- WIZARD feats", " "},
       {LeftOut("SKILL_A", "1 os.exit()", "Basic Skills"), LeftOut("PERK_B()", "2", "KNIGHT perks"),
        LeftOut("WIZARD_FEAT_C end", "3", "WIZARD feats")}},
      {"ID without text gives no line",
       SkillXml("", kNone, kNoSkill, "") + SkillXml("HERO_SKILL_A", kNone, kNoSkill, ""),
       {{"", "0"}, {"HERO_SKILL_A", "1"}},
       {" ", "\t-- Basic Skills", "\tSKILL_A = 1", " "}},
      {"white space around tested texts prevents the match",
       SkillXml("HERO_SKILL_A", " HERO_CLASS_NONE", kNoSkill, "") +
           SkillXml("HERO_SKILL_B", kNone, "HERO_SKILL_NONE\n", "") +
           SkillXml("HERO_SKILL_C", "HERO_CLASS_KNIGHT", "HERO_SKILL_X", " SKILLTYPE_CLASS_PERK") +
           SkillXml("HERO_SKILL_D", kNone, "HERO_SKILL_X", kClassPerk,
                    PrerequisitesXml({"HERO_CLASS_KNIGHT "})),
       {{"HERO_SKILL_A", "1"}, {"HERO_SKILL_B", "2"}, {"HERO_SKILL_C", "3"}, {"HERO_SKILL_D", "4"}},
       {" ", "\t-- Class skills", "\tSKILL_A = 1", " ", "\t-- Common perks", "\tPERK_B = 2", " "}},
      {"white space around ID belongs to the identifier",
       SkillXml(" HERO_SKILL_A ", kNone, kNoSkill, ""),
       {{"HERO_SKILL_A", "1"}, {" HERO_SKILL_A ", "9"}},
       {" ", "\t-- Basic Skills", "\t_SKILL_A  = 9", " "}},
      {"identifier without a value is left out, header and separator stay",
       SkillXml("HERO_SKILL_A", kNone, kNoSkill, "") + SkillXml("HERO_SKILL_B", kNone, kNoSkill, "") +
           SkillXml("HERO_SKILL_C", kNone, kNoSkill, "") +
           SkillXml("HERO_SKILL_D", "HERO_CLASS_KNIGHT", kNoSkill, ""),
       {{"HERO_SKILL_B", "2"}, {"HERO_SKILL_C", ""}, {"hero_skill_a", "1"}},
       {" ", "\t-- Basic Skills", "\tSKILL_B = 2", " ", "\t-- Class skills", " "}},
  };
  for (const TSkillCase& c : cases) {
    SCOPED_TRACE(c.FName);
    FRun.FLines.clear();
    FRun.FWarnings.clear();
    // Both documents are rebuilt for each row, so values from an earlier row cannot be found by
    // mistake.
    Load(TypesXml(TypeXml("SkillID", EntriesXml(c.FSkillIds))), SkillsXml(c.FItems));
    EmitSkillSections(FRun);
    EXPECT_EQ(FRun.FLines, c.FExpected);
    EXPECT_EQ(FRun.FWarnings, c.FWarnings);
  }
}

TEST_F(TSections, SkillValuesAreTheFirstValueTextOfTheEntry) {
  // The value is the first text node found for an identifier, over all types named exactly
  // SkillID. A has 1, 2 and 6 and gives 1; B is split by a comment and gives 3. The first entry of
  // D holds no text, so the second supplies 7. C is found in the later SkillID type. E stands
  // under names that differ in letter case or by a line break, so it has no value.
  const std::string types =
      TypeXml("SkillID", EntryXml("HERO_SKILL_A", "1") + EntryXml("HERO_SKILL_A", "2") +
                             EntryXml("HERO_SKILL_B", "3<!-- was 4 -->4") + EntryXml("HERO_SKILL_D", "") +
                             EntryXml("HERO_SKILL_D", "7") +
                             EntryXml("<![CDATA[HERO_SKILL_F]]>", "<![CDATA[9]]>") +
                             EntryXml("HERO_SKILL_G<!-- renamed -->", "10")) +
      TypeXml("skillid", EntryXml("HERO_SKILL_E", "8")) +
      TypeXml("SkillID\n", EntryXml("HERO_SKILL_E", "8")) +
      TypeXml("SkillID", EntryXml("HERO_SKILL_C", "5") + EntryXml("HERO_SKILL_A", "6"));
  // All seven are basic skills, so each value that is found shows under one heading, and E is
  // missing there without leaving a gap.
  std::string items;
  for (const char* id : {"HERO_SKILL_A", "HERO_SKILL_B", "HERO_SKILL_C", "HERO_SKILL_D", "HERO_SKILL_E",
                         "HERO_SKILL_F", "HERO_SKILL_G"}) {
    items += SkillXml(id, kNone, kNoSkill, "");
  }
  Load(TypesXml(types), SkillsXml(items));
  EmitSkillSections(FRun);
  EXPECT_EQ(FRun.FLines, (TLines{" ", "\t-- Basic Skills", "\tSKILL_A = 1", "\tSKILL_B = 3", "\tSKILL_C = 5",
                                 "\tSKILL_D = 7", "\tSKILL_F = 9", "\tSKILL_G = 10", " "}));

  // Values are looked up below a document element named Base only.
  std::string other_root = TypesXml(types);
  // The lengths 6 and 7 are those of the opening and closing tags, so the content between them
  // stays as it was.
  other_root.replace(other_root.find("<Base>"), 6, "<Types>");
  other_root.replace(other_root.find("</Base>"), 7, "</Types>");
  FRun.FLines.clear();
  Load(other_root, SkillsXml(items));
  EmitSkillSections(FRun);
  // The skills are still selected by the table, so their heading appears, but no value is found
  // and no skill line follows.
  EXPECT_EQ(FRun.FLines, (TLines{" ", "\t-- Basic Skills", " "}));
}

}  // namespace
}  // namespace tamblor
