// FileHandles-win32.h: what the Windows file and output-file code share; private to the layer.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Errors.h"
#include "Files.h"
#include "SystemErrors.h"
#include "WideText-win32.h"

namespace tamblor {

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

// The code is read first: building the text allocates, and that may change it.
inline std::string LastErrorText(std::string_view what, const std::string& path) {
  const DWORD error = GetLastError();
  return DescribeSystemError(std::string(what) + path, static_cast<int>(error));
}

inline std::optional<TFileIdentity> IdentityOf(HANDLE file) noexcept {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return TFileIdentity{info.dwVolumeSerialNumber,
                       (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace tamblor
