// Platform.h: what the tool asks of the operating system. One header for every platform;
// Platform-posix.cpp and Platform-win32.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The arguments of the run, the program's name left out: `argv` on POSIX; on Windows the
/// process's own command line split by SplitCommandLine, since the C runtime's argv would
/// read the `\"` of a quoted folder ending in a backslash as an escaped quote.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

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
  /// Throws EInOutError when `path` cannot be opened or is not a regular file. `writers`
  /// Refused keeps writers out where the platform can (not on POSIX).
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
[[nodiscard]] std::string ReadWholeFile(const std::string& path);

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

/// The output file. Opening it checks that the path can be written (a missing file is created
/// empty, an existing one is never cut) and that a new file can be made beside it. The save
/// writes the whole content: a regular file is replaced in one step by a new file written in
/// its folder, flushed to disk and renamed over it, with the old file's permission bits, so
/// that the path holds the old content or the new and never a part; a symbolic link is kept
/// and its target replaced. Anything else (a device, a pipe) gets the bytes written straight.
class TOutputFile {
 public:
  /// Throws EInOutError, naming the path as given and the system's reason, when the path
  /// cannot be opened for writing or its folder takes no new file.
  explicit TOutputFile(const std::string& path);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  /// The file that was opened; none for a device that has no identity (NUL on Windows).
  [[nodiscard]] const std::optional<TFileIdentity>& Identity() const noexcept { return FIdentity; }

  /// Writes `bytes` as the file's whole content, once. Throws EInOutError (the path and the
  /// system's reason); a regular file then holds what it held before and no new file is left.
  void ReplaceContent(std::string_view bytes);

 private:
  std::string FPath;    // as given, for messages
  std::string FTarget;  // the regular file replaced: the path with every link resolved
  intptr_t FHandle = -1;
  bool FRegular = false;
  std::optional<TFileIdentity> FIdentity;
};

/// Address space reserved for memory that is made usable piece by piece: `size` bytes starting
/// at a multiple of `alignment` (a power of two), none of it usable yet. Null when the system
/// refuses. The reservation lasts as long as the process.
[[nodiscard]] char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept;

/// Makes `size` bytes at `start` of a reservation usable, zero-filled as first touched; where
/// the system has transparent huge pages (Linux) they are asked for. False when the system
/// refuses (no memory to commit).
[[nodiscard]] bool CommitAddressSpace(char* start, std::size_t size) noexcept;

/// A second thread of the run. It is started on the CPUs the caller may use less the one the
/// caller runs on at the time: a new thread placed on its parent's CPU waits there while the
/// parent works on. Where that CPU cannot be told or is the only one, the thread starts without.
class TSideThread {
 public:
  using TWork = void (*)(void* context) noexcept;
  /// Runs `work(context)` on a new thread. Where no thread can be started, none is: Started()
  /// is false and `work` has not run.
  TSideThread(TWork work, void* context) noexcept;
  /// Waits for the thread's end.
  ~TSideThread();
  TSideThread(const TSideThread&) = delete;
  TSideThread& operator=(const TSideThread&) = delete;

  /// Whether the work runs (or ran) on a thread of its own; joining does not change it.
  [[nodiscard]] bool Started() const noexcept { return FStarted; }
  /// Waits for the thread's end (at once when it was not started or has been joined).
  void Join() noexcept;

 private:
  friend struct TSideThreadStart;  // the platform's start routine, which runs the work
  TWork FWork;
  void* FContext;
  bool FStarted = false;
  bool FJoined = false;
  uintptr_t FHandle = 0;
};

/// The CPUs the process may use: those of its affinity mask, fewer where a CPU quota of its
/// control group (cgroup v2 `cpu.max`, on Linux) allows less time than that; at least 1.
[[nodiscard]] unsigned UsableCpuCount() noexcept;

/// Sets the process up for the run. On POSIX a write to a pipe whose reader has gone then
/// fails with an error (reported like any failed write) instead of ending the process.
void StartPlatform() noexcept;

/// Whether the process has a usable standard output; 0 when it has, else a system error code
/// (105 when the kind of handle cannot be told).
[[nodiscard]] int CheckStandardOutput() noexcept;

/// Writes Windows-1251 bytes to standard output in the console's encoding (UTF-8 on POSIX,
/// the OEM code page on Windows). Returns 0, or the system's error code of a failed write.
[[nodiscard]] int WriteConsoleBytes(std::string_view ansi) noexcept;

/// Writes Windows-1251 text to standard error in the console's encoding, ignoring failures
/// (the last words of a run).
void WriteStandardError(std::string_view ansi) noexcept;

/// Windows-1251 text in the encoding of paths and of the command line: UTF-8 on POSIX,
/// Windows-1251 itself on Windows.
[[nodiscard]] std::string AnsiToNative(std::string_view ansi);

/// Writes text in the encoding of paths and of the command line to standard error, so that a
/// path shows as it was given (as it is on POSIX, in the OEM code page on Windows), ignoring
/// failures.
void WriteNativeStandardError(std::string_view native) noexcept;

}  // namespace tamblor
