/*
 * Reads single ZIP members with as little work as it can, and checks XML for well-formedness
 * without building a tree. A scan finds the end record in the file's tail, follows it to the
 * central directory and turns matching records into entries; such an entry, with the same path, is
 * what the reading step needs to locate, unpack and check the data. Its output can then go to the
 * tokenizer. Nothing is shared between calls: each opens the archive afresh, and failures come
 * back as empty results or false.
 */
#include "BareParts.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tamblor::bench {
namespace {

// Owns one descriptor and closes it once, which is why copying is deleted. Reads name their own
// offset, so the file position that Size moves does not affect them.
class TFd {
 public:
  explicit TFd(const std::string& path) : FFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  [[nodiscard]] bool Ok() const { return FFd >= 0; }
  // Succeeds only when all `size` bytes have arrived: a short read continues where it stopped,
  // while end of file or an error gives false and may leave `out` partly filled.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, char* out, std::size_t size) const {
    while (size > 0) {
      const ssize_t got = pread(FFd, out, size, static_cast<off_t>(offset));
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }
  [[nodiscard]] std::uint64_t Size() const {
    const off_t end = lseek(FFd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
  }

 private:
  int FFd;
};

// Little-endian, at most 4 bytes: 50 4B gives 0x4B50. The unsigned cast keeps a byte such as 0x80
// from sign-extending over the higher bits.
std::uint32_t Le(const char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

constexpr std::uint32_t kSaturated = 0xFFFFFFFF;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t Le64(const char* p) { return Le(p, 4) | (std::uint64_t{Le(p + 4, 4)} << 32); }

// A record's ZIP64 extra gives, in this order, each of its sizes and offset that are saturated.
void ApplyZip64Extra(std::string_view extra, TBareEntry& entry) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::size_t size = Le(&extra[at + 2], 2);
    // A block whose stated size runs past the extra ends the walk, leaving the entry as it was.
    if (at + 4 + size > extra.size()) return;
    if (Le(&extra[at], 2) == 0x0001) {
      std::size_t field = at + 4;
      for (std::uint64_t* value : {&entry.FSize, &entry.FCompressedSize, &entry.FLocalHeader}) {
        // A field that is not saturated has no slot in the block, so `field` stays put. With only
        // the offset saturated, the first 8 bytes go to FLocalHeader.
        if (*value != kSaturated) continue;
        if (field + 8 > at + 4 + size) return;
        *value = Le64(&extra[field]);
        field += 8;
      }
      return;
    }
    at += 4 + size;
  }
}

// Folds ASCII letters only; other bytes must match exactly, whatever the locale.
bool SameName(std::string_view stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char a = stored[i], b = wanted[i];
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

struct TDecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const noexcept {
    libdeflate_free_decompressor(decompressor);
  }
};

struct TParserDeleter {
  void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};

}  // namespace

std::array<std::optional<TBareEntry>, 2> ScanDirectory(const std::string& path,
                                                       const std::array<std::string_view, 2>& names) {
  std::array<std::optional<TBareEntry>, 2> found;
  const TFd file(path);
  if (!file.Ok()) return found;
  const std::uint64_t size = file.Size();
  // The end record is 22 bytes plus a comment of at most 65535, so its start must lie within this
  // tail.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, 65535 + 22);
  std::vector<char> tail(tail_size);
  if (tail_size < 22 || !file.ReadAt(size - tail_size, tail.data(), tail.size())) return found;
  // Starts one past the last possible position because the loop decrements before it looks. A
  // 22-byte tail tests only index 0; a search that finds nothing wraps `end` to the maximum value,
  // which is checked below.
  std::size_t end = tail_size - 22 + 1;
  while (end-- > 0) {
    if (Le(&tail[end], 4) == 0x06054b50) break;
  }
  if (end == static_cast<std::size_t>(-1)) return found;
  std::uint64_t directory_size = Le(&tail[end + 12], 4);
  std::uint64_t directory_offset = Le(&tail[end + 16], 4);
  if (directory_offset == kSaturated || directory_size == kSaturated || Le(&tail[end + 10], 2) == 0xFFFF) {
    // The ZIP64 end record, found through its locator just before the end record.
    char zip64_end[56];
    // The locator takes the 20 bytes before the end record and holds the ZIP64 record's offset at
    // byte 8.
    if (end < 20 || Le(&tail[end - 20], 4) != 0x07064b50 ||
        !file.ReadAt(Le64(&tail[end - 20 + 8]), zip64_end, sizeof zip64_end) ||
        Le(zip64_end, 4) != 0x06064b50) {
      return found;
    }
    directory_size = Le64(&zip64_end[40]);
    directory_offset = Le64(&zip64_end[48]);
  }
  // Compared by subtraction because offset plus size could wrap in 64 bits; the first test keeps
  // the subtraction from going below zero.
  if (directory_offset > size || directory_size > size - directory_offset) return found;
  // Read in pieces through one small buffer: a buffer the size of a large directory costs
  // more in first-touch page faults than the reads themselves. A record is under 192 KiB.
  std::vector<char> buffer(256 * 1024);
  // `held` counts the valid bytes at the buffer's front, including a record cut off by the
  // previous piece; `next` and `left` track what is still to be read.
  std::size_t held = 0;
  std::uint64_t next = directory_offset;
  std::uint64_t left = directory_size;
  while (true) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - held, left));
    if (!file.ReadAt(next, buffer.data() + held, want)) return found;
    next += want;
    left -= want;
    held += want;
    std::size_t at = 0;
    while (at + 46 <= held) {
      const char* record = &buffer[at];
      if (Le(record, 4) != 0x02014b50) return found;
      const std::size_t name_size = Le(record + 28, 2);
      const std::size_t extra_size = Le(record + 30, 2);
      const std::size_t record_size = 46 + name_size + extra_size + Le(record + 32, 2);
      // A cut-off record waits for the next piece. At most 46 + 3 * 65535 = 196651 bytes long, it
      // fits the 262144-byte buffer once moved to the front, so each full buffer yields at least
      // one record.
      if (at + record_size > held) break;
      const std::string_view name(record + 46, name_size);
      for (std::size_t n = 0; n < names.size(); ++n) {
        if (!SameName(name, names[n])) continue;
        found[n] = TBareEntry{.FLocalHeader = Le(record + 42, 4),
                              .FCompressedSize = Le(record + 20, 4),
                              .FSize = Le(record + 24, 4),
                              .FCrc = Le(record + 16, 4),
                              .FMethod = static_cast<std::uint16_t>(Le(record + 10, 2))};
        // Must follow the assignment, since it recognises the fields to replace by their saturated
        // 32-bit values.
        ApplyZip64Extra(std::string_view(record + 46 + name_size, extra_size), *found[n]);
      }
      at += record_size;
    }
    if (left == 0) break;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at),
              buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin());
    held -= at;
  }
  return found;
}

std::optional<std::string> ReadEntry(const std::string& path, const TBareEntry& entry) {
  const TFd file(path);
  char header[30];
  if (!file.Ok() || !file.ReadAt(entry.FLocalHeader, header, sizeof header) || Le(header, 4) != 0x04034b50) {
    return std::nullopt;
  }
  // The name and extra lengths come from the local header, as its extra may differ in length from
  // the directory's.
  const std::uint64_t data_at = entry.FLocalHeader + 30 + Le(&header[26], 2) + Le(&header[28], 2);
  std::string bytes;
  if (entry.FMethod == 0) {
    bytes.resize(entry.FSize);
    if (entry.FCompressedSize != entry.FSize || !file.ReadAt(data_at, bytes.data(), bytes.size())) {
      return std::nullopt;
    }
  } else if (entry.FMethod == 8) {
    // The packed bytes read whole, inflated in one call into the size the directory declares.
    bytes.resize(entry.FSize);
    const std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    std::vector<char> packed(entry.FCompressedSize);
    // With a null output count, libdeflate succeeds only if the data inflate to exactly
    // `bytes.size()`, so a wrong declared size fails here.
    if (!decompressor || !file.ReadAt(data_at, packed.data(), packed.size()) ||
        libdeflate_deflate_decompress(decompressor.get(), packed.data(), packed.size(), bytes.data(),
                                      bytes.size(), nullptr) != LIBDEFLATE_SUCCESS) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (libdeflate_crc32(0, bytes.data(), bytes.size()) != entry.FCrc) return std::nullopt;
  return bytes;
}

bool TokenizeOnly(std::string_view bytes) {
  std::unique_ptr<xmlParserCtxt, TParserDeleter> context(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!context) return false;
  // Every handler empty: the parser reads each token and hands nothing on.
  std::memset(context->sax, 0, sizeof(*context->sax));
  // Clearing the handler table also wiped this marker, by which libxml2 knows a SAX2 table.
  context->sax->initialized = XML_SAX2_MAGIC;
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_BIG_LINES);
  xmlParseDocument(context.get());
  // The parser clears this flag on a well-formedness error, so the verdict needs no handler.
  return context->wellFormed != 0;
}

}  // namespace tamblor::bench
