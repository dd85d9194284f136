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

/// Nodes (elements, attributes, namespace declarations, comments, processing instructions,
/// CDATA sections) one document may hold.
inline constexpr std::size_t kMaxDocumentNodes = 2'000'000;
/// Attributes one element may carry, its namespace declarations and defaulted attributes
/// included; also the attribute declarations of one element type.
inline constexpr int kMaxAttributesPerElement = 256;
/// Namespace declarations in scope at any element.
inline constexpr int kMaxNamespacesInScope = 1024;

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
  static int Read(void* budget, char* buffer, int length);

  [[nodiscard]] bool Refused() const noexcept { return !FRefusal.empty(); }
  /// Which bound was passed, and the line the parser had reached.
  [[nodiscard]] const std::string& Refusal() const noexcept { return FRefusal; }
  [[nodiscard]] int RefusalLine() const noexcept { return FRefusalLine; }

 private:
  struct TCallbacks;
  friend struct TCallbacks;

  static TLoadBudget& Of(void* parser_context);
  /// Whether the parse may go on; otherwise the parser that called is stopped.
  bool Charge(void* parser_context, std::size_t nodes);
  bool Refuse(void* parser_context, std::string reason);

  _xmlParserCtxt* FParser;
  std::string_view FRest;
  std::size_t FNodes = 0;
  std::string FRefusal;
  int FRefusalLine = 0;
  std::unordered_map<const unsigned char*, int> FDeclaredAttributes;
  // The parser's own callbacks, called after counting.
  std::unique_ptr<_xmlSAXHandler> FEngine;
};

}  // namespace tamblor
