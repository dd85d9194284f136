// Platform.cpp: the parts of the platform layer that are the same everywhere.
#include "Platform.h"

#include <string_view>

#include "CodePages.h"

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

}  // namespace tamblor
