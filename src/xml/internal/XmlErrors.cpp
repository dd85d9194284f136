#include "XmlErrors.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "CodePages.h"
#include "Errors.h"

namespace tamblor {
namespace {

void Record(TEngineReport& report, const xmlError& error) {
  report.FPresent = true;
  report.FMessage = error.message != nullptr ? error.message : "";
  while (!report.FMessage.empty() && (report.FMessage.back() == '\n' || report.FMessage.back() == '\r')) {
    report.FMessage.pop_back();
  }
  report.FLine = error.line;
  // The engine gives a column only where it knows the parser's position.
  report.FColumn = error.int2 > 0 ? error.int2 : 0;
}

// Whether the report tells of memory that ran out. The engine makes a report's message in
// memory of its own: a report without one is all that is left of running out. A text node
// longer than the engine allows is a fault of the document that it reports as lost memory.
bool LostMemory(const xmlError& error) noexcept {
  if (error.level >= XML_ERR_ERROR && error.message == nullptr) return true;
  return error.code == XML_ERR_NO_MEMORY &&
         (error.message == nullptr || std::strstr(error.message, "huge text node") == nullptr);
}

void CaptureError(void* context, xmlErrorPtr error) noexcept {
  auto* capture = static_cast<TErrorCapture*>(context);
  if (capture == nullptr || error == nullptr) return;
  if (LostMemory(*error)) capture->FOutOfMemory = true;
  const bool validity = error->domain == XML_FROM_VALID || error->domain == XML_FROM_DTD;
  TEngineReport& report = error->level < XML_ERR_ERROR ? capture->FWarning
                          : validity                   ? capture->FValidity
                                                       : capture->FError;
  try {
    if (!report.FPresent) Record(report, *error);
    if (error->level == XML_ERR_FATAL && !capture->FFatal.FPresent) Record(capture->FFatal, *error);
  } catch (...) {
    // Only a copy of the message can fail, for want of memory.
    capture->FOutOfMemory = true;
  }
}

struct TBufferDeleter {
  void operator()(xmlBufferPtr buffer) const noexcept { xmlBufferFree(buffer); }
};
struct TEncodingHandlerCloser {
  void operator()(xmlCharEncodingHandlerPtr handler) const noexcept { xmlCharEncCloseFunc(handler); }
};

// The first `count` characters of line `line` (from 1) of UTF-16 text, as UTF-8.
std::string Utf16LineStart(std::string_view bytes, bool big_endian, int line, std::size_t count) {
  const auto unit_at = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? char32_t{a} << 8 | b : char32_t{b} << 8 | a;
  };
  std::size_t i = 0;
  if (bytes.size() >= 2 && unit_at(0) == 0xFEFF) i = 2;
  for (int current = 1; current < line && i + 1 < bytes.size(); i += 2) {
    if (unit_at(i) == '\n') ++current;
  }
  std::string out;
  for (std::size_t taken = 0; taken < count && i + 1 < bytes.size(); i += 2, ++taken) {
    char32_t unit = unit_at(i);
    if (unit == '\n' || (unit == '\r' && (i + 3 >= bytes.size() || unit_at(i + 2) == '\n'))) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

// The encoding named by the XML declaration at the start of ASCII-compatible text.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.substr(0, 5) != "<?xml") return {};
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
    const int before = xmlBufferLength(in.get());
    const int result = xmlCharEncInFunc(handler.get(), out.get(), in.get());
    if ((result < 0 && result != -3) || xmlBufferLength(in.get()) == before) break;
  }
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                     static_cast<std::size_t>(xmlBufferLength(out.get())));
}

std::string FirstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return utf8.substr(0, i);
}

// No character of an encoding the engine reads takes more bytes than this.
constexpr std::size_t kMaxBytesPerCharacter = 8;

// The first `count` characters of line `line` (from 1) of the document's source, as UTF-8:
// only as many bytes as can make them are converted, however long the line.
std::string SourceLineStart(std::string_view bytes, int line, std::size_t count) {
  const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) {
    return Utf16LineStart(bytes, false, line, count);
  }
  if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) {
    return Utf16LineStart(bytes, true, line, count);
  }
  std::string_view text = bytes;
  if (starts("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (int current = 1; current < line; ++current) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, std::min(text.find('\n'), count * kMaxBytesPerCharacter));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string encoding = DeclaredEncoding(bytes);
  if (AsciiSameText(encoding, "UTF-8") || AsciiSameText(encoding, "UTF8")) encoding.clear();
  return FirstCharacters(ToUtf8(text, encoding), count);
}

}  // namespace

void IgnoreGenericError(void* /*context*/, const char* /*message*/, ...) noexcept {}
void IgnoreStructuredError(void* /*context*/, xmlErrorPtr /*error*/) noexcept {}

TScopedErrorCapture::TScopedErrorCapture(TErrorCapture& capture) noexcept
    : FOldHandler(xmlStructuredError),
      FOldContext(xmlStructuredErrorContext),
      FOldGenericHandler(xmlGenericError),
      FOldGenericContext(xmlGenericErrorContext) {
  xmlSetStructuredErrorFunc(&capture, CaptureError);
  xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
}

TScopedErrorCapture::~TScopedErrorCapture() {
  xmlSetGenericErrorFunc(FOldGenericContext, FOldGenericHandler);
  xmlSetStructuredErrorFunc(FOldContext, FOldHandler);
}

[[noreturn]] void ThrowParseError(const TEngineReport& report, std::string_view bytes, const char* fallback) {
  const std::string reason = report.FMessage.empty() ? std::string(fallback) : report.FMessage;
  const int line = report.FLine > 0 ? report.FLine : 1;
  throw EDOMParseError(Utf8ToAnsi(reason), line, report.FColumn,
                       Utf8ToAnsi(SourceLineStart(bytes, line, 40)));
}

}  // namespace tamblor
