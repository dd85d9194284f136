// DifftestRange.h: the arguments of the differential test programs, COUNT and FIRST_SEED.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace tamblor::testing {

struct TDifftestRange {
  std::uint64_t FCount;
  std::uint64_t FFirst;
};

/// `program [COUNT [FIRST_SEED]]`, `default_count` from seed 1 when they are not given; none
/// (after the usage line on standard error) when they are not numbers or there are more.
inline std::optional<TDifftestRange> ParseDifftestRange(int argc, char** argv, std::string_view program,
                                                        std::uint64_t default_count) {
  const auto parse = [](const char* text, std::uint64_t& value) {
    const std::string_view view(text);
    const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
    return result.ec == std::errc() && result.ptr == view.data() + view.size();
  };
  TDifftestRange range{.FCount = default_count, .FFirst = 1};
  if (argc > 3 || (argc > 1 && !parse(argv[1], range.FCount)) ||
      (argc > 2 && !parse(argv[2], range.FFirst))) {
    std::fprintf(stderr, "usage: %.*s [COUNT [FIRST_SEED]]\n", static_cast<int>(program.size()),
                 program.data());
    return std::nullopt;
  }
  return range;
}

}  // namespace tamblor::testing
