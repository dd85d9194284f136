// Console-posix.cpp: the command line and the standard streams on POSIX systems, whose
// console reads UTF-8.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "CodePages.h"
#include "Console.h"

namespace tamblor {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// A terminal window here outlives the run.
TConsoleFacts ReadConsoleFacts() noexcept { return {}; }

void WaitForKey() noexcept {}

void StartPlatform() noexcept {
  // Both would end the process in the middle of a write; ignored, the write fails with EPIPE or
  // EFBIG, and the save removes its new file and keeps the old one.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int CheckStandardOutput() noexcept {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0) return errno == EBADF ? EBADF : kNotOpenForOutput;
  return 0;
}

int WriteConsoleBytes(std::string_view ansi) noexcept {
  try {
    const std::string utf8 = AnsiToUtf8(ansi);
    size_t done = 0;
    while (done < utf8.size()) {
      const ssize_t put = write(STDOUT_FILENO, utf8.data() + done, utf8.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<size_t>(put);
    }
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

void WriteStandardError(std::string_view ansi) noexcept {
  try {
    WriteNativeStandardError(AnsiToUtf8(ansi));
  } catch (...) {
  }
}

std::string AnsiToNative(std::string_view ansi) { return AnsiToUtf8(ansi); }

void WriteNativeStandardError(std::string_view native) noexcept {
  while (!native.empty()) {
    const ssize_t put = write(STDERR_FILENO, native.data(), native.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    native.remove_prefix(static_cast<size_t>(put));
  }
}

}  // namespace tamblor
