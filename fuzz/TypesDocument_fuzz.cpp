// Arbitrary bytes as the types document, beside a good skills document, through loading and
// the whole generation.
#include <cstddef>
#include <cstdint>

#include "GenerationFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tamblor::fuzzing::RunGeneration(std::string_view(reinterpret_cast<const char*>(data), size),
                                  tamblor::fuzzing::kGoodSkills);
  return 0;
}
