// Arbitrary bytes as the skills document, beside a good types document, through loading and
// the whole generation.
#include <cstddef>
#include <cstdint>

#include "GenerationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamblor::fuzzing::RunGeneration(tamblor::fuzzing::kGoodTypes,
                                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
