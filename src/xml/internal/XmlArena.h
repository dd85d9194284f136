// XmlArena.h: the memory the engine builds a document in; for the files of the XML layer only.
// Loads on different threads each use their own arena at once.
//
// While a load runs, the engine's small blocks come from the document's arena, bumped out of
// large chunks, and freeing one of them gives nothing back until the arena goes: a tree is
// built fast and never walked to be freed. Large blocks, and every block while no arena is in
// use on the calling thread, come from the system allocator as before. A block of an arena
// may be freed or resized on any thread: that never touches the arena itself.
#pragma once

#include <cstddef>
#include <vector>

namespace tamblor {

/// Whether loads build their trees in arenas. Not in the builds for valgrind and the
/// sanitizers, which must see each of the engine's blocks come and go.
[[nodiscard]] bool XmlArenasEnabled() noexcept;

/// Routes the engine's allocations through TXmlArena's hooks, where arenas are enabled. Any
/// number of calls, from any thread; blocks the engine took before keep working.
void InstallXmlAllocator() noexcept;

/// The blocks allocated while it is in use on a thread. Destroying it gives its chunks to the
/// arenas made later: no block of it may be in use then.
class TXmlArena {
 public:
  TXmlArena() = default;
  ~TXmlArena();
  TXmlArena(const TXmlArena&) = delete;
  TXmlArena& operator=(const TXmlArena&) = delete;

  /// The engine's allocation hooks, with the system allocator's contracts.
  static void* Allocate(std::size_t size) noexcept;
  static void* Reallocate(void* block, std::size_t size) noexcept;
  static void Free(void* block) noexcept;
  static char* Duplicate(const char* text) noexcept;

  /// Whether `block` lies in memory of an arena (of any thread), not of the system allocator.
  [[nodiscard]] static bool Holds(const void* block) noexcept;
  /// Bytes of the arena's blocks that were freed or outgrown: kept until the arena goes.
  [[nodiscard]] std::size_t Wasted() const noexcept { return FWasted; }
  /// Whether so much was wasted that the arena hands out no more blocks.
  [[nodiscard]] bool Spent() const noexcept { return FSpent; }

 private:
  friend class TScopedXmlArena;
  void* Take(std::size_t size) noexcept;
  void Waste(std::size_t bytes) noexcept;

  std::vector<char*> FChunks;
  char* FNext = nullptr;  // where the next block's size goes
  char* FEnd = nullptr;
  char* FLast = nullptr;  // the block handed out last, while it can still grow or be returned
  std::size_t FWasted = 0;
  bool FSpent = false;
};

/// Puts `arena` in use on the calling thread for the object's lifetime (none: the system
/// allocator), then the one in use before.
class TScopedXmlArena {
 public:
  explicit TScopedXmlArena(TXmlArena* arena) noexcept;
  ~TScopedXmlArena();
  TScopedXmlArena(const TScopedXmlArena&) = delete;
  TScopedXmlArena& operator=(const TScopedXmlArena&) = delete;

 private:
  TXmlArena* FPrevious;
};

}  // namespace tamblor
