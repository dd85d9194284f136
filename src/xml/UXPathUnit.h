// UXPathUnit.h: the XML engine's start and stop, and the path queries over source documents.
//
// libxml2 is the engine; its types stay inside the XML layer's .cpp files. Query paths come
// in as Windows-1251 and are widened on the way in; node values leave as Windows-1251 (a
// character it lacks becomes '?').
#pragma once

#include <cstddef>
#include <string_view>

#include "CodePages.h"
#include "XmlDocument.h"
#include "XmlNode.h"

struct _xmlNode;
struct _xmlXPathObject;

namespace tamblor {

/// Starts the XML engine for the process. Paired with StopXmlEngine by a counter: only the
/// first start and the matching last stop act.
void StartXmlEngine() noexcept;
void StopXmlEngine() noexcept;

/// Holds the engine started for its lifetime.
class TXmlEngineSession {
 public:
  TXmlEngineSession() noexcept { StartXmlEngine(); }
  ~TXmlEngineSession() { StopXmlEngine(); }
  TXmlEngineSession(const TXmlEngineSession&) = delete;
  TXmlEngineSession& operator=(const TXmlEngineSession&) = delete;
};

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
