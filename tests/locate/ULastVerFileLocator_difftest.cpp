// tamblor_locator_difftest: the search for several files, as one search and as two sharing their
// reads on two threads, against one Locate call per file on many generated game folders, beyond what the test
// suite runs each time.
//
// Usage: tamblor_locator_difftest [COUNT [FIRST_SEED]]   (default 15000 folders from seed 1)
// Each folder is searched with and without the add-on switch. Prints the first difference
// with its seed and exits 1, or the count and exits 0.
#include <cstdio>

#include "DifftestRange.h"
#include "GameFolders.h"
#include "TestFiles.h"

int main(int argc, char** argv) {
  const auto range = tamblor::testing::ParseDifftestRange(argc, argv, "tamblor_locator_difftest", 15000);
  if (!range) return 2;
  const std::uint64_t count = range->FCount, first = range->FFirst;
  tamblor::testing::TSearchComparison total;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const tamblor::testing::TTempDir game;
    tamblor::testing::WriteGeneratedGameFolder(game.Path(), seed);
    for (const bool add_on : {false, true}) {
      const tamblor::testing::TSearchComparison comparison = tamblor::testing::CompareSearchWithLocate(
          game.Path(), add_on, tamblor::testing::GeneratedFolderNames());
      if (!comparison.FDifference.empty()) {
        std::printf("seed %llu: %s", static_cast<unsigned long long>(seed), comparison.FDifference.c_str());
        return 1;
      }
      total.FFromArchives += comparison.FFromArchives;
      total.FLoose += comparison.FLoose;
      total.FErrors += comparison.FErrors;
      total.FProblems += comparison.FProblems;
    }
  }
  std::printf(
      "%llu game folders, each searched with and without -a1 for %zu names: %zu copies from archives, %zu "
      "loose, %zu errors, %zu places that gave nothing for a reason, each as one search and as two on "
      "two threads, also with every archive read ahead; 0 differences\n",
      static_cast<unsigned long long>(count), tamblor::testing::GeneratedFolderNames().size(),
      total.FFromArchives, total.FLoose, total.FErrors, total.FProblems);
  return 0;
}
