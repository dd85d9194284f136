// XmlNode.h: the node layer of a loaded document: nodes, child lists and element texts.
//
// Texts handed out are Windows-1251 (a character it lacks becomes '?'), except Utf8Content,
// which gives the engine's own UTF-8. Names given to FindNode and IsUnqualifiedElement are
// Windows-1251 and UTF-8 respectively, as each says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "CodePages.h"

struct _xmlNode;

namespace tamblor {

class TPathQuery;
class TXmlNodeList;

enum class TNodeKind { Element, Text, CData, Comment, ProcessingInstruction, Other };

/// A node of a loaded document; it does not own the node and is valid while the document
/// holds its tree. A default-made node is none (false).
class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(_xmlNode* node) noexcept : FNode(node) {}

  explicit operator bool() const noexcept { return FNode != nullptr; }
  /// The same node of the same document.
  friend bool operator==(const TXmlNode&, const TXmlNode&) = default;
  [[nodiscard]] TNodeKind Kind() const noexcept;
  /// The tag as written, prefix included, for an element; the target for a PI (Windows-1251).
  [[nodiscard]] std::string NodeName() const;
  /// Every child in document order: elements, text (white space too), CDATA, comments, PIs.
  [[nodiscard]] TXmlNodeList ChildNodes() const;
  /// An element's text (Windows-1251): empty without children; the value of a single text or
  /// CDATA child; otherwise EXMLDocError. For any other node, its value.
  [[nodiscard]] AnsiString Text() const;
  /// The character content of a text, CDATA, comment or PI node (Windows-1251); empty for
  /// other nodes.
  [[nodiscard]] AnsiString NodeValue() const;

  // A walk over the tree without building child lists, for look-ups over large documents.
  /// The first child, or none.
  [[nodiscard]] TXmlNode FirstChild() const noexcept;
  /// The next sibling, or none.
  [[nodiscard]] TXmlNode NextSibling() const noexcept;
  /// Whether this is an element of that local name (UTF-8) in no namespace: what an XPath
  /// name test without a prefix selects.
  [[nodiscard]] bool IsUnqualifiedElement(std::string_view local_name) const noexcept;
  /// Whether this is a text or CDATA node: what the XPath test text() selects.
  [[nodiscard]] bool IsTextNode() const noexcept;
  /// The content of a text or CDATA node as the engine holds it, UTF-8; empty otherwise.
  [[nodiscard]] std::string_view Utf8Content() const noexcept;

 private:
  friend class TPathQuery;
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
  /// The first node whose node name equals `name` (Windows-1251) exactly, or failing that
  /// whose local name does; where the parent has a namespace, only nodes of that namespace
  /// (apart from letter case) count. Text, CDATA and comment nodes never match. None when
  /// nothing matches.
  [[nodiscard]] TXmlNode FindNode(std::string_view name) const;

 private:
  _xmlNode* FParent = nullptr;
  std::vector<_xmlNode*> FNodes;
};

}  // namespace tamblor
