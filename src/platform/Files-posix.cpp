// Files-posix.cpp: files and folders on POSIX systems, made to give the results the tool gets
// on Windows: NTFS listing order, FILETIME-based day counts. (Names are matched as Windows
// matches them by the search, which sees every spelling.)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "FileHandles-posix.h"
#include "FileTime.h"
#include "Files.h"
#include "SimpleUpperCase.h"
#include "SystemErrors.h"
#include "Utf16.h"

namespace tamblor {
namespace {

/// An open folder listing that closes itself.
class TFolderListing {
 public:
  explicit TFolderListing(const std::string& folder) noexcept
      : FDir(opendir(folder.c_str())), FError(FDir == nullptr ? errno : 0) {}
  ~TFolderListing() {
    if (FDir != nullptr) closedir(FDir);
  }
  TFolderListing(const TFolderListing&) = delete;
  TFolderListing& operator=(const TFolderListing&) = delete;

  /// All names but "." and "..": what could be read before an error ends the listing.
  [[nodiscard]] std::vector<std::string> Names() {
    std::vector<std::string> names;
    if (FDir == nullptr) return names;
    while (true) {
      errno = 0;
      const dirent* entry = readdir(FDir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    FError = errno;
    return names;
  }
  /// The errno that failed the open or ended Names() early; 0 when it listed the whole folder.
  [[nodiscard]] int Error() const noexcept { return FError; }

 private:
  DIR* FDir;
  int FError = 0;
};

// One UTF-16 unit of a name as NTFS compares it: upper-cased by the simple mapping.
char16_t NtfsUpperCase(char16_t unit) noexcept {
  if (unit < 0x80) return unit >= 'a' && unit <= 'z' ? static_cast<char16_t>(unit - 0x20) : unit;
  const auto* end = kSimpleUpperCase.end();
  const auto* found = std::lower_bound(kSimpleUpperCase.begin(), end, unit,
                                       [](const TUpperCasePair& pair, char16_t u) { return pair.FCode < u; });
  return found != end && found->FCode == unit ? found->FUpper : unit;
}

// The UTF-16 units NTFS would keep for a name, upper-cased, one at a time (a sort compares
// names often: nothing is allocated); each byte that is not UTF-8 as U+DC00 + byte, where no
// character of a UTF-8 name lands but a lone surrogate.
class TNtfsUnits {
 public:
  explicit TNtfsUnits(std::string_view name) noexcept : FName(name) {}
  /// The next unit; false at the end.
  [[nodiscard]] bool Next(char16_t& unit) noexcept {
    if (FLow != 0) {
      unit = std::exchange(FLow, char16_t{0});
      return true;
    }
    if (FPos == FName.size()) return false;
    if (const auto byte = static_cast<unsigned char>(FName[FPos]); byte < 0x80) {
      ++FPos;
      unit = NtfsUpperCase(byte);
      return true;
    }
    const size_t start = FPos;
    const std::optional<char32_t> code = DecodeUtf8At(FName, FPos, TSurrogates::Refused);
    if (!code) {
      unit = static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(FName[start]));
    } else if (*code < 0x10000) {
      unit = NtfsUpperCase(static_cast<char16_t>(*code));
    } else {
      unit = static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10));
      FLow = static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
    }
    return true;
  }

 private:
  std::string_view FName;
  size_t FPos = 0;
  char16_t FLow = 0;  // the second half of a pair, still to come
};

// NTFS keeps a folder's names ordered by their UTF-16 units after upper-casing; ties (names
// differing only in case cannot coexist there) fall back to the raw bytes so that the order is
// total here.
bool NtfsOrder(const std::string& a, const std::string& b) {
  TNtfsUnits x(a);
  TNtfsUnits y(b);
  while (true) {
    char16_t from_a = 0;
    char16_t from_b = 0;
    const bool more_a = x.Next(from_a);
    const bool more_b = y.Next(from_b);
    if (!more_a || !more_b) {
      if (more_a != more_b) return more_b;
      return a < b;
    }
    if (from_a != from_b) return from_a < from_b;
  }
}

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

char PathSeparator() noexcept { return '/'; }

bool NamesDifferInCase() noexcept { return true; }

std::string RunningProgramPath() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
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

std::vector<std::string> ListFolder(const std::string& folder, std::string_view extension) {
  std::vector<std::string> names;
  TFolderListing listing(folder);
  for (std::string& name : listing.Names()) {
    if (HasExtension(name, extension)) names.push_back(std::move(name));
  }
  if (const int error = listing.Error(); error != 0) {
    throw EInOutError(DescribeSystemError("cannot list " + folder, error), error);
  }
  std::sort(names.begin(), names.end(), NtfsOrder);
  return names;
}

bool IsSystemShortage(int system_error) noexcept {
  switch (system_error) {
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case EAGAIN:  // also a file another program holds a mandatory lock on
    case EIO:
      return true;
    default:
      return false;
  }
}

bool IsOutOfDescriptors(int system_error) noexcept {
  return system_error == EMFILE || system_error == ENFILE;
}

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters /*writers: POSIX cannot refuse them*/)
    : FPath(path) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one; what is opened is checked
  // before anything is read, and reads of a regular file never block on it.
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) {
    const int error = errno;
    throw EInOutError(DescribeSystemError("cannot open " + path, error), error);
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) {
    const int error = errno;
    throw EInOutError(DescribeSystemError("cannot read " + path, error), error);
  }
  if (!S_ISREG(info.st_mode) || info.st_size < 0) throw EInOutError("not a regular file: " + path);
  FSize = static_cast<uint64_t>(info.st_size);
  FHandle = file.Release();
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
      const int error = errno;
      if (error == EINTR) continue;
      throw EInOutError(DescribeSystemError("cannot read " + FPath, error), error);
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

}  // namespace tamblor
