// TestFiles-win32.cpp: scratch folders and file times on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "Errors.h"
#include "SystemErrors.h"
#include "TestFiles.h"
#include "Utf16.h"

namespace tamblor::testing {
namespace {

// FILETIME counts 100 ns ticks since 1601-01-01 UTC.
constexpr int64_t kTicksTo1970 = 116444736000000000;

}  // namespace

TTempDir::TTempDir() {
  wchar_t wide_temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, wide_temp);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  const std::string temp = Utf16ToUtf8(std::u16string(wide_temp, wide_temp + length));
  static std::atomic<unsigned> counter{0};
  // Several test processes make folders at once: the process id and a counter keep them
  // apart, and a name already taken is skipped.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = temp + "tamblor-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(GetTickCount());
    if (CreateDirectoryW(FsPath(path).c_str(), nullptr)) {
      FPath = path + "\\";
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error(DescribeSystemError("CreateDirectory " + path, static_cast<int>(error)));
    }
  }
  throw std::runtime_error("no free name for a temporary folder");
}

// Through the wide calls, as the tool opens its files: any name, whatever the code page.
void MakeFolders(const std::string& path) {
  // Each folder from the top: one that is there already is no error.
  for (std::size_t pos = path.find_first_of("/\\"); pos != std::string::npos;
       pos = path.find_first_of("/\\", pos + 1)) {
    if (pos > 0 && path[pos - 1] != ':') CreateDirectoryW(FsPath(path.substr(0, pos)).c_str(), nullptr);
  }
  CreateDirectoryW(FsPath(path).c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(FsPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw std::runtime_error("cannot make the folder " + path);
  }
}

void SetModificationTime(const std::string& path, int64_t seconds, long nanoseconds) {
  const int64_t ticks = kTicksTo1970 + seconds * 10000000 + nanoseconds / 100;
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  // Backup semantics lets a folder be opened too.
  const HANDLE file = CreateFileW(FsPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    throw std::runtime_error(DescribeSystemError("cannot open " + path, static_cast<int>(error)));
  }
  const bool set = SetFileTime(file, nullptr, &time, &time) != 0;
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!set) throw std::runtime_error(DescribeSystemError("SetFileTime " + path, static_cast<int>(error)));
}

int64_t ModificationSeconds(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(FsPath(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    throw std::runtime_error(DescribeSystemError("cannot read the time of " + path, static_cast<int>(error)));
  }
  const uint64_t ticks =
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  return (static_cast<int64_t>(ticks) - kTicksTo1970) / 10000000;
}

// Named pipes live outside the folders of the file system.
bool MakeFifo(const std::string& /*path*/) { return false; }

void KnockOnFifo(const std::string& /*path*/) {}

bool MarkHiddenAndSystem(const std::string& path) {
  return SetFileAttributesW(FsPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) != 0;
}

bool IsHiddenAndSystem(const std::string& path) {
  constexpr DWORD kBoth = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = GetFileAttributesW(FsPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBoth) == kBoth;
}

}  // namespace tamblor::testing
