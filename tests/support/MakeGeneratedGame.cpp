// make_generated_game: writes the generated game folders of GameFolders.h, for runs of the tool
// over them from scripts (scripts/tsan.sh).
//
// Usage: make_generated_game OUTDIR SEED   (OUTDIR: an empty or missing folder)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "GameFolders.h"
#include "TestFiles.h"

int main(int argc, char** argv) {
  std::uint64_t seed = 0;
  const std::string_view seed_text = argc == 3 ? argv[2] : "";
  const auto parsed = std::from_chars(seed_text.data(), seed_text.data() + seed_text.size(), seed);
  if (argc != 3 || parsed.ec != std::errc() || parsed.ptr != seed_text.data() + seed_text.size()) {
    std::fprintf(stderr, "usage: make_generated_game OUTDIR SEED\n");
    return 2;
  }
  try {
    std::string root = argv[1];
    if (root.empty() || root.back() != '/') root += '/';
    tamblor::testing::MakeFolders(root);
    tamblor::testing::WriteGeneratedGameFolder(root, seed);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_generated_game: %s\n", error.what());
    return 1;
  }
  return 0;
}
