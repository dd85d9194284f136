// Files.cpp: the parts of the file functions that are the same everywhere.
#include "Files.h"

#include <string_view>

#include "CodePages.h"
#include "Errors.h"

namespace tamblor {

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  size_t n = 0;
  size_t m = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AnsiUpperCase(mask[m]) == AnsiUpperCase(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remember the star and let it swallow one more character on each backtrack.
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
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
