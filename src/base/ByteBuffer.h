// ByteBuffer.h: a file's bytes in memory, in a buffer of a size fixed when it is made and not
// filled first. One buffer is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace tamblor {

/// A run of bytes whose memory is not zero-filled when it is made: the code that makes one
/// writes each byte before any is read, and hands it on only once every byte is written (a
/// read or inflate that comes up short is a failure, never a shorter buffer). Move-only.
class TByteBuffer {
 public:
  TByteBuffer() noexcept = default;
  /// `size` bytes to be written. `alignment` (a power of two, or 0 for none): the memory
  /// starts at a multiple of it and runs on to the next one, so that it covers whole pages of
  /// that size. std::bad_alloc when the memory cannot be had.
  explicit TByteBuffer(std::size_t size, std::size_t alignment = 0)
      : FSize(size), FCapacity(alignment == 0 ? size : (size + alignment - 1) & ~(alignment - 1)) {
    if (alignment == 0) {
      FData = TMemory(new char[size], TFree{0});
    } else {
      FData = TMemory(static_cast<char*>(::operator new[](FCapacity, std::align_val_t{alignment})),
                      TFree{alignment});
    }
  }
  /// The moved-from buffer is left empty.
  TByteBuffer(TByteBuffer&& other) noexcept
      : FData(std::move(other.FData)),
        FSize(std::exchange(other.FSize, 0)),
        FCapacity(std::exchange(other.FCapacity, 0)) {}
  TByteBuffer& operator=(TByteBuffer&& other) noexcept {
    FData = std::move(other.FData);
    FSize = std::exchange(other.FSize, 0);
    FCapacity = std::exchange(other.FCapacity, 0);
    return *this;
  }

  [[nodiscard]] char* Data() noexcept { return FData.get(); }
  [[nodiscard]] const char* Data() const noexcept { return FData.get(); }
  [[nodiscard]] std::size_t Size() const noexcept { return FSize; }
  [[nodiscard]] bool Empty() const noexcept { return FSize == 0; }
  /// The whole allocation: Size() and the rest up to the alignment asked for.
  [[nodiscard]] std::size_t Capacity() const noexcept { return FCapacity; }
  [[nodiscard]] std::string_view View() const noexcept { return {FData.get(), FSize}; }
  operator std::string_view() const noexcept { return View(); }  // NOLINT: a buffer reads as its bytes

  /// Keeps only the first `size` bytes (at most Size()), the ones written.
  void Shrink(std::size_t size) noexcept {
    if (size < FSize) FSize = size;
  }
  /// Gives the memory back; the buffer is empty.
  void Clear() noexcept {
    FData.reset();
    FSize = FCapacity = 0;
  }

  friend bool operator==(const TByteBuffer& buffer, std::string_view bytes) noexcept {
    return buffer.View() == bytes;
  }

 private:
  struct TFree {
    std::size_t FAlignment;  // 0: allocated unaligned
    void operator()(char* data) const noexcept {
      if (FAlignment == 0) {
        delete[] data;
      } else {
        ::operator delete[](data, std::align_val_t{FAlignment});
      }
    }
  };
  using TMemory = std::unique_ptr<char[], TFree>;

  TMemory FData;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace tamblor
