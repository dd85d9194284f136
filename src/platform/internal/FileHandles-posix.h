// FileHandles-posix.h: what the POSIX file and output-file code share; private to the layer.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "Files.h"

namespace tamblor {

/// A file descriptor that closes itself.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) noexcept : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  [[nodiscard]] int Get() const noexcept { return FFd; }
  [[nodiscard]] int Release() noexcept { return std::exchange(FFd, -1); }

 private:
  int FFd;
};

inline TFileIdentity IdentityOf(const struct stat& info) noexcept {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace tamblor
