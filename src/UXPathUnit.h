// UXPathUnit.h: the XML engine, the source documents, their node layer and path queries.
//
// libxml2 is the engine; its types stay inside UXPathUnit.cpp. Every text that leaves this
// layer is Windows-1251 (a character it lacks becomes '?'); query paths come in as
// Windows-1251 and are widened on the way in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CodePages.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathObject;
struct _xmlXPathContext;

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

/// Parse options, by bit.
enum TParseOption : unsigned {
  poResolveExternals = 1u << 0,    // never honoured: nothing is fetched from outside a document
  poValidateOnParse = 1u << 1,     // validate against the document's own DTD, if it has one
  poPreserveWhiteSpace = 1u << 2,  // keep white-space-only text nodes
  poAsyncLoad = 1u << 3,           // loading is always synchronous
};
/// The options both source documents are given.
inline constexpr unsigned kSourceDocumentOptions = poValidateOnParse | poPreserveWhiteSpace;

enum class TNodeKind { Element, Text, CData, Comment, ProcessingInstruction, Other };

class TXmlNodeList;

/// A node of a loaded document; it does not own the node and is valid while the document
/// holds its tree. A default-made node is none (false).
class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(_xmlNode* node) noexcept : FNode(node) {}

  explicit operator bool() const noexcept { return FNode != nullptr; }
  [[nodiscard]] TNodeKind Kind() const noexcept;
  /// The tag as written, prefix included, for an element; the target for a PI.
  [[nodiscard]] std::string NodeName() const;
  /// Every child in document order: elements, text (white space too), CDATA, comments, PIs.
  [[nodiscard]] TXmlNodeList ChildNodes() const;
  /// An element's text: empty without children; the value of a single text or CDATA child;
  /// otherwise EXMLDocError. For any other node, its value.
  [[nodiscard]] AnsiString Text() const;
  /// The character content of a text, CDATA, comment or PI node; empty for other nodes.
  [[nodiscard]] AnsiString NodeValue() const;
  [[nodiscard]] _xmlNode* Raw() const noexcept { return FNode; }

  // A walk over the tree without building child lists, for look-ups over large documents.
  /// The first child, or none.
  [[nodiscard]] TXmlNode FirstChild() const noexcept;
  /// The next sibling, or none.
  [[nodiscard]] TXmlNode NextSibling() const noexcept;
  /// Whether this is an element of that local name in no namespace: what an XPath name test
  /// without a prefix selects.
  [[nodiscard]] bool IsUnqualifiedElement(std::string_view local_name) const noexcept;
  /// Whether this is a text or CDATA node: what the XPath test text() selects.
  [[nodiscard]] bool IsTextNode() const noexcept;
  /// The content of a text or CDATA node as the engine holds it (UTF-8); empty otherwise.
  [[nodiscard]] std::string_view Utf8Content() const noexcept;

 private:
  _xmlNode* FNode = nullptr;
};

/// The child list of one node, built once when asked for.
class TXmlNodeList {
 public:
  TXmlNodeList() = default;
  explicit TXmlNodeList(_xmlNode* parent);

  [[nodiscard]] std::size_t Count() const noexcept { return FNodes.size(); }
  /// The node at `index`, 0 to Count() - 1.
  [[nodiscard]] TXmlNode Get(std::size_t index) const noexcept { return TXmlNode(FNodes[index]); }
  /// The first node whose node name equals `name` exactly, or failing that whose local name
  /// does; where the parent has a namespace, only nodes of that namespace (apart from letter
  /// case) count. Text, CDATA and comment nodes never match. None when nothing matches.
  [[nodiscard]] TXmlNode FindNode(std::string_view name) const;

 private:
  _xmlNode* FParent = nullptr;
  std::vector<_xmlNode*> FNodes;
};

/// A source document: empty until loaded, then read only. Shared by handle; the tree goes
/// with the last handle.
class TXmlDocument {
 public:
  [[nodiscard]] static std::shared_ptr<TXmlDocument> Create();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  void SetParseOptions(unsigned options) noexcept { FParseOptions = options; }
  [[nodiscard]] unsigned ParseOptions() const noexcept { return FParseOptions; }

  /// Parses the whole of `bytes` (encoding from the byte-order mark and the declaration),
  /// replacing any tree held. On failure the document is empty and EDOMParseError carries the
  /// engine's reason, CR LF, "Line: n", CR LF and the first 40 characters of that line.
  void LoadFromBytes(std::string_view bytes);

  [[nodiscard]] bool Active() const noexcept { return FDoc != nullptr; }
  /// The top-level element; none when the document is empty.
  [[nodiscard]] TXmlNode DocumentElement() const noexcept;
  [[nodiscard]] _xmlDoc* Raw() const noexcept { return FDoc; }
  /// The document's query context, made on first use and kept with the tree.
  [[nodiscard]] _xmlXPathContext* QueryContext();

 private:
  TXmlDocument() = default;
  void Clear() noexcept;

  unsigned FParseOptions = 0;
  _xmlDoc* FDoc = nullptr;
  _xmlXPathContext* FQueryContext = nullptr;
};

using TXmlDocumentPtr = std::shared_ptr<TXmlDocument>;

/// A node selected by a path query (a DOM-level node).
class TDomNode {
 public:
  TDomNode() = default;
  explicit TDomNode(_xmlNode* node) noexcept : FNode(node) {}
  explicit operator bool() const noexcept { return FNode != nullptr; }
  /// The text of a text or CDATA node (and of comments, PIs, attributes); empty otherwise.
  [[nodiscard]] AnsiString NodeValue() const;

 private:
  _xmlNode* FNode = nullptr;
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
  [[nodiscard]] TDomNode Item(std::size_t index) const noexcept;

 private:
  _xmlXPathObject* FResult = nullptr;
};

/// The first node in document order that the XPath 1.0 `path` selects, or none. Throws
/// DOMException without a document element, EXPathError when the engine rejects the path.
[[nodiscard]] TDomNode SelectNode(const TXmlDocumentPtr& document, std::string_view path);
/// Every node that `path` selects, in document order; an empty list when none. Throws as
/// SelectNode does.
[[nodiscard]] TDomNodeList SelectNodes(const TXmlDocumentPtr& document, std::string_view path);

}  // namespace tamblor
