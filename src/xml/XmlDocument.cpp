#include "XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Errors.h"
#include "XmlArena.h"
#include "XmlCallbacks.h"
#include "XmlErrors.h"
#include "XmlLoadBudget.h"
#include "XmlReadFilter.h"
#include "XmlRefusingLoader.h"

namespace tamblor {
namespace {

constexpr const char* kOutOfMemory = "out of memory";

// The engine reports a name it refuses because its dictionary has reached its bound as lost
// memory; that bound is the document's doing, not the machine running short.
bool DictionaryFull(const xmlParserCtxt& parser) noexcept {
  return parser.dict != nullptr && xmlDictGetUsage(parser.dict) >= XML_MAX_DICTIONARY_LIMIT;
}

struct TParserContextDeleter {
  void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};
struct TDocDeleter {
  void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};

void RemoveBlankText(xmlNodePtr root) {
  // Iterative: the tree may be as deep as the engine allows.
  xmlNodePtr node = root;
  while (node != nullptr) {
    if (node->type == XML_TEXT_NODE && xmlIsBlankNode(node)) {
      xmlNodePtr next = node->next;
      xmlNodePtr parent = node->parent;
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      if (next != nullptr) {
        node = next;
        continue;
      }
      node = parent;
    } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // Climb until a next sibling exists, never above the start.
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == root) break;
    node = node->next;
  }
}

}  // namespace

struct TXmlDocument::TTreeMemory {
  TXmlArena FArena;
};

std::shared_ptr<TXmlDocument> TXmlDocument::Create() {
  return std::shared_ptr<TXmlDocument>(new TXmlDocument());
}

TXmlDocument::~TXmlDocument() { Clear(); }

void LeaveToProcessExit(TXmlDocumentPtr document) noexcept {
  if (!XmlArenasEnabled()) return;
  try {
    // Made in here: the list's first making allocates as much as a push.
    static auto* const left = new std::vector<TXmlDocumentPtr>();
    left->push_back(std::move(document));
  } catch (...) {
    // Freed here after all.
  }
}

void TXmlDocument::Clear() noexcept {
  if (FQueryContext != nullptr) {
    xmlXPathFreeContext(FQueryContext);
    FQueryContext = nullptr;
  }
  if (FDoc != nullptr) {
    xmlFreeDoc(FDoc);
    FDoc = nullptr;
  }
  FMemory.reset();
}

namespace {

// A parsed tree and the arena it lives in, freed in that order.
struct TParsed {
  std::unique_ptr<TXmlDocument::TTreeMemory> FMemory;
  std::unique_ptr<xmlDoc, TDocDeleter> FDoc;
};

// Parses `bytes` as a source document with `parse_options`, through `plan` where there is one;
// no tree where the plan's filter gave up.
// Throws what a callback of the engine threw; EResourceError where memory ran out; otherwise
// EDOMParseError, whose source line is taken from `bytes`.
TParsed ParseDocument(std::string_view bytes, unsigned parse_options, const TReadPlan* plan) {
  TParsed parsed;
  // Made first, so that it outlives everything of the engine that may point into it.
  parsed.FMemory = XmlArenasEnabled() ? std::make_unique<TXmlDocument::TTreeMemory>() : nullptr;
  TErrorCapture capture;
  const TScopedErrorCapture silence(capture);
  TRefusal refusal;
  const TScopedRefusalRecord record_refusals(refusal);
  const std::unique_ptr<xmlParserCtxt, TParserContextDeleter> parser(xmlNewParserCtxt());
  if (!parser) throw EResourceError(kOutOfMemory);
  const TScopedCallbackFailure callback_failure(parser.get());
  // Behind the budget, so that the budget counts what the filter drops as the whole load does.
  std::optional<TReadFilter> filter;
  if (plan != nullptr) filter.emplace(parser.get(), *plan);
  // The engine reads the bytes in pieces from the budget, so that it holds no copy of the
  // whole input and a runaway element is cut while it is read.
  TLoadBudget budget(parser.get(), bytes);
  // Internal entities are expanded in place; external ones go to the refusing loader. No
  // XML_PARSE_HUGE: the engine's limits on depth and entity expansion stay in force. Short
  // texts are kept inside their nodes, as the tree is only read (and blank text only freed).
  // Validation runs while parsing, as the declarations and attributes are read; the engine
  // then also reports a document without a document type, which is not validated.
  const bool validate = (parse_options & poValidateOnParse) != 0;
  const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT |
                      (validate ? XML_PARSE_DTDVALID : 0);
  std::unique_ptr<xmlDoc, TDocDeleter>& doc = parsed.FDoc;
  {
    // Only what the parse itself makes goes to the arena: the parser's own stacks, made
    // before, grow in the system allocator.
    const TScopedXmlArena use_arena(parsed.FMemory ? &parsed.FMemory->FArena : nullptr);
    doc.reset(xmlCtxtReadIO(parser.get(), TLoadBudget::Read, nullptr, &budget, nullptr, nullptr, options));
    // The thread's last error holds texts of the arena, which it may outlive.
    xmlResetLastError();
  }
  // In this order: what a callback threw, as it was thrown (the half-built tree goes with
  // `parsed`); then any sign that memory ran out, which says nothing of the document; then
  // the engine's own verdict.
  callback_failure.RethrowKept();
  if (capture.FOutOfMemory || refusal.FOutOfMemory) {
    if (!DictionaryFull(*parser)) throw EResourceError(kOutOfMemory);
    TEngineReport full = capture.FFatal.FPresent ? capture.FFatal : capture.Reason();
    full.FMessage = "Its names and texts fill the parser's dictionary";
    ThrowParseError(full, bytes, "");
  }
  if (filter && filter->GaveUp()) {
    doc.reset();
    return parsed;
  }
  if (budget.Refused()) {
    TEngineReport refused;
    refused.FMessage = budget.Refusal();
    refused.FLine = budget.RefusalLine();
    ThrowParseError(refused, bytes, "");
  }
  // A fatal error stops the parse without always marking the document malformed: the tree
  // holds only what was read before.
  if (parser->wellFormed != 0 && capture.FFatal.FPresent) {
    ThrowParseError(capture.FFatal, bytes, "Document is not well-formed");
  }
  if (!doc || parser->wellFormed == 0 || parser->nsWellFormed == 0 ||
      xmlDocGetRootElement(doc.get()) == nullptr) {
    ThrowParseError(capture.Reason(), bytes, "Document is not well-formed");
  }
  // A document whose content lies partly outside it cannot be read whole: without the
  // refused part the texts would be silently wrong.
  if (refusal.FRefused) {
    TEngineReport refused;
    refused.FMessage = "External entity not read: " + refusal.FUrl;
    refused.FLine = refusal.FLine;
    ThrowParseError(refused, bytes, "");
  }
  // Only a document that declares a document type is held to it, and only to what the
  // document itself declares: an external subset goes to the refusing loader.
  if (validate && doc->intSubset != nullptr && parser->valid == 0) {
    // Some faults that only validity makes errors the engine reports as parse errors (an
    // undeclared entity where parameter entities are referred to).
    ThrowParseError(capture.FValidity.FPresent ? capture.FValidity : capture.Reason(), bytes,
                    "Document is not valid");
  }
  return parsed;
}

}  // namespace

void TXmlDocument::LoadFromBytes(std::string_view bytes) { Load(bytes, nullptr); }

void TXmlDocument::LoadReadParts(std::string_view bytes, const TReadPlan& plan) { Load(bytes, &plan); }

void TXmlDocument::Load(std::string_view bytes, const TReadPlan* plan) {
  Clear();
  TParsed parsed;
  if (plan != nullptr) {
    try {
      parsed = ParseDocument(bytes, FParseOptions, plan);
    } catch (const EDOMParseError&) {
      // The whole load gives the reason, as it is reported without the filter.
    }
  }
  if (!parsed.FDoc) parsed = ParseDocument(bytes, FParseOptions, nullptr);
  Adopt(parsed.FDoc.release(), std::move(parsed.FMemory));
}

void TXmlDocument::Adopt(_xmlDoc* doc, std::unique_ptr<TTreeMemory> memory) noexcept {
  if ((FParseOptions & poPreserveWhiteSpace) == 0) RemoveBlankText(xmlDocGetRootElement(doc));
  FDoc = doc;
  FMemory = std::move(memory);
}

TXmlNode TXmlDocument::DocumentElement() const noexcept {
  return TXmlNode(FDoc != nullptr ? xmlDocGetRootElement(FDoc) : nullptr);
}

_xmlXPathContext* TXmlDocument::QueryContext() {
  if (FQueryContext == nullptr && FDoc != nullptr) {
    // Order numbers on the elements keep sorting large results in document order cheap.
    xmlXPathOrderDocElems(FDoc);
    FQueryContext = xmlXPathNewContext(FDoc);
  }
  return FQueryContext;
}

}  // namespace tamblor
