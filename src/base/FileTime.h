// FileTime.h: the day count that file times are compared by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tamblor {

/// 100-ns ticks in a day.
inline constexpr int64_t kTicksPerDay = 864'000'000'000;
/// Days from 1601-01-01 to 1899-12-30.
inline constexpr int64_t kDaysFrom1601To1899 = 109'205;
/// 100-ns ticks from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

/// A POSIX file time (`seconds` and `nanoseconds` since 1970-01-01 UTC) moved by
/// `offset_seconds` (the local zone's offset) as 100-ns ticks since 1601-01-01. None when the
/// count does not fit in 64 bits (a file dated in the year 33,658, say): such a time is as
/// unusable as one that cannot be read.
[[nodiscard]] std::optional<int64_t> UnixTimeToTicks(int64_t seconds, int64_t nanoseconds,
                                                     int64_t offset_seconds) noexcept;

/// `ticks` / kTicksPerDay, the exact quotient rounded once to double.
[[nodiscard]] double DayQuotient(int64_t ticks) noexcept;

/// Local 100-ns ticks since 1601-01-01 as days since 1899-12-30: the exact quotient of the
/// integer tick count by the ticks of a day rounded once to double, then 109,205 subtracted
/// (rounded to double again). Rounding the count to double first would round twice and can
/// make two files a few microseconds apart compare differently.
[[nodiscard]] double TicksToDays(int64_t local_ticks) noexcept;

/// A local day count (days since 1899-12-30 00:00) as ISO 8601 local time to the second,
/// "2024-06-01T12:00:00"; the fraction of a second is dropped.
[[nodiscard]] std::string LocalDaysText(double days);

}  // namespace tamblor
