// TestFiles.h: scratch folders and files with chosen modification times, for tests. Paths are
// UTF-8 on every system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tamblor::testing {

/// A fresh folder below the system's temporary folder, removed with everything in it when
/// the object goes. Path() ends in the platform's separator.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  [[nodiscard]] const std::string& Path() const noexcept { return FPath; }

 private:
  std::string FPath;
};

/// A UTF-8 path as std::filesystem and the streams take it on every system (a plain string
/// would be read in the ANSI code page on Windows).
[[nodiscard]] std::filesystem::path FsPath(const std::string& utf8);

/// Writes `bytes` to `path`, creating the missing folders of the path.
void WriteFileBytes(const std::string& path, const std::string& bytes);
/// The whole content of `path`; throws std::runtime_error when it cannot be read.
[[nodiscard]] std::string ReadFileBytes(const std::string& path);
/// Sets the modification (and access) time of `path` to `seconds` since 1970 plus `nanoseconds`.
void SetModificationTime(const std::string& path, int64_t seconds, long nanoseconds = 0);
/// The modification time of `path` in whole seconds since 1970, as the file system keeps it.
[[nodiscard]] int64_t ModificationSeconds(const std::string& path);
/// Creates the folder and its missing parents.
void MakeFolders(const std::string& path);
/// Creates a FIFO (a named pipe) at `path`; false where the system has none in its folders.
[[nodiscard]] bool MakeFifo(const std::string& path);
/// Opens the FIFO at `path` for writing without waiting, and closes it again: a reader that is
/// waiting in its open for a writer goes on. Nothing happens when no one reads it.
void KnockOnFifo(const std::string& path);
/// Marks the file at `path` hidden and system; false where files have no such marks (POSIX).
[[nodiscard]] bool MarkHiddenAndSystem(const std::string& path);
/// Whether the file at `path` is marked both hidden and system.
[[nodiscard]] bool IsHiddenAndSystem(const std::string& path);

}  // namespace tamblor::testing
