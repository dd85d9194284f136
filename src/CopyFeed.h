// CopyFeed.h: hands the bytes of the copies a search extracts, as they are made, to a load
// on another thread, so that a document is parsed while it is still being inflated.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "CopyWatcher.h"
#include "XmlLoadBudget.h"

namespace tamblor {

/// A copy larger than this is not fed: its load waits for the search's result, so that a run
/// holds no second copy of a huge entry (the full-size types.xml is under 4 MB).
inline constexpr uint64_t kMaxFedCopySize = uint64_t{32} << 20;

/// Watches the search for one file on one thread and feeds a load on another: the load reads
/// the copy being extracted, and learns at the search's end whether the search kept that
/// copy. The feed holds its own copy of the bytes, so the search never waits for the load.
class TCopyFeed final : public TCopyWatcher, public TArrivingBytes {
 public:
  TCopyFeed();
  ~TCopyFeed();
  TCopyFeed(const TCopyFeed&) = delete;
  TCopyFeed& operator=(const TCopyFeed&) = delete;

  // The search's side.
  void Began(uint64_t size) noexcept override;
  void Produced(std::string_view bytes) noexcept override;
  void Ended(bool checked) noexcept override;
  void TookOther() noexcept override;
  /// Nothing more follows: the search has ended (or failed). Must be called once, whatever
  /// happened, or the load's side waits for ever.
  void EndSearch() noexcept;

  /// Whether the search has begun or taken a copy; from any thread.
  [[nodiscard]] bool CopyBegun() const noexcept { return FCopies.load(std::memory_order_acquire) != 0; }

  // The load's side, from one thread.
  /// Waits until a copy begins after the one read before, which Read then reads, or the
  /// search ends: false then.
  [[nodiscard]] bool NextCopy();
  /// Reads the copy that NextCopy took: `length` bytes, fewer only at its end, once they are
  /// there (so that a parser is fed the pieces it would be fed from the whole copy); 0 at its
  /// end once its size and CRC-32 were found right; -1 once it failed, another copy began, or
  /// it is not fed.
  int Read(char* buffer, int length) noexcept override;
  /// Waits for the search's end; whether the copy last read to its checked end is the one the
  /// search kept: the last copy it took or tried, with nothing taken after it.
  [[nodiscard]] bool SearchKeptTheCopyRead();

 private:
  struct TCopy;

  // Whether the copy being read has `size` bytes from the read position, or will never have.
  [[nodiscard]] bool ReadyToRead(uint64_t size) const noexcept;
  void Notify() noexcept;

  std::mutex FMutex;  // for waiting only: the bytes pass without it
  std::condition_variable FChanged;
  // Written by the search's side. The bytes of a copy are written before its count of
  // arrived bytes is raised, and a copy is published before the count of copies is raised.
  std::shared_ptr<TCopy> FLatest;    // under the mutex
  std::atomic<uint64_t> FCopies{0};  // copies begun or taken: the number of the latest
  std::atomic<bool> FSearchEnded{false};
  // The load's side.
  std::shared_ptr<TCopy> FReading;  // the copy being read: kept while it is, whatever begins
  uint64_t FReadingNumber = 0;      // its number; 0 before the first
  uint64_t FReadTo = 0;             // how much of it has been read
  uint64_t FReadWhole = 0;          // the number of the copy last read to its checked end; 0 none
};

}  // namespace tamblor
