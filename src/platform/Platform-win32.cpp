// Platform-win32.cpp: the platform layer on Windows, the game's home: the file system matches
// names without regard to case and lists folders in its own order, file times are FILETIMEs,
// and the console shows the OEM code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "CodePages.h"
#include "CommandLine.h"
#include "Errors.h"
#include "FileTime.h"
#include "Platform.h"

namespace tamblor {
namespace {

/// A handle that closes itself.
class THandle {
 public:
  explicit THandle(HANDLE handle) noexcept : FHandle(handle) {}
  ~THandle() {
    if (Valid()) CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  [[nodiscard]] bool Valid() const noexcept { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }
  /// Hands the handle over to the caller, who closes it.
  [[nodiscard]] HANDLE Release() noexcept { return std::exchange(FHandle, INVALID_HANDLE_VALUE); }

 private:
  HANDLE FHandle;
};

/// A folder search that closes itself.
class TFindHandle {
 public:
  TFindHandle(const std::string& pattern, WIN32_FIND_DATAA& data) noexcept
      : FHandle(FindFirstFileA(pattern.c_str(), &data)) {}
  ~TFindHandle() {
    if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
  }
  TFindHandle(const TFindHandle&) = delete;
  TFindHandle& operator=(const TFindHandle&) = delete;
  [[nodiscard]] bool Valid() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }

 private:
  HANDLE FHandle;
};

// The code is read first: building the text allocates, and that may change it.
std::string LastErrorText(std::string_view what, const std::string& path) {
  const DWORD error = GetLastError();
  return std::string(what) + path + ": system error " + std::to_string(error);
}

std::optional<TFileIdentity> IdentityOf(HANDLE file) noexcept {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return TFileIdentity{info.dwVolumeSerialNumber,
                       (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Writes all of `bytes` at the handle's position; throws EInOutError naming `path`.
void WriteAll(HANDLE file, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data(), chunk, &put, nullptr) || put == 0) {
      throw EInOutError(LastErrorText("cannot write ", path));
    }
    bytes.remove_prefix(put);
  }
}

// The path of the open file with every link resolved, so that a move replaces a link's target
// and keeps the link. The "\\?\" form the system gives is turned back into a plain path.
std::string FinalPath(HANDLE file, const std::string& path) {
  std::string final_path(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length);
    length = GetFinalPathNameByHandleA(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= final_path.size()) throw EInOutError(LastErrorText("cannot create ", path));
  final_path.resize(length);
  constexpr std::string_view kLongPrefix = "\\\\?\\";
  constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";
  if (final_path.starts_with(kLongUncPrefix)) return "\\\\" + final_path.substr(kLongUncPrefix.size());
  if (final_path.starts_with(kLongPrefix)) return final_path.substr(kLongPrefix.size());
  return final_path;
}

/// A new file beside `target`, created exclusively under a name no other file has, removed
/// again unless it is committed.
class TNewFile {
 public:
  TNewFile(const std::string& target, const std::string& path_for_messages)
      : FMessagePath(path_for_messages) {
    const std::string folder = target.substr(0, target.rfind('\\') + 1);
    const std::string stem = folder + ".tamblor-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
      FPath = stem + std::to_string(attempt) + ".tmp";
      FHandle =
          CreateFileA(FPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (FHandle != INVALID_HANDLE_VALUE) return;
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    const std::string reason = LastErrorText("cannot create a file beside ", FMessagePath);
    FPath.clear();
    throw EInOutError(reason);
  }
  ~TNewFile() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    if (!FPath.empty()) DeleteFileA(FPath.c_str());
  }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }

  /// Flushes the file to disk, closes it and `old_file`, and moves it over `target`. Throws
  /// EInOutError.
  void Commit(const std::string& target, THandle& old_file) {
    if (!FlushFileBuffers(FHandle)) Fail();
    if (!CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE))) Fail();
    CloseHandle(old_file.Release());
    if (!MoveFileExA(FPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      Fail();
    FPath.clear();
  }

 private:
  [[noreturn]] void Fail() const { throw EInOutError(LastErrorText("cannot write ", FMessagePath)); }

  std::string FMessagePath;
  std::string FPath;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// Writes Windows-1251 text for a reader of the console: to a console window as UTF-16, which
// shows it right on a Windows of any language; to a file or pipe as the OEM text (CP866) a
// Russian console would show. Both from the tool's own tables, not the system's code pages.
// 0, or the system's error code of the failed write.
int WriteConsoleText(HANDLE handle, std::string_view ansi) noexcept {
  constexpr size_t kChunk = 256;
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  while (!ansi.empty()) {
    const size_t n = std::min(ansi.size(), kChunk);
    DWORD written = 0;
    BOOL ok = FALSE;
    if (console) {
      wchar_t wide[kChunk];
      for (size_t i = 0; i < n; ++i)
        wide[i] = static_cast<wchar_t>(CodePageToUnicode(TCodePage::Windows1251, ansi[i]));
      ok = WriteConsoleW(handle, wide, static_cast<DWORD>(n), &written, nullptr);
    } else {
      char oem[kChunk];
      for (size_t i = 0; i < n; ++i) {
        const int b = UnicodeToCodePage(TCodePage::Cp866, CodePageToUnicode(TCodePage::Windows1251, ansi[i]));
        oem[i] = b >= 0 ? static_cast<char>(b) : '?';
      }
      ok = WriteFile(handle, oem, static_cast<DWORD>(n), &written, nullptr);
    }
    if (!ok) return static_cast<int>(GetLastError());
    ansi.remove_prefix(n);
  }
  return 0;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
  if (!words.empty()) words.erase(words.begin());  // the program's name
  return words;
}

char PathSeparator() noexcept { return '\\'; }

std::string JoinDataPath(const std::string& folder, std::string_view relative) {
  // The file system matches names without regard to case by itself.
  return folder + std::string(relative);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

double LocalFileTimeDays(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    throw EOSError(LastErrorText("cannot read the time of ", path));
  }
  FILETIME local{};
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) {
    throw EOSError(LastErrorText("cannot convert the time of ", path));
  }
  // A FILETIME is unsigned; one past the signed range does not fit the day arithmetic.
  const uint64_t ticks = (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  if (ticks > static_cast<uint64_t>(INT64_MAX))
    throw EOSError("cannot read the time of " + path + ": out of range");
  return TicksToDays(static_cast<int64_t>(ticks));
}

std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  const TFindHandle find(folder + "*", data);
  if (!find.Valid()) return names;
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (MatchesFileMask(name, mask)) names.emplace_back(name);
  } while (FindNextFileA(find.Get(), &data));
  return names;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters writers) : FPath(path) {
  // Refusing writers: a loose file that someone is writing is an error, not half a file.
  const DWORD sharing =
      writers == TWriters::Refused ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  THandle file(CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  if (!file.Valid()) throw EInOutError(LastErrorText("cannot open ", path));
  // A name such as NUL or COM1 opens a device, and a pipe never reads like a file.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw EInOutError("not a regular file: " + path);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) {
    throw EInOutError(LastErrorText("cannot read ", path));
  }
  FSize = static_cast<uint64_t>(size.QuadPart);
  FHandle = reinterpret_cast<intptr_t>(file.Release());
}

TReadOnlyFile::~TReadOnlyFile() { CloseHandle(reinterpret_cast<HANDLE>(FHandle)); }

std::size_t TReadOnlyFile::ReadAt(uint64_t offset, char* out, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    if (done > std::numeric_limits<uint64_t>::max() - offset) break;
    const uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, DWORD{1} << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), out + done, chunk, &got, &position)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EInOutError(LastErrorText("cannot read ", FPath));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  // Asking for no access opens even a file that another process holds without sharing.
  const THandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return std::nullopt;
  return IdentityOf(file.Get());
}

TOutputFile::TOutputFile(const std::string& path) : FPath(path) {
  // OPEN_ALWAYS, not CREATE_ALWAYS: an existing file keeps its content until the save. No
  // sharing: another run on the same output is refused here rather than mixed in.
  THandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw EInOutError(LastErrorText("cannot create ", path));
  FRegular = GetFileType(file.Get()) == FILE_TYPE_DISK;
  if (FRegular) {
    FIdentity = IdentityOf(file.Get());
    if (!FIdentity) throw EInOutError(LastErrorText("cannot create ", path));
    FTarget = FinalPath(file.Get(), path);
    // The folder must take the new file the save moves over the old one.
    const TNewFile probe(FTarget, path);
  }
  FHandle = reinterpret_cast<intptr_t>(file.Release());
}

TOutputFile::~TOutputFile() {
  if (FHandle != -1) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

void TOutputFile::ReplaceContent(std::string_view bytes) {
  THandle output(reinterpret_cast<HANDLE>(std::exchange(FHandle, -1)));
  if (!FRegular) {
    // A device or a pipe: it has no content to keep, nothing to move, and may not be cut.
    WriteAll(output.Get(), bytes, FPath);
    if (!CloseHandle(output.Release())) throw EInOutError(LastErrorText("cannot write ", FPath));
    return;
  }
  TNewFile replacement(FTarget, FPath);
  WriteAll(replacement.Get(), bytes, FPath);
  // The old file is held without sharing to the last moment: it cannot be moved over while open.
  replacement.Commit(FTarget, output);
}

struct TSideThreadStart {
  static unsigned __stdcall Run(void* thread) {
    const auto* side = static_cast<const TSideThread*>(thread);
    side->FWork(side->FContext);
    return 0;
  }
};

TSideThread::TSideThread(TWork work, void* context) noexcept : FWork(work), FContext(context) {
  DWORD_PTR process_cpus = 0;
  DWORD_PTR system_cpus = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_cpus, &system_cpus)) process_cpus = 0;
  // Through the C runtime, which sets up its own state for the thread; suspended, so that it
  // runs on its CPUs from the start.
  const uintptr_t handle = _beginthreadex(nullptr, 0, TSideThreadStart::Run, this, CREATE_SUSPENDED, nullptr);
  if (handle == 0) return;
  const auto thread = reinterpret_cast<HANDLE>(handle);
  const DWORD current = GetCurrentProcessorNumber();
  if (current < sizeof(DWORD_PTR) * 8) {
    const DWORD_PTR away = process_cpus & ~(DWORD_PTR{1} << current);
    // A mask the system refuses leaves the thread on every CPU of the process.
    if (away != 0) SetThreadAffinityMask(thread, away);
  }
  if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
    // A thread that cannot be resumed has run nothing; it is ended, and the caller does the work.
    TerminateThread(thread, 0);
    CloseHandle(thread);
    return;
  }
  FHandle = handle;
  FStarted = true;
}

TSideThread::~TSideThread() { Join(); }

void TSideThread::Join() noexcept {
  if (!FStarted || FJoined) return;
  const auto thread = reinterpret_cast<HANDLE>(FHandle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  FJoined = true;
}

unsigned UsableCpuCount() noexcept {
  DWORD_PTR process_cpus = 0;
  DWORD_PTR system_cpus = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_cpus, &system_cpus) || process_cpus == 0)
    return 1;
  return static_cast<unsigned>(std::popcount(process_cpus));
}

void StartPlatform() noexcept {}

char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept {
  void* reserved = VirtualAlloc(nullptr, size + alignment, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(reserved);
  return static_cast<char*>(reserved) + ((alignment - address % alignment) % alignment);
}

bool CommitAddressSpace(char* start, std::size_t size) noexcept {
  // No huge pages here: they need a privilege that a tool run by a user does not have.
  return VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

int CheckStandardOutput() noexcept {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  if (handle == nullptr || GetFileType(handle) == FILE_TYPE_UNKNOWN) return 105;
  return 0;
}

int WriteConsoleBytes(std::string_view ansi) noexcept {
  return WriteConsoleText(GetStdHandle(STD_OUTPUT_HANDLE), ansi);
}

void WriteStandardError(std::string_view ansi) noexcept {
  static_cast<void>(WriteConsoleText(GetStdHandle(STD_ERROR_HANDLE), ansi));
}

std::string AnsiToNative(std::string_view ansi) { return std::string(ansi); }

void WriteNativeStandardError(std::string_view native) noexcept { WriteStandardError(native); }

}  // namespace tamblor
