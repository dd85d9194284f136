// ZipArchive.h: a read-only reader of ZIP archives (the game's .pak files).
//
// Made for one job: find one entry by name in a possibly huge central directory and inflate
// it. It reads the parts it needs by offset: the end records and the central directory once,
// then the chosen entry's local header and data; it never maps the file and never writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteBuffer.h"

namespace tamblor {

/// Where an archive's bytes come from: a file read by offset, or memory.
class TByteSource;

/// The bytes that a series of extractions may still produce between them, so that archives
/// that each fail only once inflated cannot add up to more work than a run may do.
class TExtractBudget {
 public:
  explicit TExtractBudget(uint64_t bytes) noexcept : FLeft(bytes) {}
  [[nodiscard]] uint64_t Left() const noexcept { return FLeft; }
  /// Takes `bytes` for the entry `name`; throws EExtractLimitError, taking nothing, when fewer
  /// are left.
  void Take(uint64_t bytes, std::string_view name);

 private:
  uint64_t FLeft;
};

/// One ZIP archive, opened read-only. A damaged archive is an EZipError; a file the system
/// fails to read, an EInOutError. An archive changed or cut while it is read is damaged.
class TZipArchive {
 public:
  /// Opens `path` read-only (shared with other readers and writers, without blocking) and
  /// reads its directory. Throws EInOutError when it cannot be opened or is not a regular
  /// file, EZipError when it is no readable ZIP.
  [[nodiscard]] static TZipArchive Open(const std::string& path);
  /// Opens `path` as Open does, checking every record of its directory alike, but keeps only
  /// the entries whose names match one of `names` as FindEntry matches them: one walk of the
  /// directory serves several look-ups without a table of every entry. FindEntry and Extract
  /// then give what they give after Open for those names; EntryCount counts the kept entries.
  [[nodiscard]] static TZipArchive Open(const std::string& path, const std::vector<std::string>& names);
  /// Reads the directory of archive bytes held elsewhere; `bytes` must outlive the archive.
  explicit TZipArchive(std::string_view bytes);

  TZipArchive(TZipArchive&&) noexcept;
  TZipArchive& operator=(TZipArchive&&) noexcept;
  ~TZipArchive();

  [[nodiscard]] std::size_t EntryCount() const noexcept { return FEntries.size(); }

  /// The index of the entry listed last in the central directory whose stored name equals
  /// `wanted` apart from the case of ASCII letters; names stored by an MS-DOS host are
  /// converted from CP866 to Windows-1251 first. None when no entry matches.
  [[nodiscard]] std::optional<std::size_t> FindEntry(std::string_view wanted) const;

  /// The uncompressed bytes of an entry, stored or deflated, with its size and CRC-32
  /// checked. Throws EZipError for an encrypted entry, another method, damaged data, or an
  /// entry larger than kMaxDataFileSize (refused before it is read). Its declared size is
  /// taken from `budget` once the entry's records have been checked and before its data is
  /// read: EExtractLimitError when too little is left. Memory that cannot be had is
  /// std::bad_alloc, never a fault of the entry.
  [[nodiscard]] TByteBuffer Extract(std::size_t index, TExtractBudget& budget) const;
  /// Extract with no bound beyond that of one entry.
  [[nodiscard]] TByteBuffer Extract(std::size_t index) const;

 private:
  // Only what finding an entry needs; extraction reads the entry's record again.
  struct TEntry {
    uint64_t FRecordOffset;  // of its central directory record in the archive
    uint64_t FNameOffset;    // into FNames
    uint16_t FNameLength;
    bool FDosHost;
  };

  // `keep`: the names whose entries are kept; every entry when null.
  TZipArchive(std::unique_ptr<TByteSource> source, const std::vector<std::string>* keep);
  void ReadDirectory(const std::vector<std::string>* keep);
  [[nodiscard]] std::string_view Name(const TEntry& entry) const noexcept;

  std::unique_ptr<TByteSource> FSource;
  std::vector<TEntry> FEntries;
  std::string FNames;   // the stored names of all entries, one after the other
  uint64_t FShift = 0;  // what was prepended to the archive: added to every local header offset
};

}  // namespace tamblor
