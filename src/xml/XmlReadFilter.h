// XmlReadFilter.h: what a reader of a source document looks at, and a filter in front of the
// engine's tree builder that builds only that. Plans are constant and shared by any number of
// loads; a filter serves one load on its own thread, so loads on different threads filter at
// once.
//
// Names are the engine's UTF-8 (ASCII in practice); keys are Windows-1251.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlParserCtxt;
struct _xmlSAXHandler;

namespace tamblor {

/// An element whose children a reader looks at, and below it the shapes of those of its
/// children it looks into in turn. An element with child shapes is read by their names only:
/// it is built with the children that match them and its processing instructions (a child
/// found by name may be one), without its texts, comments and other elements. An element
/// without child shapes is read by its texts: all its children are built, element children
/// without children of their own, so that its texts stay apart as in the whole tree.
struct TReadShape {
  std::string_view FLocalName = {};            // empty: an element of any name; namespaces are ignored
  std::span<const TReadShape> FChildren = {};  // the children looked into
  /// Not empty: the element is looked into only where its parent's children of this name that
  /// come before it name a key of the plan, apart from letter case (the first such child as
  /// TXmlNode::Child finds it, by its element text, or any such element by any text
  /// child), or where none comes before it.
  std::string_view FKeyField = {};
};

/// What a reader looks at of one document: the shape of its document element, and the keys
/// that open keyed shapes.
struct TReadPlan {
  std::span<const TReadShape> FDocument = {};
  std::span<const std::string_view> FKeys = {};
};

/// Put in front of a parser's callbacks for one load: elements are built with their namespace
/// declarations but without attributes, and what the plan does not read (as TReadShape says)
/// is dropped unbuilt. It gives up (stops the parser) where the whole tree may differ
/// from the filtered one in what the plan reads, or in the load's outcome: a document type
/// declaration, a key field after a keyed sibling was dropped, a dropped text longer than the
/// engine lets a text node grow.
class TReadFilter {
 public:
  /// `plan` must outlive the filter, and the filter the parse.
  TReadFilter(_xmlParserCtxt* parser, const TReadPlan& plan);
  ~TReadFilter();
  TReadFilter(const TReadFilter&) = delete;
  TReadFilter& operator=(const TReadFilter&) = delete;

  /// Whether the filter stopped the parse: the document must be loaded whole.
  [[nodiscard]] bool GaveUp() const noexcept { return FGaveUp; }

  /// The filter whose callbacks `parser` now calls, if any: one put in front of it may call
  /// StartElement directly instead.
  [[nodiscard]] static TReadFilter* InFrontOf(const _xmlParserCtxt* parser) noexcept;

  /// The element-start callback's work (attributes are dropped unread). Inline: most elements
  /// lie inside dropped ones, where it only counts; what builds one is out of line.
  void StartElement(void* context, const unsigned char* local_name, const unsigned char* prefix,
                    const unsigned char* uri, int nb_namespaces, const unsigned char** namespaces) noexcept {
    EndDroppedRun();
    if (FInDropped) {
      ++FDroppedDepth;
      return;
    }
    StartBuiltElement(context, local_name, prefix, uri, nb_namespaces, namespaces);
  }

 private:
  struct TCallbacks;
  friend struct TCallbacks;

  // One open element that is looked into.
  struct TOpenElement {
    const TReadShape* FShape;
    std::string_view FDroppedKeyField;  // a keyed child was dropped: this name must not follow
  };

  static TReadFilter& Active() noexcept;
  void StartBuiltElement(void* context, const unsigned char* local_name, const unsigned char* prefix,
                         const unsigned char* uri, int nb_namespaces,
                         const unsigned char** namespaces) noexcept;
  void GiveUp() noexcept;
  // Whether the child of `parent` (built so far) that `shape` keys may be looked into.
  [[nodiscard]] bool KeyNamed(const TReadShape& shape, const _xmlNode* parent) const;
  // Starts or ends an element, a comment or a processing instruction: no dropped text goes on.
  void EndDroppedRun() noexcept { FDroppedRunKind = 0; }
  // Counts dropped text and leaves in the parser's dictionary what the builder would have.
  void DropText(const unsigned char* text, int length, int kind);
  // Where the filter is now: in a dropped element, in one read by its children's names only,
  // or in one whose texts are built.
  void Moved() noexcept {
    FDropsText = FInDropped || (!FOpen.empty() && !FOpen.back().FShape->FChildren.empty());
  }

  _xmlParserCtxt* FParser;
  const TReadPlan& FPlan;
  std::vector<TOpenElement> FOpen;
  bool FInDropped = false;        // the innermost open element is built without children,
  bool FDroppedUnbuilt = false;   // or not at all
  bool FDropsText = false;        // texts and comments here are not built (Moved keeps it)
  std::size_t FDroppedDepth = 0;  // elements open inside it, none built
  std::size_t FDroppedRun = 0;    // bytes of the text the builder would be growing there
  int FDroppedRunKind = 0;        // 0 none, 1 text, 2 CDATA
  int FInternedFrom = -1;         // the shortest text the builder interns; -1: not read yet
  bool FGaveUp = false;
  // The parser's own callbacks, called for what is built.
  std::unique_ptr<_xmlSAXHandler> FBuilder;
  TReadFilter* FOuter;  // the filter active on this thread before
};

}  // namespace tamblor
