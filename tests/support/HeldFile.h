// HeldFile.h: a file no other program may open for writing while a test holds it.
// HeldFile-posix.cpp and HeldFile-win32.cpp implement it.
#pragma once

#include <cstdint>
#include <string>

namespace tamblor::testing {

/// Makes `path` a file, of content of its own choosing, that the system refuses to open for
/// writing while the object lives: on POSIX a read-only file, or for root (who may write any
/// file) a running program; on Windows a file held open without write sharing. Readers may
/// still read it.
class THeldFile {
 public:
  explicit THeldFile(const std::string& path);
  ~THeldFile();
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;
  /// False where this system lets the file be opened for writing after all.
  [[nodiscard]] bool Held() const noexcept { return FHeld; }

 private:
  bool FHeld = false;
  std::intptr_t FHolder = -1;  // the running program's pid, or the open handle
};

}  // namespace tamblor::testing
