#include "UXPathUnit-reference.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "XmlErrors.h"
#include "XmlRefusingLoader.h"
#include "XmlTexts.h"

namespace tamblor {
namespace {

[[noreturn]] void ThrowNoSelect() {
  throw DOMException("Selected DOM Vendor does not support IDOMNodeSelect interface");
}

struct TXPathObjectDeleter {
  void operator()(xmlXPathObjectPtr object) const noexcept { xmlXPathFreeObject(object); }
};
using TXPathObjectPtr = std::unique_ptr<xmlXPathObject, TXPathObjectDeleter>;

// A namespace node of a result is the result's own copy; the declaration in the tree lives
// as long as the document.
xmlNodePtr Lasting(xmlNodePtr node) {
  if (node == nullptr || node->type != XML_NAMESPACE_DECL) return node;
  auto* ns = reinterpret_cast<xmlNsPtr>(node);
  // The engine keeps the owning element of the copy in its `next`.
  auto* owner = reinterpret_cast<xmlNodePtr>(ns->next);
  if (owner == nullptr || owner->type != XML_ELEMENT_NODE) return nullptr;
  return reinterpret_cast<xmlNodePtr>(xmlSearchNs(owner->doc, owner, ns->prefix));
}

}  // namespace

// The one reader of the documents' and nodes' engine handles outside the node layer.
class TPathQuery {
 public:
  static TXPathObjectPtr Evaluate(const TXmlDocumentPtr& document, std::string_view path);
};

TXPathObjectPtr TPathQuery::Evaluate(const TXmlDocumentPtr& document, std::string_view path) {
  if (!document) ThrowNoSelect();
  const TXmlNode root = document->DocumentElement();
  if (!root) ThrowNoSelect();
  xmlXPathContextPtr context = document->QueryContext();
  if (context == nullptr) throw EXPathError("Out of memory");

  // The engine words its message only when the context has no handler of its own; the
  // thread's handler then catches it.
  TErrorCapture capture;
  const TScopedErrorCapture silence(capture);
  TRefusal refusal;
  const TScopedRefusalRecord record_refusals(refusal);
  context->node = root.FNode;
  const std::string expression = AnsiToUtf8(path);
  TXPathObjectPtr result(xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.c_str()), context));
  if (!result) {
    throw EXPathError(capture.Reason().FMessage.empty() ? std::string("Invalid expression")
                                                        : Utf8ToAnsi(capture.Reason().FMessage));
  }
  if (result->type != XPATH_NODESET) throw EXPathError("The path does not select nodes");
  return result;
}

TDomNodeList::TDomNodeList(_xmlXPathObject* result) noexcept : FResult(result) {}

TDomNodeList::~TDomNodeList() {
  if (FResult != nullptr) xmlXPathFreeObject(FResult);
}

TDomNodeList::TDomNodeList(TDomNodeList&& other) noexcept : FResult(std::exchange(other.FResult, nullptr)) {}

TDomNodeList& TDomNodeList::operator=(TDomNodeList&& other) noexcept {
  if (this != &other) {
    if (FResult != nullptr) xmlXPathFreeObject(FResult);
    FResult = std::exchange(other.FResult, nullptr);
  }
  return *this;
}

std::size_t TDomNodeList::Length() const noexcept {
  if (FResult == nullptr || FResult->nodesetval == nullptr) return 0;
  return static_cast<std::size_t>(FResult->nodesetval->nodeNr);
}

TXmlNode TDomNodeList::Item(std::size_t index) const noexcept {
  if (index >= Length()) return TXmlNode();
  return TXmlNode(Lasting(FResult->nodesetval->nodeTab[index]));
}

TXmlNode SelectNode(const TXmlDocumentPtr& document, std::string_view path) {
  const TXPathObjectPtr result = TPathQuery::Evaluate(document, path);
  const xmlNodeSetPtr nodes = result->nodesetval;
  if (nodes == nullptr || nodes->nodeNr == 0) return TXmlNode();
  return TXmlNode(Lasting(nodes->nodeTab[0]));
}

TDomNodeList SelectNodes(const TXmlDocumentPtr& document, std::string_view path) {
  return TDomNodeList(TPathQuery::Evaluate(document, path).release());
}

}  // namespace tamblor
