#include "ZipArchive.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "AddressSpace.h"
#include "CodePages.h"
#include "Errors.h"
#include "Files.h"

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

// Outputs from this size on are given whole huge pages, of this size.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
constexpr std::size_t kHugeOutput = std::size_t{1} << 20;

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

// True when `length` bytes from `pos` lie inside `size` bytes; the check before every read.
bool Fits(uint64_t size, uint64_t pos, uint64_t length) noexcept {
  return pos <= size && length <= size - pos;
}

[[noreturn]] void Fail(const std::string& message) { throw EZipError(message); }

[[noreturn]] void FailEntry(std::string_view name, const std::string& reason) {
  throw EZipError("entry '" + std::string(name) + "': " + reason);
}

bool HasHighByte(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether an entry's stored name is `wanted` apart from the case of ASCII letters; an MS-DOS
// host's names are CP866 and are compared as Windows-1251.
bool NameMatches(std::string_view stored, bool dos_host, std::string_view wanted) {
  // The code page conversion keeps the length, so other lengths never match.
  if (stored.size() != wanted.size()) return false;
  if (dos_host && HasHighByte(stored)) return AsciiSameText(Cp866ToAnsi(stored), wanted);
  return AsciiSameText(stored, wanted);
}

}  // namespace

// Where an archive's bytes come from: a file read by offset, or memory.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  [[nodiscard]] virtual uint64_t Size() const noexcept = 0;
  /// Up to `length` bytes from `offset`; fewer only where the bytes now end.
  [[nodiscard]] virtual std::size_t ReadAt(uint64_t offset, char* out, std::size_t length) const = 0;

  /// Exactly `length` bytes from `offset`, a range already checked against Size(): fewer
  /// means that the file was cut while it was read.
  void ReadExactly(uint64_t offset, char* out, std::size_t length) const {
    if (ReadAt(offset, out, length) != length) Fail("the archive was cut short while it was read");
  }
  [[nodiscard]] TByteBuffer Read(uint64_t offset, std::size_t length) const {
    TByteBuffer bytes(length);
    ReadExactly(offset, bytes.Data(), length);
    return bytes;
  }
};

namespace {

class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const std::string& path) : FFile(path, TWriters::Shared) {}
  [[nodiscard]] uint64_t Size() const noexcept override { return FFile.Size(); }
  [[nodiscard]] std::size_t ReadAt(uint64_t offset, char* out, std::size_t length) const override {
    return FFile.ReadAt(offset, out, length);
  }

 private:
  TReadOnlyFile FFile;
};

class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::string_view bytes) noexcept : FBytes(bytes) {}
  [[nodiscard]] uint64_t Size() const noexcept override { return FBytes.size(); }
  [[nodiscard]] std::size_t ReadAt(uint64_t offset, char* out, std::size_t length) const override {
    if (offset >= FBytes.size()) return 0;
    return FBytes.copy(out, length, static_cast<std::size_t>(offset));
  }

 private:
  std::string_view FBytes;
};

// Where the central directory lies, as the end records tell it.
struct TDirectoryInfo {
  uint64_t FEntryCount = 0;  // modulo 65,536 unless FFromZip64
  uint64_t FSize = 0;
  uint64_t FRecordedOffset = 0;
  uint64_t FEndPosition = 0;  // where the record that follows the directory begins
  bool FFromZip64 = false;
};

// The ZIP64 end record that belongs to the end record at `end_pos`, if there is one.
std::optional<TDirectoryInfo> ReadZip64End(const TByteSource& source, uint64_t end_pos) {
  if (end_pos < kZip64LocatorSize) return std::nullopt;
  const uint64_t locator_pos = end_pos - kZip64LocatorSize;
  const TByteBuffer locator = source.Read(locator_pos, kZip64LocatorSize);
  if (Le32(locator, 0) != kZip64LocatorSignature) return std::nullopt;
  const uint32_t record_disk = Le32(locator, 4);
  const uint64_t recorded_pos = Le64(locator, 8);
  const uint32_t disk_count = Le32(locator, 16);
  if (record_disk != 0 || disk_count > 1) Fail("archives split over several files are not supported");

  // The record lies at its recorded offset, or just before the locator when data was
  // prepended to the archive (its recorded offset is then off by the prepended size).
  TByteBuffer record;
  auto is_record_at = [&](uint64_t pos) {
    if (pos > locator_pos || locator_pos - pos < kZip64EndSize) return false;
    record = source.Read(pos, kZip64EndSize);
    if (Le32(record, 0) != kZip64EndSignature) return false;
    const uint64_t record_size = Le64(record, 4);
    return record_size >= kZip64EndSize - 12 && record_size <= locator_pos - pos - 12;
  };
  uint64_t pos = recorded_pos;
  if (!is_record_at(pos)) {
    pos = locator_pos - std::min<uint64_t>(locator_pos, kZip64EndSize);
    if (!is_record_at(pos)) Fail("ZIP64 end of central directory record not found");
  }
  TDirectoryInfo info;
  const uint32_t this_disk = Le32(record, 16);
  const uint32_t directory_disk = Le32(record, 20);
  if (this_disk != 0 || directory_disk != 0) Fail("archives split over several files are not supported");
  info.FEntryCount = Le64(record, 32);
  info.FSize = Le64(record, 40);
  info.FRecordedOffset = Le64(record, 48);
  info.FEndPosition = pos;
  info.FFromZip64 = true;
  return info;
}

// Searches the archive's tail backwards for an end record whose directory fits before it.
TDirectoryInfo ReadEndRecords(const TByteSource& source) {
  const uint64_t size = source.Size();
  if (size < kEndSize) Fail("not a ZIP archive: no end of central directory record");
  const uint64_t tail_start = size - std::min<uint64_t>(size, kEndSize + kMaxCommentSize);
  const TByteBuffer tail_bytes = source.Read(tail_start, static_cast<std::size_t>(size - tail_start));
  const std::string_view tail = tail_bytes;
  const std::size_t last = tail.size() - kEndSize;
  bool seen_signature = false;
  for (std::size_t at = last + 1; at-- > 0;) {
    if (tail[at] != 'P' || Le32(tail, at) != kEndSignature) continue;
    seen_signature = true;
    const uint64_t pos = tail_start + at;
    const uint16_t this_disk = Le16(tail, at + 4);
    const uint16_t directory_disk = Le16(tail, at + 6);
    const uint16_t entry_count = Le16(tail, at + 10);
    const uint32_t directory_size = Le32(tail, at + 12);
    const uint32_t offset = Le32(tail, at + 16);
    const uint16_t comment_length = Le16(tail, at + 20);
    if (comment_length > tail.size() - at - kEndSize) continue;

    std::optional<TDirectoryInfo> zip64 = ReadZip64End(source, pos);
    if (zip64) {
      if (zip64->FSize > zip64->FEndPosition) continue;
      return *zip64;
    }
    if (directory_size > pos) continue;
    if (this_disk == 0xFFFF || directory_disk == 0xFFFF)
      Fail("ZIP64 end of central directory record not found");
    if (this_disk != 0 || directory_disk != 0) Fail("archives split over several files are not supported");
    TDirectoryInfo info;
    info.FEntryCount = entry_count;
    info.FSize = directory_size;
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

// What one central directory record says of its entry.
struct TCentralRecord {
  std::string_view FName;
  bool FDosHost = false;
  uint16_t FFlags = 0;
  uint16_t FMethod = 0;
  uint32_t FCrc32 = 0;
  uint64_t FCompressedSize = 0;
  uint64_t FUncompressedSize = 0;
  uint64_t FLocalOffset = 0;  // as recorded
};

// The size of the record whose fixed part begins `fixed`, which holds at least its 46 bytes.
uint64_t CentralRecordSize(std::string_view fixed) noexcept {
  return kCentralHeaderSize + uint64_t{Le16(fixed, 28)} + Le16(fixed, 30) + Le16(fixed, 32);
}

// Reads a whole record (of CentralRecordSize bytes, signature checked).
TCentralRecord ParseCentralRecord(std::string_view record) {
  TCentralRecord fields;
  const uint16_t name_length = Le16(record, 28);
  const uint16_t extra_length = Le16(record, 30);
  fields.FName = record.substr(kCentralHeaderSize, name_length);
  fields.FDosHost = (Le16(record, 4) >> 8) == 0;
  fields.FFlags = Le16(record, 8);
  fields.FMethod = Le16(record, 10);
  fields.FCrc32 = Le32(record, 16);
  fields.FCompressedSize = Le32(record, 20);
  fields.FUncompressedSize = Le32(record, 24);
  fields.FLocalOffset = Le32(record, 42);
  ReadZip64Extra(record.substr(kCentralHeaderSize + name_length, extra_length), fields.FName,
                 fields.FUncompressedSize, fields.FCompressedSize, fields.FLocalOffset);
  return fields;
}

// The central directory read front to back through a window of a fixed size that is refilled
// as the walk moves on: the walk touches no more memory than the window, whatever the size of
// the directory, and a directory that is damaged early is refused before the rest is read.
class TDirectoryWindow {
 public:
  // The window holds any record: 46 bytes and three fields of up to 65,535 bytes.
  static constexpr std::size_t kSize = std::size_t{256} << 10;

  TDirectoryWindow(const TByteSource& source, uint64_t start, uint64_t size)
      : FSource(source),
        FStart(start),
        FSize(size),
        FBuffer(static_cast<std::size_t>(std::min<uint64_t>(size, kSize))) {}

  // The bytes from `pos` of the directory that the window holds, at least the `length` (at
  // most kSize) from there, which lie inside the directory; `pos` never goes back before that
  // of an earlier call, but may skip bytes never held.
  std::string_view HeldFrom(uint64_t pos, std::size_t length) {
    const uint64_t held_end = FBufferPos + FFilled;
    if (pos + length > held_end) {
      const auto keep = static_cast<std::size_t>(pos < held_end ? held_end - pos : 0);
      std::memmove(FBuffer.Data(), FBuffer.Data() + (FFilled - keep), keep);
      FBufferPos = pos;
      const auto take =
          static_cast<std::size_t>(std::min<uint64_t>(FBuffer.Size() - keep, FSize - pos - keep));
      FSource.ReadExactly(FStart + pos + keep, FBuffer.Data() + keep, take);
      FFilled = keep + take;
    }
    const auto at = static_cast<std::size_t>(pos - FBufferPos);
    return std::string_view(FBuffer.Data() + at, FFilled - at);
  }

  // Just the `length` bytes from `pos`, as HeldFrom reads them.
  std::string_view View(uint64_t pos, std::size_t length) { return HeldFrom(pos, length).substr(0, length); }

 private:
  const TByteSource& FSource;
  uint64_t FStart;
  uint64_t FSize;
  TByteBuffer FBuffer;      // only its first FFilled bytes are ever read
  uint64_t FBufferPos = 0;  // the directory offset of FBuffer[0]
  std::size_t FFilled = 0;
};

// A decompressor for raw deflate data, freed on every way out. One that cannot be made is the
// machine's shortage, not a fault of the entry.
class TDecompressor {
 public:
  TDecompressor() : FHandle(libdeflate_alloc_decompressor()) {
    if (FHandle == nullptr) throw std::bad_alloc();
  }
  ~TDecompressor() { libdeflate_free_decompressor(FHandle); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
  [[nodiscard]] libdeflate_decompressor* Get() const noexcept { return FHandle; }

 private:
  libdeflate_decompressor* FHandle;
};

// Inflates the `size` bytes from `offset` of `source` into exactly `output.Size()` bytes, the
// entry's declared size, so that every byte of it is written; fails when the stream makes fewer
// or more.
void Inflate(std::string_view name, const TByteSource& source, uint64_t offset, uint64_t size,
             TByteBuffer& output) {
  // No encoder makes a stream this much longer than its output: what lies past it is never read.
  const uint64_t worst = output.Size() + output.Size() / 8 + 1024;
  const TByteBuffer packed = source.Read(offset, static_cast<std::size_t>(std::min(size, worst)));
  const TDecompressor decompressor;
  // Without a count to fill in, output short of the buffer's size is a failure of its own.
  const libdeflate_result result = libdeflate_deflate_decompress(
      decompressor.Get(), packed.Data(), packed.Size(), output.Data(), output.Size(), nullptr);
  switch (result) {
    case LIBDEFLATE_SUCCESS:
      return;
    case LIBDEFLATE_SHORT_OUTPUT:
      FailEntry(name, "ends short of its declared size");
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      FailEntry(name, "inflates past its declared size");
    default:
      FailEntry(name, "damaged compressed data");
  }
}

}  // namespace

void TExtractBudget::Take(uint64_t bytes, std::string_view name) {
  if (bytes > FLeft) {
    throw EExtractLimitError("entry '" + std::string(name) + "' of " + std::to_string(bytes) +
                             " bytes would pass the bound on what the search for one file extracts; " +
                             std::to_string(FLeft) + " bytes are left");
  }
  FLeft -= bytes;
}

TZipArchive TZipArchive::Open(const std::string& path) {
  return TZipArchive(std::make_unique<TFileSource>(path), nullptr);
}

TZipArchive TZipArchive::Open(const std::string& path, const std::vector<std::string>& names) {
  return TZipArchive(std::make_unique<TFileSource>(path), &names);
}

TZipArchive::TZipArchive(std::string_view bytes)
    : TZipArchive(std::make_unique<TMemorySource>(bytes), nullptr) {}

TZipArchive::TZipArchive(std::unique_ptr<TByteSource> source, const std::vector<std::string>* keep)
    : FSource(std::move(source)) {
  ReadDirectory(keep);
}

TZipArchive::TZipArchive(TZipArchive&&) noexcept = default;
TZipArchive& TZipArchive::operator=(TZipArchive&&) noexcept = default;
TZipArchive::~TZipArchive() = default;

std::string_view TZipArchive::Name(const TEntry& entry) const noexcept {
  return std::string_view(FNames).substr(static_cast<std::size_t>(entry.FNameOffset), entry.FNameLength);
}

void TZipArchive::ReadDirectory(const std::vector<std::string>* keep) {
  const TByteSource& source = *FSource;
  const TDirectoryInfo info = ReadEndRecords(source);
  auto is_directory_header_at = [&](uint64_t pos) {
    return info.FEndPosition - pos >= 4 && Le32(source.Read(pos, 4), 0) == kCentralHeaderSignature;
  };

  // Data prepended to the archive shifts every offset: the directory really begins right
  // before the record that follows it, and the difference applies to all local headers.
  uint64_t start = info.FEndPosition - info.FSize;
  if (info.FRecordedOffset > start) Fail("end of central directory record points outside the archive");
  uint64_t shift = start - info.FRecordedOffset;
  if (info.FSize > 0 && !is_directory_header_at(start)) {
    // Some writers leave bytes between the directory and the end record: trust the offset.
    if (shift == 0 || !is_directory_header_at(info.FRecordedOffset)) {
      Fail("damaged central directory: no directory header at its start");
    }
    start = info.FRecordedOffset;
    shift = 0;
  }
  FShift = shift;
  const uint64_t size = info.FSize;  // the directory lies before its end records: checked above

  // The declared count may have wrapped past 65,535: the directory's size decides. The names
  // fill what the directory holds beside the records' fixed headers, at most; only that is
  // reserved, since Windows charges a reservation against its commit limit whether written
  // or not.
  if (keep == nullptr) {
    const uint64_t records = std::min<uint64_t>(info.FEntryCount, size / kCentralHeaderSize);
    FEntries.reserve(static_cast<std::size_t>(records));
    FNames.reserve(
        static_cast<std::size_t>(std::min<uint64_t>(size - records * kCentralHeaderSize, kMaxDataFileSize)));
  }
  // Most records are passed over on their fixed fields: the name's length turns them away,
  // and only a saturated field makes the ZIP64 extra, which may be damaged, worth reading.
  const auto kept = [keep](std::string_view name, bool dos_host) {
    return keep == nullptr || std::any_of(keep->begin(), keep->end(), [&](const std::string& wanted) {
             return name.size() == wanted.size() && NameMatches(name, dos_host, wanted);
           });
  };
  const auto passed_over = [keep](std::string_view fixed) {
    if (keep == nullptr) return false;
    const uint16_t name_length = Le16(fixed, 28);
    if (std::any_of(keep->begin(), keep->end(),
                    [&](const std::string& wanted) { return wanted.size() == name_length; }))
      return false;
    return Le32(fixed, 20) != 0xFFFFFFFF && Le32(fixed, 24) != 0xFFFFFFFF && Le32(fixed, 42) != 0xFFFFFFFF;
  };
  TDirectoryWindow window(source, start, size);
  uint64_t found = 0;
  uint64_t pos = 0;
  while (pos < size) {
    const auto fixed_size = static_cast<std::size_t>(std::min<uint64_t>(size - pos, kCentralHeaderSize));
    const std::string_view fixed = window.HeldFrom(pos, fixed_size);
    if (fixed_size >= 4 && Le32(fixed, 0) == kDigitalSignatureSignature) break;
    if (fixed_size < kCentralHeaderSize || Le32(fixed, 0) != kCentralHeaderSignature) {
      Fail("damaged central directory: bad header of entry " + std::to_string(found + 1));
    }
    const uint64_t record_size = CentralRecordSize(fixed);
    if (record_size > size - pos) {
      Fail("damaged central directory: entry " + std::to_string(found + 1) + " runs past its end");
    }
    if (passed_over(fixed)) {
      ++found;
      pos += record_size;
      continue;
    }
    const std::string_view bytes = window.View(pos, static_cast<std::size_t>(record_size));
    TCentralRecord record;
    record.FName = bytes.substr(kCentralHeaderSize, Le16(bytes, 28));
    record.FDosHost = (Le16(bytes, 4) >> 8) == 0;
    if (Le32(bytes, 20) == 0xFFFFFFFF || Le32(bytes, 24) == 0xFFFFFFFF || Le32(bytes, 42) == 0xFFFFFFFF) {
      record = ParseCentralRecord(bytes);
    }
    if (kept(record.FName, record.FDosHost)) {
      FEntries.push_back(
          {start + pos, FNames.size(), static_cast<uint16_t>(record.FName.size()), record.FDosHost});
      FNames += record.FName;
    }
    ++found;
    pos += record_size;
  }
  if (info.FFromZip64 ? found != info.FEntryCount : found % 0x10000 != info.FEntryCount) {
    Fail("damaged central directory: " + std::to_string(found) + " entries found, the end record declares " +
         std::to_string(info.FEntryCount));
  }
}

std::optional<std::size_t> TZipArchive::FindEntry(std::string_view wanted) const {
  for (std::size_t i = FEntries.size(); i-- > 0;) {
    if (NameMatches(Name(FEntries[i]), FEntries[i].FDosHost, wanted)) return i;
  }
  return std::nullopt;
}

TByteBuffer TZipArchive::Extract(std::size_t index) const {
  TExtractBudget unbounded(std::numeric_limits<uint64_t>::max());
  return Extract(index, unbounded);
}

TByteBuffer TZipArchive::Extract(std::size_t index, TExtractBudget& budget) const {
  if (index >= FEntries.size()) {
    Fail("no entry " + std::to_string(index) + " in an archive of " + std::to_string(FEntries.size()));
  }
  const TByteSource& source = *FSource;
  // The directory record is read again for the fields that only extraction needs; a record
  // that no longer names this entry means that the archive changed since it was opened.
  const std::string_view name = Name(FEntries[index]);
  const uint64_t record_offset = FEntries[index].FRecordOffset;
  const auto changed = [&] { FailEntry(name, "the archive changed while it was read"); };
  if (!Fits(source.Size(), record_offset, kCentralHeaderSize)) changed();
  const TByteBuffer fixed = source.Read(record_offset, kCentralHeaderSize);
  if (Le32(fixed, 0) != kCentralHeaderSignature) changed();
  const auto record_size = static_cast<std::size_t>(CentralRecordSize(fixed));
  if (!Fits(source.Size(), record_offset, record_size)) changed();
  const TByteBuffer record_bytes = source.Read(record_offset, record_size);
  const TCentralRecord entry = ParseCentralRecord(record_bytes);
  if (entry.FName != name || entry.FDosHost != FEntries[index].FDosHost) changed();

  if ((entry.FFlags & kFlagEncrypted) != 0) FailEntry(name, "encrypted");
  if (entry.FMethod != kMethodStored && entry.FMethod != kMethodDeflated) {
    FailEntry(name, "unsupported compression method " + std::to_string(entry.FMethod));
  }
  if (entry.FUncompressedSize > kMaxDataFileSize) {
    FailEntry(name, "too large (" + std::to_string(entry.FUncompressedSize) + " bytes)");
  }

  // An offset that cannot be shifted points nowhere.
  const uint64_t header = entry.FLocalOffset <= std::numeric_limits<uint64_t>::max() - FShift
                              ? entry.FLocalOffset + FShift
                              : std::numeric_limits<uint64_t>::max();
  if (!Fits(source.Size(), header, kLocalHeaderSize))
    FailEntry(name, "local header lies outside the archive");
  const TByteBuffer local = source.Read(header, kLocalHeaderSize);
  if (Le32(local, 0) != kLocalHeaderSignature) FailEntry(name, "bad local header signature");
  const uint64_t data_start = header + kLocalHeaderSize + Le16(local, 26) + Le16(local, 28);
  if (!Fits(source.Size(), data_start, entry.FCompressedSize))
    FailEntry(name, "data lies outside the archive");

  if (entry.FMethod == kMethodStored) {
    if (entry.FCompressedSize != entry.FUncompressedSize) {
      FailEntry(name, "stored size " + std::to_string(entry.FCompressedSize) +
                          " differs from its declared size " + std::to_string(entry.FUncompressedSize));
    }
  } else if (entry.FUncompressedSize / kMaxDeflateRatio > entry.FCompressedSize) {
    // Checked before allocating: a tiny stream cannot fill a huge declared size.
    FailEntry(name, "ends short of its declared size");
  }
  budget.Take(entry.FUncompressedSize, name);
  // A large output is touched in whole huge pages, aligned to them: one fault per 2 MiB costs
  // far less than 512. Its memory is not filled first: the read or the inflate writes every
  // byte, or fails.
  const auto output_size = static_cast<std::size_t>(entry.FUncompressedSize);
  const bool huge = output_size >= kHugeOutput;
  TByteBuffer output(output_size, huge ? kHugePageSize : 0);
  if (huge) AdviseHugePages(output.Data(), output.Capacity());
  if (entry.FMethod == kMethodStored) {
    source.ReadExactly(data_start, output.Data(), output.Size());
  } else {
    Inflate(name, source, data_start, entry.FCompressedSize, output);
  }
  if (libdeflate_crc32(0, output.Data(), output.Size()) != entry.FCrc32) FailEntry(name, "CRC-32 mismatch");
  return output;
}

}  // namespace tamblor
