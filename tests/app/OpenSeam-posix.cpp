// The tool's test build whose file opens pass through this seam (linked with --wrap=open), so
// that a test meets a data file changed at the moment of its open, on every run, never by the
// luck of a race. TAMBLOR_TEST_AT_OPEN="ACTION:SUFFIX" acts at the first open of a path that
// ends in SUFFIX: "fifo" puts a FIFO in the file's place just before the open (the look at the
// path saw the file), "cut" cuts the file to half its size just after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int __real_open(const char* path, int flags, ...);

namespace {

// The run opens files on two threads at once: the first open that matches acts, alone.
std::atomic<bool> gActed = false;

// The action due at the open of `path`, or none.
std::string_view DueAction(std::string_view path) {
  const char* setting = std::getenv("TAMBLOR_TEST_AT_OPEN");
  if (setting == nullptr || gActed.load()) return {};
  const std::string_view text = setting;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view suffix = text.substr(colon + 1);
  if (path.size() < suffix.size() || path.substr(path.size() - suffix.size()) != suffix) return {};
  if (gActed.exchange(true)) return {};
  return text.substr(0, colon);
}

}  // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const std::string_view action = DueAction(path);
  if (action == "fifo") {
    const std::string fifo = std::string(path) + ".fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0 || std::rename(fifo.c_str(), path) != 0) std::abort();
  }
  const int descriptor = __real_open(path, flags, mode);
  if (action == "cut") {
    struct stat info {};
    if (stat(path, &info) != 0 || truncate(path, info.st_size / 2) != 0) std::abort();
  }
  return descriptor;
}
