// The path queries of UXPathUnit-reference: nodes in document order, rejected paths, lists
// that own their result.
#include "UXPathUnit-reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "TestDocuments.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

TEST(UXPathUnit, SelectNodesGivesNodesInDocumentOrder) {
  const TXmlDocumentPtr document = LoadTestDocument(
      "<Base><B>\xD0\x96</B><A v='at'>1</A><A>2<!--c-->3</A><C><A><![CDATA[4]]></A></C></Base>");
  // Results follow document position, not the order of the operands: //A is named first, yet the
  // text of B comes out first. The comment splits the second A into two text nodes, and the CDATA
  // section answers to text() too, which makes five values. The UTF-8 pair D0 96 is U+0416 and
  // leaves as the one Windows-1251 byte C6.
  const TDomNodeList nodes = SelectNodes(document, "//A/text() | /Base/B/text()");
  std::vector<std::string> values;
  for (std::size_t i = 0; i < nodes.Length(); ++i) values.push_back(nodes.Item(i).NodeValue());
  EXPECT_EQ(values, (std::vector<std::string>{"\xC6", "1", "2", "3", "4"}));

  // The second A has two text nodes, "2" and "3"; SelectNode gives the first of them.
  EXPECT_EQ(SelectNode(document, "/Base/A[2]/text()").NodeValue(), "2");
  EXPECT_EQ(SelectNode(document, "/Base/A/@v").NodeValue(), "at");
  EXPECT_EQ(SelectNode(document, "/Base/A").NodeValue(), "") << "an element has no value";
  // A Windows-1251 path is widened before the query.
  EXPECT_EQ(SelectNode(document, "/Base/A[../B = '\xC6']/text()").NodeValue(), "1");
  // Relative paths start at the document element.
  EXPECT_EQ(SelectNodes(document, "A").Length(), 2u);

  EXPECT_EQ(SelectNodes(document, "/Base/Missing").Length(), 0u);
  // A valid path that matches nothing is no error: the list is empty and the single node tests
  // false.
  EXPECT_FALSE(SelectNode(document, "/Base/Missing"));
  EXPECT_FALSE(SelectNode(document, "/Other"));
}

TEST(UXPathUnit, RejectedPathsAndDocumentsWithoutElementFail) {
  const TXmlDocumentPtr document = LoadTestDocument("<a/>");
  try {
    (void)SelectNodes(document, "/a[1");
    ADD_FAILURE() << "no error";
  } catch (const EXPathError& error) {
    EXPECT_STREQ(error.what(), "Invalid predicate");
  }
  struct TCase {
    const char* FPath;
    const char* FMessage;
  };
  // The last two are valid XPath, but they yield a number and a boolean, so they are refused for
  // the type of their result, not their syntax.
  const TCase cases[] = {
      {"/a[", "Invalid expression"},
      {"nofunction(/a)", "Unregistered function"},
      {"count(/a)", "The path does not select nodes"},
      {"/a = 'x'", "The path does not select nodes"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FPath);
    try {
      (void)SelectNode(document, c.FPath);
      ADD_FAILURE() << "no error";
    } catch (const EXPathError& error) {
      EXPECT_STREQ(error.what(), c.FMessage);
    }
  }

  // A document with nothing loaded and a null pointer must fail alike.
  for (const TXmlDocumentPtr& empty : {TXmlDocument::Create(), TXmlDocumentPtr()}) {
    try {
      (void)SelectNode(empty, "/a");
      ADD_FAILURE() << "no error";
    } catch (const DOMException& error) {
      EXPECT_STREQ(error.what(), "Selected DOM Vendor does not support IDOMNodeSelect interface");
    }
    EXPECT_THROW((void)SelectNodes(empty, "/a"), DOMException);
  }
}

TEST(UXPathUnit, NodeListsOutliveNothingButOwnTheirResult) {
  const TXmlDocumentPtr document = LoadTestDocument("<a xmlns:p='urn:p'><b>1</b><b>2</b></a>");
  TDomNodeList nodes = SelectNodes(document, "/a/b/text()");
  TDomNodeList moved = std::move(nodes);
  EXPECT_EQ(nodes.Length(), 0u);  // NOLINT(bugprone-use-after-move): a moved list is empty
  ASSERT_EQ(moved.Length(), 2u);
  // Assigning over a list that still holds two nodes replaces them, so item 0 is now "2" and no
  // longer "1".
  moved = SelectNodes(document, "/a/b[2]/text()");
  EXPECT_EQ(moved.Item(0).NodeValue(), "2");
  // A namespace node stays readable after its result is gone.
  EXPECT_EQ(SelectNode(document, "/a/namespace::p").NodeValue(), "urn:p");
}

}  // namespace
}  // namespace tamblor
