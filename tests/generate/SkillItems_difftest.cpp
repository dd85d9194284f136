// tamblor_skill_difftest: the walk over the skills document against the 33 path queries on
// many generated documents, beyond what the test suite runs each time.
//
// Usage: tamblor_skill_difftest [COUNT [FIRST_SEED]]   (default 200000 documents from seed 1)
// Prints the first difference with its document and exits 1, or the counts and exits 0.
#include <cstdio>

#include "DifftestRange.h"
#include "SkillsDocuments.h"
#include "UXPathUnit.h"

int main(int argc, char** argv) {
  const auto range = tamblor::testing::ParseDifftestRange(argc, argv, "tamblor_skill_difftest", 200000);
  if (!range) return 2;
  const std::uint64_t count = range->FCount, first = range->FFirst;
  const tamblor::TXmlEngineSession engine;
  std::uint64_t loaded = 0, nodes = 0;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const std::string text = tamblor::testing::GeneratedSkillsDocument(seed);
    const tamblor::testing::TWalkComparison comparison = tamblor::testing::CompareWalkWithQueries(text);
    if (!comparison.FDifference.empty()) {
      std::printf("seed %llu: %s\n%s\n", static_cast<unsigned long long>(seed),
                  comparison.FDifference.c_str(), text.c_str());
      return 1;
    }
    if (comparison.FLoaded) ++loaded;
    nodes += comparison.FNodes;
  }
  std::printf("%llu documents, %llu loaded, %llu nodes selected, 0 differences\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(loaded),
              static_cast<unsigned long long>(nodes));
  return 0;
}
