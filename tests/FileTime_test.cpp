#include "FileTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamblor {
namespace {

TEST(TicksToDays, CountsDaysFrom1899) {
  // 1970-01-01 00:00 is day 25,569.
  EXPECT_EQ(TicksToDays(kTicksFrom1601To1970), 25569.0);
  EXPECT_EQ(TicksToDays(kTicksFrom1601To1970 + kTicksPerDay / 2), 25569.5);
  EXPECT_EQ(TicksToDays(kDaysFrom1601To1899 * kTicksPerDay), 0.0);
  EXPECT_EQ(TicksToDays(0), -109205.0);
}

TEST(DayQuotient, IsTheExactQuotientCorrectlyRounded) {
  __extension__ using TInt128 = __int128;
  // Days of the 21st century lie in [2^17, 2^18), where a double's step is 2^-35 days: the
  // result times 2^35 must be the integer nearest to ticks * 2^35 / ticks-per-day.
  const int64_t base = kTicksFrom1601To1970 + int64_t{1'700'000'000} * 10'000'000;
  for (int64_t step = 0; step < 5000; ++step) {
    const int64_t ticks = base + step * 7919;
    const double days = DayQuotient(ticks);
    const double scaled = std::ldexp(days, 35);
    ASSERT_EQ(scaled, std::floor(scaled)) << ticks;
    const TInt128 error = (static_cast<TInt128>(ticks) << 35) - static_cast<TInt128>(scaled) * kTicksPerDay;
    const TInt128 magnitude = error < 0 ? -error : error;
    EXPECT_LE(magnitude * 2, static_cast<TInt128>(kTicksPerDay)) << ticks;
  }
}

TEST(TicksToDays, KeepsOrderOfTimesMicrosecondsApart) {
  const int64_t base = kTicksFrom1601To1970 + int64_t{1'700'000'000} * 10'000'000;
  EXPECT_LE(TicksToDays(base), TicksToDays(base + 10));
  EXPECT_LT(TicksToDays(base), TicksToDays(base + 100'000));
}

}  // namespace
}  // namespace tamblor
