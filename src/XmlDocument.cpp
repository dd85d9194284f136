#include "XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <utility>
#include <vector>

#include "Errors.h"
#include "XmlArena.h"
#include "XmlEncodings.h"
#include "XmlErrors.h"
#include "XmlLoadBudget.h"
#include "XmlRefusingLoader.h"

namespace tamblor {
namespace {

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

std::shared_ptr<TXmlDocument> TXmlDocument::Create() {
  return std::shared_ptr<TXmlDocument>(new TXmlDocument());
}

TXmlDocument::~TXmlDocument() { Clear(); }

void LeaveToProcessExit(TXmlDocumentPtr document) noexcept {
  if (!XmlArenasEnabled()) return;
  static auto* const left = new std::vector<TXmlDocumentPtr>();
  try {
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
  FArena.reset();
}

void TXmlDocument::LoadFromBytes(std::string_view bytes) {
  Clear();
  InstallXmlAllocator();
  xmlInitParser();
  GuardAgainstExternals();
  RegisterCodePageEncodings();

  // Made first, so that it outlives everything of the engine that may point into it.
  std::unique_ptr<TXmlArena> arena = XmlArenasEnabled() ? std::make_unique<TXmlArena>() : nullptr;
  TErrorCapture capture;
  const TScopedErrorCapture silence(capture);
  TRefusal refusal;
  const TScopedRefusalRecord record_refusals(refusal);
  const std::unique_ptr<xmlParserCtxt, TParserContextDeleter> parser(xmlNewParserCtxt());
  if (!parser) throw EDOMParseError("Out of memory\r\nLine: 1\r\n");
  // The engine reads the bytes in pieces from the budget, so that it holds no copy of the
  // whole input and a runaway element is cut while it is read.
  TLoadBudget budget(parser.get(), bytes);
  // Internal entities are expanded in place; external ones go to the refusing loader. No
  // XML_PARSE_HUGE: the engine's limits on depth and entity expansion stay in force. Short
  // texts are kept inside their nodes, as the tree is only read (and blank text only freed).
  // Validation runs while parsing, as the declarations and attributes are read; the engine
  // then also reports a document without a document type, which is not validated.
  const bool validate = (FParseOptions & poValidateOnParse) != 0;
  const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT |
                      (validate ? XML_PARSE_DTDVALID : 0);
  std::unique_ptr<xmlDoc, TDocDeleter> doc;
  {
    // Only what the parse itself makes goes to the arena: the parser's own stacks, made
    // before, grow in the system allocator.
    const TScopedXmlArena use_arena(arena.get());
    doc.reset(xmlCtxtReadIO(parser.get(), TLoadBudget::Read, nullptr, &budget, nullptr, nullptr, options));
    // The thread's last error holds texts of the arena, which it may outlive.
    xmlResetLastError();
  }
  if (budget.Refused()) {
    TEngineReport refused;
    refused.FMessage = budget.Refusal();
    refused.FLine = budget.RefusalLine();
    ThrowParseError(refused, bytes, "");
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

  if ((FParseOptions & poPreserveWhiteSpace) == 0) RemoveBlankText(xmlDocGetRootElement(doc.get()));
  FDoc = doc.release();
  FArena = std::move(arena);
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
