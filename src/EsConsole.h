// EsConsole.h: standard output as a 128-byte text channel whose every chunk passes through
// FlushToOem, the conversion to the console's encoding, on its way out.
#pragma once

#include <cstddef>
#include <string_view>

namespace tamblor {

class TTextChannel;
/// A write hook of a channel: writes out the buffered bytes; 0, or a system error code.
using TChannelHook = int (*)(TTextChannel&);

/// A buffered text channel. Lines end in a single LF; after each line the flush hook runs,
/// and a write that finds the buffer full runs the in/out hook first.
class TTextChannel {
 public:
  static constexpr std::size_t kBufferSize = 128;

  /// Appends text; throws EInOutError when a hook reports a failed write.
  void Write(std::string_view text);
  /// Appends text and LF, then runs the flush hook; throws EInOutError on a failed write.
  void WriteLine(std::string_view text);
  /// Runs the in/out hook on what is buffered; throws EInOutError on a failed write.
  void Flush();

  TChannelHook FInOutFunc = nullptr;
  TChannelHook FFlushFunc = nullptr;
  std::size_t FBufPos = 0;  // buffered count
  char FBuffer[kBufferSize] = {};

 private:
  void Check(int result) const;
};

/// Writes out the buffered bytes converted for the console; 0, or the system's error code of
/// the failed write. The chunk leaves the buffer either way. Nothing buffered: no system call.
int FlushToOem(TTextChannel& channel);

/// Opens standard output as a channel with both hooks set to FlushToOem. Throws EInOutError
/// when the process has no usable standard output.
void OpenStandardOutput();
/// The standard output channel (opened by OpenStandardOutput).
TTextChannel& StandardOutput() noexcept;
/// Writes out anything still buffered, ignoring failures: the channel's close at exit.
void CloseStandardOutput() noexcept;

}  // namespace tamblor
