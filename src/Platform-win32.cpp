// Platform-win32.cpp: the platform layer on Windows, the game's home: the file system matches
// names without regard to case and lists folders in its own order, file times are FILETIMEs,
// and the console shows the OEM code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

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
    // CreateFileA reports failure as INVALID_HANDLE_VALUE but CreateFileMappingA as null, so Valid
    // tests for both and neither is ever closed.
    if (Valid()) CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  [[nodiscard]] bool Valid() const noexcept { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }

 private:
  HANDLE FHandle;
};

/// A folder search that closes itself.
class TFindHandle {
 public:
  // The search starts in the constructor, which also fills `data` with the first entry; `data`
  // must therefore exist before this object.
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

// Reads the calling thread's last error, so it has to run before another system call can replace
// that value.
std::string LastErrorText(const std::string& what) {
  return what + ": system error " + std::to_string(GetLastError());
}

// Writes Windows-1251 text converted to the OEM code page, the console's; 0 or the error code.
int WriteOem(HANDLE handle, std::string_view ansi) noexcept {
  char oem[256];
  DWORD written = 0;
  while (!ansi.empty()) {
    // Text goes out in pieces of at most 256 bytes: 600 bytes leave as 256, 256 and 88.
    const DWORD n = static_cast<DWORD>(std::min(ansi.size(), sizeof oem));
    CopyMemory(oem, ansi.data(), n);
    // CharToOemBuffA, unlike its wide counterpart, may convert in place, so one buffer serves as
    // source and target.
    CharToOemBuffA(oem, oem, n);
    if (!WriteFile(handle, oem, n, &written, nullptr)) return static_cast<int>(GetLastError());
    ansi.remove_prefix(n);
  }
  return 0;
}

}  // namespace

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
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too; without the first test a
  // missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

double LocalFileTimeDays(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    throw EOSError(LastErrorText("cannot read the time of " + path));
  }
  FILETIME local{};
  // The stored time is UTC; it becomes local here because the day count is in local time.
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) {
    throw EOSError(LastErrorText("cannot convert the time of " + path));
  }
  // A FILETIME is unsigned; one past the signed range does not fit the day arithmetic.
  const uint64_t ticks = (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  // A high word of 0x80000000 with a low word of 0 gives 2^63, the first value refused; the cast
  // below would turn it negative.
  if (ticks > static_cast<uint64_t>(INT64_MAX))
    throw EOSError("cannot read the time of " + path + ": out of range");
  return TicksToDays(static_cast<int64_t>(ticks));
}

std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  // Lists everything and leaves the choice to MatchesFileMask, since the system's own wildcards
  // also match 8.3 short names and could return entries whose long name does not fit the mask.
  const TFindHandle find(folder + "*", data);
  if (!find.Valid()) return names;
  // The first entry is already in `data`, so the body runs before FindNextFileA overwrites it. Any
  // failure of that call, the end of the folder included, ends the list.
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (MatchesFileMask(name, mask)) names.emplace_back(name);
  } while (FindNextFileA(find.Get(), &data));
  return names;
}

std::string ReadWholeFile(const std::string& path) {
  // Shared with readers only: a loose file that someone is writing is an error, not half a file.
  const THandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw EInOutError(LastErrorText("cannot open " + path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) throw EInOutError(LastErrorText("cannot read " + path));
  std::string bytes;
  // The size only saves reallocations; how much is read is decided by the loop below.
  bytes.reserve(static_cast<size_t>(size.QuadPart));
  char chunk[1 << 16];
  DWORD got = 0;
  // A successful read of 0 bytes marks the end of the file, so an empty file takes one pass and
  // yields an empty string.
  do {
    if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) {
      throw EInOutError(LastErrorText("cannot read " + path));
    }
    bytes.append(chunk, got);
  } while (got != 0);
  return bytes;
}

TMappedFile::TMappedFile(const std::string& path) {
  // All three share flags are given, so other programs may read, write, rename or delete the file
  // while it is open here.
  const THandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw EInOutError(LastErrorText("cannot open " + path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) throw EInOutError(LastErrorText("cannot read " + path));
  if (size.QuadPart == 0) return;  // an empty file cannot be mapped; an empty view serves
  // A maximum size of 0, 0 makes the mapping as large as the file is now, which is why an empty
  // file had to leave earlier.
  const THandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.Valid()) throw EInOutError(LastErrorText("cannot map " + path));
  const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) throw EInOutError(LastErrorText("cannot map " + path));
  // The members are set only once the view exists. Both handles close when the constructor
  // returns, but the view keeps the mapping alive until UnmapViewOfFile.
  FData = view;
  FSize = static_cast<size_t>(size.QuadPart);
}

TMappedFile::~TMappedFile() {
  if (FData != nullptr) UnmapViewOfFile(FData);
}

TOutputFile::TOutputFile(const std::string& path) : FPath(path) {
  // OPEN_ALWAYS, not CREATE_ALWAYS: the file is cut only when the save begins.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EInOutError(LastErrorText("cannot create " + path));
  // Kept as an integer so that the header needs no Windows types; -1, the member's default, equals
  // INVALID_HANDLE_VALUE.
  FHandle = reinterpret_cast<intptr_t>(handle);
}

TOutputFile::~TOutputFile() {
  if (FHandle != -1) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

void TOutputFile::ReplaceContent(std::string_view bytes) {
  const auto handle = reinterpret_cast<HANDLE>(FHandle);
  LARGE_INTEGER start{};
  // SetEndOfFile cuts at the current position, so the move to the start must come first. From here
  // on the old content is lost, even if a later write fails.
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    throw EInOutError(LastErrorText("cannot write " + FPath));
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 GiB; 2.5 GiB
    // take three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    // A write that succeeds with 0 bytes counts as a failure, or the loop would never end.
    if (!WriteFile(handle, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      throw EInOutError(LastErrorText("cannot write " + FPath));
    }
    // Advances by what was written, not by what was asked, so a short write resumes at the right
    // byte.
    done += put;
  }
}

int CheckStandardOutput() noexcept {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // A null handle means the process has no standard output, and GetStdHandle sets no error for it,
  // hence the fixed code.
  if (handle == nullptr || GetFileType(handle) == FILE_TYPE_UNKNOWN) return 105;
  return 0;
}

int WriteConsoleBytes(std::string_view ansi) noexcept {
  return WriteOem(GetStdHandle(STD_OUTPUT_HANDLE), ansi);
}

void WriteStandardError(std::string_view ansi) noexcept {
  static_cast<void>(WriteOem(GetStdHandle(STD_ERROR_HANDLE), ansi));
}

}  // namespace tamblor
