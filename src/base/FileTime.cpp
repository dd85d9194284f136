#include "FileTime.h"

#include <cmath>
#include <cstdio>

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

std::string LocalDaysText(double days) {
  // Half a millisecond takes up what rounding the day count to double lost, without ever
  // reaching the next second of a file written just before it.
  const auto seconds = static_cast<int64_t>(std::floor(days * 86'400.0 + 0.0005));
  int64_t day = seconds / 86'400;
  int64_t second_of_day = seconds % 86'400;
  if (second_of_day < 0) {
    second_of_day += 86'400;
    --day;
  }
  // Days since 1899-12-30 to a civil date (proleptic Gregorian), counted from 0000-03-01.
  const int64_t z = day - 25'569 + 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  return text;
}

}  // namespace tamblor
