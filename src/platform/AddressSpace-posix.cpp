// AddressSpace-posix.cpp: reservations as inaccessible anonymous mappings.
#include <sys/mman.h>
// After a header of the C library, which tells whether it is glibc.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdint>

#include "AddressSpace.h"

namespace tamblor {

char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept {
  // Reserved without access, so that it counts against no commit limit; the slack finds an
  // aligned start.
  void* reserved =
      mmap(nullptr, size + alignment, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(reserved);
  return static_cast<char*>(reserved) + ((alignment - address % alignment) % alignment);
}

bool CommitAddressSpace(char* start, std::size_t size) noexcept {
  if (mprotect(start, size, PROT_READ | PROT_WRITE) != 0) return false;
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory is as usable, just touched page by page.
  madvise(start, size, MADV_HUGEPAGE);
#endif
  return true;
}

void AdviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHugePage - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void KeepFreedMemory() noexcept {
#ifdef __GLIBC__
  // Left to itself, glibc maps each block above 128 KiB (a directory's read window, an
  // archive's packed entry) and unmaps it when freed, or trims the heap's top: every directory
  // read faults its window in anew. Blocks up to 4 MiB come from the heap, which keeps them.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace tamblor
