/*
 * Reads single nodes of a libxml2 tree through a borrowed pointer, and steps from node to node
 * without changing the tree. A node's type is tested before its other fields are read, since a
 * namespace declaration is an xmlNs behind an xmlNode pointer and agrees with it only on where the
 * type lies. The walks hand back new handles, and a null pointer ends them as an empty handle.
 * Names and values are converted to Windows-1251 as they leave, while the UTF-8 views point
 * straight into the tree and last no longer than it does.
 */
#include "XmlNode.h"

#include <libxml/tree.h>

#include "Errors.h"
#include "XmlTexts.h"

namespace tamblor {
namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Plain char may be signed: without the cast a byte such as 0xC0 would be negative and pass as
    // ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The prefix:local name of an element.
bool ElementNameEquals(const xmlNode* node, std::string_view wanted) {
  const std::string_view local = ViewOf(node->name);
  if (node->ns == nullptr || node->ns->prefix == nullptr) return local == wanted;
  const std::string_view prefix = ViewOf(node->ns->prefix);
  // The length test comes first, so that the colon's index is in range: for prefix "a" and local
  // name "item", only a text of 1 + 1 + 4 = 6 characters is looked into.
  return wanted.size() == prefix.size() + 1 + local.size() && wanted.substr(0, prefix.size()) == prefix &&
         wanted[prefix.size()] == ':' && wanted.substr(prefix.size() + 1) == local;
}

}  // namespace

TNodeKind TXmlNode::Kind() const noexcept {
  if (FNode == nullptr) return TNodeKind::Other;
  switch (FNode->type) {
    case XML_ELEMENT_NODE:
      return TNodeKind::Element;
    case XML_TEXT_NODE:
      return TNodeKind::Text;
    case XML_CDATA_SECTION_NODE:
      return TNodeKind::CData;
    case XML_COMMENT_NODE:
      return TNodeKind::Comment;
    case XML_PI_NODE:
      return TNodeKind::ProcessingInstruction;
    default:
      return TNodeKind::Other;
  }
}

std::string TXmlNode::NodeName() const {
  if (FNode == nullptr) return {};
  switch (FNode->type) {
    case XML_ELEMENT_NODE:
      if (FNode->ns != nullptr && FNode->ns->prefix != nullptr) {
        return AnsiOf(FNode->ns->prefix) + ":" + AnsiOf(FNode->name);
      }
      return AnsiOf(FNode->name);
    case XML_PI_NODE:
      return AnsiOf(FNode->name);
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_NAMESPACE_DECL:
      return AnsiOf(reinterpret_cast<const xmlNs*>(FNode)->prefix);
    // Attributes come here too, and give their local name without a prefix.
    default:
      return AnsiOf(FNode->name);
  }
}

AnsiString TXmlNode::Text() const {
  if (FNode == nullptr || FNode->type != XML_ELEMENT_NODE) return NodeValue();
  const xmlNode* child = FNode->children;
  if (child == nullptr) return {};
  // A comment or CDATA section beside the text makes a second child, so "ab<!--c-->" throws
  // although it holds only one text.
  if (child->next == nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
    return AnsiOf(child->content);
  }
  throw EXMLDocError("Element does not contain a single text node");
}

AnsiString TXmlNode::NodeValue() const {
  if (FNode == nullptr) return {};
  switch (FNode->type) {
    case XML_NAMESPACE_DECL:
      return AnsiOf(reinterpret_cast<const xmlNs*>(FNode)->href);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return AnsiOf(FNode->content);
    case XML_ATTRIBUTE_NODE: {
      // An attribute keeps its value in child nodes; the engine joins them in a new buffer, which
      // is ours to free once converted.
      xmlChar* value = xmlNodeGetContent(FNode);
      AnsiString result = AnsiOf(value);
      xmlFree(value);
      return result;
    }
    default:
      return {};
  }
}

TXmlNode TXmlNode::FirstChild() const noexcept {
  // An attribute's children are the pieces of its value, not nodes of the document's content.
  if (FNode == nullptr || FNode->type == XML_NAMESPACE_DECL || FNode->type == XML_ATTRIBUTE_NODE) return {};
  return TXmlNode(FNode->children);
}

TXmlNode TXmlNode::NextSibling() const noexcept {
  if (FNode == nullptr || FNode->type == XML_NAMESPACE_DECL) return {};
  return TXmlNode(FNode->next);
}

bool TXmlNode::IsUnqualifiedElement(std::string_view local_name) const noexcept {
  // An element under a default namespace has a namespace even without a prefix, so it fails here.
  return FNode != nullptr && FNode->type == XML_ELEMENT_NODE && FNode->ns == nullptr &&
         ViewOf(FNode->name) == local_name;
}

std::string_view TXmlNode::UnqualifiedElementName() const noexcept {
  if (FNode == nullptr || FNode->type != XML_ELEMENT_NODE || FNode->ns != nullptr) return {};
  return ViewOf(FNode->name);
}

bool TXmlNode::IsTextNode() const noexcept {
  return FNode != nullptr && (FNode->type == XML_TEXT_NODE || FNode->type == XML_CDATA_SECTION_NODE);
}

std::string_view TXmlNode::Utf8Content() const noexcept {
  return IsTextNode() ? ViewOf(FNode->content) : std::string_view();
}

TXmlNode TXmlNode::Child(std::string_view name) const {
  if (FNode == nullptr || FNode->type == XML_NAMESPACE_DECL || FNode->type == XML_ATTRIBUTE_NODE) return {};
  // Declared outside the block because `name` may view it until the walk ends.
  std::string converted;
  if (!IsAscii(name)) {
    converted = AnsiToUtf8(name);
    name = converted;
  }
  const std::string_view parent_namespace =
      FNode->type == XML_ELEMENT_NODE && FNode->ns != nullptr ? ViewOf(FNode->ns->href) : std::string_view();
  for (xmlNodePtr node = FNode->children; node != nullptr; node = node->next) {
    // The engine names text nodes "text" and comments "comment"; without this test such a name
    // would select them.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_PI_NODE) continue;
    // Without a namespace on the parent, children of any namespace count; with one, PIs drop out,
    // having none.
    if (!parent_namespace.empty()) {
      const std::string_view node_namespace =
          node->type == XML_ELEMENT_NODE && node->ns != nullptr ? ViewOf(node->ns->href) : std::string_view();
      if (!AsciiSameText(node_namespace, parent_namespace)) continue;
    }
    const bool matches = node->type == XML_ELEMENT_NODE
                             ? ElementNameEquals(node, name) || ViewOf(node->name) == name
                             : ViewOf(node->name) == name;
    if (matches) return TXmlNode(node);
  }
  return {};
}

}  // namespace tamblor
