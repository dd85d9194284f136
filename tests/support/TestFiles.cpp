// TestFiles.cpp: the scratch-file helpers that are the same on every platform.
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tamblor::testing {

std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TTempDir::~TTempDir() {
  // Errors are collected here and dropped, because an exception leaving a destructor would end the
  // test program.
  std::error_code ignored;
  // Tests may leave read-only folders behind; give the owner back its rights before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(FsPath(FPath), ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Removing an entry needs write and search rights on its folder. A folder gets them here
    // before the iterator steps into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(FsPath(FPath), ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
  const std::size_t cut = path.find_last_of("/\\");
#else
  const std::size_t cut = path.rfind('/');
#endif
  // A bare name or a file directly below the root has no folder to make. For a/b/c.txt this makes
  // a/b.
  if (cut != std::string::npos && cut > 0) MakeFolders(path.substr(0, cut));
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write does nothing, so this one
  // check reports both.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators skip no white space, and an empty file gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tamblor::testing
