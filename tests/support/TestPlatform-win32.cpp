// TestPlatform-win32.cpp: a redirected Windows console takes the OEM code page, CP866 on the
// systems the tool's texts are written for.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <bit>

#include "CodePages.h"
#include "TestPlatform.h"

namespace tamblor::testing {

std::string ConsoleBytes(std::string_view utf8) { return AnsiToCp866(Utf8ToAnsi(utf8)); }

std::pair<unsigned, unsigned> SystemCodePages() noexcept { return {GetACP(), GetOEMCP()}; }

namespace {

constexpr int kMaskBits = sizeof(DWORD_PTR) * 8;

std::vector<int> CpusOf(DWORD_PTR mask) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < kMaskBits; ++cpu) {
    if ((mask >> cpu) & 1) cpus.push_back(cpu);
  }
  return cpus;
}

DWORD_PTR MaskOf(const std::vector<int>& cpus) {
  DWORD_PTR mask = 0;
  // The one must be as wide as the mask, since shifting a plain int by 32 or more is undefined.
  for (const int cpu : cpus) mask |= DWORD_PTR{1} << cpu;
  return mask;
}

}  // namespace

int CurrentCpu() noexcept { return static_cast<int>(GetCurrentProcessorNumber()); }

int CpusOfThisThread() noexcept {
  // The system tells a thread's CPUs only as what setting new ones replaces.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  // The process mask is used as the temporary value because a thread's mask must be a subset of
  // it. The call returns the previous mask, or 0 on failure, and the next call puts that mask
  // back.
  const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), process);
  if (before == 0) return 0;
  SetThreadAffinityMask(GetCurrentThread(), before);
  return std::popcount(before);
}

TPinnedCpus::TPinnedCpus(int count) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return;
  FBefore = CpusOf(process);
  const int current = CurrentCpu();
  // MaskOf shifts by the CPU number, so a number at or beyond the mask's width must not reach it.
  if (current >= kMaskBits || static_cast<int>(FBefore.size()) < count) return;
  // With count 3, a process allowed {0, 1, 2, 3} and current 1, this gives {1, 0, 2}.
  std::vector<int> cpus = {current};
  for (const int cpu : FBefore) {
    if (static_cast<int>(cpus.size()) < count && cpu != current) cpus.push_back(cpu);
  }
  if (SetProcessAffinityMask(GetCurrentProcess(), MaskOf(cpus))) FCpus = cpus;
}

// The whole process gets its old mask back, so objects whose lifetimes overlap must be destroyed
// in reverse order of creation.
TPinnedCpus::~TPinnedCpus() {
  if (!FCpus.empty()) SetProcessAffinityMask(GetCurrentProcess(), MaskOf(FBefore));
}

}  // namespace tamblor::testing
