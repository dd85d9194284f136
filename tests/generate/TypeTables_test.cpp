/*
 * Pins down how a type's entries and an entry's value are found in a types document, and how a
 * text is quoted for XPath. Small documents are parsed from literals and tables of cases are run
 * against them. The two lookups follow different rules: FindTypeEntries ignores letter case, takes
 * any document element and lets the first type of the name decide, while LookupTypeValue compares
 * names exactly, needs Base and passes over an entry that has no value text.
 */
#include "TypeTables.h"

#include <gtest/gtest.h>

#include <string>

#include "Errors.h"
#include "TestDocuments.h"
#include "TypeTables-reference.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

class TypeTables : public ::testing::Test {
 protected:
  // Built before each test body and destroyed after it, so the documents a body holds in local
  // variables are released while the session still exists.
  TXmlEngineSession FEngine;
};

// The first entry's Value text of the Entries found, or "none".
std::string FirstValueOf(const TXmlNode& entries) {
  if (!entries) return "none";
  const TXmlNode item = entries.Child("Item");
  // "no item" tells an Entries element without an Item apart from no Entries at all, which gives
  // "none".
  return item ? item.Child("Value").Text() : "no item";
}

TEST_F(TypeTables, FindTypeEntriesMatchesTheFirstTypeApartFromLetterCase) {
  // The document is UTF-8 while the names asked for are Windows-1251. The third type is written
  // with a capital first and last letter and asked for in small ones, so the match needs case
  // folding beyond ASCII.
  const TXmlDocumentPtr types = LoadTestDocument(
      "<Base>\n"
      " <SharedClasses>\n"
      "  <!-- towns -->\n"
      "  <Item><TypeName>TownType</TypeName><Entries><Item><Value>1</Value></Item></Entries></Item>\n"
      "  <Item><TypeName>TownType</TypeName><Entries><Item><Value>2</Value></Item></Entries></Item>\n"
      "  "
      "<Other><TypeName>\xD0\xA2\xD0\xB8\xD0\xBF\xD0\x81</TypeName><Entries><Item><Value>3</Value></Item></"
      "Entries></Other>\n"
      "  <Item><TypeName>Bare</TypeName></Item>\n"
      "  <Item><TypeName>Bare</TypeName><Entries><Item><Value>4</Value></Item></Entries></Item>\n"
      "  <Item><TypeName>\n   Padded</TypeName><Entries><Item><Value>5</Value></Item></Entries></Item>\n"
      "  "
      "<Item><TypeName><![CDATA[Cdata]]></TypeName><Entries><Item><Value>6</Value></Item></Entries></Item>\n"
      " </SharedClasses>\n"
      "</Base>");
  struct TCase {
    const char* FTypeName;
    const char* FFirstValue;
  };
  // Each Value in the document is a different digit, so the expected text tells which item must
  // match: townTYPE gives 1 and not 2, because the first of the two TownType items decides.
  const TCase cases[] = {
      {"TownType", "1"},
      {"townTYPE", "1"},
      {"\xF2\xE8\xEF\xB8", "3"},  // "типё" in Windows-1251, any
                                  // element name
      {"Bare", "none"},           // the first type decides even without entries
      {"Padded", "none"},         // nothing is trimmed
      {"\n   Padded", "5"},
      {"Cdata", "6"},
      {"Town", "none"},
      {"", "none"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FTypeName);
    EXPECT_EQ(FirstValueOf(FindTypeEntries(types, c.FTypeName)), c.FFirstValue);
  }
}

TEST_F(TypeTables, FindTypeEntriesTakesAnyDocumentElementAndNeedsSharedClasses) {
  EXPECT_EQ(
      FirstValueOf(FindTypeEntries(
          LoadTestDocument("<Root><SharedClasses><Item><TypeName>T</TypeName><Entries><Item><Value>7</Value>"
                           "</Item></Entries></Item></SharedClasses></Root>"),
          "T")),
      "7");
  // An Item directly below Base is not reached, as types are looked for under SharedClasses only.
  EXPECT_FALSE(
      FindTypeEntries(LoadTestDocument("<Base><Item><TypeName>T</TypeName><Entries/></Item></Base>"), "T"));
  EXPECT_FALSE(FindTypeEntries(LoadTestDocument("<Base/>"), "T"));
  // A document without any element gives an empty result here, where LookupTypeValue throws.
  EXPECT_FALSE(FindTypeEntries(TXmlDocument::Create(), "T"));

  // The comment cuts the name into two text nodes, A and B. There is no single text to compare, so
  // the lookup throws and does not settle for A or join them to AB.
  try {
    (void)FindTypeEntries(LoadTestDocument("<Base><SharedClasses><Item><TypeName>A<!--x-->B</TypeName></Item>"
                                           "</SharedClasses></Base>"),
                          "AB");
    ADD_FAILURE() << "no error";
  } catch (const EXMLDocError& error) {
    EXPECT_STREQ(error.what(), "Element does not contain a single text node");
  }
}

TEST_F(TypeTables, LookupTypeValueTakesTheFirstValueTextOfAnExactlyNamedEntry) {
  const TXmlDocumentPtr types = LoadTestDocument(
      "<Base>\n"
      " <SharedClasses>\n"
      "  <Item>\n"
      "   <TypeName>SkillID</TypeName>\n"
      "   <Entries>\n"
      "    <Item><Name>SKILL_A</Name><Value>1</Value></Item>\n"
      "    <Item><Name>SKILL_Split</Name><Value>12<!-- cut -->34</Value></Item>\n"
      "    <Item><Name>SKILL_Empty</Name><Value></Value></Item>\n"
      "    <Item><Name>SKILL_Later</Name><Value/></Item>\n"
      "    <Item><Name>SKILL_Later</Name><Value>9</Value></Item>\n"
      "    <Item><Name>it's</Name><Value>s</Value></Item>\n"
      "    <Item><Name>say \"hi\"</Name><Value>d</Value></Item>\n"
      "    <Item><Name>it's \"both\"</Name><Value>b</Value></Item>\n"
      "    <Item><Name>\"</Name><Value>q</Value></Item>\n"
      "    <Item><Name>\xD0\x9D\xD0\xB0\xD0\xB2\xD1\x8B\xD0\xBA</Name><Value>\xD0\x96</Value></Item>\n"
      "    <Item><Name> SKILL_Spaced </Name><Value>sp</Value></Item>\n"
      "   </Entries>\n"
      "  </Item>\n"
      "  "
      "<Item><TypeName>\nPadded</TypeName><Entries><Item><Name>P</Name><Value>p</Value></Item></Entries></"
      "Item>\n"
      " </SharedClasses>\n"
      "</Base>");
  struct TCase {
    const char* FTypeName;
    const char* FEntryName;
    const char* FValue;  // nullptr: no value
  };
  // SKILL_Split gives 12 because the comment cuts its Value into the texts 12 and 34, and the
  // first is taken. SKILL_Later gives 9 because its first entry has no text to select, while
  // SKILL_Empty has no later entry and so gives no value, not an empty string. The name with
  // brackets and bars would end the predicate and select other Value texts if it were pasted
  // between double quotes as it is; it must count as a plain name that no entry has.
  const TCase cases[] = {
      {"SkillID", "SKILL_A", "1"},
      {"skillid", "SKILL_A", nullptr},
      {"SkillID", "skill_a", nullptr},
      {"SkillID", "SKILL_Split", "12"},
      {"SkillID", "SKILL_Empty", nullptr},
      {"SkillID", "SKILL_Later", "9"},
      {"SkillID", "it's", "s"},
      {"SkillID", "say \"hi\"", "d"},
      {"SkillID", "it's \"both\"", "b"},
      {"SkillID", "\"", "q"},
      {"SkillID", "\xCD\xE0\xE2\xFB\xEA", "\xC6"},  // "Навык" in Windows-1251
      {"SkillID", "SKILL_Spaced", nullptr},
      {"SkillID", "SKILL_A\"] | //Value/text() | x[\"", nullptr},
      {"Padded", "P", nullptr},
      {"SkillID", "SKILL_None", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.FTypeName) + " / " + c.FEntryName);
    const std::optional<AnsiString> value = LookupTypeValue(types, c.FTypeName, c.FEntryName);
    // The branch also keeps a null pointer from being made into an AnsiString.
    if (c.FValue != nullptr) {
      EXPECT_EQ(value, std::optional<AnsiString>(c.FValue));
    } else {
      EXPECT_EQ(value, std::nullopt);
    }
  }
}

TEST_F(TypeTables, LookupTypeValueNeedsBaseAsTheDocumentElement) {
  const char* const table =
      "<SharedClasses><Item><TypeName>SkillID</TypeName><Entries><Item><Name>A</Name><Value>1</Value></Item>"
      "</Entries></Item></SharedClasses>";
  EXPECT_EQ(LookupTypeValue(LoadTestDocument(std::string("<Base>") + table + "</Base>"), "SkillID", "A"),
            "1");
  EXPECT_EQ(LookupTypeValue(LoadTestDocument(std::string("<Root>") + table + "</Root>"), "SkillID", "A"),
            std::nullopt);
  // No document element at all is an error, unlike an element of another name, which just gives no
  // value.
  EXPECT_THROW((void)LookupTypeValue(TXmlDocument::Create(), "SkillID", "A"), DOMException);
}

TEST_F(TypeTables, XPathStringLiteralQuotesAnyText) {
  struct TCase {
    const char* FText;
    const char* FLiteral;
  };
  // An XPath 1.0 literal cannot escape its own quote, so the text decides the form: double quotes
  // by default, single quotes if it holds a double one, concat if it holds both. The text a'b"c is
  // cut at the double quote into "a'b", '"' and "c"; a double quote at either end adds no empty
  // piece beside it.
  const TCase cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a'b\"c", "concat(\"a'b\", '\"', \"c\")"},
      {"\"'\"", "concat('\"', \"'\", '\"')"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FText);
    EXPECT_EQ(XPathStringLiteral(c.FText), c.FLiteral);
  }
}

}  // namespace
}  // namespace tamblor
