// HeldFile-win32.cpp: a file held open with only read sharing.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "HeldFile.h"
#include "TestFiles.h"

namespace tamblor::testing {

// Writes the file, then keeps it open with read sharing alone, so that Windows refuses to open it
// for writing until the destructor closes the handle; if opening fails, FHeld stays false and
// FHolder -1.
THeldFile::THeldFile(const std::string& path) {
  WriteFileBytes(path, "held\r\n");
  const HANDLE handle = CreateFileW(FsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FHolder = reinterpret_cast<std::intptr_t>(handle);
  FHeld = true;
}

THeldFile::~THeldFile() {
  if (FHolder != -1) CloseHandle(reinterpret_cast<HANDLE>(FHolder));
}

}  // namespace tamblor::testing
