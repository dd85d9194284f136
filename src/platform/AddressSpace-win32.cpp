// AddressSpace-win32.cpp: reservations and commits through VirtualAlloc.
#include <windows.h>

#include <cstdint>

#include "AddressSpace.h"

namespace tamblor {

char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept {
  void* reserved = VirtualAlloc(nullptr, size + alignment, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(reserved);
  return static_cast<char*>(reserved) + ((alignment - address % alignment) % alignment);
}

bool CommitAddressSpace(char* start, std::size_t size) noexcept {
  // No huge pages here: they need a privilege that a tool run by a user does not have.
  return VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void AdviseHugePages(void* /*start*/, std::size_t /*size*/) noexcept {
  // Large pages need a privilege and must be allocated as such: no advice to give.
}

void KeepFreedMemory() noexcept {}

}  // namespace tamblor
