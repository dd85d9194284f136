#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "Platform.h"

namespace tamblor {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kDigitalSignatureSignature = 0x05054B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Deflate cannot expand a block by more than this ratio; a larger declared size can never be met.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Little-endian fields of bytes whose range has already been checked.
uint16_t Le16(std::string_view bytes, std::size_t pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(std::string_view bytes, std::size_t pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint64_t Le64(std::string_view bytes, std::size_t pos) noexcept {
  return uint64_t{Le32(bytes, pos)} | (uint64_t{Le32(bytes, pos + 4)} << 32);
}

// True when `length` bytes from `pos` lie inside `bytes`; the one check before every read.
bool Fits(std::string_view bytes, uint64_t pos, uint64_t length) noexcept {
  return pos <= bytes.size() && length <= bytes.size() - pos;
}

[[noreturn]] void Fail(const std::string& message) { throw EZipError(message); }

[[noreturn]] void FailEntry(std::string_view name, const std::string& reason) {
  throw EZipError("entry '" + std::string(name) + "': " + reason);
}

bool HasHighByte(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Where the central directory lies, as the end records tell it.
struct TDirectoryInfo {
  uint64_t FEntryCount = 0;  // modulo 65,536 unless FFromZip64
  uint64_t FSize = 0;
  uint64_t FRecordedOffset = 0;
  uint64_t FEndPosition = 0;  // where the record that follows the directory begins
  bool FFromZip64 = false;
};

// The ZIP64 end record that belongs to the end record at `end_pos`, if there is one.
std::optional<TDirectoryInfo> ReadZip64End(std::string_view bytes, std::size_t end_pos) {
  if (end_pos < kZip64LocatorSize) return std::nullopt;
  const std::size_t locator_pos = end_pos - kZip64LocatorSize;
  if (Le32(bytes, locator_pos) != kZip64LocatorSignature) return std::nullopt;
  const uint32_t record_disk = Le32(bytes, locator_pos + 4);
  const uint64_t recorded_pos = Le64(bytes, locator_pos + 8);
  const uint32_t disk_count = Le32(bytes, locator_pos + 16);
  if (record_disk != 0 || disk_count > 1) Fail("archives split over several files are not supported");

  // The record lies at its recorded offset, or just before the locator when data was
  // prepended to the archive (its recorded offset is then off by the prepended size).
  auto is_record_at = [&](uint64_t pos) {
    if (pos > locator_pos || locator_pos - pos < kZip64EndSize) return false;
    if (Le32(bytes, pos) != kZip64EndSignature) return false;
    const uint64_t record_size = Le64(bytes, pos + 4);
    return record_size >= kZip64EndSize - 12 && record_size <= locator_pos - pos - 12;
  };
  uint64_t pos = recorded_pos;
  if (!is_record_at(pos)) {
    pos = locator_pos - std::min<std::size_t>(locator_pos, kZip64EndSize);
    if (!is_record_at(pos)) Fail("ZIP64 end of central directory record not found");
  }
  TDirectoryInfo info;
  const uint32_t this_disk = Le32(bytes, pos + 16);
  const uint32_t directory_disk = Le32(bytes, pos + 20);
  if (this_disk != 0 || directory_disk != 0) Fail("archives split over several files are not supported");
  info.FEntryCount = Le64(bytes, pos + 32);
  info.FSize = Le64(bytes, pos + 40);
  info.FRecordedOffset = Le64(bytes, pos + 48);
  info.FEndPosition = pos;
  info.FFromZip64 = true;
  return info;
}

// Searches backwards for an end record whose directory fits before it.
TDirectoryInfo ReadEndRecords(std::string_view bytes) {
  if (bytes.size() < kEndSize) Fail("not a ZIP archive: no end of central directory record");
  const std::size_t last = bytes.size() - kEndSize;
  const std::size_t first = last - std::min(last, kMaxCommentSize);
  bool seen_signature = false;
  for (std::size_t pos = last + 1; pos-- > first;) {
    if (bytes[pos] != 'P' || Le32(bytes, pos) != kEndSignature) continue;
    seen_signature = true;
    const uint16_t this_disk = Le16(bytes, pos + 4);
    const uint16_t directory_disk = Le16(bytes, pos + 6);
    const uint16_t entry_count = Le16(bytes, pos + 10);
    const uint32_t size = Le32(bytes, pos + 12);
    const uint32_t offset = Le32(bytes, pos + 16);
    const uint16_t comment_length = Le16(bytes, pos + 20);
    if (!Fits(bytes, pos + kEndSize, comment_length)) continue;

    std::optional<TDirectoryInfo> zip64 = ReadZip64End(bytes, pos);
    if (zip64) {
      if (zip64->FSize > zip64->FEndPosition) continue;
      return *zip64;
    }
    if (size > pos) continue;
    if (this_disk == 0xFFFF || directory_disk == 0xFFFF)
      Fail("ZIP64 end of central directory record not found");
    if (this_disk != 0 || directory_disk != 0) Fail("archives split over several files are not supported");
    TDirectoryInfo info;
    info.FEntryCount = entry_count;
    info.FSize = size;
    info.FRecordedOffset = offset;
    info.FEndPosition = pos;
    return info;
  }
  if (seen_signature) Fail("end of central directory record points outside the archive");
  Fail("not a ZIP archive: no end of central directory record");
}

// The ZIP64 values of an entry's extra field replace those of its fixed fields that are saturated.
void ReadZip64Extra(std::string_view extra, std::string_view name, uint64_t& uncompressed_size,
                    uint64_t& compressed_size, uint64_t& local_offset) {
  std::size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t id = Le16(extra, pos);
    const uint16_t length = Le16(extra, pos + 2);
    pos += 4;
    if (length > extra.size() - pos) break;  // a damaged tail of foreign fields is not ours to judge
    if (id == kZip64ExtraId) {
      const std::string_view field = extra.substr(pos, length);
      std::size_t at = 0;
      for (uint64_t* value : {&uncompressed_size, &compressed_size, &local_offset}) {
        if (*value != 0xFFFFFFFF) continue;
        if (field.size() - at < 8) FailEntry(name, "damaged ZIP64 extra field");
        *value = Le64(field, at);
        at += 8;
      }
      return;
    }
    pos += length;
  }
}

// A z_stream set up for raw deflate data, ended on every way out.
class TInflater {
 public:
  TInflater() {
    if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK) Fail("cannot start zlib");
  }
  ~TInflater() { inflateEnd(&FStream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& Stream() noexcept { return FStream; }

 private:
  z_stream FStream{};
};

// Inflates `input` into exactly `output`; fails when the stream ends anywhere else.
void Inflate(std::string_view name, std::string_view input, std::string& output) {
  TInflater inflater;
  z_stream& stream = inflater.Stream();
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
  std::size_t input_left = input.size();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = 0;
  // output.size() is at most kMaxEntrySize, which fits uInt.
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  bool filled = output.empty();
  unsigned char spare = 0;
  for (;;) {
    if (stream.avail_in == 0 && input_left > 0) {
      const std::size_t take = std::min(input_left, kChunk);
      stream.avail_in = static_cast<uInt>(take);
      input_left -= take;
    }
    if (filled) {
      // Whatever the stream still yields lies past the declared size.
      stream.next_out = &spare;
      stream.avail_out = 1;
    }
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (filled && stream.avail_out == 0) FailEntry(name, "inflates past its declared size");
    if (status == Z_STREAM_END) {
      if (!filled && stream.avail_out != 0) FailEntry(name, "ends short of its declared size");
      return;
    }
    if (status == Z_OK) {
      if (stream.avail_out == 0) filled = true;
      continue;
    }
    // Input is always offered before the call, so a stall means it is used up.
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && input_left == 0) {
      FailEntry(name, "compressed data cut short");
    }
    if (status == Z_MEM_ERROR) FailEntry(name, "out of memory while inflating");
    FailEntry(name, "damaged compressed data");
  }
}

}  // namespace

TZipArchive TZipArchive::Open(const std::string& path) {
  auto file = std::make_unique<TMappedFile>(path);
  TZipArchive archive(file->Bytes());
  archive.FFile = std::move(file);  // the mapping stays where it is, so FBytes stays valid
  return archive;
}

TZipArchive::TZipArchive(std::string_view bytes) : FBytes(bytes) { ReadDirectory(); }

TZipArchive::TZipArchive(TZipArchive&&) noexcept = default;
TZipArchive& TZipArchive::operator=(TZipArchive&&) noexcept = default;
TZipArchive::~TZipArchive() = default;

void TZipArchive::ReadDirectory() {
  const std::string_view bytes = FBytes;
  const TDirectoryInfo info = ReadEndRecords(bytes);

  // Data prepended to the archive shifts every offset: the directory really begins right
  // before the record that follows it, and the difference applies to all local headers.
  uint64_t start = info.FEndPosition - info.FSize;
  if (info.FRecordedOffset > start) Fail("end of central directory record points outside the archive");
  uint64_t shift = start - info.FRecordedOffset;
  if (info.FSize > 0 && Le32(bytes, start) != kCentralHeaderSignature) {
    // Some writers leave bytes between the directory and the end record: trust the offset.
    if (shift == 0 || Le32(bytes, info.FRecordedOffset) != kCentralHeaderSignature) {
      Fail("damaged central directory: no directory header at its start");
    }
    start = info.FRecordedOffset;
    shift = 0;
  }
  const uint64_t end = start + info.FSize;

  // The declared count may have wrapped past 65,535: the directory's size decides.
  FEntries.reserve(
      static_cast<std::size_t>(std::min<uint64_t>(info.FEntryCount, info.FSize / kCentralHeaderSize)));
  uint64_t pos = start;
  while (pos < end) {
    if (end - pos >= 4 && Le32(bytes, pos) == kDigitalSignatureSignature) break;
    if (end - pos < kCentralHeaderSize || Le32(bytes, pos) != kCentralHeaderSignature) {
      Fail("damaged central directory: bad header of entry " + std::to_string(FEntries.size() + 1));
    }
    const uint16_t made_by = Le16(bytes, pos + 4);
    const uint16_t name_length = Le16(bytes, pos + 28);
    const uint16_t extra_length = Le16(bytes, pos + 30);
    const uint16_t comment_length = Le16(bytes, pos + 32);
    const uint64_t record_size = kCentralHeaderSize + uint64_t{name_length} + extra_length + comment_length;
    if (record_size > end - pos) {
      Fail("damaged central directory: entry " + std::to_string(FEntries.size() + 1) + " runs past its end");
    }
    TEntry entry{};
    entry.FNameOffset = pos + kCentralHeaderSize;
    entry.FNameLength = name_length;
    entry.FFlags = Le16(bytes, pos + 8);
    entry.FMethod = Le16(bytes, pos + 10);
    entry.FCrc32 = Le32(bytes, pos + 16);
    entry.FCompressedSize = Le32(bytes, pos + 20);
    entry.FUncompressedSize = Le32(bytes, pos + 24);
    uint64_t local_offset = Le32(bytes, pos + 42);
    entry.FDosHost = (made_by >> 8) == 0;
    const std::string_view name = bytes.substr(entry.FNameOffset, name_length);
    ReadZip64Extra(bytes.substr(entry.FNameOffset + name_length, extra_length), name, entry.FUncompressedSize,
                   entry.FCompressedSize, local_offset);
    // An offset that cannot be shifted is left pointing nowhere; extracting it fails.
    entry.FLocalHeaderOffset = local_offset <= std::numeric_limits<uint64_t>::max() - shift
                                   ? local_offset + shift
                                   : std::numeric_limits<uint64_t>::max();
    FEntries.push_back(entry);
    pos += record_size;
  }
  const uint64_t found = FEntries.size();
  if (info.FFromZip64 ? found != info.FEntryCount : found % 0x10000 != info.FEntryCount) {
    Fail("damaged central directory: " + std::to_string(found) + " entries found, the end record declares " +
         std::to_string(info.FEntryCount));
  }
}

std::optional<std::size_t> TZipArchive::FindEntry(std::string_view wanted) const {
  for (std::size_t i = FEntries.size(); i-- > 0;) {
    const TEntry& entry = FEntries[i];
    // The code page conversion keeps the length, so other lengths never match.
    if (entry.FNameLength != wanted.size()) continue;
    const std::string_view stored = FBytes.substr(entry.FNameOffset, entry.FNameLength);
    if (entry.FDosHost && HasHighByte(stored)) {
      if (AsciiSameText(Cp866ToAnsi(stored), wanted)) return i;
    } else if (AsciiSameText(stored, wanted)) {
      return i;
    }
  }
  return std::nullopt;
}

std::string TZipArchive::Extract(std::size_t index) const {
  if (index >= FEntries.size()) {
    Fail("no entry " + std::to_string(index) + " in an archive of " + std::to_string(FEntries.size()));
  }
  const TEntry& entry = FEntries[index];
  const std::string_view name = FBytes.substr(entry.FNameOffset, entry.FNameLength);
  if ((entry.FFlags & kFlagEncrypted) != 0) FailEntry(name, "encrypted");
  if (entry.FMethod != kMethodStored && entry.FMethod != kMethodDeflated) {
    FailEntry(name, "unsupported compression method " + std::to_string(entry.FMethod));
  }
  if (entry.FUncompressedSize > kMaxEntrySize) {
    FailEntry(name, "too large (" + std::to_string(entry.FUncompressedSize) + " bytes)");
  }

  const uint64_t header = entry.FLocalHeaderOffset;
  if (!Fits(FBytes, header, kLocalHeaderSize)) FailEntry(name, "local header lies outside the archive");
  if (Le32(FBytes, header) != kLocalHeaderSignature) FailEntry(name, "bad local header signature");
  const uint64_t data_start =
      header + kLocalHeaderSize + Le16(FBytes, header + 26) + Le16(FBytes, header + 28);
  if (!Fits(FBytes, data_start, entry.FCompressedSize)) FailEntry(name, "data lies outside the archive");
  const std::string_view data = FBytes.substr(data_start, entry.FCompressedSize);

  std::string result;
  if (entry.FMethod == kMethodStored) {
    if (entry.FCompressedSize != entry.FUncompressedSize) {
      FailEntry(name, "stored size " + std::to_string(entry.FCompressedSize) +
                          " differs from its declared size " + std::to_string(entry.FUncompressedSize));
    }
    result.assign(data);
  } else {
    // Checked before allocating: a tiny stream cannot fill a huge declared size.
    if (entry.FUncompressedSize / kMaxDeflateRatio > entry.FCompressedSize) {
      FailEntry(name, "ends short of its declared size");
    }
    result.resize(static_cast<std::size_t>(entry.FUncompressedSize));
    Inflate(name, data, result);
  }
  if (crc32_z(0, reinterpret_cast<const Bytef*>(result.data()), result.size()) != entry.FCrc32) {
    FailEntry(name, "CRC-32 mismatch");
  }
  return result;
}

}  // namespace tamblor
