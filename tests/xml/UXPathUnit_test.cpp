/*
 * Loads XML from byte strings and checks the tree, the texts, the error messages and the path
 * queries that come out. Tests of good input load through LoadTestDocument and read the tree by
 * Child, by the ChildrenOf walk or by a path. Tests of bad input mostly go through ParseErrorOf,
 * which turns a parse error into a string that a table of cases can compare. Sources come in
 * several encodings, while expected texts are written as Windows-1251 bytes.
 */
#include "UXPathUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "TestDocuments.h"
#include "TestFiles.h"
#include "UXPathUnit-reference.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

// The message of the parse error that loading `bytes` raises; empty when the load succeeds.
std::string ParseErrorOf(std::string_view bytes, unsigned options = kSourceDocumentOptions) {
  // A new document for each call: no options or tree carry over from one case to the next, and
  // threads can call this at once without sharing a document.
  const TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(options);
  // Only EDOMParseError becomes a string. Any other exception passes through to the caller, so a
  // failure of another kind is not mistaken for a parse error.
  try {
    document->LoadFromBytes(bytes);
  } catch (const EDOMParseError& error) {
    EXPECT_FALSE(document->Active()) << "a failed load leaves the document empty";
    return error.what();
  }
  return {};
}

// The children of `node` in document order, as the walk gives them.
std::vector<TXmlNode> ChildrenOf(const TXmlNode& node) {
  std::vector<TXmlNode> children;
  // A missing child or sibling is a node that tests false, which ends the loop; a node without
  // children gives an empty vector.
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) children.push_back(child);
  return children;
}

// Every text, CDATA and attribute value below `node`, concatenated.
std::string AllText(const TXmlNode& node) {
  // A text or CDATA node ends the recursion with its own value. Any other node gives its
  // children's texts joined in document order: x, then an element b holding y, gives "xy".
  if (node.Kind() == TNodeKind::Text || node.Kind() == TNodeKind::CData) return node.NodeValue();
  std::string text;
  for (const TXmlNode& child : ChildrenOf(node)) text += AllText(child);
  return text;
}

// The session is a member of the fixture, so it is made before the test body runs and goes only
// after the body's local documents and lists are gone.
class UXPathUnit : public ::testing::Test {
 protected:
  TXmlEngineSession FEngine;
};

TEST_F(UXPathUnit, ElementTextIsEmptyOrItsSingleTextOrCDataChild) {
  struct TCase {
    const char* FName;
    const char* FXml;
    const char* FText;  // nullptr: the text is refused
  };
  // One text or CDATA child is the most an element may have here; even a comment beside the text
  // is enough for a refusal. The entity case passes because the expansion joins its surroundings
  // into one text: x, ok and y give "xoky".
  const TCase cases[] = {
      {"no children", "<a></a>", ""},
      {"self-closed", "<a/>", ""},
      {"single text, white space kept", "<a> \n x\t</a>", " \n x\t"},
      {"single CDATA", "<a><![CDATA[<b>&amp;]]></a>", "<b>&amp;"},
      {"entity expanded into the text", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e 'ok'>]><a>x&e;y</a>",
       "xoky"},
      {"text and comment", "<a>x<!--c--></a>", nullptr},
      {"child element", "<a><b/></a>", nullptr},
      {"comment only", "<a><!--c--></a>", nullptr},
      {"PI only", "<a><?p x?></a>", nullptr},
      {"text and CDATA", "<a>x<![CDATA[y]]></a>", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const TXmlDocumentPtr document = LoadTestDocument(c.FXml);
    const TXmlNode root = document->DocumentElement();
    if (c.FText != nullptr) {
      EXPECT_EQ(root.Text(), c.FText);
    } else {
      try {
        (void)root.Text();
        // Without this line a call that wrongly succeeds would let the case pass, since the checks
        // in the handler would simply not run.
        ADD_FAILURE() << "no error";
      } catch (const EXMLDocError& error) {
        EXPECT_STREQ(error.what(), "Element does not contain a single text node");
      }
    }
  }
}

TEST_F(UXPathUnit, ChildListsKeepWhiteSpaceCDataCommentsAndPIs) {
  const char* const xml =
      "<Entries>\n"
      "  <Item><Name>A</Name></Item>\n"
      "  <Item><Name>B</Name></Item>\n"
      "</Entries>";
  const TXmlDocumentPtr document = LoadTestDocument(xml);
  // The line breaks and indents count as children: blank text, Item, blank text, Item, blank text,
  // five in all.
  const std::vector<TXmlNode> entries = ChildrenOf(document->DocumentElement());
  ASSERT_EQ(entries.size(), 5u);
  const TNodeKind kinds[] = {TNodeKind::Text, TNodeKind::Element, TNodeKind::Text, TNodeKind::Element,
                             TNodeKind::Text};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].Kind(), kinds[i]) << "position " << i;
  EXPECT_EQ(entries[0].NodeValue(), "\n  ");
  EXPECT_EQ(entries[3].Child("Name").Text(), "B");

  // Without preserved white space only the blank text goes.
  EXPECT_EQ(ChildrenOf(LoadTestDocument(xml, poValidateOnParse)->DocumentElement()).size(), 2u);

  // Options 0 ask for neither white space nor validation. Of the five nodes in the source only the
  // blank text before the CDATA section goes, so the indices below start at the CDATA.
  const TXmlDocumentPtr unpreserved = LoadTestDocument("<a> <![CDATA[ ]]><!--c--><?t v?>x</a>", 0);
  const std::vector<TXmlNode> mixed = ChildrenOf(unpreserved->DocumentElement());
  ASSERT_EQ(mixed.size(), 4u) << "blank CDATA is not blank text";
  EXPECT_EQ(mixed[0].Kind(), TNodeKind::CData);
  EXPECT_EQ(mixed[1].Kind(), TNodeKind::Comment);
  EXPECT_EQ(mixed[1].Text(), "c");
  EXPECT_EQ(mixed[2].Kind(), TNodeKind::ProcessingInstruction);
  EXPECT_EQ(mixed[2].NodeName(), "t");
  EXPECT_EQ(mixed[2].NodeValue(), "v");
  EXPECT_EQ(mixed[3].Kind(), TNodeKind::Text);
}

TEST_F(UXPathUnit, FindNodeMatchesNodeNameOrLocalNameAndNeverText) {
  const TXmlDocumentPtr document = LoadTestDocument(
      "<r xmlns:p='urn:p'>text<!--Name--><![CDATA[Name]]><?Name v?><p:Name>1</p:Name><Name>2</Name>"
      "<name>3</name></r>");
  // This is the root element itself; Child looks among its children and gives the first match in
  // document order.
  const TXmlNode children = document->DocumentElement();
  EXPECT_EQ(children.Child("p:Name").Text(), "1");
  EXPECT_EQ(children.Child("p:Name").NodeName(), "p:Name");
  // A PI matches by its target, and it comes first.
  EXPECT_EQ(children.Child("Name").Kind(), TNodeKind::ProcessingInstruction);
  EXPECT_EQ(children.Child("name").Text(), "3");
  // Case counts, and the generic names of text, comment and CDATA nodes find nothing. The prefix
  // asked for is not dropped either: q:Name does not fall back to the local name Name.
  EXPECT_FALSE(children.Child("NAME"));
  EXPECT_FALSE(children.Child("#text"));
  EXPECT_FALSE(children.Child("#comment"));
  EXPECT_FALSE(children.Child("#cdata-section"));
  EXPECT_FALSE(children.Child("q:Name"));

  const TXmlDocumentPtr plain_document =
      LoadTestDocument("<r>\n<!--x-->\n<x:a xmlns:x='urn:a'/>\n<a>2</a></r>");
  const TXmlNode plain = plain_document->DocumentElement();
  // One walk: the prefixed element comes first and matches by its local name.
  EXPECT_EQ(plain.Child("a").NodeName(), "x:a");
}

TEST_F(UXPathUnit, FindNodeBelowANamespaceTakesOnlyThatNamespaceInAnyCase) {
  // The root's namespace decides which children count. The first c lies in another namespace and
  // the PI has none, so both are passed over although they come earlier; the last c inherits the
  // root's namespace. The a element matches because its URI differs from the root's only in case.
  const TXmlDocumentPtr document = LoadTestDocument(
      "<r xmlns='URN:Types'><c xmlns='urn:other'>0</c><?c x?><a xmlns='urn:types'>1</a><c>2</c></r>");
  const TXmlNode children = document->DocumentElement();
  EXPECT_EQ(children.Child("a").Text(), "1");
  EXPECT_EQ(children.Child("c").Text(), "2");
}

TEST_F(UXPathUnit, TextsLeaveInWindows1251WhateverTheEncoding) {
  // "Жар" with a CJK character Windows-1251 lacks, then the Euro sign it has.
  const std::string expected = "\xC6\xE0\xF0?\x88";
  // The same characters in UTF-8: three Cyrillic letters, U+4E00 as E4 B8 80 and the Euro sign as
  // E2 82 AC. The element's name is Cyrillic as well, so names are tested for conversion along
  // with texts.
  const std::string utf8 = "<\xD0\x96>\xD0\x96\xD0\xB0\xD1\x80\xE4\xB8\x80\xE2\x82\xAC</\xD0\x96>";
  // Writes a byte-order mark, then each 16-bit unit as two bytes: U+0416 becomes 04 16 in
  // big-endian order and 16 04 in little-endian.
  const auto utf16 = [](const std::u16string& text, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big_endian ? high : low;
      bytes += big_endian ? low : high;
    }
    return bytes;
  };
  const std::u16string wide =
      u"<?xml version='1.0' encoding='UTF-16'?><\u0416>\u0416\u0430\u0440\u4E00\u20AC</\u0416>";
  struct TCase {
    const char* FName;
    std::string FBytes;
  };
  // Windows-1251 has no byte for U+4E00, so the last case writes it as a character reference; it
  // must still end as the same question mark.
  const TCase cases[] = {
      {"UTF-8 without declaration", utf8},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", utf16(wide, false)},
      {"UTF-16 BE", utf16(wide, true)},
      {"Windows-1251 declared",
       "<?xml version='1.0' encoding='windows-1251'?>\n<\xC6>\xC6\xE0\xF0&#x4E00;\x88</\xC6>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const TXmlDocumentPtr document = LoadTestDocument(c.FBytes);
    const TXmlNode root = document->DocumentElement();
    EXPECT_EQ(root.Text(), expected);
    EXPECT_EQ(root.NodeName(), "\xC6");
  }
}

TEST_F(UXPathUnit, LoadFailuresAreParseErrorsAndLeaveTheDocumentEmpty) {
  struct TCase {
    const char* FName;
    std::string FBytes;
    unsigned FOptions;
  };
  // Some of these are well-formed and must fail all the same: the undeclared prefix breaks the
  // namespace rules, and the last two break only their DTD. In the UTF-8 case C6 opens a two-byte
  // sequence, but the byte after it is no continuation byte.
  const TCase cases[] = {
      {"empty input", "", kSourceDocumentOptions},
      {"blank input", " \n ", kSourceDocumentOptions},
      {"no document element", "<?xml version='1.0'?><!--only-->", kSourceDocumentOptions},
      {"not well-formed", "<a><b></a>", kSourceDocumentOptions},
      {"text after the root", "<a/>tail", kSourceDocumentOptions},
      {"second root", "<a/><b/>", kSourceDocumentOptions},
      {"duplicate attribute", "<a x='1' x='2'/>", kSourceDocumentOptions},
      {"undefined entity", "<a>&nope;</a>", kSourceDocumentOptions},
      {"undeclared prefix", "<p:a/>", kSourceDocumentOptions},
      {"bytes wrong for UTF-8", "<a>\xC6</a>", kSourceDocumentOptions},
      {"unknown encoding", "<?xml version='1.0' encoding='x-nothing'?><a/>", kSourceDocumentOptions},
      {"invalid against the internal DTD", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a><b/></a>",
       kSourceDocumentOptions},
      {"root other than declared", "<!DOCTYPE a [<!ELEMENT a EMPTY>]><b/>", kSourceDocumentOptions},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    // Any message will do here; ParseErrorOf itself checks that the document was left empty.
    EXPECT_NE(ParseErrorOf(c.FBytes, c.FOptions), "");
  }
}

TEST_F(UXPathUnit, ParseErrorTellsReasonLineAndTheLineStart) {
  // The message holds the reason, the line number and the first 40 characters of that line, parted
  // by CR LF. Four spaces, the six characters of the Name tag and 30 of the text make up the 40,
  // so the cut falls inside "shown".
  EXPECT_EQ(ParseErrorOf("<Base>\n  <Item>\n    <Name>Far too long a line to be shown whole</Nam>\n</Base>"),
            "Opening and ending tag mismatch: Name line 3 and Nam\r\nLine: 3\r\n"
            "    <Name>Far too long a line to be show");
  EXPECT_EQ(ParseErrorOf(""), "Document is empty\r\nLine: 1\r\n");
  // The line comes out of the document's own encoding.
  EXPECT_EQ(ParseErrorOf("<?xml version='1.0' encoding='windows-1251'?>\r\n<\xC6>\r\n\xC6</\xC6>x</\xC6>"),
            "Extra content at the end of the document\r\nLine: 3\r\n\xC6</\xC6>x</\xC6>");
  // Validity is judged while parsing: the first fault as it is read.
  EXPECT_EQ(
      ParseErrorOf("<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]>\n<a>\n<c/></a>", poValidateOnParse),
      "No declaration for element c\r\nLine: 3\r\n<c/></a>");

  // The position comes with the error too, and the excerpt is cut from a long line.
  try {
    (void)LoadTestDocument("<a>\n  <b>" + std::string(1'000'000, 'x') + "</c></a>");
    ADD_FAILURE() << "no error";
  } catch (const EDOMParseError& error) {
    EXPECT_EQ(error.Line(), 2);
    EXPECT_GT(error.Column(), 0);
    // Comparing from "Line: " on leaves the wording of the reason open. The fault lies a million
    // characters into the line, yet the excerpt must come from its start: two spaces and the b tag
    // take 5 of the 40 characters, which leaves 35 x.
    EXPECT_EQ(std::string(error.what()).substr(std::string(error.what()).find("Line: ")),
              "Line: 2\r\n  <b>" + std::string(35, 'x'));
  }
}

TEST_F(UXPathUnit, ErrorsOfThreadsLoadingAndQueryingAtOnceStayApart) {
  // Each thread's reports reach its own capture: were the engine's handlers shared, one
  // thread's reason would land in the other's capture, or in one already gone.
  struct TWork {
    std::string FDocument;  // fails to load, at its end
    const char* FPath;      // fails to compile
    std::string FLoadError = {};
    std::string FPathError = {};
  };
  const auto long_document = [](const char* item, const char* fault) {
    std::string text = "<Base>\n";
    for (int i = 0; i < 2000; ++i) text += item;
    return text + fault;
  };
  TWork works[] = {
      {long_document("<Item><Name>x</Name></Item>\n", "<Name>y</Nam>\n</Base>"), "/a[1"},
      {long_document("<Item a='1'/>\n", "</Base>\n<Tail/>"), "nofunction(/a)"},
  };
  // A document is queried on one thread at a time: each thread has its own.
  const auto path_error = [](const TXmlDocumentPtr& queried, const char* path) -> std::string {
    try {
      (void)SelectNodes(queried, path);
    } catch (const EXPathError& error) {
      return error.what();
    }
    return {};
  };
  // The expected messages are taken here, while no second thread is running; the threaded rounds
  // are compared with them.
  for (TWork& work : works) {
    work.FLoadError = ParseErrorOf(work.FDocument);
    work.FPathError = path_error(LoadTestDocument("<a/>"), work.FPath);
  }
  // If the two works gave equal messages, a report that landed in the wrong thread would go
  // unnoticed, so the test stops here unless they differ.
  ASSERT_NE(works[0].FLoadError, works[1].FLoadError);
  ASSERT_NE(works[0].FPathError, works[1].FPathError);

  // A starting gate: it must equal the number of runs. Each run takes one off when its document is
  // ready and spins until none is left; a higher number would keep both spinning for ever.
  std::atomic<int> waiting = 2;
  const auto run = [&](const TWork& work, std::string& first_difference) {
    const TXmlDocumentPtr queried = LoadTestDocument("<a/>");
    for (--waiting; waiting > 0;) {
    }
    // A run stops after its first round with a difference. If load and path both differ in that
    // round, the path's text replaces the load's.
    for (int round = 0; round < 100 && first_difference.empty(); ++round) {
      const std::string load = ParseErrorOf(work.FDocument);
      const std::string path = path_error(queried, work.FPath);
      if (load != work.FLoadError) first_difference = "load: " + load;
      if (path != work.FPathError) first_difference = "path: " + path;
    }
  };
  // One string for each run, and the second is read only after join, so neither needs a lock.
  std::string differences[2];
  // std::thread copies its arguments; std::ref makes the run write to differences[1] itself and
  // not to a copy.
  std::thread other(run, std::cref(works[1]), std::ref(differences[1]));
  run(works[0], differences[0]);
  other.join();
  EXPECT_EQ(differences[0], "");
  EXPECT_EQ(differences[1], "");
}

TEST_F(UXPathUnit, ValidationAppliesOnlyToADeclaredDocumentType) {
  // Well-formed, but a is declared EMPTY and holds text, so whether it loads depends on validation
  // alone.
  const char* const invalid = "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x</a>";
  EXPECT_NE(ParseErrorOf(invalid), "");
  EXPECT_EQ(ParseErrorOf(invalid, poPreserveWhiteSpace), "") << "validation not asked for";
  EXPECT_EQ(ParseErrorOf("<a><b>x</b></a>"), "") << "no document type";
  // White space between children is allowed where a declaration lists only elements, so the line
  // breaks inside a do not make it invalid.
  EXPECT_EQ(ParseErrorOf("<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b (#PCDATA)>]>\n<a>\n <b>x</b>\n</a>"), "");

  // A failed load also discards the tree loaded before.
  const TXmlDocumentPtr document = LoadTestDocument("<a/>");
  EXPECT_THROW(document->LoadFromBytes(invalid), EDOMParseError);
  EXPECT_FALSE(document->Active());
  EXPECT_FALSE(document->DocumentElement());
}

TEST_F(UXPathUnit, NothingOutsideTheDocumentIsEverRead) {
  const testing::TTempDir folder;
  // Named with '/' as a system identifier must be (a Windows path's '\\' is no URI).
  std::string base = folder.Path();
  std::replace(base.begin(), base.end(), '\\', '/');
  const std::string secret_file = base + "secret.txt";
  const std::string dtd_file = base + "secret.dtd";
  // Both files really exist and carry the marker word, so a reader that opened either would have
  // something to show; a missing file would prove nothing.
  testing::WriteFileBytes(secret_file, "LEAKED");
  testing::WriteFileBytes(dtd_file, "<!ELEMENT a ANY><!ENTITY e 'LEAKED'>");
  // A document that needs an external entity is refused whole, not read without it.
  EXPECT_EQ(
      ParseErrorOf("<!DOCTYPE a [<!ELEMENT a ANY><!ENTITY e SYSTEM '" + secret_file + "'>]><a>x&e;y</a>")
          .rfind("External entity not read: " + secret_file + "\r\nLine: 1\r\n", 0),
      0u);

  // The document types with a reference need the outside file to give the entity a value, while
  // the fifth case refers to nothing and tests the external subset by itself. The last has no
  // document type: its request is an ordinary element.
  const std::string cases[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret_file + "'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret_file + "'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + dtd_file + "'>%p;]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd_file + "'><a>&e;</a>",
      "<!DOCTYPE a SYSTEM '" + dtd_file + "'><a/>",
      "<a xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + secret_file +
          "' parse='text'/></a>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    // The second set drops validation and asks for externals to be resolved, so the rule must hold
    // even when the options ask for the opposite.
    for (const unsigned options :
         {kSourceDocumentOptions, unsigned{poPreserveWhiteSpace | poResolveExternals}}) {
      const TXmlDocumentPtr document = TXmlDocument::Create();
      document->SetParseOptions(options);
      // The load may fail or succeed; either way the marker must appear neither in the tree nor in
      // the error message, which quotes part of the input.
      try {
        document->LoadFromBytes(xml);
        EXPECT_EQ(AllText(document->DocumentElement()).find("LEAKED"), std::string::npos);
      } catch (const EDOMParseError& error) {
        EXPECT_EQ(std::string(error.what()).find("LEAKED"), std::string::npos);
      }
    }
  }
  // A document type that lies outside the document cannot be validated against.
  EXPECT_NE(ParseErrorOf("<!DOCTYPE a SYSTEM '" + dtd_file + "'><a/>"), "");
}

TEST_F(UXPathUnit, ExpansionBombsAndDeepNestingFailFast) {
  // Each entity names the one below it ten times, so lol9 stands for 10 to the 9th copies of
  // "lol", three billion bytes if expanded in full.
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><lolz>&lol9;</lolz>";
  std::string deep;
  // The tags balance, so the depth of 100,000 is the only ground for refusing this one.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";

  for (const std::string* xml : {&laughs, &deep}) {
    // Validation is left out on purpose of the check: lolz has no element declaration, so a
    // validating load could refuse it for that and say nothing about the expansion.
    EXPECT_NE(ParseErrorOf(*xml, poPreserveWhiteSpace), "");
  }
}

TEST_F(UXPathUnit, SelectNodesGivesNodesInDocumentOrder) {
  const TXmlDocumentPtr document = LoadTestDocument(
      "<Base><B>\xD0\x96</B><A v='at'>1</A><A>2<!--c-->3</A><C><A><![CDATA[4]]></A></C></Base>");
  // The union must come out in document order, so the text of B leads although its operand stands
  // last. A text(), for its part, takes in CDATA sections.
  const TDomNodeList nodes = SelectNodes(document, "//A/text() | /Base/B/text()");
  std::vector<std::string> values;
  for (std::size_t i = 0; i < nodes.Length(); ++i) values.push_back(nodes.Item(i).NodeValue());
  EXPECT_EQ(values, (std::vector<std::string>{"\xC6", "1", "2", "3", "4"}));

  // Positions count from 1 among the A children of Base; the A inside C is not one of them.
  EXPECT_EQ(SelectNode(document, "/Base/A[2]/text()").NodeValue(), "2");
  EXPECT_EQ(SelectNode(document, "/Base/A/@v").NodeValue(), "at");
  EXPECT_EQ(SelectNode(document, "/Base/A").NodeValue(), "") << "an element has no value";
  // A Windows-1251 path is widened before the query.
  EXPECT_EQ(SelectNode(document, "/Base/A[../B = '\xC6']/text()").NodeValue(), "1");
  // Relative paths start at the document element.
  EXPECT_EQ(SelectNodes(document, "A").Length(), 2u);

  // No match is an ordinary result, told by an empty list or a node that tests false; exceptions
  // are kept for paths and documents that cannot be queried.
  EXPECT_EQ(SelectNodes(document, "/Base/Missing").Length(), 0u);
  EXPECT_FALSE(SelectNode(document, "/Base/Missing"));
  EXPECT_FALSE(SelectNode(document, "/Other"));
}

TEST_F(UXPathUnit, RejectedPathsAndDocumentsWithoutElementFail) {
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
  // The first two cannot be evaluated at all. The others can, but give a number and a boolean
  // where nodes are wanted.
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

  // Nothing loaded and no document at all must give the same error, from SelectNode and
  // SelectNodes alike.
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

TEST_F(UXPathUnit, NodeListsOutliveNothingButOwnTheirResult) {
  const TXmlDocumentPtr document = LoadTestDocument("<a xmlns:p='urn:p'><b>1</b><b>2</b></a>");
  TDomNodeList nodes = SelectNodes(document, "/a/b/text()");
  TDomNodeList moved = std::move(nodes);
  EXPECT_EQ(nodes.Length(), 0u);  // NOLINT(bugprone-use-after-move): a moved list is empty
  // An assertion, since Item(0) below is of use only if the list was moved whole.
  ASSERT_EQ(moved.Length(), 2u);
  // The list takes over a new result while it still holds the old one; "2" shows that the new one
  // is read.
  moved = SelectNodes(document, "/a/b[2]/text()");
  EXPECT_EQ(moved.Item(0).NodeValue(), "2");
  // A namespace node stays readable after its result is gone.
  EXPECT_EQ(SelectNode(document, "/a/namespace::p").NodeValue(), "urn:p");
}

}  // namespace
}  // namespace tamblor
