// HeldFile-posix.cpp: a read-only file, or a running program for root.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "HeldFile.h"
#include "TestFiles.h"

extern char** environ;

namespace tamblor::testing {
namespace {

bool CanOpenForWriting(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

THeldFile::THeldFile(const std::string& path) {
  if (geteuid() != 0) {
    WriteFileBytes(path, "held\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    FHeld = !CanOpenForWriting(path);
    return;
  }
  // Root may open any file for writing, but never a program that is running.
  std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  FHolder = pid;
  // The program may still be starting; it holds the file once it runs.
  for (int i = 0; i < 200 && CanOpenForWriting(path); ++i) usleep(10'000);
  FHeld = !CanOpenForWriting(path);
}

THeldFile::~THeldFile() {
  if (FHolder > 0) {
    kill(static_cast<pid_t>(FHolder), SIGKILL);
    waitpid(static_cast<pid_t>(FHolder), nullptr, 0);
  }
}

}  // namespace tamblor::testing
