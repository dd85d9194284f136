// Platform-posix.cpp: the platform layer on POSIX systems, made to give the results the tool
// gets on Windows: case-insensitive names, NTFS listing order, FILETIME-based day counts.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "FileTime.h"
#include "Platform.h"

namespace tamblor {
namespace {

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

/// An open folder listing that closes itself.
class TFolderListing {
 public:
  explicit TFolderListing(const std::string& folder) noexcept : FDir(opendir(folder.c_str())) {}
  ~TFolderListing() {
    if (FDir != nullptr) closedir(FDir);
  }
  TFolderListing(const TFolderListing&) = delete;
  TFolderListing& operator=(const TFolderListing&) = delete;

  /// All names but "." and "..": what could be read before an error ends the listing.
  [[nodiscard]] std::vector<std::string> Names() {
    std::vector<std::string> names;
    if (FDir == nullptr) return names;
    while (const dirent* entry = readdir(FDir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
  }

 private:
  DIR* FDir;
};

char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// NTFS keeps a folder's names ordered by their upper-cased form; ties (names differing only in
// case cannot coexist there) fall back to the raw bytes so that the order is total here.
bool NtfsOrder(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The name of the entry of `folder` that Windows would open for `component`.
std::string ResolveComponent(const std::string& folder, const std::string& component) {
  if (component.empty() || EntryExists(folder + component)) return component;
  std::vector<std::string> names = TFolderListing(folder).Names();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (AsciiSameText(name, component)) return name;
  }
  return component;
}

TFileIdentity IdentityOf(const struct stat& info) noexcept {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Writes all of `bytes` at the descriptor's position; throws EInOutError naming `path`.
void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(DescribeSystemError("cannot write " + path, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

// `path` with every link resolved, where it still leads to the file `identity`: the file a
// rename must replace to keep a link a link. None when it leads elsewhere now.
std::optional<std::string> ResolvedPath(const std::string& path, const TFileIdentity& identity) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) throw EInOutError(DescribeSystemError("cannot create " + path, errno));
  std::string target = resolved;
  free(resolved);
  if (FileIdentity(target) != identity) return std::nullopt;
  return target;
}

/// A new file beside `target`, created exclusively under a unique name (so never through a
/// planted link), removed again unless it is committed.
class TNewFile {
 public:
  TNewFile(const std::string& target, const std::string& path_for_messages)
      : FMessagePath(path_for_messages) {
    FPath = target.substr(0, target.rfind('/') + 1) + ".tamblor-XXXXXX";
    FFd = mkostemp(FPath.data(), O_CLOEXEC);
    if (FFd < 0) throw EInOutError(DescribeSystemError("cannot create a file beside " + FMessagePath, errno));
  }
  ~TNewFile() {
    if (FFd >= 0) close(FFd);
    if (!FPath.empty()) unlink(FPath.c_str());
  }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  [[nodiscard]] int Get() const noexcept { return FFd; }

  /// Flushes the file to disk, closes it and renames it over `target`. Throws EInOutError.
  /// The folder is not flushed: after a crash the rename may be lost, but the path then holds
  /// the old file, whole.
  void Commit(const std::string& target) {
    // A write the system only reports when the data reach the disk (NFS, quotas) fails here.
    if (fsync(FFd) != 0) Fail();
    const int fd = std::exchange(FFd, -1);
    if (close(fd) != 0) Fail();
    if (rename(FPath.c_str(), target.c_str()) != 0) Fail();
    FPath.clear();
  }

 private:
  [[noreturn]] void Fail() const {
    throw EInOutError(DescribeSystemError("cannot write " + FMessagePath, errno));
  }

  std::string FMessagePath;
  std::string FPath;
  int FFd = -1;
};

int64_t LocalOffsetSeconds() {
  // One offset for all files, the one in force now, as the conversion to local time on
  // Windows does; it never changes the order of two files.
  static const int64_t offset = [] {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return static_cast<int64_t>(local.tm_gmtoff);
  }();
  return offset;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

char PathSeparator() noexcept { return '/'; }

std::string JoinDataPath(const std::string& folder, std::string_view relative) {
  std::string path = folder;
  size_t start = 0;
  while (true) {
    const size_t end = relative.find('\\', start);
    const std::string component(relative.substr(start, end == std::string_view::npos ? end : end - start));
    path += ResolveComponent(path, component);
    if (end == std::string_view::npos) break;
    path += '/';
    start = end + 1;
  }
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

double LocalFileTimeDays(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    throw EOSError(DescribeSystemError("cannot read the time of " + path, errno));
  }
  const std::optional<int64_t> ticks =
      UnixTimeToTicks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec, LocalOffsetSeconds());
  if (!ticks) throw EOSError("cannot read the time of " + path + ": out of range");
  return TicksToDays(*ticks);
}

std::vector<std::string> ListFolder(const std::string& folder, std::string_view mask) {
  std::vector<std::string> names;
  for (std::string& name : TFolderListing(folder).Names()) {
    if (MatchesFileMask(name, mask)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), NtfsOrder);
  return names;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters /*writers: POSIX cannot refuse them*/)
    : FPath(path) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one; what is opened is checked
  // before anything is read, and reads of a regular file never block on it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EInOutError(DescribeSystemError("cannot open " + path, errno));
  FHandle = fd;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    throw EInOutError(DescribeSystemError("cannot read " + path, error));
  }
  if (!S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    throw EInOutError("not a regular file: " + path);
  }
  FSize = static_cast<uint64_t>(info.st_size);
}

TReadOnlyFile::~TReadOnlyFile() { close(static_cast<int>(FHandle)); }

std::size_t TReadOnlyFile::ReadAt(uint64_t offset, char* out, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    constexpr auto kLastOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > kLastOffset || done > kLastOffset - offset) break;  // past the end of any file
    const uint64_t at = offset + done;
    const ssize_t got = pread(static_cast<int>(FHandle), out + done, length - done, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(DescribeSystemError("cannot read " + FPath, errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

TOutputFile::TOutputFile(const std::string& path) : FPath(path) {
  // Another run may rename its file over this one between the open and the resolving of the
  // path: then the newer file is opened again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Write access proves the file may be changed: a file its owner made read-only is not
    // replaced behind its back through the folder's rights. Never O_TRUNC: an existing file
    // keeps its content until the save.
    TFileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.Get() < 0) throw EInOutError(DescribeSystemError("cannot create " + path, errno));
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) throw EInOutError(DescribeSystemError("cannot create " + path, errno));
    FIdentity = IdentityOf(info);
    FRegular = S_ISREG(info.st_mode);
    if (FRegular) {
      std::optional<std::string> target = ResolvedPath(path, *FIdentity);
      if (!target) continue;
      FTarget = std::move(*target);
      // The folder must take the new file the save renames over the old one.
      const TNewFile probe(FTarget, path);
    }
    FHandle = file.Release();
    return;
  }
  throw EInOutError("cannot create " + path + ": it keeps changing while it is opened");
}

TOutputFile::~TOutputFile() {
  if (FHandle >= 0) close(static_cast<int>(FHandle));
}

void TOutputFile::ReplaceContent(std::string_view bytes) {
  TFileDescriptor output(static_cast<int>(std::exchange(FHandle, -1)));
  if (!FRegular) {
    // A device or a pipe: it has no content to keep, nothing to rename, and may not be cut.
    WriteAll(output.Get(), bytes, FPath);
    if (close(output.Release()) != 0) throw EInOutError(DescribeSystemError("cannot write " + FPath, errno));
    return;
  }
  struct stat old_file {};
  if (fstat(output.Get(), &old_file) != 0) {
    throw EInOutError(DescribeSystemError("cannot write " + FPath, errno));
  }
  TNewFile replacement(FTarget, FPath);
  // The owner is kept where the system allows it (as root, say); first, as a change of owner
  // clears the set-user and set-group bits.
  struct stat new_file {};
  if (fstat(replacement.Get(), &new_file) == 0 &&
      (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid)) {
    static_cast<void>(fchown(replacement.Get(), old_file.st_uid, old_file.st_gid));
  }
  if (fchmod(replacement.Get(), old_file.st_mode & 07777) != 0) {
    throw EInOutError(DescribeSystemError("cannot write " + FPath, errno));
  }
  WriteAll(replacement.Get(), bytes, FPath);
  replacement.Commit(FTarget);
}

char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept {
  // Reserved without access, so that it counts against no commit limit; the slack finds an
  // aligned start.
  void* reserved =
      mmap(nullptr, size + alignment, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(reserved);
  return static_cast<char*>(reserved) + ((alignment - address % alignment) % alignment);
}

bool CommitAddressSpace(char* start, std::size_t size) noexcept {
  if (mprotect(start, size, PROT_READ | PROT_WRITE) != 0) return false;
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory is as usable, just touched page by page.
  madvise(start, size, MADV_HUGEPAGE);
#endif
  return true;
}

struct TSideThreadStart {
  static void* Run(void* thread) {
    const auto* side = static_cast<const TSideThread*>(thread);
    side->FWork(side->FContext);
    return nullptr;
  }
};

TSideThread::TSideThread(TWork work, void* context) noexcept : FWork(work), FContext(context) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  bool away = false;
#ifdef __linux__
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
    const int current = sched_getcpu();
    if (current >= 0 && current < CPU_SETSIZE && CPU_ISSET(current, &cpus)) {
      CPU_CLR(current, &cpus);
      away = pthread_attr_setaffinity_np(&attributes, sizeof cpus, &cpus) == 0;
    }
  }
#endif
  pthread_t thread;
  int result = pthread_create(&thread, &attributes, TSideThreadStart::Run, this);
  // CPUs taken away meanwhile can make the affinity invalid; the thread is worth more.
  if (result != 0 && away) result = pthread_create(&thread, nullptr, TSideThreadStart::Run, this);
  pthread_attr_destroy(&attributes);
  if (result != 0) return;
  static_assert(sizeof(pthread_t) <= sizeof FHandle);
  std::memcpy(&FHandle, &thread, sizeof thread);
  FStarted = true;
}

TSideThread::~TSideThread() { Join(); }

void TSideThread::Join() noexcept {
  if (!FStarted || FJoined) return;
  pthread_t thread;
  std::memcpy(&thread, &FHandle, sizeof thread);
  pthread_join(thread, nullptr);
  FJoined = true;
}

namespace {

#ifdef __linux__
// The CPUs' worth of time that the quota of the control group at `group` (a path below the
// cgroup v2 mount) and of every group above it allows; none where none is set or readable.
std::optional<unsigned> CpuQuota(std::string group) {
  std::optional<unsigned> least;
  for (;;) {
    std::ifstream limits("/sys/fs/cgroup" + group + "/cpu.max");
    std::string quota;
    uint64_t period = 0;
    if (limits >> quota >> period && quota != "max" && period > 0) {
      uint64_t allowed = 0;
      const auto [end, error] = std::from_chars(quota.data(), quota.data() + quota.size(), allowed);
      if (error == std::errc() && end == quota.data() + quota.size()) {
        const auto cpus = static_cast<unsigned>(std::max<uint64_t>(1, (allowed + period - 1) / period));
        least = least ? std::min(*least, cpus) : cpus;
      }
    }
    if (group.empty() || group == "/") return least;
    group.erase(group.find_last_of('/'));
  }
}
#endif

}  // namespace

unsigned UsableCpuCount() noexcept {
  unsigned cpus = 1;
#ifdef __linux__
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&mask)));
  try {
    // The unified hierarchy's line reads "0::/path".
    std::ifstream membership("/proc/self/cgroup");
    for (std::string line; std::getline(membership, line);) {
      if (line.rfind("0::", 0) != 0) continue;
      if (const std::optional<unsigned> quota = CpuQuota(line.substr(3))) cpus = std::min(cpus, *quota);
    }
  } catch (...) {
    // No quota can be read: the mask alone.
  }
#else
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 1) cpus = static_cast<unsigned>(online);
#endif
  return cpus;
}

void StartPlatform() noexcept { signal(SIGPIPE, SIG_IGN); }

int CheckStandardOutput() noexcept {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0) return errno == EBADF ? EBADF : 105;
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
