// OutputFile-win32.cpp: the output file on Windows, replaced by a move over it.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <optional>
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
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length);
    length = GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= final_path.size()) throw EInOutError(LastErrorText("cannot create ", path));
  final_path.resize(length);
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
  if (final_path.starts_with(kLongUncPrefix))
    return "\\\\" + Utf8Text(final_path.substr(kLongUncPrefix.size()));
  if (final_path.starts_with(kLongPrefix)) return Utf8Text(final_path.substr(kLongPrefix.size()));
  return Utf8Text(final_path);
}

/// What the save keeps of the file it replaces: the attributes a user sets (the read-only one
/// cannot be set on a file opened for writing), and the access list where the file system has
/// one and lets it be read. ReplaceFile would keep both, but where its last step fails without
/// a backup file it leaves the path with no file at all, and wine's keeps neither; so the new
/// file gets them before the plain move over the old one.
class TKeptTraits {
 public:
  explicit TKeptTraits(HANDLE old_file) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(old_file, &info)) FAttributes = info.dwFileAttributes & kKept;
    PACL access = nullptr;
    if (GetSecurityInfo(old_file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                        nullptr, &FDescriptor) != ERROR_SUCCESS) {
      FDescriptor = nullptr;
      return;
    }
    FAccess = access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A list that inherits nothing from the folder must not start to in the new file.
    if (GetSecurityDescriptorControl(FDescriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0)
      FProtected = true;
  }
  ~TKeptTraits() {
    if (FDescriptor != nullptr) LocalFree(FDescriptor);
  }
  TKeptTraits(const TKeptTraits&) = delete;
  TKeptTraits& operator=(const TKeptTraits&) = delete;

  /// Gives the open new file the old one's access list, where the system allows it: a file
  /// system without lists, or a list this user may not set, leaves the folder's default.
  void ApplyAccess(HANDLE new_file) const noexcept {
    if (FDescriptor == nullptr) return;
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (FProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    static_cast<void>(SetSecurityInfo(new_file, SE_FILE_OBJECT, which, nullptr, nullptr, FAccess, nullptr));
  }
  /// Gives the closed new file at `path` the old one's attributes. False when the system refuses.
  [[nodiscard]] bool ApplyAttributes(const std::string& path) const noexcept {
    return SetFileAttributesW(WideText(path).c_str(),
                              FAttributes != 0 ? FAttributes : FILE_ATTRIBUTE_NORMAL) != 0;
  }

 private:
  static constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  DWORD FAttributes = 0;
  PSECURITY_DESCRIPTOR FDescriptor = nullptr;
  PACL FAccess = nullptr;  // inside FDescriptor
  bool FProtected = false;
};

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
      FHandle = CreateFileW(WideText(FPath).c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (FHandle != INVALID_HANDLE_VALUE) return;
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    const std::string reason = LastErrorText("cannot create a file beside ", FMessagePath);
    FPath.clear();
    throw EInOutError(reason);
  }
  ~TNewFile() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    if (!FPath.empty()) DeleteFileW(WideText(FPath).c_str());
  }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  [[nodiscard]] HANDLE Get() const noexcept { return FHandle; }

  /// Flushes the file to disk, gives it what `kept` holds of the old file, closes it and
  /// `old_file`, and moves it over `target`. Throws EInOutError; the old file is then whole
  /// and this one is removed.
  void Commit(const std::string& target, THandle& old_file, const TKeptTraits& kept) {
    if (!FlushFileBuffers(FHandle)) Fail();
    kept.ApplyAccess(FHandle);
    if (!CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE))) Fail();
    if (!kept.ApplyAttributes(FPath)) Fail();
    // The old file is held without sharing to the last moment: it cannot be moved over while open.
    CloseHandle(old_file.Release());
    if (!MoveFileExW(WideText(FPath).c_str(), WideText(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      Fail();
    FPath.clear();
  }

 private:
  [[noreturn]] void Fail() const { throw EInOutError(LastErrorText("cannot write ", FMessagePath)); }

  std::string FMessagePath;
  std::string FPath;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

/// The file the opening created, removed again (by its handle, so never another file of that
/// name) unless the opening keeps it.
class TCreatedFile {
 public:
  explicit TCreatedFile(HANDLE file) noexcept : FFile(file) {}
  ~TCreatedFile() {
    if (FFile == INVALID_HANDLE_VALUE) return;
    FILE_DISPOSITION_INFO remove{TRUE};
    static_cast<void>(SetFileInformationByHandle(FFile, FileDispositionInfo, &remove, sizeof remove));
  }
  TCreatedFile(const TCreatedFile&) = delete;
  TCreatedFile& operator=(const TCreatedFile&) = delete;
  void Keep() noexcept { FFile = INVALID_HANDLE_VALUE; }

 private:
  HANDLE FFile;
};

}  // namespace

TOutputFile::TOutputFile(const std::string& path, const TOutputPlaceCheck& check) : FPath(path) {
  const TOutputPlaceCheck ask = [&](const std::string& place, const std::optional<TFileIdentity>& file) {
    if (check) check(place, file);
  };
  // Another program may remove the file between the two opens: then the path is opened again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ask(path, std::nullopt);
    // CREATE_NEW first, so that this run knows a file it made; then OPEN_EXISTING, not
    // CREATE_ALWAYS: an existing file keeps its content until the save. No sharing: another
    // run on the same output is refused here rather than mixed in.
    const std::wstring wide_path = WideText(path);
    HANDLE handle = CreateFileW(wide_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool created = handle != INVALID_HANDLE_VALUE;
    if (!created) {
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw EInOutError(LastErrorText("cannot create ", path));
      }
      handle = CreateFileW(wide_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) continue;
    }
    THandle file(handle);
    if (!file.Valid()) throw EInOutError(LastErrorText("cannot create ", path));
    FRegular = GetFileType(file.Get()) == FILE_TYPE_DISK;
    TCreatedFile made(created && FRegular ? file.Get() : INVALID_HANDLE_VALUE);
    if (FRegular) {
      FIdentity = IdentityOf(file.Get());
      if (!FIdentity) throw EInOutError(LastErrorText("cannot create ", path));
      FTarget = FinalPath(file.Get(), path);
    }
    if (!created) {
      // Asked before anything is made beside it: a game file's folder gets no probe.
      ask(path, FIdentity);
      if (FRegular && FTarget != path) ask(FTarget, FIdentity);
    }
    if (FRegular) {
      // The folder must take the new file the save moves over the old one.
      const TNewFile probe(FTarget, path);
    }
    made.Keep();
    FHandle = reinterpret_cast<intptr_t>(file.Release());
    return;
  }
  throw EInOutError("cannot create " + path + ": it keeps changing while it is opened");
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
  const TKeptTraits kept(output.Get());
  TNewFile replacement(FTarget, FPath);
  WriteAll(replacement.Get(), bytes, FPath);
  replacement.Commit(FTarget, output, kept);
}

}  // namespace tamblor
