#include "CopyFeed.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tamblor {

namespace {

enum TCopyState : int { kArriving, kChecked, kFailed, kNotFed };

// How often a reader looks again for bytes before it sleeps: waking a sleeping thread costs
// far more than the short waits for the next window of inflated bytes.
constexpr int kSpinsBeforeSleeping = 2000;

void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

struct TCopyFeed::TCopy {
  std::unique_ptr<char[]> FBytes;  // none: not fed
  uint64_t FSize = 0;
  std::atomic<uint64_t> FArrived{0};
  std::atomic<int> FState{kNotFed};
};

TCopyFeed::TCopyFeed() = default;
TCopyFeed::~TCopyFeed() = default;

void TCopyFeed::Began(uint64_t size) noexcept {
  std::shared_ptr<TCopy> copy;
  try {
    copy = std::make_shared<TCopy>();
    copy->FSize = size;
    if (size <= kMaxFedCopySize) {
      // Not zeroed: every byte read has been written first.
      copy->FBytes.reset(new (std::nothrow) char[static_cast<std::size_t>(std::max<uint64_t>(size, 1))]);
      if (copy->FBytes) copy->FState.store(kArriving, std::memory_order_relaxed);
    }
  } catch (...) {
    copy.reset();  // nothing fed of this copy; the load sees it begun and not fed
  }
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FLatest = std::move(copy);
    FCopies.fetch_add(1, std::memory_order_release);
  }
  FChanged.notify_all();
}

void TCopyFeed::Produced(std::string_view bytes) noexcept {
  TCopy* const copy = FLatest.get();
  if (copy == nullptr || copy->FState.load(std::memory_order_relaxed) != kArriving) return;
  const uint64_t arrived = copy->FArrived.load(std::memory_order_relaxed);
  if (bytes.size() > copy->FSize - arrived) {
    // More than the copy declared: its extraction fails on it anyway.
    copy->FState.store(kFailed, std::memory_order_release);
  } else {
    std::memcpy(copy->FBytes.get() + arrived, bytes.data(), bytes.size());
    copy->FArrived.store(arrived + bytes.size(), std::memory_order_release);
  }
  Notify();
}

void TCopyFeed::Ended(bool checked) noexcept {
  TCopy* const copy = FLatest.get();
  if (copy == nullptr || copy->FState.load(std::memory_order_relaxed) != kArriving) return;
  const bool whole = copy->FArrived.load(std::memory_order_relaxed) == copy->FSize;
  copy->FState.store(checked && whole ? kChecked : kFailed, std::memory_order_release);
  Notify();
}

void TCopyFeed::TookOther() noexcept {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FLatest.reset();
    FCopies.fetch_add(1, std::memory_order_release);
  }
  FChanged.notify_all();
}

void TCopyFeed::EndSearch() noexcept {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FSearchEnded.store(true, std::memory_order_release);
  }
  FChanged.notify_all();
}

void TCopyFeed::Notify() noexcept {
  // Taken and let go so that a reader that found too little under it is asleep by now.
  { const std::lock_guard<std::mutex> lock(FMutex); }
  FChanged.notify_all();
}

bool TCopyFeed::NextCopy() {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [this] {
    return FCopies.load(std::memory_order_acquire) != FReadingNumber ||
           FSearchEnded.load(std::memory_order_acquire);
  });
  const uint64_t latest = FCopies.load(std::memory_order_acquire);
  if (latest == FReadingNumber) return false;
  FReading = FLatest;
  FReadingNumber = latest;
  FReadTo = 0;
  return true;
}

bool TCopyFeed::ReadyToRead(uint64_t size) const noexcept {
  if (FCopies.load(std::memory_order_acquire) != FReadingNumber) return true;
  if (FReading == nullptr) return true;
  if (FReading->FState.load(std::memory_order_acquire) != kArriving) return true;
  return size > 0 && FReading->FArrived.load(std::memory_order_acquire) - FReadTo >= size;
}

int TCopyFeed::Read(char* buffer, int length) noexcept {
  if (length <= 0) return 0;
  if (FReading == nullptr) return -1;
  const uint64_t size = std::min<uint64_t>(static_cast<uint64_t>(length), FReading->FSize - FReadTo);
  if (!ReadyToRead(size)) {
    for (int spin = 0; spin < kSpinsBeforeSleeping && !ReadyToRead(size); ++spin) SpinPause();
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [&] { return ReadyToRead(size); });
  }
  // The state is read before the count, so that a copy found checked has all its bytes counted.
  const int state = FReading->FState.load(std::memory_order_acquire);
  if (FCopies.load(std::memory_order_acquire) != FReadingNumber || state == kFailed || state == kNotFed)
    return -1;
  if (size == 0) {
    // The end only once the whole copy is known to be right.
    FReadWhole = FReadingNumber;
    return 0;
  }
  std::memcpy(buffer, FReading->FBytes.get() + FReadTo, static_cast<std::size_t>(size));
  FReadTo += size;
  return static_cast<int>(size);
}

bool TCopyFeed::SearchKeptTheCopyRead() {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FSearchEnded.load(std::memory_order_acquire); });
  }
  FReading.reset();
  return FReadWhole != 0 && FReadWhole == FCopies.load(std::memory_order_acquire);
}

}  // namespace tamblor
