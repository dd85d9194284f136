#include "XmlReadFilter.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <limits>

#include "Errors.h"
#include "XmlCallbacks.h"
#include "XmlNode.h"
#include "XmlTexts.h"

namespace tamblor {
namespace {

// The filter of the load running on this thread: the engine hands its callbacks the parser,
// whose private pointer the load budget holds.
thread_local TReadFilter* tActiveFilter = nullptr;

enum : int { kNoRun = 0, kTextRun = 1, kCDataRun = 2 };

const TReadShape* MatchingShape(std::span<const TReadShape> shapes, std::string_view local_name) {
  for (const TReadShape& shape : shapes) {
    if (shape.FLocalName.empty() || shape.FLocalName == local_name) return &shape;
  }
  return nullptr;
}

bool IsKey(std::string_view text, std::span<const std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (AnsiSameText(text, key)) return true;
  }
  return false;
}

}  // namespace

struct TReadFilter::TCallbacks {
  static void StartElement(void* context, const xmlChar* local_name, const xmlChar* prefix,
                           const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                           int /*nb_attributes*/, int /*nb_defaulted*/,
                           const xmlChar** /*attributes*/) noexcept {
    Active().StartElement(context, local_name, prefix, uri, nb_namespaces, namespaces);
  }

  static void StartBuiltElement(TReadFilter& filter, void* context, const xmlChar* local_name,
                                const xmlChar* prefix, const xmlChar* uri, int nb_namespaces,
                                const xmlChar** namespaces) {
    const std::string_view name = ViewOf(local_name);
    const TReadShape* shape = nullptr;
    if (filter.FOpen.empty()) {
      shape = MatchingShape(filter.FPlan.FDocument, name);
    } else {
      TOpenElement& parent = filter.FOpen.back();
      // Once a keyed child was dropped, a later key field could have opened it.
      if (!parent.FDroppedKeyField.empty() && parent.FDroppedKeyField == name) {
        filter.GiveUp();
        return;
      }
      shape = MatchingShape(parent.FShape->FChildren, name);
      if (shape != nullptr && !shape->FKeyField.empty()) {
        if (!filter.KeyNamed(*shape, static_cast<xmlParserCtxtPtr>(context)->node)) {
          parent.FDroppedKeyField = shape->FKeyField;
          shape = nullptr;
        }
      }
    }
    if (shape == nullptr && !filter.FOpen.empty() && !filter.FOpen.back().FShape->FChildren.empty()) {
      filter.FInDropped = true;
      filter.FDroppedUnbuilt = true;
      filter.Moved();
      return;
    }
    // Attributes are read by no reader; namespace declarations decide the names of elements.
    filter.FBuilder->startElementNs(context, local_name, prefix, uri, nb_namespaces, namespaces, 0, 0,
                                    nullptr);
    if (shape != nullptr) {
      filter.FOpen.push_back({shape, {}});
    } else {
      filter.FInDropped = true;
    }
    filter.Moved();
  }

  static void EndElement(void* context, const xmlChar* local_name, const xmlChar* prefix,
                         const xmlChar* uri) noexcept {
    Guarded(context, [&] {
      TReadFilter& filter = Active();
      filter.EndDroppedRun();
      if (filter.FInDropped) {
        if (filter.FDroppedDepth > 0) {
          --filter.FDroppedDepth;
          return;
        }
        filter.FInDropped = false;
        filter.Moved();
        if (filter.FDroppedUnbuilt) {
          filter.FDroppedUnbuilt = false;
          return;
        }
      } else if (!filter.FOpen.empty()) {
        filter.FOpen.pop_back();
        filter.Moved();
      }
      filter.FBuilder->endElementNs(context, local_name, prefix, uri);
    });
  }

  // A text callback: dropped where the filter drops text, else passed to the builder's `Built`.
  template <auto Built, int kRun>
  static void Text(void* context, const xmlChar* text, int length) noexcept {
    Guarded(context, [&] {
      TReadFilter& filter = Active();
      if (filter.FDropsText) {
        filter.DropText(text, length, kRun);
      } else {
        ((*filter.FBuilder).*Built)(context, text, length);
      }
    });
  }

  static void Comment(void* context, const xmlChar* value) noexcept {
    Guarded(context, [&] {
      TReadFilter& filter = Active();
      filter.EndDroppedRun();
      if (!filter.FDropsText) filter.FBuilder->comment(context, value);
    });
  }

  static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) noexcept {
    Guarded(context, [&] {
      TReadFilter& filter = Active();
      filter.EndDroppedRun();
      if (!filter.FInDropped) filter.FBuilder->processingInstruction(context, target, data);
    });
  }

  // A document type brings validation, entities and defaulted attributes: the whole load
  // handles them.
  static void InternalSubset(void* context, const xmlChar* /*name*/, const xmlChar* /*external_id*/,
                             const xmlChar* /*system_id*/) noexcept {
    Guarded(context, [&] { Active().GiveUp(); });
  }
};

TReadFilter::TReadFilter(_xmlParserCtxt* parser, const TReadPlan& plan)
    : FParser(parser),
      FPlan(plan),
      FBuilder(std::make_unique<xmlSAXHandler>(*parser->sax)),
      FOuter(tActiveFilter) {
  tActiveFilter = this;
  xmlSAXHandler& sax = *parser->sax;
  // The parser tells ignorable white space apart only where the two callbacks differ.
  const bool same_text_callbacks = sax.ignorableWhitespace == sax.characters;
  sax.startElementNs = TCallbacks::StartElement;
  sax.endElementNs = TCallbacks::EndElement;
  constexpr auto characters = TCallbacks::Text<&xmlSAXHandler::characters, kTextRun>;
  sax.characters = characters;
  sax.ignorableWhitespace =
      same_text_callbacks ? characters : TCallbacks::Text<&xmlSAXHandler::ignorableWhitespace, kTextRun>;
  sax.cdataBlock = TCallbacks::Text<&xmlSAXHandler::cdataBlock, kCDataRun>;
  sax.comment = TCallbacks::Comment;
  sax.processingInstruction = TCallbacks::ProcessingInstruction;
  sax.internalSubset = TCallbacks::InternalSubset;
}

TReadFilter::~TReadFilter() {
  *FParser->sax = *FBuilder;
  tActiveFilter = FOuter;
}

TReadFilter& TReadFilter::Active() noexcept { return *tActiveFilter; }

TReadFilter* TReadFilter::InFrontOf(const _xmlParserCtxt* parser) noexcept {
  TReadFilter* const filter = tActiveFilter;
  const bool in_front = filter != nullptr && filter->FParser == parser && parser->sax != nullptr &&
                        parser->sax->startElementNs == TCallbacks::StartElement;
  return in_front ? filter : nullptr;
}

void TReadFilter::StartBuiltElement(void* context, const unsigned char* local_name,
                                    const unsigned char* prefix, const unsigned char* uri, int nb_namespaces,
                                    const unsigned char** namespaces) noexcept {
  Guarded(context, [&] {
    TCallbacks::StartBuiltElement(*this, context, local_name, prefix, uri, nb_namespaces, namespaces);
  });
}

void TReadFilter::GiveUp() noexcept {
  FGaveUp = true;
  xmlStopParser(FParser);
}

bool TReadFilter::KeyNamed(const TReadShape& shape, const _xmlNode* parent) const {
  auto* const parent_node = const_cast<xmlNodePtr>(parent);
  // The field Child finds among all the children is this one, if the part built so far holds
  // one.
  const TXmlNode first = TXmlNode(parent_node).Child(shape.FKeyField);
  if (!first) return true;
  try {
    if (IsKey(first.Text(), FPlan.FKeys)) return true;
  } catch (const EXMLDocError&) {
    // A field of several nodes names nothing by its element text.
  }
  for (xmlNodePtr field = parent_node->children; field != nullptr; field = field->next) {
    if (field->type != XML_ELEMENT_NODE || ViewOf(field->name) != shape.FKeyField) continue;
    for (TXmlNode text = TXmlNode(field).FirstChild(); text; text = text.NextSibling()) {
      if (text.IsTextNode() && IsKey(text.NodeValue(), FPlan.FKeys)) return true;
    }
  }
  return false;
}

void TReadFilter::DropText(const unsigned char* text, int length, int kind) {
  if (FDroppedRunKind != kind) {
    // Here the builder would have made a new node, and put the formatting blanks and the very
    // short texts into the dictionary that the parser's names share (and its size bound).
    FDroppedRunKind = kind;
    FDroppedRun = 0;
    // The parser's options hold for the whole parse: read once, at the first text dropped.
    if (FInternedFrom < 0) {
      const xmlParserCtxtPtr parser = FParser;
      FInternedFrom = !parser->dictNames                           ? std::numeric_limits<int>::max()
                      : (parser->options & XML_PARSE_COMPACT) != 0 ? static_cast<int>(2 * sizeof(void*))
                                                                   : 1;
    }
    if (kind == kTextRun && length >= FInternedFrom) {
      const xmlParserCtxtPtr parser = FParser;
      // The builder's own tests, in its order, so that no byte is read that it does not read.
      const xmlChar next = text[length];
      bool intern = false;
      if (length <= 3 && (next == '"' || next == '\'' || (next == '<' && text[length + 1] != '!'))) {
        intern = true;
      } else if (IS_BLANK_CH(*text) && length < 60 && next == '<' && text[length + 1] != '!') {
        intern = true;
        for (int i = 1; i < length && intern; ++i) intern = IS_BLANK_CH(text[i]);
      }
      if (intern) static_cast<void>(xmlDictLookup(parser->dict, text, length));
    }
  }
  FDroppedRun += static_cast<std::size_t>(length);
  // The builder refuses to grow a text node past this; the whole load shows what follows.
  if (FDroppedRun > XML_MAX_TEXT_LENGTH) GiveUp();
}

}  // namespace tamblor
