// Threads-posix.cpp: side threads on pthreads; on Linux the CPU count heeds affinity and the
// control group's quota.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
// After a header of the C library, which tells whether it is glibc.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "Threads.h"

namespace tamblor {

struct TSideThreadStart {
  static void* Run(void* thread) {
    const auto* side = static_cast<const TSideThread*>(thread);
    side->FWork(side->FContext);
    return nullptr;
  }
};

TSideThread::TSideThread(TWork work, void* context) noexcept : FWork(work), FContext(context) {
#ifdef __GLIBC__
  // glibc gives a thread's first allocation an arena of its own, a reservation of 64 MiB or
  // more that a limit on address space can refuse, after which each of the thread's
  // allocations is a mapping of its own. The side thread shares the process's one arena: most
  // of what it allocates goes to the document's arena anyway.
  mallopt(M_ARENA_MAX, 1);
#endif
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  bool away = false;
#ifdef __linux__
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
    const int current = sched_getcpu();
    if (current >= 0 && current < CPU_SETSIZE && CPU_ISSET(current, &cpus)) {
      CPU_CLR(current, &cpus);
      away = pthread_attr_setaffinity_np(&attributes, sizeof cpus, &cpus) == 0;
    }
  }
#endif
  pthread_t thread;
  int result = pthread_create(&thread, &attributes, TSideThreadStart::Run, this);
  // CPUs taken away meanwhile can make the affinity invalid; the thread is worth more.
  if (result != 0 && away) result = pthread_create(&thread, nullptr, TSideThreadStart::Run, this);
  pthread_attr_destroy(&attributes);
  if (result != 0) return;
  static_assert(sizeof(pthread_t) <= sizeof FHandle);
  std::memcpy(&FHandle, &thread, sizeof thread);
  FStarted = true;
}

TSideThread::~TSideThread() { Join(); }

void TSideThread::Join() noexcept {
  if (!FStarted || FJoined) return;
  pthread_t thread;
  std::memcpy(&thread, &FHandle, sizeof thread);
  pthread_join(thread, nullptr);
  FJoined = true;
}

namespace {

#ifdef __linux__
// The CPUs' worth of time that the quota of the control group at `group` (a path below the
// cgroup v2 mount) and of every group above it allows; none where none is set or readable.
std::optional<unsigned> CpuQuota(std::string group) {
  std::optional<unsigned> least;
  for (;;) {
    std::ifstream limits("/sys/fs/cgroup" + group + "/cpu.max");
    std::string quota;
    uint64_t period = 0;
    if (limits >> quota >> period && quota != "max" && period > 0) {
      uint64_t allowed = 0;
      const auto [end, error] = std::from_chars(quota.data(), quota.data() + quota.size(), allowed);
      if (error == std::errc() && end == quota.data() + quota.size()) {
        const auto cpus = static_cast<unsigned>(std::max<uint64_t>(1, (allowed + period - 1) / period));
        least = least ? std::min(*least, cpus) : cpus;
      }
    }
    if (group.empty() || group == "/") return least;
    group.erase(group.find_last_of('/'));
  }
}
#endif

}  // namespace

unsigned UsableCpuCount() noexcept {
  unsigned cpus = 1;
#ifdef __linux__
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&mask)));
  try {
    // The unified hierarchy's line reads "0::/path".
    std::ifstream membership("/proc/self/cgroup");
    for (std::string line; std::getline(membership, line);) {
      if (line.rfind("0::", 0) != 0) continue;
      if (const std::optional<unsigned> quota = CpuQuota(line.substr(3))) cpus = std::min(cpus, *quota);
    }
  } catch (...) {
    // No quota can be read: the mask alone.
  }
#else
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 1) cpus = static_cast<unsigned>(online);
#endif
  return cpus;
}

}  // namespace tamblor
