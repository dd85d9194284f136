// The layer's callbacks keep what is thrown beneath them out of the engine: each kind, with
// the load budget and the read filter in front of it, keeps the exception, stops the parse and
// leaves the load to rethrow it, with nothing of the half-built tree left behind.
#include "XmlCallbacks.h"

#include <gtest/gtest.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <new>
#include <string>

#include "Errors.h"
#include "XmlErrors.h"
#include "XmlLoadBudget.h"
#include "XmlReadFilter.h"

namespace tamblor {
namespace {

// Picks what the replacement callbacks raise, so that each row of the table runs twice: once with
// a standard library exception and once with the layer's own parse error, which also carries text.
enum class TThrown { BadAlloc, BudgetError };
// The engine fixes the callback signatures, and they have no argument for this choice, so it
// travels in a global that the test sets before each parse.
TThrown gThrown = TThrown::BadAlloc;
constexpr const char* kBudgetMessage = "Document has more than 1000000 elements, attributes and other nodes";

// Since this never returns, a callback with a result, such as ThrowingGetEntity, can be written
// without a return statement.
[[noreturn]] void Throw() {
  if (gThrown == TThrown::BadAlloc) throw std::bad_alloc();
  throw EDOMParseError(kBudgetMessage);
}

// The engine's own callbacks of each kind, replaced by ones that throw.
void ThrowingStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                   const xmlChar**) {
  Throw();
}
void ThrowingEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) { Throw(); }
// Serves the slots for text and for CDATA sections, which share one signature.
void ThrowingText(void*, const xmlChar*, int) { Throw(); }
void ThrowingComment(void*, const xmlChar*) { Throw(); }
void ThrowingInstruction(void*, const xmlChar*, const xmlChar*) { Throw(); }
// Serves the slots for general and for parameter entities alike.
xmlEntityPtr ThrowingGetEntity(void*, const xmlChar*) { Throw(); }
void ThrowingEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { Throw(); }
void ThrowingAttributeDecl(void*, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                           xmlEnumerationPtr tree) {
  // The values are the callee's to free.
  xmlFreeEnumeration(tree);
  // Has to come last: no statement after it would run, and the enumeration would leak.
  Throw();
}
void ThrowingElementDecl(void*, const xmlChar*, int, xmlElementContentPtr) { Throw(); }

// Freeing a context does not free the document it built, so the test holds the tree under a
// deleter of its own.
struct TParserFreer {
  void operator()(xmlParserCtxtPtr parser) const noexcept { xmlFreeParserCtxt(parser); }
};
struct TDocFreer {
  void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};

// Each document in the table has the root element a, so this single shape is enough for all the
// filtered rows.
constexpr TReadShape kAllOfA[] = {{.FLocalName = "a"}};
constexpr TReadPlan kReadAll{.FDocument = kAllOfA};

TEST(TScopedCallbackFailure, EachCallbackKindKeepsWhatIsThrownBeneathItAndStopsTheParse) {
  struct TCase {
    const char* FKind;
    bool FFiltered;  // the read filter between the budget and the engine's callback
    const char* FDocument;
    // A plain function pointer: the lambdas in the table capture nothing and so convert to it.
    void (*FInstall)(xmlSAXHandler&);
  };
  // Each document holds just enough markup to reach its callback. In the parameter entity row the
  // reference %p; makes the parser look p up, which calls getParameterEntity.
  const TCase cases[] = {
      {"start of element", false, "<a/>", [](xmlSAXHandler& s) { s.startElementNs = ThrowingStart; }},
      {"comment", false, "<a><!--c--></a>", [](xmlSAXHandler& s) { s.comment = ThrowingComment; }},
      {"processing instruction", false, "<a><?p d?></a>",
       [](xmlSAXHandler& s) { s.processingInstruction = ThrowingInstruction; }},
      {"CDATA section", false, "<a><![CDATA[x]]></a>", [](xmlSAXHandler& s) { s.cdataBlock = ThrowingText; }},
      {"entity reference", false, "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
       [](xmlSAXHandler& s) { s.getEntity = ThrowingGetEntity; }},
      {"entity declaration", false, "<!DOCTYPE a [<!ENTITY e 'x'>]><a/>",
       [](xmlSAXHandler& s) { s.entityDecl = ThrowingEntityDecl; }},
      {"attribute declaration", false, "<!DOCTYPE a [<!ATTLIST a x (p|q) 'p'>]><a/>",
       [](xmlSAXHandler& s) { s.attributeDecl = ThrowingAttributeDecl; }},
      {"element declaration", false, "<!DOCTYPE a [<!ELEMENT a (b*)>]><a/>",
       [](xmlSAXHandler& s) { s.elementDecl = ThrowingElementDecl; }},
      {"parameter entity reference", false, "<!DOCTYPE a [<!ENTITY % p '<!ENTITY e \"x\">'> %p;]><a/>",
       [](xmlSAXHandler& s) { s.getParameterEntity = ThrowingGetEntity; }},
      {"start of element, filtered", true, "<a/>",
       [](xmlSAXHandler& s) { s.startElementNs = ThrowingStart; }},
      {"end of element, filtered", true, "<a/>", [](xmlSAXHandler& s) { s.endElementNs = ThrowingEnd; }},
      {"text, filtered", true, "<a>t</a>", [](xmlSAXHandler& s) { s.characters = ThrowingText; }},
      {"comment, filtered", true, "<a><!--c--></a>", [](xmlSAXHandler& s) { s.comment = ThrowingComment; }},
      {"processing instruction, filtered", true, "<a><?p d?></a>",
       [](xmlSAXHandler& s) { s.processingInstruction = ThrowingInstruction; }},
      {"CDATA section, filtered", true, "<a><![CDATA[x]]></a>",
       [](xmlSAXHandler& s) { s.cdataBlock = ThrowingText; }},
  };
  xmlInitParser();
  for (const TCase& c : cases) {
    for (const TThrown thrown : {TThrown::BadAlloc, TThrown::BudgetError}) {
      SCOPED_TRACE(std::string(c.FKind) + (thrown == TThrown::BadAlloc ? ", bad_alloc" : ", a budget error"));
      gThrown = thrown;
      // Declared before the capture, the failure keeper, the filter and the tree, so it is
      // destroyed after them; the keeper and the filter are built on this context.
      const std::unique_ptr<xmlParserCtxt, TParserFreer> parser(xmlNewParserCtxt());
      ASSERT_TRUE(parser);
      // The handler belongs to this context, so replacing its callbacks does not carry over to the
      // next row.
      xmlSAXHandler& sax = *parser->sax;
      // Text goes to one callback, as the engine's own handler has it.
      sax.ignorableWhitespace = sax.characters;
      // Runs before the filter and the budget are built, because they are to stand in front of the
      // throwing callback and not be overwritten by it.
      c.FInstall(sax);
      // The alias above was made while the engine's own callback was in place, so the text row has
      // to repeat it.
      if (sax.characters == ThrowingText) sax.ignorableWhitespace = ThrowingText;
      TErrorCapture capture;
      const TScopedErrorCapture silence(capture);
      const TScopedCallbackFailure failure(parser.get());
      std::unique_ptr<TReadFilter> filter;
      // Built before the budget, which gives the order the filtered rows need: budget, then
      // filter, then the throwing callback.
      if (c.FFiltered) filter = std::make_unique<TReadFilter>(parser.get(), kReadAll);
      std::unique_ptr<xmlDoc, TDocFreer> doc;
      {
        // The inner block ends the budget before the filter is reset, so the layers go in the
        // reverse of the order they came.
        TLoadBudget budget(parser.get(), c.FDocument);
        // The budget is both the reader's context and the source of the bytes. The tree pointer is
        // owned at once, whatever the parse returns. NOENT makes the parser substitute entities.
        doc.reset(xmlCtxtReadIO(parser.get(), TLoadBudget::Read, nullptr, &budget, nullptr, nullptr,
                                XML_PARSE_NOENT | XML_PARSE_NONET));
      }
      filter.reset();
      EXPECT_TRUE(failure.Kept());
      // The engine sets this flag when a parse is stopped, and then delivers no further callbacks.
      EXPECT_NE(parser->disableSAX, 0) << "the parse went on";
      if (thrown == TThrown::BadAlloc) {
        EXPECT_THROW(failure.RethrowKept(), std::bad_alloc);
      } else {
        // A budget error is caught by hand because its text is compared too, not just its type. An
        // exception of another type passes this handler and fails the test.
        try {
          failure.RethrowKept();
          ADD_FAILURE() << "nothing rethrown";
        } catch (const EDOMParseError& error) {
          EXPECT_EQ(error.Reason(), kBudgetMessage);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tamblor
