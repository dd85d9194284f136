// TestFiles-posix.cpp: scratch folders and file times on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "TestFiles.h"

namespace tamblor::testing {

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tamblor-test-XXXXXX").string();
  // mkdtemp fills in the six X's inside the buffer itself, so the pattern must be a writable
  // string, and afterwards it holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  FPath = pattern + "/";
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

void SetModificationTime(const std::string& path, int64_t seconds, long nanoseconds) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanoseconds;
  // utimensat takes the access time first and the modification time second; both get the same
  // value. The nanoseconds must lie within 0 to 999999999, or the call fails and this throws.
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat " + path + ": " + std::strerror(errno));
  }
}

int64_t ModificationSeconds(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("stat " + path + ": " + std::strerror(errno));
  return static_cast<int64_t>(info.st_mtim.tv_sec);
}

// Also false when the path already exists or its folder is missing.
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

void KnockOnFifo(const std::string& path) {
  // Without O_NONBLOCK this open would wait for a reader; with it the call fails at once when
  // there is none.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

// A dot file is hidden by its name, and nothing is a system file.
bool MarkHiddenAndSystem(const std::string& /*path*/) { return false; }

bool IsHiddenAndSystem(const std::string& /*path*/) { return false; }

}  // namespace tamblor::testing
