// TestPlatform-posix.cpp: POSIX consoles take UTF-8, and the system has no code pages.
#include <pthread.h>
#include <sched.h>

#include "TestPlatform.h"

namespace tamblor::testing {

std::string ConsoleBytes(std::string_view utf8) { return std::string(utf8); }

std::pair<unsigned, unsigned> SystemCodePages() noexcept { return {0, 0}; }

#ifdef __linux__
namespace {

// The loop runs upward, so the list is in ascending CPU order, which the constructor below relies
// on when it picks the lowest-numbered spare CPUs.
std::vector<int> CpusOf(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool KeepTo(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

}  // namespace

int CurrentCpu() noexcept { return sched_getcpu(); }

int CpusOfThisThread() noexcept {
  cpu_set_t set;
  return pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// On each early return, and when KeepTo fails, FCpus stays empty, which tells the destructor there
// is nothing to undo.
TPinnedCpus::TPinnedCpus(int count) {
  cpu_set_t set;
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return;
  FBefore = CpusOf(set);
  const int current = sched_getcpu();
  if (current < 0 || static_cast<int>(FBefore.size()) < count) return;
  // The current CPU goes in first, so it is kept whatever `count` is. With count 2, FBefore {0, 1,
  // 2, 3} and current 2, the result is {2, 0}.
  std::vector<int> cpus = {current};
  for (const int cpu : FBefore) {
    if (static_cast<int>(cpus.size()) < count && cpu != current) cpus.push_back(cpu);
  }
  if (KeepTo(cpus)) FCpus = cpus;
}

// KeepTo acts on the thread that calls it, so the object must be destroyed on the thread that
// created it.
TPinnedCpus::~TPinnedCpus() {
  if (!FCpus.empty()) KeepTo(FBefore);
}
#else
int CurrentCpu() noexcept { return -1; }
int CpusOfThisThread() noexcept { return 0; }
TPinnedCpus::TPinnedCpus(int /*count*/) {}
TPinnedCpus::~TPinnedCpus() = default;
#endif

}  // namespace tamblor::testing
