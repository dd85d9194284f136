// Files.cpp: the parts of the file functions that are the same everywhere.
#include "Files.h"

#include <algorithm>
#include <string_view>

#include "CodePages.h"
#include "Errors.h"

namespace tamblor {

bool HasExtension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return AnsiUpperCase(a) == AnsiUpperCase(b); });
}

std::string ReadWholeFile(const std::string& path) {
  const TReadOnlyFile file(path, TWriters::Refused);
  const auto too_large = [&] {
    return EInOutError("cannot read " + path + ": larger than " + std::to_string(kMaxDataFileSize) +
                       " bytes");
  };
  if (file.Size() > kMaxDataFileSize) throw too_large();
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  std::size_t done = file.ReadAt(0, bytes.data(), bytes.size());
  if (done < bytes.size()) {
    bytes.resize(done);  // cut while being read: what is there now
    return bytes;
  }
  // Grown since it was opened: read on to its end, never past the bound.
  char chunk[1 << 16];
  while (const std::size_t got = file.ReadAt(done, chunk, sizeof chunk)) {
    if (got > kMaxDataFileSize - done) throw too_large();
    bytes.append(chunk, got);
    done += got;
  }
  return bytes;
}

}  // namespace tamblor
