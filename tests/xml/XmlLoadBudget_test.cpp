// The bounds a load keeps to, each held exactly: refused just past it, loaded at it.
#include "XmlLoadBudget.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>
#include <string>
#include <string_view>

#include "Errors.h"
#include "TestDocuments.h"
#include "XmlDocument.h"
#include "XmlErrors.h"
#include "XmlReadFilter.h"

namespace tamblor {
namespace {

// Where a document is refused for its size, it is refused just past the bound and loaded at it.
TEST(TLoadBudget, BoundsOnSizeHoldExactly) {
  const auto repeat = [](const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
  };
  // `count` attributes " a0=''", declarations of them with a default " a0 CDATA 'x'", or
  // namespace declarations " xmlns:p0='urn:0'" from `first` on.
  const auto attributes = [](int count, std::string_view kind, int first = 0) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
      const std::string n = std::to_string(i);
      text += kind == "xmlns"      ? " xmlns:p" + n + "='urn:" + n + "'"
              : kind == "declared" ? " a" + n + " CDATA 'x'"
                                   : " a" + n + "=''";
    }
    return text;
  };
  const auto nested_namespaces = [&](int levels, int extra) {
    std::string open;
    std::string close;
    for (int level = 0; level < levels; ++level) {
      open += "<e" + attributes(256, "xmlns", level * 256) + ">";
      close = "</e>" + close;
    }
    return open + "<e" + attributes(extra, "xmlns", levels * 256) + "/>" + close;
  };
  // An entity of 1,000 elements, read once and copied for every later reference.
  const auto entity_copies = [&](std::size_t extra) {
    return "<!DOCTYPE r [<!ENTITY e '" + repeat("<a/>", 1'000) + "'>]><r>" + repeat("&e;", 999) +
           repeat("<b/>", extra) + "</r>";
  };
  // `models` element types whose content models name `names` elements each, and an element.
  const auto content_model = [](int models, int names) {
    std::string declarations;
    for (int model = 0; model < models; ++model) {
      declarations += "<!ELEMENT e" + std::to_string(model) + " (";
      for (int name = 0; name < names; ++name) declarations += (name > 0 ? "|n" : "n") + std::to_string(name);
      declarations += ")*>";
    }
    return "<!DOCTYPE r [" + declarations + "]><r/>";
  };
  const auto enumeration = [](int values) {
    std::string type;
    for (int value = 0; value < values; ++value) type += (value > 0 ? "|v" : "v") + std::to_string(value);
    return "<!DOCTYPE r [<!ATTLIST r c (" + type + ") #IMPLIED>]><r/>";
  };
  // `count` parameter entities of 1,000 bytes each, each referred to once: the text of each is
  // counted where it is declared and where it is expanded.
  const auto parameter_entities = [](int count) {
    std::string subset;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      std::string value = "<!ENTITY e" + n + " \"";
      value += std::string(1'000 - value.size() - 2, 'x') + "\">";
      subset += "<!ENTITY % p" + n + " '" + value + "'>%p" + n + "; ";
    }
    return "<!DOCTYPE r [" + subset + "]><r/>";
  };
  const auto subset = [](std::size_t bytes) {
    return "<!DOCTYPE r [<!--" + std::string(bytes, ' ') + "-->]><r/>";
  };
  // References to a one-character entity continuing one text of 1 MiB, then one more
  // continuing a text of what brings the sum of the texts continued to `total`.
  const auto joined_text = [&](std::size_t total) {
    constexpr std::size_t kText = std::size_t{1} << 20;
    constexpr std::size_t kReferences = 1'020;
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kReferences; ++i) sum += kText + i;
    return "<!DOCTYPE r [<!ENTITY e 'x'>]><r><a>" + std::string(kText, 'y') + repeat("&e;", kReferences) +
           "</a><b>" + std::string(total - sum, 'y') + "&e;</b></r>";
  };
  // `copies` references, each in an element of its own, to an entity of 32 KiB of text read
  // before, after 7.5 MB of comment: the engine itself copies no more than ten times what it
  // has read.
  const auto copied_text = [&](std::size_t copies) {
    return "<!DOCTYPE r [<!ENTITY e '" + std::string(32 * 1024, 'x') + "'>]><r><!--" +
           std::string(7'500'000, 'c') + "-->" + repeat("<a>&e;</a>", 1 + copies) + "</r>";
  };
  struct TCase {
    const char* FName;
    std::string FAtBound;
    std::string FPastBound;
    const char* FReason;  // the start of the refusal's message
  };
  const TCase cases[] = {
      {"nodes", "<r>" + repeat("<a/>", 999'999) + "</r>", "<r>" + repeat("<a/>", 1'000'000) + "</r>",
       "Document has more than 1000000 elements, attributes and other nodes"},
      {"nodes with comments and attributes", "<r x=''>" + repeat("<!---->", 999'998) + "</r>",
       "<r x=''>" + repeat("<!---->", 999'999) + "</r>", "Document has more than 1000000"},
      {"nodes copied from an entity", entity_copies(999), entity_copies(1'000),
       "Document has more than 1000000"},
      {"attributes", "<r" + attributes(256, "a") + "/>", "<r" + attributes(257, "a") + "/>",
       "Element r has more than 256 attributes and namespace declarations"},
      {"attributes and namespace declarations", "<r" + attributes(255, "a") + attributes(1, "xmlns") + "/>",
       "<r" + attributes(256, "a") + attributes(1, "xmlns") + "/>", "Element r has more than 256"},
      {"defaulted attributes", "<!DOCTYPE r [<!ATTLIST r" + attributes(256, "declared") + ">]><r/>",
       "<!DOCTYPE r [<!ATTLIST r" + attributes(257, "declared") + ">]><r/>",
       "Element r has more than 256 attributes declared"},
      {"namespace declarations in scope", nested_namespaces(3, 256), nested_namespaces(4, 1),
       "More than 1024 namespace declarations are in scope"},
      {"names in a content model", content_model(1, 256), content_model(1, 257),
       "The content model of e0 names more than 256 elements"},
      {"names in all content models", content_model(16, 256), content_model(17, 241),
       "The content model of e16 names more than 256 elements, or more than 4096"},
      {"text continued by entity references", joined_text(std::size_t{1} << 30),
       joined_text((std::size_t{1} << 30) + 1),
       "Entity references continue more than 1073741824 bytes of text"},
      {"text copied from entities", copied_text(2'048), copied_text(2'049),
       "Entity references copy more than 67108864 bytes of text"},
      {"values of an enumerated type", enumeration(256), enumeration(257),
       "Attribute c has more than 256 values"},
      {"parameter entity text", parameter_entities(32), parameter_entities(33),
       "Parameter entities expand to more than 65536 bytes"},
      // The subset is measured in the pieces the engine reads, a few KiB each.
      {"the internal subset, roughly", subset(56 * 1024), subset(72 * 1024),
       "The document type declaration is longer than 65536 bytes"},
  };
  // Not validated: the documents declare no element types.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_NO_THROW((void)testing::LoadTestDocument(c.FAtBound, poPreserveWhiteSpace));
    try {
      (void)testing::LoadTestDocument(c.FPastBound, poPreserveWhiteSpace);
      ADD_FAILURE() << "loaded past the bound";
    } catch (const EDOMParseError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.FReason, 0), 0u) << error.what();
    }
  }
}

// A read filter behind the budget takes its element starts straight from it: the elements it
// drops unbuilt count as those it builds, to the same bound.
TEST(TLoadBudget, CountsTheElementsOfAReadFilterBehindIt) {
  const auto repeat = [](const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
  };
  static constexpr TReadShape kKeep[] = {{.FLocalName = "keep"}};
  static constexpr TReadShape kRoot[] = {{.FLocalName = "r", .FChildren = kKeep}};
  constexpr TReadPlan kPlan{.FDocument = kRoot};
  struct TCase {
    const char* FName;
    std::string FDocument;
    bool FRefused;
  };
  // r, keep and drop, then the elements inside drop; or r and the elements kept.
  const TCase cases[] = {
      {"dropped, at the bound", "<r><keep/><drop>" + repeat("<a/>", 999'997) + "</drop></r>", false},
      {"dropped, past the bound", "<r><keep/><drop>" + repeat("<a/>", 999'998) + "</drop></r>", true},
      {"built, at the bound", "<r>" + repeat("<keep/>", 999'999) + "</r>", false},
      {"built, past the bound", "<r>" + repeat("<keep/>", 1'000'000) + "</r>", true},
  };
  xmlInitParser();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(),
                                                                            xmlFreeParserCtxt);
    ASSERT_TRUE(parser);
    TErrorCapture capture;
    const TScopedErrorCapture silence(capture);
    const TReadFilter filter(parser.get(), kPlan);
    TLoadBudget budget(parser.get(), c.FDocument);
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlCtxtReadIO(parser.get(), TLoadBudget::Read, nullptr, &budget, nullptr, nullptr, XML_PARSE_NONET),
        xmlFreeDoc);
    EXPECT_FALSE(filter.GaveUp());
    EXPECT_EQ(budget.Refused(), c.FRefused);
    if (c.FRefused) {
      EXPECT_EQ(budget.Refusal(), "Document has more than 1000000 elements, attributes and other nodes");
    } else {
      EXPECT_TRUE(doc && parser->wellFormed);
    }
  }
}

}  // namespace
}  // namespace tamblor
