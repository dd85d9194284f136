// Files.h: paths, folders, file times and the reading of data files. Every function here may
// be called from several threads at once, and one TReadOnlyFile read by several (ReadAt keeps
// no position of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteBuffer.h"

namespace tamblor {

/// The separator that ends folder paths: '/' on POSIX, '\\' on Windows.
[[nodiscard]] char PathSeparator() noexcept;

/// Whether one folder may hold names that differ only in letter case: true on POSIX; false on
/// Windows, whose file system matches names without regard to case.
[[nodiscard]] bool NamesDifferInCase() noexcept;

/// The path of the running program's file, links resolved; empty when the system does not
/// tell it.
[[nodiscard]] std::string RunningProgramPath();

/// True for any entry a folder lists under that path, of whatever kind, links not followed (a
/// link whose target is missing, or a loop of links, too); false for a missing path.
[[nodiscard]] bool EntryExists(const std::string& path);

/// True only for an existing regular file (a folder, a device or a missing path is false).
[[nodiscard]] bool FileExists(const std::string& path);

/// True only for an existing folder.
[[nodiscard]] bool FolderExists(const std::string& path);

/// The file's last-write time as a local day count (days since 1899-12-30 00:00 local time).
/// Throws EOSError when the time cannot be read or lies beyond what the day count can hold.
[[nodiscard]] double LocalFileTimeDays(const std::string& path);

/// Names (not paths) of the entries of `folder` that end in `extension` (HasExtension), in the
/// order the file system of the game's home platform enumerates them. Throws EInOutError, naming
/// the folder and the system's reason (its code in SystemError), when the folder cannot be
/// listed, missing ones included.
[[nodiscard]] std::vector<std::string> ListFolder(const std::string& folder, std::string_view extension);

/// Whether a system error code (EInOutError::SystemError) says the system failed, not the file:
/// it ran short of memory, descriptors or buffers, a device failed a read, or another program
/// holds the file. What the file holds cannot be told then.
[[nodiscard]] bool IsSystemShortage(int system_error) noexcept;

/// Whether a system error code says that no descriptor (handle) was left to open one more file.
[[nodiscard]] bool IsOutOfDescriptors(int system_error) noexcept;

/// Whether `name` ends in `extension` (".pak"), compared after both are upper-cased in
/// Windows-1251 as the game's file system compares names. The extension alone is a match.
[[nodiscard]] bool HasExtension(std::string_view name, std::string_view extension);

/// The largest data file the tool reads, loose or inflated from an archive: 16 times the
/// largest of a full-size install, and small enough that no file can exhaust memory.
inline constexpr uint64_t kMaxDataFileSize = uint64_t{64} << 20;

/// Whether other programs may write a file while it is open for reading.
enum class TWriters { Refused, Shared };

/// A file opened read-only, never blocking on the way (a FIFO, a device or a folder put where
/// a data file was expected is refused, not waited on), read by offset and never mapped, so
/// that a file changed or cut meanwhile gives short reads or other bytes, never a signal.
class TReadOnlyFile {
 public:
  /// Throws EInOutError (with the system's code) when `path` cannot be opened, or when it is
  /// not a regular file. `writers` Refused keeps writers out where the platform can (not on
  /// POSIX).
  TReadOnlyFile(const std::string& path, TWriters writers);
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  /// The size when opened, as the open handle tells it.
  [[nodiscard]] uint64_t Size() const noexcept { return FSize; }
  /// Reads up to `length` bytes from `offset` into `out`; gives the count read, which is short
  /// only where the file now ends. Throws EInOutError when the system fails the read.
  [[nodiscard]] std::size_t ReadAt(uint64_t offset, char* out, std::size_t length) const;

 private:
  std::string FPath;
  intptr_t FHandle = -1;
  uint64_t FSize = 0;
};

/// The whole content of a loose file, opened as TReadOnlyFile refusing writers. Throws
/// EInOutError when it cannot be opened or read, or is larger than kMaxDataFileSize (refused
/// before anything is read).
[[nodiscard]] TByteBuffer ReadWholeFile(const std::string& path);

/// Which file a path leads to, links followed: device and inode on POSIX, volume serial number
/// and file index on Windows. Two paths with equal identities name one file.
struct TFileIdentity {
  uint64_t FVolume = 0;
  uint64_t FIndex = 0;
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

/// The identity of the file `path` leads to; none when there is no such file or it cannot be
/// asked.
[[nodiscard]] std::optional<TFileIdentity> FileIdentity(const std::string& path);

}  // namespace tamblor
