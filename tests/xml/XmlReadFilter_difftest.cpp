// tamblor_filter_difftest: the run's filtered loads of the two documents against the whole
// loads on many generated documents, beyond what the test suite runs each time.
//
// Usage: tamblor_filter_difftest [COUNT [FIRST_SEED]]   (default 200000 pairs from seed 1, after
//        one types document that fills the engine's dictionary)
// Prints the first difference with its documents and exits 1, or the counts and exits 0.
#include <cstdio>

#include "DifftestRange.h"
#include "FilteredLoads.h"
#include "SkillsDocuments.h"
#include "UXPathUnit.h"

int main(int argc, char** argv) {
  const auto range = tamblor::testing::ParseDifftestRange(argc, argv, "tamblor_filter_difftest", 200000);
  if (!range) return 2;
  const std::uint64_t count = range->FCount, first = range->FFirst;
  const tamblor::TXmlEngineSession engine;
  // First the one case too slow for the test suite.
  const std::string filling = tamblor::testing::DictionaryFillingTypesDocument();
  const std::string filling_difference =
      tamblor::testing::CompareFilteredLoads(filling, tamblor::testing::GeneratedSkillsDocument(1))
          .FDifference;
  if (!filling_difference.empty()) {
    std::printf("the dictionary-filling types document: %s\n", filling_difference.substr(0, 2000).c_str());
    return 1;
  }
  std::uint64_t types_loaded = 0, skills_loaded = 0, lines = 0;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const std::string types = tamblor::testing::GeneratedTypesDocument(seed);
    const std::string skills = tamblor::testing::GeneratedSkillsDocument(seed);
    const tamblor::testing::TFilterComparison comparison =
        tamblor::testing::CompareFilteredLoads(types, skills);
    if (!comparison.FDifference.empty()) {
      std::printf("seed %llu: %s\ntypes:\n%s\nskills:\n%s\n", static_cast<unsigned long long>(seed),
                  comparison.FDifference.c_str(), types.c_str(), skills.c_str());
      return 1;
    }
    if (comparison.FTypesLoaded) ++types_loaded;
    if (comparison.FSkillsLoaded) ++skills_loaded;
    lines += comparison.FLines;
  }
  std::printf(
      "%llu pairs of documents, %llu types and %llu skills documents loaded, %llu lines compared, "
      "0 differences\n",
      static_cast<unsigned long long>(count), static_cast<unsigned long long>(types_loaded),
      static_cast<unsigned long long>(skills_loaded), static_cast<unsigned long long>(lines));
  return 0;
}
