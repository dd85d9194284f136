// AddressSpace.h: memory reserved in one piece and made usable chunk by chunk, and whether the
// process's address space is limited. Every call may run on several threads at once, each on
// its own reservation or range.
#pragma once

#include <cstddef>

namespace tamblor {

/// Address space reserved for memory that is made usable piece by piece: `size` bytes starting
/// at a multiple of `alignment` (a power of two), none of it usable yet. Null when the system
/// refuses. The reservation lasts as long as the process.
[[nodiscard]] char* ReserveAddressSpace(std::size_t size, std::size_t alignment) noexcept;

/// Makes `size` bytes at `start` of a reservation usable, zero-filled as first touched; where
/// the system has transparent huge pages (Linux) they are asked for. False when the system
/// refuses (no memory to commit).
[[nodiscard]] bool CommitAddressSpace(char* start, std::size_t size) noexcept;

/// Asks that the whole huge pages inside `size` bytes at `start`, untouched memory of the
/// allocator, be mapped as huge pages when first touched: one fault then maps 2 MiB. Only
/// advice; nothing where the system has no transparent huge pages.
void AdviseHugePages(void* start, std::size_t size) noexcept;

/// Has the system allocator keep the large blocks the run frees for its next requests, instead
/// of giving them back to the system and taking the page faults of fresh memory again at the
/// next one: a run is short, and its peak holds them anyway. Nothing where the allocator has no
/// such settings (not glibc). Called once, before the run allocates.
void KeepFreedMemory() noexcept;

/// Whether the process's address space is limited (on POSIX, RLIMIT_AS is not infinite), so
/// that reserving it may fail long before memory runs out. In a file of its own: a test build
/// puts another in its place.
[[nodiscard]] bool AddressSpaceLimited() noexcept;

}  // namespace tamblor
