// Threads.h: a second thread for the run's work, and how many CPUs there are for it. A
// TSideThread is started and joined by the thread that owns it; its work runs meanwhile on the
// new thread. UsableCpuCount may be called from any thread.
#pragma once

#include <cstdint>

namespace tamblor {

/// A second thread of the run. It is started on the CPUs the caller may use less the one the
/// caller runs on at the time: a new thread placed on its parent's CPU waits there while the
/// parent works on. Where that CPU cannot be told or is the only one, the thread starts without.
class TSideThread {
 public:
  using TWork = void (*)(void* context) noexcept;
  /// Runs `work(context)` on a new thread. Where no thread can be started, none is: Started()
  /// is false and `work` has not run.
  TSideThread(TWork work, void* context) noexcept;
  /// Waits for the thread's end.
  ~TSideThread();
  TSideThread(const TSideThread&) = delete;
  TSideThread& operator=(const TSideThread&) = delete;

  /// Whether the work runs (or ran) on a thread of its own; joining does not change it.
  [[nodiscard]] bool Started() const noexcept { return FStarted; }
  /// Waits for the thread's end (at once when it was not started or has been joined).
  void Join() noexcept;

 private:
  friend struct TSideThreadStart;  // the platform's start routine, which runs the work
  TWork FWork;
  void* FContext;
  bool FStarted = false;
  bool FJoined = false;
  uintptr_t FHandle = 0;
  [[maybe_unused]] uintptr_t FAffinity = 0;  // Windows: the CPUs the thread puts itself on first
};

/// The CPUs the process may use: those of its affinity mask, fewer where a CPU quota of its
/// control group (cgroup v2 `cpu.max`, on Linux) allows less time than that; at least 1.
[[nodiscard]] unsigned UsableCpuCount() noexcept;

}  // namespace tamblor
