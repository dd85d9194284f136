// UXPathUnit-reference.h: the reference that tests hold the run's fast path to: XPath 1.0
// queries over a loaded document, which the run's walks over the tree must answer alike.
// Linked by tests, fuzz targets and benchmarks only. Different documents are queried on
// different threads at once; queries on one document run one at a time (they share its
// query context).
//
// Query paths come in as Windows-1251 and are widened on the way in; node values leave as
// Windows-1251 (a character it lacks becomes '?').
#pragma once

#include <cstddef>
#include <string_view>

#include "XmlDocument.h"
#include "XmlNode.h"

struct _xmlXPathObject;

namespace tamblor {

/// The nodes a path query selected, in document order; owns the engine's result.
class TDomNodeList {
 public:
  TDomNodeList() = default;
  explicit TDomNodeList(_xmlXPathObject* result) noexcept;
  ~TDomNodeList();
  TDomNodeList(TDomNodeList&& other) noexcept;
  TDomNodeList& operator=(TDomNodeList&& other) noexcept;
  TDomNodeList(const TDomNodeList&) = delete;
  TDomNodeList& operator=(const TDomNodeList&) = delete;

  [[nodiscard]] std::size_t Length() const noexcept;
  [[nodiscard]] TXmlNode Item(std::size_t index) const noexcept;

 private:
  _xmlXPathObject* FResult = nullptr;
};

/// The first node in document order that the XPath 1.0 `path` selects, or none. Throws
/// DOMException without a document element, EXPathError when the engine rejects the path.
[[nodiscard]] TXmlNode SelectNode(const TXmlDocumentPtr& document, std::string_view path);
/// Every node that `path` selects, in document order; an empty list when none. Throws as
/// SelectNode does.
[[nodiscard]] TDomNodeList SelectNodes(const TXmlDocumentPtr& document, std::string_view path);

}  // namespace tamblor
