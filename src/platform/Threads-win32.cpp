// Threads-win32.cpp: side threads through the C runtime, kept off the starting thread's CPU.
#include <process.h>
#include <windows.h>

#include <bit>
#include <cstdint>

#include "Threads.h"

namespace tamblor {

struct TSideThreadStart {
  static unsigned __stdcall Run(void* thread) {
    const auto* side = static_cast<const TSideThread*>(thread);
    side->FWork(side->FContext);
    return 0;
  }
};

TSideThread::TSideThread(TWork work, void* context) noexcept : FWork(work), FContext(context) {
  DWORD_PTR process_cpus = 0;
  DWORD_PTR system_cpus = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_cpus, &system_cpus)) process_cpus = 0;
  // Through the C runtime, which sets up its own state for the thread; suspended, so that it
  // runs on its CPUs from the start.
  const uintptr_t handle = _beginthreadex(nullptr, 0, TSideThreadStart::Run, this, CREATE_SUSPENDED, nullptr);
  if (handle == 0) return;
  const auto thread = reinterpret_cast<HANDLE>(handle);
  const DWORD current = GetCurrentProcessorNumber();
  if (current < sizeof(DWORD_PTR) * 8) {
    const DWORD_PTR away = process_cpus & ~(DWORD_PTR{1} << current);
    // A mask the system refuses leaves the thread on every CPU of the process.
    if (away != 0) SetThreadAffinityMask(thread, away);
  }
  if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
    // A thread that cannot be resumed has run nothing; it is ended, and the caller does the work.
    TerminateThread(thread, 0);
    CloseHandle(thread);
    return;
  }
  FHandle = handle;
  FStarted = true;
}

TSideThread::~TSideThread() { Join(); }

void TSideThread::Join() noexcept {
  if (!FStarted || FJoined) return;
  const auto thread = reinterpret_cast<HANDLE>(FHandle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  FJoined = true;
}

unsigned UsableCpuCount() noexcept {
  DWORD_PTR process_cpus = 0;
  DWORD_PTR system_cpus = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_cpus, &system_cpus) || process_cpus == 0)
    return 1;
  return static_cast<unsigned>(std::popcount(process_cpus));
}

}  // namespace tamblor
