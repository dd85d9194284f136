// XmlLoadBudget.h: the bounds one load keeps to, so that no input of any size makes the
// engine build a tree too large for memory or spend quadratic time on one element; for the
// files of the XML layer only.
//
// The input is the document's own bytes; the refusal's text is UTF-8.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct _xmlParserCtxt;
struct _xmlSAXHandler;

namespace tamblor {

class TReadFilter;

/// Nodes (elements, attributes, namespace declarations, comments, processing instructions,
/// CDATA sections) one document may hold: eight times the full-size types.xml, and little
/// enough that a run's two documents at the bound stay far inside its time and memory.
inline constexpr std::size_t kMaxDocumentNodes = 1'000'000;
/// Attributes one element may carry, its namespace declarations and defaulted attributes
/// included; also the attribute declarations of one element type.
inline constexpr int kMaxAttributesPerElement = 256;
/// Namespace declarations in scope at any element.
inline constexpr int kMaxNamespacesInScope = 1024;
/// Bytes of the internal subset of the document type declaration, and again of parameter
/// entity text expanded in it: the engine checks some declarations in time quadratic in them.
inline constexpr std::size_t kMaxDocumentTypeBytes = 64 * 1024;
/// Element names in one element type's content model, and in all content models: the
/// validator's automaton for a model takes time far worse than linear in its size.
inline constexpr std::size_t kMaxContentNames = 256;
inline constexpr std::size_t kMaxAllContentNames = 4096;
/// Values of one enumerated or notation attribute type: each value given is looked up in them.
inline constexpr std::size_t kMaxEnumerationValues = 256;
/// Bytes of text that references to declared entities continue, summed over the references:
/// the engine joins an entity's text to the text before it by walking and copying all of that
/// text, so that many references in one long text take time quadratic in it. A reference
/// that starts a text costs nothing here.
inline constexpr std::size_t kMaxEntityJoinedText = std::size_t{1} << 30;
/// Bytes of text (texts, comments, instructions, attribute values) that references copy from
/// entities read before: the engine allows ten times the input, and two documents near the
/// largest data file size would hold over 1 GiB of such copies.
inline constexpr std::size_t kMaxEntityCopiedText = std::size_t{64} << 20;

/// Feeds a parser `bytes` in pieces and counts what it builds; once a bound is passed the
/// parser is stopped and Refused() is true.
class TLoadBudget {
 public:
  /// Puts the counting callbacks in front of the parser's own; the budget must outlive the
  /// parse.
  TLoadBudget(_xmlParserCtxt* parser, std::string_view bytes);
  ~TLoadBudget();
  TLoadBudget(const TLoadBudget&) = delete;
  TLoadBudget& operator=(const TLoadBudget&) = delete;

  /// The engine's read callback over the input; `budget` is the TLoadBudget.
  static int Read(void* budget, char* buffer, int length) noexcept;

  [[nodiscard]] bool Refused() const noexcept { return !FRefusal.empty(); }
  /// Which bound was passed, and the line the parser had reached.
  [[nodiscard]] const std::string& Refusal() const noexcept { return FRefusal; }
  [[nodiscard]] int RefusalLine() const noexcept { return FRefusalLine; }

 private:
  struct TCallbacks;
  friend struct TCallbacks;

  static TLoadBudget& Of(void* parser_context);
  int ReadPiece(char* buffer, int length);
  /// Whether the parse may go on; otherwise the parser that called is stopped.
  bool Charge(void* parser_context, std::size_t nodes);
  bool Refuse(void* parser_context, std::string reason);

  _xmlParserCtxt* FParser;
  std::string_view FRest;
  std::size_t FHandedOut = 0;
  std::size_t FDocumentTypeStart = 0;  // where the internal subset was first seen, plus one
  std::size_t FParameterEntityBytes = 0;
  std::size_t FContentNames = 0;
  std::size_t FEntityJoinedText = 0;
  std::size_t FEntityCopiedText = 0;
  std::size_t FNodes = 0;
  std::string FRefusal;
  int FRefusalLine = 0;
  std::unordered_map<const unsigned char*, int> FDeclaredAttributes;
  // The parser's own callbacks, called after counting.
  std::unique_ptr<_xmlSAXHandler> FEngine;
  // The read filter those callbacks are, if any: its element starts are called directly, one
  // call fewer for every element.
  TReadFilter* FFilter;
};

}  // namespace tamblor
