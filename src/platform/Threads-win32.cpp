// Threads-win32.cpp: side threads through the C runtime, which move off the starting thread's CPU.
#include <process.h>
#include <windows.h>

#include <bit>
#include <cstdint>

#include "Threads.h"

namespace tamblor {

struct TSideThreadStart {
  static unsigned __stdcall Run(void* thread) {
    const auto* side = static_cast<const TSideThread*>(thread);
    // A mask the system refuses leaves the thread on every CPU of the process.
    if (side->FAffinity != 0)
      SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(side->FAffinity));
    side->FWork(side->FContext);
    return 0;
  }
};

TSideThread::TSideThread(TWork work, void* context) noexcept : FWork(work), FContext(context) {
  DWORD_PTR process_cpus = 0;
  DWORD_PTR system_cpus = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_cpus, &system_cpus)) process_cpus = 0;
  const DWORD current = GetCurrentProcessorNumber();
  if (current < sizeof(DWORD_PTR) * 8) FAffinity = process_cpus & ~(DWORD_PTR{1} << current);
  // Through the C runtime, which sets up its own state for the thread, and running: it moves
  // itself off this CPU before its work. (A thread made suspended could only be ended with
  // TerminateThread when it failed to resume, leaking the runtime's block for it.)
  const uintptr_t handle = _beginthreadex(nullptr, 0, TSideThreadStart::Run, this, 0, nullptr);
  if (handle == 0) return;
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
