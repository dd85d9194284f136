// XmlNode.h: the one handle on a node of a loaded document, and the walks over its children;
// a handle is read from any number of threads at once while its document stays loaded.
//
// Texts handed out are Windows-1251 (a character it lacks becomes '?'), except Utf8Content,
// which gives the engine's own UTF-8. Names given to Child and to the unqualified-element
// tests are Windows-1251 and UTF-8 respectively, as each says.
#pragma once

#include <string>
#include <string_view>

#include "CodePages.h"

struct _xmlNode;

namespace tamblor {

class TPathQuery;

enum class TNodeKind { Element, Text, CData, Comment, ProcessingInstruction, Other };

/// A node of a loaded document (an element, text, CDATA, comment, PI, or what a path query
/// selects: attributes and namespace declarations too); it does not own the node and is
/// valid while the document holds its tree. A default-made node is none (false).
class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(_xmlNode* node) noexcept : FNode(node) {}

  explicit operator bool() const noexcept { return FNode != nullptr; }
  /// The same node of the same document.
  friend bool operator==(const TXmlNode&, const TXmlNode&) = default;
  /// What the node is; Other for none, attributes and namespace declarations.
  [[nodiscard]] TNodeKind Kind() const noexcept;
  /// The tag as written, prefix included, for an element; the target for a PI (Windows-1251).
  [[nodiscard]] std::string NodeName() const;

  /// The first child in document order (elements, text, white space too, CDATA, comments,
  /// PIs), or none.
  [[nodiscard]] TXmlNode FirstChild() const noexcept;
  /// The next sibling in document order, or none.
  [[nodiscard]] TXmlNode NextSibling() const noexcept;
  /// The first child, in one walk in document order, whose node name equals `name`
  /// (Windows-1251) exactly or else whose local name does: a child that matches by its local
  /// name comes before a later one that matches by its node name. Where this node has a
  /// namespace, only children of that namespace (apart from letter case) count. Text, CDATA
  /// and comment nodes never match. None when nothing matches.
  [[nodiscard]] TXmlNode Child(std::string_view name) const;
  /// Calls `visit(child)` for each child that IsUnqualifiedElement(local_name), in document
  /// order.
  template <typename TVisit>
  void ForEachChildNamed(std::string_view local_name, TVisit&& visit) const {
    for (TXmlNode child = FirstChild(); child; child = child.NextSibling()) {
      if (child.IsUnqualifiedElement(local_name)) visit(child);
    }
  }

  /// An element's text (Windows-1251): empty without children; the value of a single text or
  /// CDATA child; otherwise EXMLDocError. For any other node, its NodeValue.
  [[nodiscard]] AnsiString Text() const;
  /// The own content of a text, CDATA, comment, PI or attribute node, or the URI of a
  /// namespace declaration (Windows-1251); empty for elements and none.
  [[nodiscard]] AnsiString NodeValue() const;

  /// Whether this is an element of that local name (UTF-8) in no namespace: what an XPath
  /// name test without a prefix selects.
  [[nodiscard]] bool IsUnqualifiedElement(std::string_view local_name) const noexcept;
  /// The local name (UTF-8) of an element in no namespace, for a walk that tells several
  /// names apart; empty for any other node.
  [[nodiscard]] std::string_view UnqualifiedElementName() const noexcept;
  /// Whether this is a text or CDATA node: what the XPath test text() selects.
  [[nodiscard]] bool IsTextNode() const noexcept;
  /// The content of a text or CDATA node as the engine holds it, UTF-8; empty otherwise.
  [[nodiscard]] std::string_view Utf8Content() const noexcept;

 private:
  friend class TPathQuery;
  _xmlNode* FNode = nullptr;
};

}  // namespace tamblor
