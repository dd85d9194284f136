// TestPlatform.h: what tests expect differently of each platform. TestPlatform-posix.cpp and
// TestPlatform-win32.cpp implement it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamblor::testing {

/// Whether the tests run on a POSIX system, and whether they are built with AddressSanitizer
/// or ThreadSanitizer: tests that set resource limits through a POSIX shell need the first and
/// not the second.
#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

/// The bytes the tool writes to a redirected standard output for the console text `utf8`:
/// the same UTF-8 on POSIX, CP866 on Windows.
[[nodiscard]] std::string ConsoleBytes(std::string_view utf8);

/// The system's ANSI and OEM code pages; {0, 0} where the system has none.
[[nodiscard]] std::pair<unsigned, unsigned> SystemCodePages() noexcept;

/// The CPU the calling thread runs on now; -1 where the system cannot tell.
[[nodiscard]] int CurrentCpu() noexcept;

/// How many CPUs the calling thread may run on; 0 where the system cannot tell.
[[nodiscard]] int CpusOfThisThread() noexcept;

/// Keeps the calling thread (on Windows the whole process, whose CPUs a new thread is given
/// from) to `count` of the CPUs it may use, the one it runs on among them, for the object's
/// lifetime.
class TPinnedCpus {
 public:
  explicit TPinnedCpus(int count);
  ~TPinnedCpus();
  TPinnedCpus(const TPinnedCpus&) = delete;
  TPinnedCpus& operator=(const TPinnedCpus&) = delete;
  /// The CPUs kept to; empty where the system could not keep the caller to them.
  [[nodiscard]] const std::vector<int>& Cpus() const noexcept { return FCpus; }

 private:
  std::vector<int> FCpus;
  std::vector<int> FBefore;  // the CPUs the caller had
};

}  // namespace tamblor::testing
