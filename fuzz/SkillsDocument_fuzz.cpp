// Arbitrary bytes as the skills document, beside a good types document, through loading and
// the whole generation; the walk that answers the skill queries held to the queries, and the
// run's filtered load of it to the whole load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FilteredLoads.h"
#include "GenerationFuzz.h"
#include "SkillsDocuments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view skills(reinterpret_cast<const char*>(data), size);
  tamblor::fuzzing::RunGeneration(tamblor::fuzzing::kGoodTypes, skills);
  if (!tamblor::testing::CompareWalkWithQueries(skills).FDifference.empty()) std::abort();
  if (!tamblor::testing::CompareFilteredLoads(tamblor::fuzzing::kGoodTypes, skills).FDifference.empty())
    std::abort();
  return 0;
}
