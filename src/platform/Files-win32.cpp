// Files-win32.cpp: files and folders on Windows, the game's home: the file system matches
// names without regard to case and lists folders in its own order, and file times are
// FILETIMEs.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "Errors.h"
#include "FileHandles-win32.h"
#include "FileTime.h"
#include "Files.h"

namespace tamblor {
namespace {

/// A folder search that closes itself.
class TFindHandle {
 public:
  TFindHandle(const std::string& pattern, WIN32_FIND_DATAW& data)
      : FHandle(FindFirstFileW(WideText(pattern).c_str(), &data)) {}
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

// The system's words for the error and its number, as every Windows failure reads.
EInOutError InOutError(std::string_view what, const std::string& path, DWORD error) {
  return EInOutError(DescribeSystemError(std::string(what) + path, static_cast<int>(error)),
                     static_cast<int>(error));
}

// EInOutError with the text and the code of the last error, read first: building the text
// allocates, and that may change it.
EInOutError LastInOutError(std::string_view what, const std::string& path) {
  const DWORD error = GetLastError();
  return InOutError(what, path, error);
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(WideText(path).c_str()); }

}  // namespace

char PathSeparator() noexcept { return '\\'; }

bool NamesDifferInCase() noexcept { return false; }

std::string RunningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return Utf8Text(path);
}

bool EntryExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

double LocalFileTimeDays(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WideText(path).c_str(), GetFileExInfoStandard, &data)) {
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

std::vector<std::string> ListFolder(const std::string& folder, std::string_view extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  const TFindHandle find(folder + "*", data);
  if (!find.Valid()) {
    const DWORD error = GetLastError();
    // Only a root folder lacks "." and "..": an empty one has nothing to find.
    if (error == ERROR_FILE_NOT_FOUND && FolderExists(folder)) return names;
    throw InOutError("cannot list ", folder, error);
  }
  do {
    const std::wstring_view wide_name = data.cFileName;
    if (wide_name == L"." || wide_name == L"..") continue;
    std::string name = Utf8Text(wide_name);
    if (HasExtension(name, extension)) names.push_back(std::move(name));
  } while (FindNextFileW(find.Get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) throw LastInOutError("cannot list ", folder);
  return names;
}

bool IsSystemShortage(int system_error) noexcept {
  switch (static_cast<DWORD>(system_error)) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return true;
    default:
      return false;
  }
}

bool IsOutOfDescriptors(int system_error) noexcept {
  return static_cast<DWORD>(system_error) == ERROR_TOO_MANY_OPEN_FILES;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters writers) : FPath(path) {
  // Refusing writers: a loose file that someone is writing is an error, not half a file.
  const DWORD sharing =
      writers == TWriters::Refused ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  THandle file(CreateFileW(WideText(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw LastInOutError("cannot open ", path);
  // A name such as NUL or COM1 opens a device, and a pipe never reads like a file.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw EInOutError("not a regular file: " + path);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) throw LastInOutError("cannot read ", path);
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
      throw LastInOutError("cannot read ", FPath);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  // Asking for no access opens even a file that another process holds without sharing.
  const THandle file(CreateFileW(WideText(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return std::nullopt;
  return IdentityOf(file.Get());
}

}  // namespace tamblor
