// Arbitrary bytes as the types document, beside a good skills document, through loading and
// the whole generation; and the run's filtered load of it held to the whole load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FilteredLoads.h"
#include "GenerationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamblor::fuzzing::RunGeneration(std::string_view(reinterpret_cast<const char*>(data), size),
                                  tamblor::fuzzing::kGoodSkills);
  const std::string_view types(reinterpret_cast<const char*>(data), size);
  if (!tamblor::testing::CompareFilteredLoads(types, tamblor::fuzzing::kGoodSkills).FDifference.empty())
    std::abort();
  return 0;
}
