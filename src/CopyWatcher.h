// CopyWatcher.h: what a search tells of the copies it takes while it takes them, so that a
// reader on another thread can start on a copy's bytes before its extraction ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace tamblor {

/// Told, in order, of every copy a search for one file takes or tries to extract. Its calls
/// never throw and never change what the search does or finds.
class TCopyWatcher {
 public:
  /// An archive entry of `size` bytes starts to be extracted; its bytes follow through Produced.
  virtual void Began(uint64_t size) noexcept = 0;
  /// The next bytes of the extraction begun, before its size and CRC-32 are checked.
  virtual void Produced(std::string_view bytes) noexcept = 0;
  /// The extraction ended: `checked` when its size and CRC-32 were right, and the search takes
  /// its bytes; otherwise it failed, and the search keeps what it held before.
  virtual void Ended(bool checked) noexcept = 0;
  /// The search took a copy that it did not extract (a loose file).
  virtual void TookOther() noexcept = 0;

 protected:
  ~TCopyWatcher() = default;
};

}  // namespace tamblor
