// The node handle: element texts, child lists, children found by name, texts in Windows-1251.
#include "XmlNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "TestDocuments.h"
#include "XmlDocument.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

// The children of `node` in document order, as the walk gives them.
std::vector<TXmlNode> ChildrenOf(const TXmlNode& node) {
  std::vector<TXmlNode> children;
  // An empty handle tests false, so the walk ends after the last sibling, and a node without
  // children gives an empty vector.
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) children.push_back(child);
  return children;
}

// An element with no children reads as an empty string, and one with a single text or CDATA child
// reads as that child's content unchanged. Anything else is refused, even a lone comment or two
// pieces that would join cleanly.
TEST(TXmlNode, ElementTextIsEmptyOrItsSingleTextOrCDataChild) {
  struct TCase {
    const char* FName;
    const char* FXml;
    const char* FText;  // nullptr: the text is refused
  };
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
      // Written out because the message is compared too. Without the ADD_FAILURE, a call that
      // returned normally would pass unnoticed.
      try {
        (void)root.Text();
        ADD_FAILURE() << "no error";
      } catch (const EXMLDocError& error) {
        EXPECT_STREQ(error.what(), "Element does not contain a single text node");
      }
    }
  }
}

TEST(TXmlNode, ChildListsKeepWhiteSpaceCDataCommentsAndPIs) {
  const char* const xml =
      "<Entries>\n"
      "  <Item><Name>A</Name></Item>\n"
      "  <Item><Name>B</Name></Item>\n"
      "</Entries>";
  const TXmlDocumentPtr document = LoadTestDocument(xml);
  const std::vector<TXmlNode> entries = ChildrenOf(document->DocumentElement());
  // Fatal on mismatch, since the lines below index up to position 4. The five are the white space
  // before, between and after the two Item elements, and the elements themselves.
  ASSERT_EQ(entries.size(), 5u);
  const TNodeKind kinds[] = {TNodeKind::Text, TNodeKind::Element, TNodeKind::Text, TNodeKind::Element,
                             TNodeKind::Text};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].Kind(), kinds[i]) << "position " << i;
  EXPECT_EQ(entries[0].NodeValue(), "\n  ");
  EXPECT_EQ(entries[3].Child("Name").Text(), "B");

  // Without preserved white space only the blank text goes.
  EXPECT_EQ(ChildrenOf(LoadTestDocument(xml, poValidateOnParse)->DocumentElement()).size(), 2u);

  // Of the six pieces inside the element only the leading blank text is dropped, and the "x" at
  // the end survives because it isn't blank.
  const TXmlDocumentPtr unpreserved = LoadTestDocument("<a> <![CDATA[ ]]><!--c--><?t v?>x</a>", 0);
  const std::vector<TXmlNode> mixed = ChildrenOf(unpreserved->DocumentElement());
  ASSERT_EQ(mixed.size(), 4u) << "blank CDATA is not blank text";
  EXPECT_EQ(mixed[0].Kind(), TNodeKind::CData);
  EXPECT_EQ(mixed[1].Kind(), TNodeKind::Comment);
  // The single-child rule for elements doesn't apply here: a comment gives its own content.
  EXPECT_EQ(mixed[1].Text(), "c");
  EXPECT_EQ(mixed[2].Kind(), TNodeKind::ProcessingInstruction);
  EXPECT_EQ(mixed[2].NodeName(), "t");
  EXPECT_EQ(mixed[2].NodeValue(), "v");
  EXPECT_EQ(mixed[3].Kind(), TNodeKind::Text);
}

TEST(TXmlNode, FindNodeMatchesNodeNameOrLocalNameAndNeverText) {
  const TXmlDocumentPtr document = LoadTestDocument(
      "<r xmlns:p='urn:p'>text<!--Name--><![CDATA[Name]]><?Name v?><p:Name>1</p:Name><Name>2</Name>"
      "<name>3</name></r>");
  const TXmlNode children = document->DocumentElement();
  EXPECT_EQ(children.Child("p:Name").Text(), "1");
  EXPECT_EQ(children.Child("p:Name").NodeName(), "p:Name");
  // A PI matches by its target, and it comes first.
  EXPECT_EQ(children.Child("Name").Kind(), TNodeKind::ProcessingInstruction);
  // Matching is case-sensitive: the PI and the element called "Name" are both passed over on the
  // way to this one.
  EXPECT_EQ(children.Child("name").Text(), "3");
  EXPECT_FALSE(children.Child("NAME"));
  // Text, comment and CDATA children are all present, so these lookups fail because such nodes are
  // never matched by name, not because there are none.
  EXPECT_FALSE(children.Child("#text"));
  EXPECT_FALSE(children.Child("#comment"));
  EXPECT_FALSE(children.Child("#cdata-section"));
  // A prefixed name must match in full; sharing the local part "Name" with p:Name isn't enough.
  EXPECT_FALSE(children.Child("q:Name"));

  const TXmlDocumentPtr plain_document =
      LoadTestDocument("<r>\n<!--x-->\n<x:a xmlns:x='urn:a'/>\n<a>2</a></r>");
  const TXmlNode plain = plain_document->DocumentElement();
  // One walk: the prefixed element comes first and matches by its local name.
  EXPECT_EQ(plain.Child("a").NodeName(), "x:a");
}

// The parent's namespace is "URN:Types", so a child in "urn:types" is accepted. For "c", both the
// element in "urn:other" and the PI are skipped, and the last element, which inherits the parent's
// namespace, is found.
TEST(TXmlNode, FindNodeBelowANamespaceTakesOnlyThatNamespaceInAnyCase) {
  const TXmlDocumentPtr document = LoadTestDocument(
      "<r xmlns='URN:Types'><c xmlns='urn:other'>0</c><?c x?><a xmlns='urn:types'>1</a><c>2</c></r>");
  const TXmlNode children = document->DocumentElement();
  EXPECT_EQ(children.Child("a").Text(), "1");
  EXPECT_EQ(children.Child("c").Text(), "2");
}

TEST(TXmlNode, TextsLeaveInWindows1251WhateverTheEncoding) {
  // "Жар" with a CJK character Windows-1251 lacks, then the Euro sign it has.
  const std::string expected = "\xC6\xE0\xF0?\x88";
  const std::string utf8 = "<\xD0\x96>\xD0\x96\xD0\xB0\xD1\x80\xE4\xB8\x80\xE2\x82\xAC</\xD0\x96>";
  // Puts the byte-order mark first, then two bytes per unit: U+0416 becomes 16 04 in little-endian
  // order and 04 16 in big-endian.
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
    // Holds its own length because UTF-16 bytes contain zeros: "<" is 3C 00, and a plain C string
    // would end there.
    std::string FBytes;
  };
  // Windows-1251 has no byte for U+4E00, so the last case writes it as a character reference,
  // which still comes out as "?".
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

}  // namespace
}  // namespace tamblor
