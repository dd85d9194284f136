/*
 * Buffers standard output in one process-wide channel and hands it to the console through hooks.
 * OpenStandardOutput checks the handle and sets the hooks, Write fills the buffer and runs a hook
 * when it is full, and WriteLine flushes after each line. A hook's error code becomes an
 * EInOutError in Check, except at close.
 */
#include "EsConsole.h"

#include <algorithm>
#include <string>

#include "Errors.h"
#include "Platform.h"

namespace tamblor {
namespace {

TTextChannel& Channel() noexcept {
  static TTextChannel channel;
  return channel;
}

}  // namespace

void TTextChannel::Check(int result) const {
  if (result != 0) {
    throw EInOutError("I/O error " + std::to_string(result) + " writing standard output");
  }
}

void TTextChannel::Write(std::string_view text) {
  while (!text.empty()) {
    if (FBufPos == kBufferSize) {
      // A full buffer goes out before the write goes on, so a long line leaves in pieces.
      Check(FInOutFunc != nullptr ? FInOutFunc(*this) : 0);
    }
    // The hook must have emptied a full buffer, or room would be 0 and the loop would not advance;
    // 300 bytes into an empty buffer go as 128, 128 and 44.
    const size_t room = kBufferSize - FBufPos;
    const size_t take = std::min(room, text.size());
    std::copy_n(text.data(), take, FBuffer + FBufPos);
    FBufPos += take;
    text.remove_prefix(take);
  }
}

void TTextChannel::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
  Check(FFlushFunc != nullptr ? FFlushFunc(*this) : 0);
}

void TTextChannel::Flush() { Check(FInOutFunc != nullptr ? FInOutFunc(*this) : 0); }

int FlushToOem(TTextChannel& channel) {
  const size_t n = channel.FBufPos;
  if (n == 0) return 0;
  channel.FBufPos = 0;
  // The chunk is gone from the buffer whether or not the write succeeds.
  return WriteConsoleBytes(std::string_view(channel.FBuffer, n));
}

void OpenStandardOutput() {
  if (const int error = CheckStandardOutput(); error != 0) {
    throw EInOutError("I/O error " + std::to_string(error) + " opening standard output");
  }
  TTextChannel& channel = Channel();
  channel.FBufPos = 0;
  channel.FInOutFunc = FlushToOem;
  channel.FFlushFunc = FlushToOem;
}

TTextChannel& StandardOutput() noexcept { return Channel(); }

void CloseStandardOutput() noexcept {
  TTextChannel& channel = Channel();
  // Bypasses Check, because an exception leaving a noexcept function would end the process.
  if (channel.FInOutFunc != nullptr) static_cast<void>(channel.FInOutFunc(channel));
}

}  // namespace tamblor
