/*
 * Checks that loading a document through a read plan gives the same results as loading it whole,
 * while building a smaller tree. CompareFilteredLoads takes a types and a skills text and returns
 * a description of the first mismatch, empty when there is none, plus flags for which documents
 * loaded and a count of lines. Generated and sample documents go through that comparison alone.
 * The last two tests also build trees directly and count their nodes with XPath, to show what was
 * dropped or that nothing was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Constants.h"
#include "FilteredLoads.h"
#include "SkillItems.h"
#include "SkillsDocuments.h"
#include "TestDocuments.h"
#include "TypeTables.h"
#include "UXPathUnit-reference.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

using testing::CompareFilteredLoads;

// A small skills document, good beside any types document.
constexpr std::string_view kSkills =
    "<Table_HeroSkill_SkillID><objects><Item><ID>HERO_SKILL_A</ID><obj><HeroClass>HERO_CLASS_NONE</HeroClass>"
    "<BasicSkillID>HERO_SKILL_NONE</BasicSkillID></obj></Item></objects></Table_HeroSkill_SkillID>";

// Binary mode keeps line ends as they are on disk. A file that can't be opened gives an empty
// string rather than an error, so callers must check for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Builds the tree for one plan, so that a test can look at what the filter kept. The options are
// set before the load because the load parses with them.
TXmlDocumentPtr LoadFiltered(std::string_view text, const TReadPlan& plan) {
  TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(kSourceDocumentOptions);
  document->LoadReadParts(text, plan);
  return document;
}

std::size_t Count(const TXmlDocumentPtr& document, const std::string& nodes) {
  return static_cast<std::size_t>(SelectNodes(document, nodes).Length());
}

// In XPath node() on the child axis doesn't reach attributes, so they are added by a second path.
// The union counts each node once.
std::size_t CountAll(const TXmlDocumentPtr& document) {
  return static_cast<std::size_t>(SelectNodes(document, "//node() | //@*").Length());
}

// One seed makes both documents of a pair, so the seed in a failure message is enough to run that
// pair again. ASSERT stops at the first difference, since the message prints both documents in
// full.
TEST(TReadFilter, FilteredLoadsMatchWholeLoadsOnGeneratedDocuments) {
  std::size_t types_loaded = 0, skills_loaded = 0, lines = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const std::string types = testing::GeneratedTypesDocument(seed);
    const std::string skills = testing::GeneratedSkillsDocument(seed);
    const testing::TFilterComparison comparison = CompareFilteredLoads(types, skills);
    ASSERT_EQ(comparison.FDifference, "") << "seed " << seed << "\ntypes:\n"
                                          << types << "\nskills:\n"
                                          << skills;
    types_loaded += comparison.FTypesLoaded ? 1 : 0;
    skills_loaded += comparison.FSkillsLoaded ? 1 : 0;
    lines += comparison.FLines;
  }
  // The generators make mostly documents that load, so that trees are compared, and lines.
  EXPECT_GT(types_loaded, 2000u);
  EXPECT_GT(skills_loaded, 2000u);
  // More than ten lines a pair on average over the 3000 seeds.
  EXPECT_GT(lines, 30000u);
}

TEST(TReadFilter, FilteredLoadsMatchWholeLoadsOnTheSampleGame) {
  for (const std::string folder : {"/data/", "/dataa1/"}) {
    const std::string base = std::string(TAMBLOR_SOURCE_DIR) + "/sample/Kestrava" + folder;
    const std::string types = ReadFile(base + "types.xml");
    const std::string skills = ReadFile(base + "GameMechanics/RefTables/Skills.xdb");
    // A missing file reads as empty, and two empty texts could agree without testing anything.
    ASSERT_FALSE(types.empty());
    ASSERT_FALSE(skills.empty());
    const testing::TFilterComparison comparison = CompareFilteredLoads(types, skills);
    EXPECT_EQ(comparison.FDifference, "") << folder;
    // An empty difference doesn't prove that anything loaded, because documents that fail alike
    // can also agree.
    EXPECT_TRUE(comparison.FTypesLoaded && comparison.FSkillsLoaded) << folder;
    EXPECT_GT(comparison.FLines, 50u) << folder;
  }
}
TEST(TReadFilter, BuildsOnlyWhatARunReads) {
  const std::string types =
      "<Base><Header><x>deep</x></Header><SharedClasses><?TypeName x?>\n"
      " <Item><TypeName>Flags</TypeName><IsFlags>true</IsFlags>"
      "<Entries><Item><Name>A</Name><Value>1</Value></Item></Entries></Item>\n"
      " <Item a='1'><TypeName>towntype</TypeName><Entries>"
      "<Item><Name>T</Name><Value>2</Value><Comment>note <b>x</b></Comment></Item></Entries></Item>\n"
      "</SharedClasses></Base>";
  const std::string skills =
      "<Table_HeroSkill_SkillID><objects><Item><ID>HERO_SKILL_A</ID><obj><HeroClass>HERO_CLASS_NONE</"
      "HeroClass>"
      "<SkillPrerequisites><Item><Class>HERO_CLASS_KNIGHT</Class><dependenciesIDs><Item>B</Item>"
      "</dependenciesIDs></Item></SkillPrerequisites><Texture href='t.xdb'/><Power>17</Power></obj></Item>"
      "</objects></Table_HeroSkill_SkillID>";
  // FTypes picks the types or the skills document for the path in FNodes. FWhole guards the path
  // itself: a filtered count of 0 means something only if the same path finds nodes in the whole
  // tree.
  struct TCase {
    bool FTypes;
    const char* FNodes;
    std::size_t FWhole;
    std::size_t FFiltered;
  };
  // For example, SharedClasses has 6 child nodes when whole: the processing instruction, two Items
  // and three runs of white space. The filtered tree keeps 3, without the white space. The
  // towntype entry goes from 3 children to 2, while the Entries of Flags end up with none.
  const TCase cases[] = {
      {true, "/Base/Header/node()", 1, 0},
      {true, "//Item[TypeName = 'Flags']/IsFlags/node()", 1, 0},
      {true, "//Item[TypeName = 'Flags']/Entries/node()", 1, 0},
      {true, "//Item[TypeName = 'Flags']/TypeName/text()", 1, 1},
      {true, "//Item[TypeName = 'towntype']/Entries/Item/node()", 3, 2},
      {true, "//Item[TypeName = 'towntype']/Entries/Item/Name/text()", 1, 1},
      {true, "//Comment/node()", 2, 0},
      {true, "/Base/SharedClasses/node()", 6, 3},
      {true, "/Base/SharedClasses/processing-instruction()", 1, 1},
      {true, "//@*", 1, 0},
      {false, "//obj/node()", 4, 2},
      {false, "//HeroClass/text()", 1, 1},
      {false, "//SkillPrerequisites/Item/Class/text()", 1, 1},
      {false, "//dependenciesIDs/node()", 1, 0},
      {false, "//Power/node()", 1, 0},
      {false, "//@*", 1, 0},
  };
  const TXmlDocumentPtr whole_types = testing::LoadTestDocument(types);
  const TXmlDocumentPtr filtered_types = LoadFiltered(types, TypesReadPlan(TypesReadByGeneration()));
  const TXmlDocumentPtr whole_skills = testing::LoadTestDocument(skills);
  const TXmlDocumentPtr filtered_skills = LoadFiltered(skills, SkillsReadPlan());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FNodes);
    EXPECT_EQ(Count(c.FTypes ? whole_types : whole_skills, c.FNodes), c.FWhole);
    EXPECT_EQ(Count(c.FTypes ? filtered_types : filtered_skills, c.FNodes), c.FFiltered);
  }
  // The dropped nodes must make no difference to what is read.
  EXPECT_EQ(CompareFilteredLoads(types, skills).FDifference, "");
}

// Where the filtered tree could differ from the whole one in what is read, or in the outcome,
// the document is loaded whole.
TEST(TReadFilter, LoadsWholeWhatItCannotFilter) {
  // One character over ten million, built at run time because it is too long to write out.
  const std::string long_note(10'000'001, 'w');
  struct TCase {
    const char* FName;
    std::string FTypes;
  };
  // In the second case the Entries come before the TypeName that says SkillID. An XPath test such
  // as TypeName = 'SkillID' holds if any of the TypeName children matches, so the entries matter
  // although the first name is Flags.
  const TCase cases[] = {
      {"a document type",
       "<!DOCTYPE Base [<!ENTITY e 'x'>]><Base><SharedClasses><Item><TypeName>Flags</TypeName>"
       "<Entries><Item><Name>A</Name><Value>&e;</Value></Item></Entries></Item></SharedClasses></Base>"},
      {"a type named after its entries",
       "<Base><SharedClasses><Item><TypeName>Flags</TypeName><Entries><Item><Name>HERO_SKILL_A</Name>"
       "<Value>1</Value></Item></Entries><TypeName>SkillID</TypeName></Item></SharedClasses></Base>"},
      {"a note longer than a text may grow",
       "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries><Item><Name>T</Name><Value>1</Value>"
       "<Comment>" +
           long_note + "</Comment></Item></Entries></Item></SharedClasses></Base>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const testing::TFilterComparison comparison = CompareFilteredLoads(c.FTypes, kSkills);
    // A difference could quote the long note, so only its start is printed.
    EXPECT_EQ(comparison.FDifference.substr(0, 2000), "");
    // With no loaded types document there are no trees to count.
    if (!comparison.FTypesLoaded) continue;
    // Equal counts show that the plan left nothing out. A filtered tree would be smaller here, as
    // the Entries of a Flags type lose their children in the test above.
    EXPECT_EQ(CountAll(LoadFiltered(c.FTypes, TypesReadPlan(TypesReadByGeneration()))),
              CountAll(testing::LoadTestDocument(c.FTypes)));
  }
}

}  // namespace
}  // namespace tamblor
