// Files.cpp: the parts of the file functions that are the same everywhere.
#include "Files.h"

#include <algorithm>
#include <cstring>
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

TByteBuffer ReadWholeFile(const std::string& path) {
  const TReadOnlyFile file(path, TWriters::Refused);
  const auto too_large = [&] {
    return EInOutError("cannot read " + path + ": larger than " + std::to_string(kMaxDataFileSize) +
                       " bytes");
  };
  if (file.Size() > kMaxDataFileSize) throw too_large();
  TByteBuffer bytes(static_cast<std::size_t>(file.Size()));
  std::size_t done = file.ReadAt(0, bytes.Data(), bytes.Size());
  if (done < bytes.Size()) {
    bytes.Shrink(done);  // cut while being read: what is there now
    return bytes;
  }
  // Grown since it was opened: read on to its end, never past the bound.
  std::string more;
  char chunk[1 << 16];
  while (const std::size_t got = file.ReadAt(done + more.size(), chunk, sizeof chunk)) {
    if (got > kMaxDataFileSize - done - more.size()) throw too_large();
    more.append(chunk, got);
  }
  if (more.empty()) return bytes;
  TByteBuffer whole(done + more.size());
  std::memcpy(whole.Data(), bytes.Data(), done);
  std::memcpy(whole.Data() + done, more.data(), more.size());
  return whole;
}

}  // namespace tamblor
