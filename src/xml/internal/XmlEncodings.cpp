#include "XmlEncodings.h"

#include <libxml/encoding.h>

#include <initializer_list>
#include <iterator>

#include "CodePages.h"

namespace tamblor {
namespace {

// What a conversion function tells the engine: bytes written, or one of these.
constexpr int kConversionFailed = -2;

constexpr char16_t kUnassigned = 0xFFFD;

// Bytes of `page` to UTF-8, as far as the output has room; an unassigned byte stops it.
int DecodeCodePage(TCodePage page, unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr) return kConversionFailed;
  if (in == nullptr) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  int read = 0;
  int written = 0;
  int result = 0;
  while (read < *inlen) {
    const char16_t code = CodePageToUnicode(page, static_cast<char>(in[read]));
    if (code == kUnassigned) {
      result = kConversionFailed;
      break;
    }
    const int length = code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
    if (written + length > *outlen) break;
    if (length == 1) {
      out[written] = static_cast<unsigned char>(code);
    } else if (length == 2) {
      out[written] = static_cast<unsigned char>(0xC0 | (code >> 6));
      out[written + 1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
      out[written] = static_cast<unsigned char>(0xE0 | (code >> 12));
      out[written + 1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      out[written + 2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    written += length;
    ++read;
  }
  *outlen = written;
  *inlen = read;
  return result == 0 ? written : result;
}

// UTF-8 to bytes of `page`; a character the page lacks, or a malformed sequence, stops it
// there (the engine writes such a character as a character reference). An incomplete
// sequence at the end is left for the next call.
int EncodeCodePage(TCodePage page, unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (out == nullptr || outlen == nullptr || inlen == nullptr) return kConversionFailed;
  if (in == nullptr) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  int read = 0;
  int written = 0;
  int result = 0;
  while (read < *inlen && written < *outlen) {
    const unsigned char lead = in[read];
    const int length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    if (length == 0) {
      result = kConversionFailed;
      break;
    }
    if (read + length > *inlen) break;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool malformed = false;
    for (int i = 1; i < length; ++i) {
      malformed = malformed || (in[read + i] & 0xC0) != 0x80;
      code = (code << 6) | (in[read + i] & 0x3F);
    }
    const int byte = malformed ? -1 : UnicodeToCodePage(page, code);
    if (byte < 0) {
      result = kConversionFailed;
      break;
    }
    out[written++] = static_cast<unsigned char>(byte);
    read += length;
  }
  *outlen = written;
  *inlen = read;
  return result == 0 ? written : result;
}

int Windows1251ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return DecodeCodePage(TCodePage::Windows1251, out, outlen, in, inlen);
}
int Utf8ToWindows1251(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return EncodeCodePage(TCodePage::Windows1251, out, outlen, in, inlen);
}
int Cp866ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return DecodeCodePage(TCodePage::Cp866, out, outlen, in, inlen);
}
int Utf8ToCp866(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return EncodeCodePage(TCodePage::Cp866, out, outlen, in, inlen);
}

struct TEncoding {
  const char* FName;
  xmlCharEncodingInputFunc FDecode;
  xmlCharEncodingOutputFunc FEncode;
  std::initializer_list<const char*> FAliases;
};

// Whether the engine finds this one's handler under `name` (it looks at those registered
// before any conversion library).
bool FindsOwnHandler(const char* name, const TEncoding& encoding) noexcept {
  xmlCharEncodingHandlerPtr found = xmlFindCharEncodingHandler(name);
  if (found == nullptr) return false;
  if (found->input == encoding.FDecode) return true;
  xmlCharEncCloseFunc(found);  // a conversion library's, opened for the question
  return false;
}

}  // namespace

void RegisterCodePageEncodings() noexcept {
  static const TEncoding kEncodings[] = {
      {"windows-1251",
       Windows1251ToUtf8,
       Utf8ToWindows1251,
       {"cp1251", "x-cp1251", "cswindows1251", "ms-cyrl"}},
      {"IBM866", Cp866ToUtf8, Utf8ToCp866, {"cp866", "csibm866", "x-cp866"}},
  };
  // The engine's cleanup drops every handler, so the one made last tells whether they are still
  // in place; under a name no conversion library knows, the question loads none.
  const TEncoding& last = kEncodings[std::size(kEncodings) - 1];
  if (FindsOwnHandler(*(last.FAliases.end() - 1), last)) return;
  for (const TEncoding& encoding : kEncodings) {
    // Registered by being made, the engine owning it from here; under each name a handler,
    // never an alias: the engine keeps an alias it failed to copy (out of memory) as a hole
    // that its next look-up of any encoding crashes on.
    (void)xmlNewCharEncodingHandler(encoding.FName, encoding.FDecode, encoding.FEncode);
    for (const char* alias : encoding.FAliases) {
      (void)xmlNewCharEncodingHandler(alias, encoding.FDecode, encoding.FEncode);
    }
  }
}

}  // namespace tamblor
