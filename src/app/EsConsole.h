// EsConsole.h: standard output as a 128-byte text channel whose every chunk passes through
// FlushToOem, the conversion to the console's encoding, on its way out.
#pragma once

#include <cstddef>
#include <string_view>

namespace tamblor {

/// A buffered text channel. Lines end in a single LF; after each line the flush hook runs,
/// and a write that finds the buffer full runs the in/out hook first. Without an in/out hook
/// the channel is closed: writing to it or flushing it fails.
class TTextChannel {
 public:
  static constexpr std::size_t kBufferSize = 128;
  /// A write hook: writes out what TakeBuffered hands it; 0, or a system error code.
  using THook = int (*)(TTextChannel&);

  /// Sets the in/out hook (a full buffer, Flush) and the flush hook (the end of each line,
  /// none to leave lines in the buffer); a null in/out hook closes the channel.
  void SetHooks(THook in_out, THook flush) noexcept;
  [[nodiscard]] bool IsOpen() const noexcept { return FInOutFunc != nullptr; }

  /// Appends text; throws EInOutError when a hook reports a failed write, or when the
  /// channel is closed (nothing is buffered then).
  void Write(std::string_view text);
  /// Appends text and LF, then runs the flush hook; throws as Write does.
  void WriteLine(std::string_view text);
  /// Runs the in/out hook on what is buffered; throws as Write does.
  void Flush();

  /// Runs the in/out hook on what is left, ignoring failures, and closes the channel.
  void Close() noexcept;

  /// For the hooks: the buffered bytes, which leave the buffer; the view holds until the
  /// next write.
  [[nodiscard]] std::string_view TakeBuffered() noexcept;

 private:
  void CheckOpen() const;
  void Check(int result) const;

  THook FInOutFunc = nullptr;
  THook FFlushFunc = nullptr;
  std::size_t FBufPos = 0;  // buffered count
  char FBuffer[kBufferSize] = {};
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
