/*
 * Wraps libxml2 as a small document model: bytes are parsed into a tree, which callers walk node
 * by node or query with XPath. The engine works in UTF-8, while names and values go out as ANSI
 * text, except through Utf8Content. TXmlDocument owns the tree and one query context; node objects
 * are bare pointers into that tree, so they stay valid only until the next Clear, load or
 * destruction. Around each load and query, scoped objects route the engine's errors and refused
 * external reads into local records, and error messages are worded from these. StartXmlEngine and
 * StopXmlEngine calls must be paired.
 */
#include "UXPathUnit.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <climits>
#include <utility>

#include "Errors.h"

namespace tamblor {
namespace {

// Start decrements, stop increments: only the first start and the matching last stop act.
int gEngineCounter = 0;

// The first external definition a load asked for, which it was refused.
struct TRefusal {
  bool FRefused = false;
  std::string FUrl;
  int FLine = 0;
};
// The loader callback has no parameter for caller data, so it reaches the current record through
// this pointer. Being thread-local, it keeps loads on different threads apart; when it is null,
// requests are still refused but not recorded.
thread_local TRefusal* gRefusal = nullptr;

// Nothing outside a document is ever read: every external DTD, entity or include is refused.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* /*id*/, xmlParserCtxtPtr context) {
  if (gRefusal != nullptr && !gRefusal->FRefused) {
    gRefusal->FRefused = true;
    gRefusal->FUrl = url != nullptr ? url : "";
    gRefusal->FLine = context != nullptr && context->input != nullptr ? context->input->line : 0;
  }
  // A null input tells the engine that there is nothing to read. The parse may still succeed after
  // that, which is why LoadFromBytes checks the record separately.
  return nullptr;
}

// Routes the refusals of one load into `refusal` for the object's lifetime.
class TScopedRefusalRecord {
 public:
  // The previous record is saved so that scopes can nest. They must end in the reverse order of
  // their creation, and the record must outlive the scope that points to it.
  explicit TScopedRefusalRecord(TRefusal& refusal) noexcept : FPrevious(gRefusal) { gRefusal = &refusal; }
  ~TScopedRefusalRecord() { gRefusal = FPrevious; }
  TScopedRefusalRecord(const TScopedRefusalRecord&) = delete;
  TScopedRefusalRecord& operator=(const TScopedRefusalRecord&) = delete;

 private:
  TRefusal* FPrevious;
};

void IgnoreGenericError(void* /*context*/, const char* /*message*/, ...) {}
void IgnoreStructuredError(void* /*context*/, xmlErrorPtr /*error*/) {}

// The loader is one setting for the whole process, not for a document, so it is checked again
// before each load in case something else has replaced it.
void GuardAgainstExternals() {
  if (xmlGetExternalEntityLoader() != RefuseExternalEntity) {
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  }
}

// The first error the engine reports while it is installed; warnings are kept only in case
// no error follows.
struct TErrorCapture {
  bool FHasError = false;
  bool FHasWarning = false;
  std::string FMessage;
  int FLine = 0;
};

void CaptureError(void* context, xmlErrorPtr error) {
  auto* capture = static_cast<TErrorCapture*>(context);
  // Once an error is held, nothing replaces it. With warning A, warning B, error C and error D in
  // that order, A is stored first, B is dropped, C overwrites A, and D is dropped.
  if (capture == nullptr || error == nullptr || capture->FHasError) return;
  const bool is_error = error->level >= XML_ERR_ERROR;
  if (!is_error && capture->FHasWarning) return;
  capture->FMessage = error->message != nullptr ? error->message : "";
  // Engine messages usually end in a line break. It is cut off here because ThrowParseError adds
  // its own line breaks after the reason.
  while (!capture->FMessage.empty() &&
         (capture->FMessage.back() == '\n' || capture->FMessage.back() == '\r')) {
    capture->FMessage.pop_back();
  }
  capture->FLine = error->line;
  if (is_error) {
    capture->FHasError = true;
  } else {
    capture->FHasWarning = true;
  }
}

// Routes the engine's reports on this thread into `capture` for the object's lifetime, so
// that nothing is printed and the reason of a failure is known.
class TScopedErrorCapture {
 public:
  // The initialisers read the four old settings before the body overwrites them, and the
  // destructor puts them back. The engine keeps the address of `capture`, so the capture must be
  // declared before this object and outlive it.
  explicit TScopedErrorCapture(TErrorCapture& capture) noexcept
      : FOldHandler(xmlStructuredError),
        FOldContext(xmlStructuredErrorContext),
        FOldGenericHandler(xmlGenericError),
        FOldGenericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(&capture, CaptureError);
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  }
  ~TScopedErrorCapture() {
    xmlSetGenericErrorFunc(FOldGenericContext, FOldGenericHandler);
    xmlSetStructuredErrorFunc(FOldContext, FOldHandler);
  }
  TScopedErrorCapture(const TScopedErrorCapture&) = delete;
  TScopedErrorCapture& operator=(const TScopedErrorCapture&) = delete;

 private:
  xmlStructuredErrorFunc FOldHandler;
  void* FOldContext;
  xmlGenericErrorFunc FOldGenericHandler;
  void* FOldGenericContext;
};

// These deleters let unique_ptr release the engine's C objects on every way out, including the
// many throwing ones. Each kind of object has its own free function, and they cannot be exchanged.
struct TParserContextDeleter {
  void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};
struct TDocDeleter {
  void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
struct TValidContextDeleter {
  void operator()(xmlValidCtxtPtr context) const noexcept { xmlFreeValidCtxt(context); }
};
struct TBufferDeleter {
  void operator()(xmlBufferPtr buffer) const noexcept { xmlBufferFree(buffer); }
};
struct TEncodingHandlerCloser {
  void operator()(xmlCharEncodingHandlerPtr handler) const noexcept { xmlCharEncCloseFunc(handler); }
};

// Line `line` (from 1) of UTF-16 text, as UTF-8 without its line end.
std::string Utf16Line(std::string_view bytes, bool big_endian, int line) {
  // Joins two bytes into one code unit, so the caller must make sure that i + 1 is still inside
  // the text. The bytes 3C 00 give 0x003C in little-endian order and 0x3C00 in big-endian order.
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? char32_t{a} << 8 | b : char32_t{b} << 8 | a;
  };
  std::size_t i = 0;
  if (bytes.size() >= 2 && unit_at(0) == 0xFEFF) i = 2;
  // Skips line - 1 line feeds. If the text has fewer lines, the loop below finds nothing and the
  // result is empty; an odd last byte is ignored by both loops.
  for (int current = 1; current < line && i + 1 < bytes.size(); i += 2) {
    if (unit_at(i) == '\n') ++current;
  }
  std::string out;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unit_at(i);
    if (unit == '\n') break;
    // Characters above U+FFFF take two units. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, and the extra step of 2 keeps the low half from being read again. A high half
    // without a matching low half is passed on as it is.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// The encoding named by the XML declaration at the start of ASCII-compatible text.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.substr(0, 5) != "<?xml") return {};
  // The search is limited to the declaration, so that the word `encoding` or a quote in the body
  // is not mistaken for it. In `<?xml version="1.0" encoding="windows-1252"?>` the first quote
  // after `encoding` opens the name and the next quote of the same kind closes it, which allows
  // either kind of quote.
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, end - at - 1));
}

// Converts text of a single-byte or multi-byte encoding to UTF-8, as far as it converts.
std::string ToUtf8(std::string_view text, const std::string& encoding) {
  // Without an encoding name, or when the engine has no converter for it, the bytes are returned
  // unchanged. The result only serves as the excerpt in an error message, so a poor conversion
  // does not stop the report.
  if (encoding.empty() || text.empty()) return std::string(text);
  const std::unique_ptr<xmlCharEncodingHandler, TEncodingHandlerCloser> handler(
      xmlFindCharEncodingHandler(encoding.c_str()));
  if (!handler) return std::string(text);
  const std::unique_ptr<xmlBuffer, TBufferDeleter> in(xmlBufferCreate());
  const std::unique_ptr<xmlBuffer, TBufferDeleter> out(xmlBufferCreate());
  if (!in || !out) return {};
  if (xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())) !=
      0) {
    return {};
  }
  // The converter may stop for want of room; go on while it makes progress.
  while (xmlBufferLength(in.get()) > 0) {
    // Each pass must shorten the input, otherwise the loop would never end. A result of -3 is
    // tolerated as long as the input shrinks; another negative result ends the loop, and what was
    // converted up to then is returned.
    const int before = xmlBufferLength(in.get());
    const int result = xmlCharEncInFunc(handler.get(), out.get(), in.get());
    if ((result < 0 && result != -3) || xmlBufferLength(in.get()) == before) break;
  }
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                     static_cast<std::size_t>(xmlBufferLength(out.get())));
}

// Line `line` (from 1) of the document's source, as UTF-8 without its line end.
std::string SourceLine(std::string_view bytes, int line) {
  const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  // UTF-16 has to be recognised before the split below, which looks for single line feed bytes. It
  // is known by its byte order mark or, without one, by `<?` written in two-byte units. The
  // explicit length 4 is needed because these patterns contain zero bytes, which would otherwise
  // end the literal.
  if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) return Utf16Line(bytes, false, line);
  if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) return Utf16Line(bytes, true, line);
  std::string_view text = bytes;
  if (starts("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (int current = 1; current < line; ++current) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // The encoding is looked up in the whole document, not in `text`, which by now holds just the
  // wanted line. UTF-8 in either spelling is cleared because such a line needs no conversion.
  std::string encoding = DeclaredEncoding(bytes);
  if (AsciiSameText(encoding, "UTF-8") || AsciiSameText(encoding, "UTF8")) encoding.clear();
  return ToUtf8(text, encoding);
}

// Cuts UTF-8 after `count` characters without splitting one. Continuation bytes (binary 10xxxxxx)
// are not counted, and the loop stops at the first byte of the next character: with count 2, the
// bytes 61 C3 A9 62 are cut before 62, leaving three bytes.
std::string FirstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return utf8.substr(0, i);
}

[[noreturn]] void ThrowParseError(const TErrorCapture& capture, std::string_view bytes,
                                  const char* fallback) {
  const std::string reason = capture.FMessage.empty() ? std::string(fallback) : capture.FMessage;
  const int line = capture.FLine > 0 ? capture.FLine : 1;
  throw EDOMParseError(Utf8ToAnsi(reason) + "\r\nLine: " + std::to_string(line) + "\r\n" +
                       Utf8ToAnsi(FirstCharacters(SourceLine(bytes, line), 40)));
}

// Removes whitespace-only text below `root` in document order. Blank CDATA sections stay, because
// their node type differs, and so does everything outside `root`.
void RemoveBlankText(xmlNodePtr root) {
  // Iterative: the tree may be as deep as the engine allows.
  xmlNodePtr node = root;
  while (node != nullptr) {
    if (node->type == XML_TEXT_NODE && xmlIsBlankNode(node)) {
      // Both links are read before the node is freed. If the blank was the last child, the walk
      // resumes at the parent, and the climb below moves on from there without entering the
      // parent's children a second time.
      xmlNodePtr next = node->next;
      xmlNodePtr parent = node->parent;
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      if (next != nullptr) {
        node = next;
        continue;
      }
      node = parent;
    } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // Climb until a next sibling exists, never above the start.
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == root) break;
    node = node->next;
  }
}

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

AnsiString AnsiOf(const xmlChar* text) { return text != nullptr ? Utf8ToAnsi(Chars(text)) : AnsiString(); }

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string_view ViewOf(const xmlChar* text) {
  return text != nullptr ? std::string_view(Chars(text)) : std::string_view();
}

// The prefix:local name of an element.
bool ElementNameEquals(const xmlNode* node, std::string_view wanted) {
  // With a prefix, the whole qualified name has to match: for prefix `p` and local name `item`,
  // `wanted` must be the 1 + 1 + 4 = 6 characters `p:item`. Checking the length first keeps the
  // index of the colon inside `wanted`.
  const std::string_view local = ViewOf(node->name);
  if (node->ns == nullptr || node->ns->prefix == nullptr) return local == wanted;
  const std::string_view prefix = ViewOf(node->ns->prefix);
  return wanted.size() == prefix.size() + 1 + local.size() && wanted.substr(0, prefix.size()) == prefix &&
         wanted[prefix.size()] == ':' && wanted.substr(prefix.size() + 1) == local;
}

[[noreturn]] void ThrowNoSelect() {
  throw DOMException("Selected DOM Vendor does not support IDOMNodeSelect interface");
}

struct TXPathObjectDeleter {
  void operator()(xmlXPathObjectPtr object) const noexcept { xmlXPathFreeObject(object); }
};
using TXPathObjectPtr = std::unique_ptr<xmlXPathObject, TXPathObjectDeleter>;

// Runs one path on the document's shared context and returns the result object, which the caller
// owns. A missing document or an empty one counts as a failure, not as an empty result.
TXPathObjectPtr Evaluate(const TXmlDocumentPtr& document, std::string_view path) {
  if (!document) ThrowNoSelect();
  const TXmlNode root = document->DocumentElement();
  if (!root) ThrowNoSelect();
  xmlXPathContextPtr context = document->QueryContext();
  if (context == nullptr) throw EXPathError("Out of memory");

  // The engine words its message only when the context has no handler of its own; the
  // thread's handler then catches it.
  TErrorCapture capture;
  const TScopedErrorCapture silence(capture);
  TRefusal refusal;
  const TScopedRefusalRecord record_refusals(refusal);
  // The context is reused between queries, so its start node is set each time. Relative paths
  // therefore begin at the document element, not at the document node above it.
  context->node = root.Raw();
  const std::string expression = AnsiToUtf8(path);
  TXPathObjectPtr result(xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.c_str()), context));
  if (!result) {
    throw EXPathError(capture.FMessage.empty() ? std::string("Invalid expression")
                                               : Utf8ToAnsi(capture.FMessage));
  }
  // Expressions such as `count(item)` evaluate to a number. They are refused here because the
  // callers read `nodesetval`, which has meaning only for a node set.
  if (result->type != XPATH_NODESET) throw EXPathError("The path does not select nodes");
  return result;
}

// A namespace node of a result is the result's own copy; the declaration in the tree lives
// as long as the document.
xmlNodePtr Lasting(xmlNodePtr node) {
  // xmlNs and xmlNode both keep their type as the second field, so the type can be tested before
  // the real structure is known. The pointer returned for a namespace is still an xmlNs
  // underneath, and users must check the type before touching other fields.
  if (node == nullptr || node->type != XML_NAMESPACE_DECL) return node;
  auto* ns = reinterpret_cast<xmlNsPtr>(node);
  // The engine keeps the owning element of the copy in its `next`.
  auto* owner = reinterpret_cast<xmlNodePtr>(ns->next);
  if (owner == nullptr || owner->type != XML_ELEMENT_NODE) return nullptr;
  return reinterpret_cast<xmlNodePtr>(xmlSearchNs(owner->doc, owner, ns->prefix));
}

}  // namespace

void StartXmlEngine() noexcept {
  // Two starts and two stops take the counter through 0, -1, -2, -1, 0. The old value is 0 only at
  // the first start, and the new value is 0 only at the last stop. The counter is a plain int, so
  // these calls must not run at the same time on several threads.
  if (gEngineCounter-- != 0) return;
  xmlInitParser();
  GuardAgainstExternals();
  // The tool's only text on standard error is its own report.
  xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
}

void StopXmlEngine() noexcept {
  if (++gEngineCounter != 0) return;
  // Releases the library's global data, so documents and query results must be gone before the
  // last stop.
  xmlCleanupParser();
}

// --- TXmlNode -------------------------------------------------------------------------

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
    default:
      return AnsiOf(FNode->name);
  }
}

TXmlNodeList TXmlNode::ChildNodes() const { return TXmlNodeList(FNode); }

AnsiString TXmlNode::Text() const {
  if (FNode == nullptr || FNode->type != XML_ELEMENT_NODE) return NodeValue();
  const xmlNode* child = FNode->children;
  if (child == nullptr) return {};
  // An element with mixed content is an error rather than a joined text: `a<!--x-->b` makes three
  // children and throws, as does a single child element. An element without children gives an
  // empty string.
  if (child->next == nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
    return AnsiOf(child->content);
  }
  throw EXMLDocError("Element does not contain a single text node");
}

AnsiString TXmlNode::NodeValue() const {
  if (FNode == nullptr) return {};
  switch (FNode->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return AnsiOf(FNode->content);
    default:
      return {};
  }
}

TXmlNode TXmlNode::FirstChild() const noexcept {
  if (FNode == nullptr || FNode->type == XML_NAMESPACE_DECL || FNode->type == XML_ATTRIBUTE_NODE) return {};
  return TXmlNode(FNode->children);
}

TXmlNode TXmlNode::NextSibling() const noexcept {
  // A namespace node is really an xmlNs, which has no sibling link where xmlNode keeps its own, so
  // reading `next` from it would yield unrelated memory.
  if (FNode == nullptr || FNode->type == XML_NAMESPACE_DECL) return {};
  return TXmlNode(FNode->next);
}

bool TXmlNode::IsUnqualifiedElement(std::string_view local_name) const noexcept {
  return FNode != nullptr && FNode->type == XML_ELEMENT_NODE && FNode->ns == nullptr &&
         ViewOf(FNode->name) == local_name;
}

bool TXmlNode::IsTextNode() const noexcept {
  return FNode != nullptr && (FNode->type == XML_TEXT_NODE || FNode->type == XML_CDATA_SECTION_NODE);
}

std::string_view TXmlNode::Utf8Content() const noexcept {
  return IsTextNode() ? ViewOf(FNode->content) : std::string_view();
}

// --- TXmlNodeList ---------------------------------------------------------------------

TXmlNodeList::TXmlNodeList(_xmlNode* parent) : FParent(parent) {
  // The list copies the child pointers once, so later changes to the tree do not show in it.
  // Attributes and namespace nodes give an empty list.
  if (parent == nullptr || parent->type == XML_NAMESPACE_DECL || parent->type == XML_ATTRIBUTE_NODE) return;
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    FNodes.push_back(child);
  }
}

TXmlNode TXmlNodeList::FindNode(std::string_view name) const {
  // `converted` is declared outside the block because `name` may go on to view its buffer through
  // the whole search. ASCII names are the same in ANSI and UTF-8 and skip the conversion.
  std::string converted;
  if (!IsAscii(name)) {
    converted = AnsiToUtf8(name);
    name = converted;
  }
  const std::string_view list_namespace =
      FParent != nullptr && FParent->type == XML_ELEMENT_NODE && FParent->ns != nullptr
          ? ViewOf(FParent->ns->href)
          : std::string_view();
  for (xmlNodePtr node : FNodes) {
    if (node->type != XML_ELEMENT_NODE && node->type != XML_PI_NODE) continue;
    // When the parent has a namespace, only children in that namespace qualify, which rules out
    // processing instructions since they have none. Without a parent namespace, children of any
    // namespace are considered.
    if (!list_namespace.empty()) {
      const std::string_view node_namespace =
          node->type == XML_ELEMENT_NODE && node->ns != nullptr ? ViewOf(node->ns->href) : std::string_view();
      if (!AsciiSameText(node_namespace, list_namespace)) continue;
    }
    // An element matches by its qualified name or by its local name alone, so both `p:item` and
    // `item` find `<p:item>`. The first match in document order is returned.
    const bool matches = node->type == XML_ELEMENT_NODE
                             ? ElementNameEquals(node, name) || ViewOf(node->name) == name
                             : ViewOf(node->name) == name;
    if (matches) return TXmlNode(node);
  }
  return TXmlNode();
}

// --- TXmlDocument ---------------------------------------------------------------------

std::shared_ptr<TXmlDocument> TXmlDocument::Create() {
  return std::shared_ptr<TXmlDocument>(new TXmlDocument());
}

TXmlDocument::~TXmlDocument() { Clear(); }

void TXmlDocument::Clear() noexcept {
  // The context refers to the tree, so it is freed first. Resetting it to null makes the next
  // query build a new context for the next tree instead of using one tied to freed memory.
  if (FQueryContext != nullptr) {
    xmlXPathFreeContext(FQueryContext);
    FQueryContext = nullptr;
  }
  if (FDoc != nullptr) {
    xmlFreeDoc(FDoc);
    FDoc = nullptr;
  }
}

void TXmlDocument::LoadFromBytes(std::string_view bytes) {
  // The old tree goes before anything can fail, so a load that throws leaves the document empty
  // and does not bring back the former content.
  Clear();
  xmlInitParser();
  GuardAgainstExternals();
  // The parser takes the size as an int. This check makes that cast, and the one in ToUtf8, keep
  // the true length.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    throw EDOMParseError("Document is too large\r\nLine: 1\r\n");
  }

  TErrorCapture capture;
  const TScopedErrorCapture silence(capture);
  TRefusal refusal;
  const TScopedRefusalRecord record_refusals(refusal);
  const std::unique_ptr<xmlParserCtxt, TParserContextDeleter> parser(xmlNewParserCtxt());
  if (!parser) throw EDOMParseError("Out of memory\r\nLine: 1\r\n");
  // Internal entities are expanded in place; external ones go to the refusing loader. No
  // XML_PARSE_HUGE: the engine's limits on depth and entity expansion stay in force. Short
  // texts are kept inside their nodes, as the tree is only read (and blank text only freed).
  const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;
  // An empty view may carry a null pointer, so the parser is given an empty string instead.
  const char* data = bytes.empty() ? "" : bytes.data();
  std::unique_ptr<xmlDoc, TDocDeleter> doc(
      xmlCtxtReadMemory(parser.get(), data, static_cast<int>(bytes.size()), nullptr, nullptr, options));
  // Namespace errors, such as an undeclared prefix, leave `wellFormed` set and still produce a
  // tree; only `nsWellFormed` reveals them.
  if (!doc || parser->wellFormed == 0 || parser->nsWellFormed == 0 ||
      xmlDocGetRootElement(doc.get()) == nullptr) {
    ThrowParseError(capture, bytes, "Document is not well-formed");
  }
  // A document whose content lies partly outside it cannot be read whole: without the
  // refused part the texts would be silently wrong.
  if (refusal.FRefused) {
    TErrorCapture refused;
    refused.FMessage = "External entity not read: " + refusal.FUrl;
    refused.FLine = refusal.FLine;
    ThrowParseError(refused, bytes, "");
  }

  // Only a document that declares a document type is validated, and only against what the
  // document itself holds: an external subset goes to the refusing loader, so a document type
  // that lies outside the document fails validation.
  if ((FParseOptions & poValidateOnParse) != 0 && doc->intSubset != nullptr) {
    const std::unique_ptr<xmlValidCtxt, TValidContextDeleter> validator(xmlNewValidCtxt());
    if (!validator) throw EDOMParseError("Out of memory\r\nLine: 1\r\n");
    validator->error = IgnoreGenericError;
    validator->warning = IgnoreGenericError;
    if (xmlValidateDocument(validator.get(), doc.get()) != 1) {
      ThrowParseError(capture, bytes, "Document is not valid");
    }
  }

  // Blank text is removed after validation, so the validator sees the document as written.
  if ((FParseOptions & poPreserveWhiteSpace) == 0) RemoveBlankText(xmlDocGetRootElement(doc.get()));
  // Ownership moves to the document only here, after every check has passed. On the throwing paths
  // above, the unique_ptr frees the tree.
  FDoc = doc.release();
}

TXmlNode TXmlDocument::DocumentElement() const noexcept {
  return TXmlNode(FDoc != nullptr ? xmlDocGetRootElement(FDoc) : nullptr);
}

_xmlXPathContext* TXmlDocument::QueryContext() {
  // The context is built at the first query and kept until Clear, so the numbering pass over the
  // tree runs once per load. Without a tree the result is null.
  if (FQueryContext == nullptr && FDoc != nullptr) {
    // Order numbers on the elements keep sorting large results in document order cheap.
    xmlXPathOrderDocElems(FDoc);
    FQueryContext = xmlXPathNewContext(FDoc);
  }
  return FQueryContext;
}

// --- path queries ---------------------------------------------------------------------

AnsiString TDomNode::NodeValue() const {
  if (FNode == nullptr) return {};
  switch (FNode->type) {
    case XML_NAMESPACE_DECL:
      return AnsiOf(reinterpret_cast<xmlNsPtr>(FNode)->href);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return AnsiOf(FNode->content);
    case XML_ATTRIBUTE_NODE: {
      // An attribute keeps its value in child nodes, so the engine assembles it into a newly
      // allocated string, which must be released with xmlFree.
      xmlChar* value = xmlNodeGetContent(FNode);
      AnsiString result = AnsiOf(value);
      xmlFree(value);
      return result;
    }
    default:
      return {};
  }
}

TDomNodeList::TDomNodeList(_xmlXPathObject* result) noexcept : FResult(result) {}

TDomNodeList::~TDomNodeList() {
  // Freeing a result reads the type of each node in it to find the namespace copies it owns. The
  // list must therefore be destroyed while the document still holds the tree it was queried from.
  if (FResult != nullptr) xmlXPathFreeObject(FResult);
}

TDomNodeList::TDomNodeList(TDomNodeList&& other) noexcept : FResult(std::exchange(other.FResult, nullptr)) {}

TDomNodeList& TDomNodeList::operator=(TDomNodeList&& other) noexcept {
  if (this != &other) {
    if (FResult != nullptr) xmlXPathFreeObject(FResult);
    FResult = std::exchange(other.FResult, nullptr);
  }
  return *this;
}

std::size_t TDomNodeList::Length() const noexcept {
  // The engine may represent an empty result by a null node set, which counts as length 0.
  if (FResult == nullptr || FResult->nodesetval == nullptr) return 0;
  return static_cast<std::size_t>(FResult->nodesetval->nodeNr);
}

TDomNode TDomNodeList::Item(std::size_t index) const noexcept {
  if (index >= Length()) return TDomNode();
  return TDomNode(Lasting(FResult->nodesetval->nodeTab[index]));
}

TDomNode SelectNode(const TXmlDocumentPtr& document, std::string_view path) {
  const TXPathObjectPtr result = Evaluate(document, path);
  const xmlNodeSetPtr nodes = result->nodesetval;
  if (nodes == nullptr || nodes->nodeNr == 0) return TDomNode();
  // `result` is freed on return together with its namespace copies, so a namespace node has to be
  // exchanged for the declaration in the tree first.
  return TDomNode(Lasting(nodes->nodeTab[0]));
}

TDomNodeList SelectNodes(const TXmlDocumentPtr& document, std::string_view path) {
  // The list takes over the result object and frees it in its destructor.
  return TDomNodeList(Evaluate(document, path).release());
}

}  // namespace tamblor
