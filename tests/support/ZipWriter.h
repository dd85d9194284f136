// ZipWriter.h: writes ZIP archives byte by byte for tests and the sample game, including
// the damaged and unusual ones a reader must cope with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamblor::testing {

enum class TZipMethod { Stored, Deflated };

/// One entry as it is to be written.
struct TZipEntrySpec {
  std::string FName;
  std::string FData;
  TZipMethod FMethod = TZipMethod::Deflated;
  uint8_t FHost = 3;                                     // upper byte of version made by: 0 MS-DOS, 3 Unix
  bool FEncrypted = false;                               // sets flag bit 0 (data left as it is)
  bool FDataDescriptor = false;                          // sizes and CRC after the data (flag bit 3)
  bool FZip64Extra = false;                              // sizes and offset in a ZIP64 extra field
  std::optional<uint32_t> FCrc32 = std::nullopt;         // a CRC to record instead of the right one
  std::optional<uint16_t> FRawMethod = std::nullopt;     // a method number to record instead
  std::optional<uint64_t> FDeclaredSize = std::nullopt;  // an uncompressed size to record instead
  std::optional<std::string> FLocalName = std::nullopt;  // a name for the local header that differs
  bool FBadLocalSignature = false;                       // a local header whose signature is wrong
  uint16_t FDosTime = 0x6000;                            // stored entry time (12:00:00)
  uint16_t FDosDate = 0x5A21;                            // stored entry date (2025-01-01)
};

/// A whole archive as it is to be written.
struct TZipSpec {
  std::vector<TZipEntrySpec> FEntries;
  std::string FPrefix;          // bytes before the first entry (a self-extractor stub, say)
  std::string FAfterDirectory;  // bytes between the directory and the end records, not counted in either
  std::string FComment;         // archive comment after the end record
  std::string FTrailer;         // junk after the end record (and its comment), not declared
  bool FZip64End = false;       // write ZIP64 end record and locator (counts 0xFFFF in the end record)
  bool FWrapCount = false;      // write the entry count modulo 65,536, as old writers did
};

/// The archive's bytes.
[[nodiscard]] std::string BuildZip(const TZipSpec& layout);
/// Writes BuildZip(layout) to `path`.
void WriteZip(const std::string& path, const TZipSpec& layout);

}  // namespace tamblor::testing
