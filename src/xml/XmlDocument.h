// XmlDocument.h: a source document, from its parse options to its loaded tree. Documents load
// only while the XML engine is started (UXPathUnit.h), which sets up what every load shares, on
// one thread; from then on different documents load on different threads at once (the run
// loads its two so); one document is loaded by one thread, then read by any number.
//
// The bytes given to a load are the document's own (any encoding the byte-order mark and the
// declaration name); the parse error's text is Windows-1251.
#pragma once

#include <memory>
#include <string_view>

#include "XmlNode.h"
#include "XmlReadFilter.h"

struct _xmlDoc;
struct _xmlXPathContext;

namespace tamblor {

/// Parse options, by bit.
enum TParseOption : unsigned {
  poResolveExternals = 1u << 0,    // never honoured: nothing is fetched from outside a document
  poValidateOnParse = 1u << 1,     // validate against the document's own DTD, if it has one
  poPreserveWhiteSpace = 1u << 2,  // keep white-space-only text nodes
  poAsyncLoad = 1u << 3,           // loading is always synchronous
};
/// The options both source documents are given.
inline constexpr unsigned kSourceDocumentOptions = poValidateOnParse | poPreserveWhiteSpace;

/// A source document: empty until loaded, then read only. Shared by handle; the tree goes
/// with the last handle.
class TXmlDocument {
 public:
  /// The memory a loaded tree lives in; made and read only by the loader.
  struct TTreeMemory;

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
  /// As LoadFromBytes, with the same outcome and messages, but the tree holds only what
  /// `plan` reads (see TReadFilter), so that it is built and freed in less time; other reads
  /// of it see less than the document holds. A document with a document type, or one that
  /// the filtered load does not take, is loaded whole.
  void LoadReadParts(std::string_view bytes, const TReadPlan& plan);

  [[nodiscard]] bool Active() const noexcept { return FDoc != nullptr; }
  /// The top-level element; none when the document is empty.
  [[nodiscard]] TXmlNode DocumentElement() const noexcept;

 private:
  friend class TPathQuery;
  TXmlDocument() = default;
  void Clear() noexcept;
  void Load(std::string_view bytes, const TReadPlan* plan);
  // Takes the tree of a load and the arena it lives in.
  void Adopt(_xmlDoc* doc, std::unique_ptr<TTreeMemory> memory) noexcept;
  /// The document's query context, made on first use and kept with the tree.
  [[nodiscard]] _xmlXPathContext* QueryContext();

  unsigned FParseOptions = 0;
  // The tree's memory, where loads use arenas; it outlives the tree.
  std::unique_ptr<TTreeMemory> FMemory;
  _xmlDoc* FDoc = nullptr;
  _xmlXPathContext* FQueryContext = nullptr;
};

using TXmlDocumentPtr = std::shared_ptr<TXmlDocument>;

/// Leaves the document to the end of the process, which takes all its memory back at once,
/// so that a run about to end does not walk its trees to free them. Where loads do not use
/// arenas (the builds for valgrind and the sanitizers) the document is freed as usual, so
/// that their leak checks stay exact. From one thread at a time.
void LeaveToProcessExit(TXmlDocumentPtr document) noexcept;

}  // namespace tamblor
