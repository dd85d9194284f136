#include "XmlLoadBudget.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "XmlCallbacks.h"
#include "XmlReadFilter.h"

namespace tamblor {
namespace {

// The engine keeps five slots per attribute of the element it is reading and grows them to
// twice what it needs, so more slots than this mean some element carried more attributes
// than allowed; such an element is stopped while it is read, before the engine's checks of
// it, which take time quadratic in its attributes.
constexpr int kMaxAttributeSlots = 5 * (2 * kMaxAttributesPerElement + 4);

// Attributes in the text of an entity beyond which its elements are refused when declared:
// the engine reads an entity's text from memory, where no piece of input comes between, so
// an element there is counted only once the quadratic checks are done.
constexpr std::size_t kMaxEntityAttributes = 4 * kMaxAttributesPerElement;

// The most '=' signs in the text between one '<' and the next: no element of the text has
// more attributes. Comments and processing instructions are counted too; the bound is
// loose enough for that.
std::size_t MostAttributesOfOneTag(std::string_view text) {
  std::size_t most = 0;
  std::size_t current = 0;
  for (const char c : text) {
    if (c == '<') {
      current = 0;
    } else if (c == '=') {
      most = std::max(most, ++current);
    }
  }
  return most;
}

// The element names of a content model.
std::size_t CountNames(xmlElementContentPtr content) {
  // Without recursion: a long sequence is a chain as deep as it is long.
  std::size_t count = 0;
  std::vector<xmlElementContentPtr> pending;
  if (content != nullptr) pending.push_back(content);
  while (!pending.empty()) {
    const xmlElementContentPtr particle = pending.back();
    pending.pop_back();
    if (particle->type == XML_ELEMENT_CONTENT_ELEMENT) ++count;
    if (particle->c1 != nullptr) pending.push_back(particle->c1);
    if (particle->c2 != nullptr) pending.push_back(particle->c2);
  }
  return count;
}

// What a copy of a node list adds to a document: the nodes the budget counts, and the bytes
// of their texts, comments, instructions and attribute values.
struct TCopied {
  std::size_t FNodes = 0;
  std::size_t FBytes = 0;
};

std::size_t ContentBytes(const xmlChar* content) {
  return content != nullptr ? std::strlen(reinterpret_cast<const char*>(content)) : 0;
}

void CountCopied(xmlNodePtr first, xmlNodePtr last, TCopied& copied) {
  for (xmlNodePtr node = first; node != nullptr; node = node->next) {
    switch (node->type) {
      case XML_ELEMENT_NODE:
        ++copied.FNodes;
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
          ++copied.FNodes;
          for (xmlNodePtr text = attribute->children; text != nullptr; text = text->next)
            copied.FBytes += ContentBytes(text->content);
        }
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) ++copied.FNodes;
        CountCopied(node->children, nullptr, copied);
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
      case XML_CDATA_SECTION_NODE:
        ++copied.FNodes;
        copied.FBytes += ContentBytes(node->content);
        break;
      case XML_TEXT_NODE:
        copied.FBytes += ContentBytes(node->content);
        break;
      default:
        break;
    }
    if (node == last) break;
  }
}

// The length of the text that content added to `parent` now would be joined to.
std::size_t TextBefore(xmlNodePtr parent) {
  if (parent == nullptr || parent->last == nullptr || parent->last->type != XML_TEXT_NODE ||
      parent->last->content == nullptr) {
    return 0;
  }
  return ContentBytes(parent->last->content);
}

}  // namespace

struct TLoadBudget::TCallbacks {
  static void StartElement(void* context, const xmlChar* local_name, const xmlChar* prefix,
                           const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                           int nb_attributes, int nb_defaulted, const xmlChar** attributes) noexcept {
    Guarded(context, [&] {
      // Called for every element: within every bound it only counts, and the checks that
      // refuse are made out of line.
      TLoadBudget& budget = Of(context);
      const int attributes_and_namespaces = nb_attributes + nb_namespaces;
      const std::size_t nodes = 1 + static_cast<std::size_t>(attributes_and_namespaces);
      if (attributes_and_namespaces <= kMaxAttributesPerElement &&
          static_cast<xmlParserCtxtPtr>(context)->nsNr / 2 <= kMaxNamespacesInScope && !budget.Refused() &&
          budget.FNodes + nodes <= kMaxDocumentNodes) [[likely]] {
        budget.FNodes += nodes;
        if (budget.FFilter != nullptr) {
          budget.FFilter->StartElement(context, local_name, prefix, uri, nb_namespaces, namespaces);
          return;
        }
        budget.FEngine->startElementNs(context, local_name, prefix, uri, nb_namespaces, namespaces,
                                       nb_attributes, nb_defaulted, attributes);
        return;
      }
      CheckedStartElement(context, local_name, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                          nb_defaulted, attributes);
    });
  }

  [[gnu::cold, gnu::noinline]] static void CheckedStartElement(void* context, const xmlChar* local_name,
                                                               const xmlChar* prefix, const xmlChar* uri,
                                                               int nb_namespaces, const xmlChar** namespaces,
                                                               int nb_attributes, int nb_defaulted,
                                                               const xmlChar** attributes) {
    TLoadBudget& budget = Of(context);
    const auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (nb_attributes + nb_namespaces > kMaxAttributesPerElement) {
      budget.Refuse(context, "Element " + std::string(reinterpret_cast<const char*>(local_name)) +
                                 " has more than " + std::to_string(kMaxAttributesPerElement) +
                                 " attributes and namespace declarations");
      return;
    }
    if (parser->nsNr / 2 > kMaxNamespacesInScope) {
      budget.Refuse(context, "More than " + std::to_string(kMaxNamespacesInScope) +
                                 " namespace declarations are in scope");
      return;
    }
    if (!budget.Charge(context, 1 + static_cast<std::size_t>(nb_attributes + nb_namespaces))) return;
    budget.FEngine->startElementNs(context, local_name, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                                   nb_defaulted, attributes);
  }

  static void Comment(void* context, const xmlChar* value) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      if (budget.Charge(context, 1)) budget.FEngine->comment(context, value);
    });
  }

  static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      if (budget.Charge(context, 1)) budget.FEngine->processingInstruction(context, target, data);
    });
  }

  static void CData(void* context, const xmlChar* value, int length) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      if (budget.Charge(context, 1)) budget.FEngine->cdataBlock(context, value, length);
    });
  }

  // A reference to an entity read before copies the nodes and the text it made: they count again. The text
  // a reference continues is walked again for it.
  static xmlEntityPtr GetEntity(void* context, const xmlChar* name) noexcept {
    return Guarded(context, xmlEntityPtr{nullptr}, [&]() -> xmlEntityPtr {
      TLoadBudget& budget = Of(context);
      const xmlEntityPtr entity = budget.FEngine->getEntity(context, name);
      if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
        // In an attribute value the text is that of the element's parent: an overcount, harmless
        // at this bound.
        budget.FEntityJoinedText += TextBefore(static_cast<xmlParserCtxtPtr>(context)->node);
        if (budget.FEntityJoinedText > kMaxEntityJoinedText) {
          budget.Refuse(context, "Entity references continue more than " +
                                     std::to_string(kMaxEntityJoinedText) + " bytes of text in all");
          return nullptr;
        }
      }
      if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY && entity->children != nullptr) {
        TCopied copied;
        CountCopied(entity->children, entity->last, copied);
        budget.FEntityCopiedText += copied.FBytes;
        if (budget.FEntityCopiedText > kMaxEntityCopiedText) {
          budget.Refuse(context, "Entity references copy more than " + std::to_string(kMaxEntityCopiedText) +
                                     " bytes of text");
          return nullptr;
        }
        if (!budget.Charge(context, copied.FNodes)) return nullptr;
      }
      return entity;
    });
  }

  static void EntityDecl(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      if (type == XML_INTERNAL_GENERAL_ENTITY && content != nullptr &&
          MostAttributesOfOneTag(reinterpret_cast<const char*>(content)) > kMaxEntityAttributes) {
        budget.Refuse(context, "Entity " + std::string(reinterpret_cast<const char*>(name)) +
                                   " holds an element with more than " +
                                   std::to_string(kMaxAttributesPerElement) + " attributes");
        return;
      }
      budget.FEngine->entityDecl(context, name, type, public_id, system_id, content);
    });
  }

  static void AttributeDecl(void* context, const xmlChar* element, const xmlChar* full_name, int type,
                            int def, const xmlChar* default_value, xmlEnumerationPtr tree) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      std::size_t values = 0;
      for (xmlEnumerationPtr value = tree; value != nullptr; value = value->next) ++values;
      if (values > kMaxEnumerationValues) {
        xmlFreeEnumeration(tree);
        budget.Refuse(context, "Attribute " + std::string(reinterpret_cast<const char*>(full_name)) +
                                   " has more than " + std::to_string(kMaxEnumerationValues) + " values");
        return;
      }
      int declared = 0;
      try {
        declared = ++budget.FDeclaredAttributes[element];
      } catch (...) {
        // The values are the callback's to free whenever it does not hand them on.
        xmlFreeEnumeration(tree);
        throw;
      }
      if (declared > kMaxAttributesPerElement) {
        xmlFreeEnumeration(tree);
        budget.Refuse(context, "Element " + std::string(reinterpret_cast<const char*>(element)) +
                                   " has more than " + std::to_string(kMaxAttributesPerElement) +
                                   " attributes declared");
        return;
      }
      budget.FEngine->attributeDecl(context, element, full_name, type, def, default_value, tree);
    });
  }

  static void ElementDecl(void* context, const xmlChar* name, int type,
                          xmlElementContentPtr content) noexcept {
    Guarded(context, [&] {
      TLoadBudget& budget = Of(context);
      const std::size_t names = CountNames(content);
      budget.FContentNames += names;
      if (names > kMaxContentNames || budget.FContentNames > kMaxAllContentNames) {
        // The parser frees a model no one took.
        budget.Refuse(context, "The content model of " + std::string(reinterpret_cast<const char*>(name)) +
                                   " names more than " + std::to_string(kMaxContentNames) +
                                   " elements, or more than " + std::to_string(kMaxAllContentNames) +
                                   " with the models before it");
        return;
      }
      budget.FEngine->elementDecl(context, name, type, content);
    });
  }

  // Each reference to a parameter entity reads its text again.
  static xmlEntityPtr GetParameterEntity(void* context, const xmlChar* name) noexcept {
    return Guarded(context, xmlEntityPtr{nullptr}, [&]() -> xmlEntityPtr {
      TLoadBudget& budget = Of(context);
      const xmlEntityPtr entity = budget.FEngine->getParameterEntity(context, name);
      if (entity != nullptr && entity->length > 0) {
        budget.FParameterEntityBytes += static_cast<std::size_t>(entity->length);
        if (budget.FParameterEntityBytes > kMaxDocumentTypeBytes) {
          budget.Refuse(context, "Parameter entities expand to more than " +
                                     std::to_string(kMaxDocumentTypeBytes) + " bytes");
          return nullptr;
        }
      }
      return entity;
    });
  }
};

TLoadBudget::TLoadBudget(_xmlParserCtxt* parser, std::string_view bytes)
    : FParser(parser),
      FRest(bytes),
      FEngine(std::make_unique<xmlSAXHandler>(*parser->sax)),
      FFilter(TReadFilter::InFrontOf(parser)) {
  // Entities are read by parsers of their own, which take over this one's callbacks and its
  // private pointer.
  parser->_private = this;
  xmlSAXHandler& sax = *parser->sax;
  sax.startElementNs = TCallbacks::StartElement;
  sax.comment = TCallbacks::Comment;
  sax.processingInstruction = TCallbacks::ProcessingInstruction;
  sax.cdataBlock = TCallbacks::CData;
  sax.getEntity = TCallbacks::GetEntity;
  sax.entityDecl = TCallbacks::EntityDecl;
  sax.attributeDecl = TCallbacks::AttributeDecl;
  sax.elementDecl = TCallbacks::ElementDecl;
  sax.getParameterEntity = TCallbacks::GetParameterEntity;
}

TLoadBudget::~TLoadBudget() {
  *FParser->sax = *FEngine;
  FParser->_private = nullptr;
}

int TLoadBudget::Read(void* budget_pointer, char* buffer, int length) noexcept {
  TLoadBudget& budget = *static_cast<TLoadBudget*>(budget_pointer);
  return Guarded(budget.FParser, -1, [&] { return budget.ReadPiece(buffer, length); });
}

int TLoadBudget::ReadPiece(char* buffer, int length) {
  TLoadBudget& budget = *this;
  // Between pieces the engine may be inside one element's attributes: a runaway element is
  // cut here, an input end that fails it.
  if (budget.Refused()) {
    // Stopped already: the input ends here.
  } else if (budget.FParser->maxatts > kMaxAttributeSlots) {
    budget.FRefusal = "An element has more than " + std::to_string(kMaxAttributesPerElement) + " attributes";
  } else if (budget.FParser->nsNr / 2 > kMaxNamespacesInScope) {
    budget.FRefusal =
        "More than " + std::to_string(kMaxNamespacesInScope) + " namespace declarations are in scope";
  } else if (budget.FParser->inSubset == 1) {
    if (budget.FDocumentTypeStart == 0) budget.FDocumentTypeStart = budget.FHandedOut + 1;
    if (budget.FHandedOut + 1 - budget.FDocumentTypeStart > kMaxDocumentTypeBytes) {
      budget.FRefusal =
          "The document type declaration is longer than " + std::to_string(kMaxDocumentTypeBytes) + " bytes";
    }
  }
  if (budget.Refused() || length <= 0) {
    if (budget.FRefusalLine == 0 && budget.FParser->input != nullptr)
      budget.FRefusalLine = budget.FParser->input->line;
    return 0;
  }
  const std::size_t size = std::min(budget.FRest.size(), static_cast<std::size_t>(length));
  std::memcpy(buffer, budget.FRest.data(), size);
  budget.FRest.remove_prefix(size);
  budget.FHandedOut += size;
  return static_cast<int>(size);
}

TLoadBudget& TLoadBudget::Of(void* parser_context) {
  return *static_cast<TLoadBudget*>(static_cast<xmlParserCtxtPtr>(parser_context)->_private);
}

bool TLoadBudget::Charge(void* parser_context, std::size_t nodes) {
  if (Refused()) {
    xmlStopParser(static_cast<xmlParserCtxtPtr>(parser_context));
    return false;
  }
  FNodes += nodes;
  if (FNodes <= kMaxDocumentNodes) return true;
  return Refuse(parser_context, "Document has more than " + std::to_string(kMaxDocumentNodes) +
                                    " elements, attributes and other nodes");
}

bool TLoadBudget::Refuse(void* parser_context, std::string reason) {
  auto* parser = static_cast<xmlParserCtxtPtr>(parser_context);
  if (!Refused()) {
    FRefusal = std::move(reason);
    FRefusalLine = parser->input != nullptr ? parser->input->line : 0;
  }
  xmlStopParser(parser);
  return false;
}

}  // namespace tamblor
