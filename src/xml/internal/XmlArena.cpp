#include "XmlArena.h"

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "AddressSpace.h"

#ifndef TAMBLOR_XML_ARENA
#error "TAMBLOR_XML_ARENA is defined by the build"
#endif

namespace tamblor {
namespace {

// A chunk is one huge page where the system has them: one fault maps it all.
constexpr std::size_t kChunkSize = std::size_t{2} << 20;
// Larger blocks come from the system: they are the buffers that grow (input, long texts), and a
// copy left behind by each growth would soon outweigh the tree.
constexpr std::size_t kLargestBlock = std::size_t{64} << 10;
// Bytes freed or outgrown in one arena beyond which it hands out no more: a document that
// makes the engine free much as it goes (text added to by many entity references, say) stays
// as small as with the system allocator.
constexpr std::size_t kMostWasted = std::size_t{32} << 20;
// The address space of every arena of the process, none where addresses are 32 bits; where a
// limit on address space refuses it, a quarter, down to the smallest.
constexpr std::size_t kReservation = sizeof(void*) >= 8 ? std::size_t{16} << 30 : 0;
constexpr std::size_t kSmallestReservation = std::size_t{256} << 20;

// Each block is preceded by its size; sizes and blocks keep the alignment of malloc.
using TBlockSize = std::uint64_t;
constexpr std::size_t kHeader = sizeof(TBlockSize);
constexpr std::size_t kAlignment = 16;
static_assert(kChunkSize % kAlignment == 0 && kHeader < kAlignment);

// The room a block of `size` bytes takes in a chunk after its header: the next header starts
// where this one did, modulo the alignment.
constexpr std::size_t RoomFor(std::size_t size) noexcept {
  return (size + kHeader + kAlignment - 1) / kAlignment * kAlignment - kHeader;
}

TBlockSize SizeOf(const void* block) noexcept {
  TBlockSize size = 0;
  std::memcpy(&size, static_cast<const char*>(block) - kHeader, kHeader);
  // Never more than an arena block can be, whatever a stale block's memory now says.
  return std::min<TBlockSize>(size, RoomFor(kLargestBlock));
}

void SetSizeOf(char* block, std::size_t size) noexcept {
  const TBlockSize value = size;
  std::memcpy(block - kHeader, &value, kHeader);
}

// Where arena memory lies: set once, before the first chunk is handed out, and never moved.
std::atomic<std::uintptr_t> gRangeStart{0};
std::atomic<std::size_t> gRangeSize{0};

// The chunks of every arena: taken from the reservation as needed and, once their arena is
// gone, handed to the next one as they are (a block's memory is not expected to be zeroed).
class TChunkPool {
 public:
  char* Take() noexcept {
    const std::lock_guard<std::mutex> lock(FMutex);
    if (!FFree.empty()) {
      char* chunk = FFree.back();
      FFree.pop_back();
      return chunk;
    }
    if (!FReserved) {
      FReserved = true;
      for (std::size_t size = kReservation; FBase == nullptr && size >= kSmallestReservation; size /= 4) {
        FBase = ReserveAddressSpace(size, kChunkSize);
        FSize = size;
      }
      if (FBase != nullptr) {
        gRangeSize.store(FSize, std::memory_order_relaxed);
        gRangeStart.store(reinterpret_cast<std::uintptr_t>(FBase), std::memory_order_release);
      }
    }
    if (FBase == nullptr || FCommitted + kChunkSize > FSize) return nullptr;
    char* chunk = FBase + FCommitted;
    if (!CommitAddressSpace(chunk, kChunkSize)) return nullptr;
    FCommitted += kChunkSize;
    return chunk;
  }

  void Give(const std::vector<char*>& chunks) noexcept {
    const std::lock_guard<std::mutex> lock(FMutex);
    try {
      FFree.insert(FFree.end(), chunks.begin(), chunks.end());
    } catch (...) {
      // Not kept for reuse: only address space is lost.
    }
  }

 private:
  std::mutex FMutex;
  bool FReserved = false;
  char* FBase = nullptr;
  std::size_t FSize = 0;
  std::size_t FCommitted = 0;
  std::vector<char*> FFree;
};

// Never destroyed: documents left to the process's exit keep their arenas to the end. Made in
// place, as the hooks that first ask for it must not throw.
TChunkPool& Pool() noexcept {
  alignas(TChunkPool) static unsigned char storage[sizeof(TChunkPool)];
  static TChunkPool* const pool = new (storage) TChunkPool();
  return *pool;
}

thread_local TXmlArena* tInUse = nullptr;

}  // namespace

bool XmlArenasEnabled() noexcept { return TAMBLOR_XML_ARENA != 0; }

void InstallXmlAllocator() noexcept {
  if (!XmlArenasEnabled()) return;
  // The hooks tell arena blocks by their address, so blocks taken before from the system
  // allocator are still freed there.
  static const bool installed = [] {
    return xmlMemSetup(TXmlArena::Free, TXmlArena::Allocate, TXmlArena::Reallocate, TXmlArena::Duplicate) ==
           0;
  }();
  (void)installed;
}

TXmlArena::~TXmlArena() { Pool().Give(FChunks); }

bool TXmlArena::Holds(const void* block) noexcept {
  const std::uintptr_t start = gRangeStart.load(std::memory_order_acquire);
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  return start != 0 && address >= start && address - start < gRangeSize.load(std::memory_order_relaxed);
}

void* TXmlArena::Take(std::size_t size) noexcept {
  const std::size_t room = RoomFor(size);
  if (static_cast<std::size_t>(FEnd - FNext) < kHeader + room) {
    try {
      FChunks.reserve(FChunks.size() + 1);
    } catch (...) {
      return nullptr;
    }
    char* chunk = Pool().Take();
    if (chunk == nullptr) return nullptr;
    FChunks.push_back(chunk);
    // Headers start at the alignment's offset minus the header, so that blocks are aligned.
    FNext = chunk + (kAlignment - kHeader);
    FEnd = chunk + kChunkSize;
  }
  char* block = FNext + kHeader;
  SetSizeOf(block, room);
  FNext = block + room;
  FLast = block;
  return block;
}

void TXmlArena::Waste(std::size_t bytes) noexcept {
  FWasted += bytes + kHeader;
  if (FWasted > kMostWasted) FSpent = true;
}

void* TXmlArena::Allocate(std::size_t size) noexcept {
  TXmlArena* const arena = tInUse;
  if (arena != nullptr && !arena->FSpent && size <= kLargestBlock) {
    if (void* block = arena->Take(size)) return block;
  }
  return std::malloc(size);
}

void* TXmlArena::Reallocate(void* block, std::size_t size) noexcept {
  if (block == nullptr) return Allocate(size);
  // A block of the system stays there, so that a growing buffer moves at most by realloc.
  if (!Holds(block)) return std::realloc(block, size);
  auto* bytes = static_cast<char*>(block);
  const std::size_t old_room = SizeOf(block);
  TXmlArena* const arena = tInUse;
  // Only the arena in use on this thread, and only its last block, grows or shrinks in place.
  if (arena != nullptr && block == arena->FLast && !arena->FSpent && size <= kLargestBlock &&
      RoomFor(size) <= static_cast<std::size_t>(arena->FEnd - bytes)) {
    SetSizeOf(bytes, RoomFor(size));
    arena->FNext = bytes + RoomFor(size);
    return block;
  }
  if (size <= old_room) return block;
  void* moved = Allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, old_room);
  if (arena != nullptr) arena->Waste(old_room);
  return moved;
}

void TXmlArena::Free(void* block) noexcept {
  if (block == nullptr) return;
  if (!Holds(block)) {
    std::free(block);
    return;
  }
  TXmlArena* const arena = tInUse;
  if (arena == nullptr) return;
  auto* bytes = static_cast<char*>(block);
  if (block == arena->FLast) {
    // The last block goes back at once: temporary texts cost nothing.
    arena->FNext = bytes - kHeader;
    arena->FLast = nullptr;
    return;
  }
  arena->Waste(SizeOf(block));
}

char* TXmlArena::Duplicate(const char* text) noexcept {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

TScopedXmlArena::TScopedXmlArena(TXmlArena* arena) noexcept : FPrevious(tInUse) { tInUse = arena; }

TScopedXmlArena::~TScopedXmlArena() { tInUse = FPrevious; }

}  // namespace tamblor
