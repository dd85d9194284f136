// OutputFile-win32.cpp: the output file on Windows, replaced by a move over it.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "Errors.h"
#include "FileHandles-win32.h"
#include "OutputFile.h"

namespace tamblor {
namespace {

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

}  // namespace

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

}  // namespace tamblor
