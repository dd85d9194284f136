/*
 * Compares one walk over a skills document with the path queries that select the same nodes, on
 * seeded generated documents and on stored files, and checks the error given without a document
 * element. Both comparisons read the result of CompareWalkWithQueries: an empty FDifference means
 * agreement, and the counts of loaded documents keep a test from passing when hardly anything was
 * parsed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Errors.h"
#include "SkillSections.h"
#include "SkillsDocuments.h"
#include "TestFiles.h"

namespace tamblor {
namespace {

using testing::CompareWalkWithQueries;

// The walk over the skills document against the 33 path queries it replaces, node for node.
TEST(SelectSkillRuns, SelectsWhatTheQueriesSelectOnGeneratedDocuments) {
  std::size_t loaded = 0, nodes = 0;
  for (std::uint64_t seed = 1; seed <= 4000; ++seed) {
    const std::string text = testing::GeneratedSkillsDocument(seed);
    const testing::TWalkComparison comparison = CompareWalkWithQueries(text);
    // ASSERT ends the test at the first differing seed, so one document is printed and not
    // thousands.
    ASSERT_EQ(comparison.FDifference, "") << "seed " << seed << ":\n" << text;
    if (comparison.FLoaded) ++loaded;
    nodes += comparison.FNodes;
  }
  // The documents must load and select something for the comparison to mean anything.
  EXPECT_GT(loaded, 3900u);
  EXPECT_GT(nodes, 3000u);
}

TEST(SelectSkillRuns, SelectsWhatTheQueriesSelectOnTheFuzzCorpusAndTheSampleGame) {
  std::vector<std::string> files = {
      std::string(TAMBLOR_SOURCE_DIR) + "/sample/Kestrava/data/GameMechanics/RefTables/Skills.xdb",
      std::string(TAMBLOR_SOURCE_DIR) + "/sample/Kestrava/dataa1/GameMechanics/RefTables/Skills.xdb"};
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TAMBLOR_SOURCE_DIR) + "/fuzz/corpus/SkillsDocument")) {
    files.push_back(entry.path().string());
  }
  std::size_t loaded = 0;
  for (const std::string& file : files) {
    const testing::TWalkComparison comparison = CompareWalkWithQueries(testing::ReadFileBytes(file));
    EXPECT_EQ(comparison.FDifference, "") << file;
    if (comparison.FLoaded) ++loaded;
  }
  // Passing 100 takes at least 99 loaded corpus files, since the list starts with only two sample
  // files.
  EXPECT_GT(loaded, 100u);
}

TEST(SelectSkillRuns, FailsAsTheQueriesDoWithoutADocumentElement) {
  const TXmlDocumentPtr empty = TXmlDocument::Create();
  // A document without an element and a null pointer must both give this one error.
  for (const TXmlDocumentPtr& document : {empty, TXmlDocumentPtr()}) {
    try {
      static_cast<void>(SelectSkillRuns(document));
      ADD_FAILURE() << "no error";
    } catch (const DOMException& error) {
      EXPECT_STREQ(error.what(), "Selected DOM Vendor does not support IDOMNodeSelect interface");
    }
  }
}

}  // namespace
}  // namespace tamblor
