// Platform.h: what the tool asks of the operating system. One header for every platform;
// Platform-posix.cpp and Platform-win32.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The separator that ends folder paths: '/' on POSIX, '\\' on Windows.
[[nodiscard]] char PathSeparator() noexcept;

/// `folder` (which ends in a separator) joined with `relative`, a name whose components are
/// separated by '\\'. Each component is matched as Windows would match it: on POSIX an entry
/// of exactly that name where one exists, otherwise the first entry in byte order of names
/// that equals it apart from ASCII letter case, otherwise the component as given.
[[nodiscard]] std::string JoinDataPath(const std::string& folder, std::string_view relative);

/// True only for an existing regular file (a folder, a device or a missing path is false).
[[nodiscard]] bool FileExists(const std::string& path);

/// True only for an existing folder.
[[nodiscard]] bool FolderExists(const std::string& path);

/// The file's last-write time as a local day count (days since 1899-12-30 00:00 local time).
/// Throws EOSError when the time cannot be read or lies beyond what the day count can hold.
[[nodiscard]] double LocalFileTimeDays(const std::string& path);

/// Names (not paths) of the entries of `folder` that match `mask` ('*' and '?' wildcards,
/// compared after upper-casing), "." and ".." left out, in the order the file system of the
/// game's home platform enumerates them. An empty list for a folder that cannot be listed.
[[nodiscard]] std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask);

/// Whether `name` matches `mask` ('*' any run of characters, '?' any one), compared after
/// both are upper-cased in Windows-1251.
[[nodiscard]] bool MatchesFileMask(std::string_view name, std::string_view mask);

/// The whole content of a loose file, opened for reading while refusing writers where the
/// platform can. Throws EInOutError when it cannot be opened or read.
[[nodiscard]] std::string ReadWholeFile(const std::string& path);

/// A file mapped read-only into memory, shared with other readers and writers.
class TMappedFile {
 public:
  /// Throws EInOutError when the path cannot be opened or mapped.
  explicit TMappedFile(const std::string& path);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  [[nodiscard]] std::string_view Bytes() const noexcept { return {static_cast<const char*>(FData), FSize}; }

 private:
  const void* FData = nullptr;
  std::size_t FSize = 0;
};

/// The output file: opened for reading and writing, created when missing, never cut on open,
/// so that a run that fails before the save leaves an existing file as it was.
class TOutputFile {
 public:
  /// Throws EInOutError when the file cannot be opened or created.
  explicit TOutputFile(const std::string& path);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  /// Cuts the file to length 0 and writes `bytes` as its whole content. Throws EInOutError.
  void ReplaceContent(std::string_view bytes);

 private:
  std::string FPath;
  intptr_t FHandle = -1;
};

/// Whether the process has a usable standard output; 0 when it has, else a system error code
/// (105 when the kind of handle cannot be told).
[[nodiscard]] int CheckStandardOutput() noexcept;

/// Writes Windows-1251 bytes to standard output in the console's encoding (UTF-8 on POSIX,
/// the OEM code page on Windows). Returns 0, or the system's error code of a failed write.
[[nodiscard]] int WriteConsoleBytes(std::string_view ansi) noexcept;

/// Writes Windows-1251 text to standard error in the console's encoding, ignoring failures
/// (the last words of a run).
void WriteStandardError(std::string_view ansi) noexcept;

}  // namespace tamblor
