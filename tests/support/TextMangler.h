// TextMangler.h: the markup the document generators wrap their elements and texts in, so
// that a reader meets namespaces, noise between elements and texts split, wrapped or missing;
// one per generated document, on one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "Dice.h"

namespace tamblor::testing {

/// Each generator's odds: a seed keeps making the document it always made.
struct TManglerOdds {
  std::size_t FNamespaceDraw;     // of this many draws, four move an element between namespaces
  std::string_view FOtherPrefix;  // the namespace the prefix q is bound to
  std::size_t FAttributesIn;      // one element in this many gets FAttributes
  std::string_view FAttributes;
  std::size_t FRepeatedAttributeIn;  // one element in this many repeats an attribute; 0: never
  bool FLongBlankNoise;              // noise may be a blank long enough for the dictionary
  std::string_view FAfterEscape;     // what follows the text after a leading "&amp;"
  std::size_t FTextDraw;             // of this many draws, ten wrap, split or drop a text
};

/// Writes the entity references of a document type into a text: draw `which` (0 up) of the
/// generator's own, `value` the text, `head` and `tail` its two parts.
using TEntityText = std::function<void(std::string& out, std::size_t which, std::string_view value,
                                       std::string_view head, std::string_view tail)>;

class TTextMangler {
 public:
  /// `dice` must outlive the mangler. `entity_texts` draws are added to the text draw where
  /// the document has a document type.
  TTextMangler(TDice& dice, const TManglerOdds& odds, bool with_namespaces, bool with_dtd,
               std::size_t entity_texts, TEntityText entity_text)
      : FDice(dice),
        FOdds(odds),
        FWithNamespaces(with_namespaces),
        FWithDtd(with_dtd),
        FEntityTexts(entity_texts),
        FEntityText(std::move(entity_text)) {}

  /// An element of `name` around what `content` writes: now and then prefixed, given a
  /// default namespace, taken out of one, or given attributes.
  template <typename TContent>
  void Element(std::string& out, std::string_view name, TContent content) {
    const std::string open = Open(out, name);
    content();
    out += "</" + open + ">";
  }

  /// White space, a comment or a processing instruction between elements, or nothing.
  void Noise(std::string& out);

  /// The text of a field: `value` whole, split, wrapped, or missing.
  void Text(std::string& out, std::string_view value);

 private:
  // Writes the open tag of an element of `name`, drawn as Element says; gives its tag name.
  std::string Open(std::string& out, std::string_view name);

  TDice& FDice;
  TManglerOdds FOdds;
  bool FWithNamespaces;
  bool FWithDtd;
  std::size_t FEntityTexts;
  TEntityText FEntityText;
};

}  // namespace tamblor::testing
