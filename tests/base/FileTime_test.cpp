#include "FileTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "Files.h"
#include "TestFiles.h"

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

TEST(UnixTimeToTicks, CountsFrom1601AndRefusesWhatDoesNotFit) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The last second whose ticks fit: 910,692,730,085 s after 1970 is 9,223,372,036,850,000,000
  // ticks after 1601, 4,775,807 ticks short of the top.
  constexpr int64_t kLastSecond = 910'692'730'085;
  struct TCase {
    const char* FName;
    int64_t FSeconds;
    int64_t FNanoseconds;
    int64_t FOffset;
    std::optional<int64_t> FTicks;
  };
  const TCase cases[] = {
      {"1970", 0, 0, 0, kTicksFrom1601To1970},
      {"a 2023 time 5:30 east, 100-ns steps", 1'700'000'000, 250'000'099, 19'800,
       kTicksFrom1601To1970 + (1'700'000'000 + 19'800) * int64_t{10'000'000} + 2'500'000},
      {"1601", -11'644'473'600, 0, 0, 0},
      {"before 1601", -11'644'473'601, 0, 0, -10'000'000},
      {"the last tick that fits", kLastSecond, 477'580'099, 0, kMax - 7},
      {"one tick past it", kLastSecond, 477'580'800, 0, std::nullopt},
      {"the year 33,658", 1'000'000'000'000, 0, 0, std::nullopt},
      {"the offset pushes it past", kLastSecond, 0, 3600, std::nullopt},
      {"the largest time", kMax, 0, 0, std::nullopt},
      {"the largest time, offset west", kMax, 0, -3600, std::nullopt},
      {"the smallest time", kMin, 0, 0, std::nullopt},
      {"the smallest time, offset east", kMin, 0, 3600, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(UnixTimeToTicks(c.FSeconds, c.FNanoseconds, c.FOffset), c.FTicks);
  }
}

// ctest runs every test with TZ set to this zone: 5 h 30 min east of UTC, no summer time, so
// that a local offset taken as zero, or in the wrong unit, shows.
constexpr std::string_view kTestZone = "TMB-5:30";
constexpr int64_t kTestZoneOffset = 19'800;

TEST(LocalFileTimeDays, CountsInTheLocalZone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes the zone from its own settings, not from TZ";
#endif
  const char* zone = std::getenv("TZ");
  if (zone == nullptr || zone != kTestZone) GTEST_SKIP() << "needs TZ=" << kTestZone << ", as ctest sets it";
  const testing::TTempDir dir;
  const std::string path = dir.Path() + "a.pak";
  testing::WriteFileBytes(path, "");
  testing::SetModificationTime(path, 1'700'000'000, 123'456'700);
  EXPECT_EQ(LocalFileTimeDays(path),
            TicksToDays(*UnixTimeToTicks(1'700'000'000, 123'456'700, kTestZoneOffset)));
}

}  // namespace
}  // namespace tamblor
