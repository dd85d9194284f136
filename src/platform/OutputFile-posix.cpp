// OutputFile-posix.cpp: the output file on POSIX systems, replaced by rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "Errors.h"
#include "FileHandles-posix.h"
#include "Files.h"
#include "OutputFile.h"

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

}  // namespace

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

}  // namespace tamblor
