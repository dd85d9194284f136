// OutputFile-posix.cpp: the output file on POSIX systems, replaced by rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Errors.h"
#include "FileHandles-posix.h"
#include "Files.h"
#include "OutputFile.h"
#include "SystemErrors.h"

namespace tamblor {
namespace {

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

constexpr int kMaxLinks = 40;  // as Linux follows at most, before ELOOP

std::optional<TFileIdentity> LinkIdentity(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

// The name a rename must replace to write the file `path` leads to: `path` with the links of its
// last name followed (links above it are no matter to a rename). Kept relative where `path` is,
// so that it works where the absolute path would pass PATH_MAX. `visit` sees every name on the
// way, `path` first.
std::string LastNameTarget(std::string path, const std::string& path_for_messages,
                           const std::function<void(const std::string&)>& visit) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    visit(path);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t length = 0;
    // The link may grow between the two calls.
    while ((length = readlink(path.c_str(), link.data(), link.size())) >= static_cast<ssize_t>(link.size())) {
      link.resize(link.size() * 2);
    }
    if (length < 0) throw EInOutError(DescribeSystemError("cannot create " + path_for_messages, errno));
    link.resize(static_cast<size_t>(length));
    path = link.starts_with('/') ? link : path.substr(0, path.rfind('/') + 1) + link;
  }
  throw EInOutError(DescribeSystemError("cannot create " + path_for_messages, ELOOP));
}

/// The file the opening created, removed again unless the opening keeps it: only while its
/// name still leads to the open file, so that a file another program put there stays.
class TCreatedFile {
 public:
  TCreatedFile(std::string path, int fd) noexcept : FPath(std::move(path)), FFd(fd) {}
  ~TCreatedFile() {
    if (FPath.empty()) return;
    struct stat info {};
    if (fstat(FFd, &info) == 0 && LinkIdentity(FPath) == IdentityOf(info)) unlink(FPath.c_str());
  }
  TCreatedFile(const TCreatedFile&) = delete;
  TCreatedFile& operator=(const TCreatedFile&) = delete;
  void Keep() noexcept { FPath.clear(); }

 private:
  std::string FPath;  // empty: nothing to remove
  int FFd;
};

// Opens `path` for writing without cutting it, creating it (O_EXCL, so that this run knows the
// file is its own) where there is none: at the path, or at the target of a link to nothing.
// Gives the descriptor, or -1 with errno set (EEXIST: a file appeared meanwhile); `created` is
// the name of a file it made.
int OpenOrCreate(const std::string& path, const TOutputPlaceCheck& check, std::string& created) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    created = path;
    return fd;
  }
  if (errno != EEXIST) return -1;
  fd = open(path.c_str(), kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // A link to no file (or a file removed meanwhile): the target is made, where it may be.
  const std::string target =
      LastNameTarget(path, path, [&](const std::string& place) { check(place, std::nullopt); });
  fd = open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) created = target;
  return fd;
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

}  // namespace

TOutputFile::TOutputFile(const std::string& path, const TOutputPlaceCheck& check) : FPath(path) {
  const TOutputPlaceCheck ask = [&](const std::string& place, const std::optional<TFileIdentity>& file) {
    if (check) check(place, file);
  };
  // Another run may rename its file over this one between the open and the following of its
  // links, or remove it between the two opens: then the path is opened again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ask(path, std::nullopt);
    // Write access proves the file may be changed: a file its owner made read-only is not
    // replaced behind its back through the folder's rights. Never O_TRUNC: an existing file
    // keeps its content until the save.
    std::string created;
    TFileDescriptor file(OpenOrCreate(path, ask, created));
    if (file.Get() < 0) {
      if (errno == EEXIST) continue;
      throw EInOutError(DescribeSystemError("cannot create " + path, errno));
    }
    TCreatedFile made(created, file.Get());
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) throw EInOutError(DescribeSystemError("cannot create " + path, errno));
    FIdentity = IdentityOf(info);
    FRegular = S_ISREG(info.st_mode);
    if (!created.empty()) {
      FTarget = created;
    } else if (FRegular) {
      // Asked before anything is made beside it: a game file's folder gets no probe.
      FTarget = LastNameTarget(path, path, [&](const std::string& place) { ask(place, FIdentity); });
      if (LinkIdentity(FTarget) != FIdentity) continue;
    } else {
      ask(path, FIdentity);
    }
    if (FRegular) {
      // The folder must take the new file the save renames over the old one.
      const TNewFile probe(FTarget, path);
    }
    made.Keep();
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
    if (fchown(replacement.Get(), old_file.st_uid, old_file.st_gid) != 0) {
      // Refused where the caller may not give files away: the new file stays the caller's.
    }
  }
  if (fchmod(replacement.Get(), old_file.st_mode & 07777) != 0) {
    throw EInOutError(DescribeSystemError("cannot write " + FPath, errno));
  }
  WriteAll(replacement.Get(), bytes, FPath);
  replacement.Commit(FTarget);
}

}  // namespace tamblor
