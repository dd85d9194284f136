#include "FileTime.h"

#include <cmath>

namespace tamblor {
namespace {

// The quotient ticks / kTicksPerDay for ticks >= 0, correctly rounded to double: long division
// produces quotient bits until 53 are significant, then the remainder decides the rounding
// (to even on a tie).
double ExactQuotientInDays(uint64_t ticks) noexcept {
  constexpr auto kDivisor = static_cast<uint64_t>(kTicksPerDay);
  uint64_t q = ticks / kDivisor;
  uint64_t r = ticks % kDivisor;
  if (q == 0 && r == 0) return 0.0;
  int shift = 0;
  while (q < (uint64_t{1} << 52)) {
    q <<= 1;
    r <<= 1;  // r < 2^40, so no overflow
    if (r >= kDivisor) {
      q |= 1;
      r -= kDivisor;
    }
    ++shift;
  }
  if (2 * r > kDivisor || (2 * r == kDivisor && (q & 1) != 0)) ++q;
  return std::ldexp(static_cast<double>(q), -shift);
}

}  // namespace

std::optional<int64_t> UnixTimeToTicks(int64_t seconds, int64_t nanoseconds,
                                       int64_t offset_seconds) noexcept {
  int64_t local_seconds = 0;
  int64_t ticks = 0;
  if (__builtin_add_overflow(seconds, offset_seconds, &local_seconds) ||
      __builtin_mul_overflow(local_seconds, int64_t{10'000'000}, &ticks) ||
      __builtin_add_overflow(ticks, nanoseconds / 100, &ticks) ||
      __builtin_add_overflow(ticks, kTicksFrom1601To1970, &ticks)) {
    return std::nullopt;
  }
  return ticks;
}

double DayQuotient(int64_t ticks) noexcept {
  return ticks >= 0 ? ExactQuotientInDays(static_cast<uint64_t>(ticks))
                    : -ExactQuotientInDays(0 - static_cast<uint64_t>(ticks));
}

double TicksToDays(int64_t local_ticks) noexcept {
  return DayQuotient(local_ticks) - static_cast<double>(kDaysFrom1601To1899);
}

}  // namespace tamblor
