/*
 * Builds a ZIP archive in one string, in file order: prefix, entries, central directory, optional
 * ZIP64 records, end record and trailer. The first pass over the entries writes each local header
 * and its data and keeps a TWritten; the second turns those records into the directory, so both
 * headers agree on flags, method and sizes. One deflater serves all the entries. Deliberate faults
 * from the specification change only what is recorded, while the data itself is stored or deflated
 * as usual.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

#include "TestFiles.h"

namespace tamblor::testing {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
// In a 32-bit size or offset field this value sends the reader to the ZIP64 data, so a real value
// equal to it must go there too. Hence the comparisons with >=.
constexpr uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersionZip64 = 45;

// Low byte first, as ZIP requires; higher bits are dropped. Through Put32, 0x04034B50 becomes the
// bytes 50 4B 03 04.
void Put16(std::string& out, uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint64_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}

void Put64(std::string& out, uint64_t value) {
  Put32(out, value & 0xFFFFFFFF);
  Put32(out, value >> 32);
}

// One raw deflate stream reused for every entry of an archive (reset, not rebuilt).
class TDeflater {
 public:
  TDeflater() {
    // Negative window bits make zlib emit raw deflate without its own header and checksum, the
    // form ZIP entries hold.
    if (deflateInit2(&FStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::runtime_error("deflateInit2 failed");
    }
  }
  ~TDeflater() { deflateEnd(&FStream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  std::string Compress(std::string_view data) {
    if (deflateReset(&FStream) != Z_OK) throw std::runtime_error("deflateReset failed");
    // A buffer of deflateBound's size lets a single Z_FINISH call consume all the input, so
    // anything but Z_STREAM_END is an error.
    std::string out(deflateBound(&FStream, static_cast<uLong>(data.size())), '\0');
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    FStream.avail_in = static_cast<uInt>(data.size());
    FStream.next_out = reinterpret_cast<Bytef*>(out.data());
    FStream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&FStream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    // avail_out now counts the unused bytes at the end of the buffer.
    out.resize(out.size() - FStream.avail_out);
    return out;
  }

 private:
  z_stream FStream{};
};

// What the central directory needs to know of an entry already written.
struct TWritten {
  // Points into the caller's layout.FEntries, which must stay unchanged until the directory is
  // written.
  const TZipEntrySpec* FSpec;
  uint16_t FFlags;
  uint16_t FMethod;
  uint32_t FCrc32;
  uint64_t FCompressedSize;
  uint64_t FUncompressedSize;
  uint64_t FOffset;
  bool FZip64;
};

}  // namespace

std::string BuildZip(const TZipSpec& layout) {
  // Only a reservation: a low estimate costs a reallocation, not correctness.
  std::size_t estimate = layout.FPrefix.size() + layout.FAfterDirectory.size() + layout.FComment.size() +
                         layout.FTrailer.size() + 200;
  for (const TZipEntrySpec& entry : layout.FEntries)
    estimate += entry.FData.size() + 2 * entry.FName.size() + 140;
  std::string out;
  out.reserve(estimate);
  out += layout.FPrefix;
  // Offsets count from the end of the prefix, as when a stub is put before a finished archive.
  const std::size_t base = out.size();

  TDeflater deflater;
  std::vector<TWritten> written;
  written.reserve(layout.FEntries.size());
  for (const TZipEntrySpec& entry : layout.FEntries) {
    const bool deflated = entry.FMethod == TZipMethod::Deflated;
    const std::string compressed = deflated ? deflater.Compress(entry.FData) : std::string();
    // A view of `compressed` or of the entry's own data, so stored entries are not copied before
    // they are appended.
    const std::string_view data = deflated ? std::string_view(compressed) : std::string_view(entry.FData);

    TWritten w{};
    w.FSpec = &entry;
    w.FFlags = static_cast<uint16_t>((entry.FEncrypted ? 0x0001 : 0) | (entry.FDataDescriptor ? 0x0008 : 0));
    // FRawMethod replaces only the number recorded; FMethod still decides how the data is written.
    w.FMethod = entry.FRawMethod.value_or(deflated ? 8 : 0);
    // The CRC covers the uncompressed data, as ZIP defines it.
    w.FCrc32 = entry.FCrc32.value_or(static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(entry.FData.data()), entry.FData.size())));
    w.FCompressedSize = data.size();
    w.FUncompressedSize = entry.FDeclaredSize.value_or(entry.FData.size());
    w.FOffset = out.size() - base;
    // One flag drives both headers, so an offset too large for the directory also gives the local
    // header a ZIP64 field, though that field holds no offset.
    w.FZip64 = entry.FZip64Extra || w.FCompressedSize >= kSaturated32 ||
               w.FUncompressedSize >= kSaturated32 || w.FOffset >= kSaturated32;
    const uint16_t version = w.FZip64 ? kVersionZip64 : kVersion;
    const std::string& local_name = entry.FLocalName ? *entry.FLocalName : entry.FName;

    // Local header; with a data descriptor its CRC and sizes are left 0 (ZIP64 sizes included).
    const bool later = entry.FDataDescriptor;
    // The XOR flips one bit, giving 0x04024B50: the first two bytes still match and the third is
    // wrong.
    Put32(out, entry.FBadLocalSignature ? kLocalHeaderSignature ^ 0x00010000 : kLocalHeaderSignature);
    Put16(out, version);
    Put16(out, w.FFlags);
    Put16(out, w.FMethod);
    Put16(out, entry.FDosTime);
    Put16(out, entry.FDosDate);
    Put32(out, later ? 0 : w.FCrc32);
    // ZIP64 takes precedence over the descriptor: the fixed field is saturated and the zero goes
    // into the extra field instead.
    Put32(out, w.FZip64 ? kSaturated32 : later ? 0 : w.FCompressedSize);
    Put32(out, w.FZip64 ? kSaturated32 : later ? 0 : w.FUncompressedSize);
    Put16(out, local_name.size());
    // 4 bytes of tag and length plus two 8-byte sizes make 20.
    Put16(out, w.FZip64 ? 20 : 0);
    out += local_name;
    if (w.FZip64) {
      Put16(out, 0x0001);
      Put16(out, 16);
      // The extra field puts the uncompressed size first, the reverse of the fixed fields and the
      // descriptor.
      Put64(out, later ? 0 : w.FUncompressedSize);
      Put64(out, later ? 0 : w.FCompressedSize);
    }
    out += data;
    if (later) {
      Put32(out, kDataDescriptorSignature);
      Put32(out, w.FCrc32);
      if (w.FZip64) {
        Put64(out, w.FCompressedSize);
        Put64(out, w.FUncompressedSize);
      } else {
        Put32(out, w.FCompressedSize);
        Put32(out, w.FUncompressedSize);
      }
    }
    written.push_back(w);
  }

  const uint64_t directory_offset = out.size() - base;
  for (const TWritten& w : written) {
    const TZipEntrySpec& entry = *w.FSpec;
    const uint16_t version = w.FZip64 ? kVersionZip64 : kVersion;
    Put32(out, kCentralHeaderSignature);
    // Host 3 with version 20 gives 0x0314.
    Put16(out, (uint16_t{entry.FHost} << 8) | version);
    Put16(out, version);
    Put16(out, w.FFlags);
    Put16(out, w.FMethod);
    Put16(out, entry.FDosTime);
    Put16(out, entry.FDosDate);
    Put32(out, w.FCrc32);
    Put32(out, w.FZip64 ? kSaturated32 : w.FCompressedSize);
    Put32(out, w.FZip64 ? kSaturated32 : w.FUncompressedSize);
    Put16(out, entry.FName.size());
    // The directory's field also carries the offset: 4 + 3 * 8 = 28.
    Put16(out, w.FZip64 ? 28 : 0);
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, w.FZip64 ? kSaturated32 : w.FOffset);
    out += entry.FName;
    if (w.FZip64) {
      Put16(out, 0x0001);
      Put16(out, 24);
      Put64(out, w.FUncompressedSize);
      Put64(out, w.FCompressedSize);
      Put64(out, w.FOffset);
    }
  }
  // Measured before FAfterDirectory is appended, so those bytes stay out of the size.
  const uint64_t directory_size = out.size() - base - directory_offset;
  const uint64_t count = written.size();
  out += layout.FAfterDirectory;

  // Without wrapping, a count or offset the end record cannot hold needs the ZIP64 records.
  const bool zip64_end = layout.FZip64End || (!layout.FWrapCount && count > 0xFFFF) ||
                         directory_offset >= kSaturated32 || directory_size >= kSaturated32;
  if (zip64_end) {
    // Taken before the record is written, because the locator must point at its signature.
    const uint64_t record_offset = out.size() - base;
    Put32(out, kZip64EndSignature);
    // 2 + 2 + 4 + 4 + 4 * 8 = 44, leaving out the signature and this field itself.
    Put64(out, 44);  // size of the rest of the record
    Put16(out, kVersionZip64);
    Put16(out, kVersionZip64);
    Put32(out, 0);  // this disk
    Put32(out, 0);  // disk of the directory
    Put64(out, count);
    Put64(out, count);
    Put64(out, directory_size);
    Put64(out, directory_offset);
    Put32(out, kZip64LocatorSignature);
    Put32(out, 0);  // disk of the ZIP64 end record
    Put64(out, record_offset);
    Put32(out, 1);  // disks in all
  }
  // Without ZIP64, 65,537 entries wrap to 1.
  const uint64_t end_count = zip64_end ? 0xFFFF : count & 0xFFFF;
  Put32(out, kEndSignature);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, end_count);
  Put16(out, end_count);
  Put32(out, zip64_end ? kSaturated32 : directory_size);
  Put32(out, zip64_end ? kSaturated32 : directory_offset);
  Put16(out, layout.FComment.size());
  out += layout.FComment;
  out += layout.FTrailer;
  return out;
}

void WriteZip(const std::string& path, const TZipSpec& layout) { WriteFileBytes(path, BuildZip(layout)); }

}  // namespace tamblor::testing
