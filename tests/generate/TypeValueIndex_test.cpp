/*
 * Holds an index built once for a type to the answers of the query that searches the document anew
 * for each name. Small helpers put together the XML of a case, then the index and the query are
 * asked for the same set of names and must agree on each. The query is the reference, so no
 * expected values are written down; a new case needs only a document whose shape might part the
 * two.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestDocuments.h"
#include "TestFiles.h"
#include "TypeTables-reference.h"
#include "TypeTables.h"
#include "UXPathUnit-reference.h"
#include "UXPathUnit.h"

namespace tamblor {
namespace {

using testing::LoadTestDocument;

// This helper and the next two nest as Types(Type(name, Entry(name, value))). They paste their
// arguments in without escaping, which lets a case put comments, CDATA or elements inside a name
// or value, but also means that a plain ampersand must be passed as &amp;.
std::string Types(const std::string& shared_classes) {
  return "<Base><SharedClasses>" + shared_classes + "</SharedClasses></Base>";
}

std::string Type(const std::string& name, const std::string& entries) {
  return "<Item><TypeName>" + name + "</TypeName><Entries>" + entries + "</Entries></Item>";
}

std::string Entry(const std::string& name, const std::string& value) {
  return "<Item><Name>" + name + "</Name><Value>" + value + "</Value></Item>";
}

// Every name the document holds as a text of some Name element, and a few it does not.
std::set<std::string> ProbeNames(const TXmlDocumentPtr& document) {
  // AB, CD and ABCD belong to the case whose name is split by a comment: its text nodes are AB and
  // CD, and ABCD is the whole that no single node holds.
  std::set<std::string> names = {"", "missing", "AB", "CD", "ABCD", " SKILL_A", "SKILL_A", "it's \"x\""};
  const TDomNodeList texts = SelectNodes(document, "//Name/text()");
  // The set drops repeats, so a name carried by three entries is asked for once.
  for (size_t i = 0; i < texts.Length(); ++i) names.insert(texts.Item(i).NodeValue());
  return names;
}

void ExpectIndexAgreesWithQuery(const TXmlDocumentPtr& document, const std::string& type_name) {
  const TTypeValueIndex index(document, type_name);
  for (const std::string& name : ProbeNames(document)) {
    SCOPED_TRACE("entry name '" + name + "'");
    // This covers absence too: a name for which the query has no value must have none in the
    // index.
    EXPECT_EQ(index.Find(name), LookupTypeValue(document, type_name, name));
  }
}

TEST(TTypeValueIndex, GivesExactlyWhatTheQueryGives) {
  struct TCase {
    const char* FName;
    std::string FXml;
  };
  // Values within a case differ, so taking the wrong entry shows up. With two types of the name,
  // SKILL_A is 0, 9 and 1 under three spellings, and only the 1 stands under exactly SkillID. In
  // the Cyrillic case, SKILL_? follows a name whose last character Windows-1251 lacks: a
  // conversion that puts a question mark for it would make the two names equal, and both sides
  // must then settle that alike.
  const TCase cases[] = {
      {"plain entries", Types(Type("SkillID", Entry("SKILL_A", "1") + Entry("SKILL_B", "2")))},
      {"duplicates: the first with value text wins",
       Types(Type("SkillID", Entry("SKILL_A", "") + Entry("SKILL_A", "2") + Entry("SKILL_A", "3")))},
      {"value interrupted by a comment", Types(Type("SkillID", Entry("SKILL_A", "4<!-- x -->2")))},
      {"value in CDATA, and CDATA before text",
       Types(Type("SkillID", Entry("SKILL_A", "<![CDATA[7]]>8") + Entry("SKILL_B", "<![CDATA[9]]>")))},
      {"several Value elements, the first empty",
       Types(Type("SkillID", "<Item><Name>SKILL_A</Name><Value/><Value>5</Value></Item>"))},
      {"a value only in a nested element",
       Types(Type("SkillID",
                  "<Item><Name>SKILL_A</Name><Value><b>6</b></Value></Item>" + Entry("SKILL_A", "7")))},
      {"several names, names split by a comment",
       Types(Type("SkillID", "<Item><Name>AB<!-- -->CD</Name><Name>SKILL_C</Name><Value>3</Value></Item>"))},
      {"names with white space, entities and quotes",
       Types(Type("SkillID", Entry(" SKILL_A", "1") + Entry("SKILL_A ", "2") + Entry("A&amp;B", "3") +
                                 Entry("it's \"x\"", "4")))},
      {"two types of the name, and other spellings of it",
       Types(Type("skillid", Entry("SKILL_A", "0")) + Type(" SkillID", Entry("SKILL_A", "9")) +
             Type("SkillID", Entry("SKILL_B", "2")) +
             Type("SkillID", Entry("SKILL_A", "1") + Entry("SKILL_B", "3")))},
      {"a type named twice, once right",
       Types("<Item><TypeName>Other</TypeName><TypeName>SkillID</TypeName><Entries>" + Entry("SKILL_A", "1") +
             "</Entries></Item>")},
      {"several SharedClasses and Entries",
       "<Base><SharedClasses>" + Type("SkillID", Entry("SKILL_A", "1")) + "</SharedClasses><SharedClasses>" +
           Type("SkillID", Entry("SKILL_A", "2") + Entry("SKILL_B", "3")) + "</SharedClasses></Base>"},
      {"entries of other element names, and nested items",
       Types(Type("SkillID",
                  "<Entry><Name>SKILL_A</Name><Value>1</Value></Entry>"
                  "<Item><Item><Name>SKILL_B</Name><Value>2</Value></Item></Item>"))},
      {"document element not Base",
       "<Root><SharedClasses>" + Type("SkillID", Entry("SKILL_A", "1")) + "</SharedClasses></Root>"},
      {"namespaces",
       "<Base><SharedClasses xmlns:x=\"urn:x\">" +
           Type("SkillID", "<x:Item><Name>SKILL_A</Name><Value>1</Value></x:Item>" + Entry("SKILL_B", "2")) +
           "<Item xmlns=\"urn:y\"><TypeName>SkillID</TypeName><Entries>" + Entry("SKILL_C", "3") +
           "</Entries></Item></SharedClasses></Base>"},
      {"default namespace on the document element", "<Base xmlns=\"urn:x\"><SharedClasses>" +
                                                        Type("SkillID", Entry("SKILL_A", "1")) +
                                                        "</SharedClasses></Base>"},
      {"Cyrillic and characters Windows-1251 lacks",
       Types(Type("SkillID",
                  Entry("НАВЫК_А", "Значение") + Entry("SKILL_\xE4\xB8\x80", "1") + Entry("SKILL_?", "2")))},
      {"no SharedClasses", "<Base/>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    ExpectIndexAgreesWithQuery(LoadTestDocument(c.FXml), "SkillID");
  }
}

TEST(TTypeValueIndex, GivesWhatTheQueryGivesOnTheSampleGame) {
  for (const char* file : {"/sample/Kestrava/data/types.xml", "/sample/Kestrava/dataa1/types.xml"}) {
    SCOPED_TRACE(file);
    const TXmlDocumentPtr document =
        LoadTestDocument(testing::ReadFileBytes(std::string(TAMBLOR_SOURCE_DIR) + file));
    // The probe names come from the whole file whatever the type, so a name listed under one type
    // is also asked of the others, and an index that mixed types would differ from the query.
    for (const char* type : {"SkillID", "TownType", "ArtifactEffect"}) {
      SCOPED_TRACE(type);
      ExpectIndexAgreesWithQuery(document, type);
    }
  }
}

}  // namespace
}  // namespace tamblor
