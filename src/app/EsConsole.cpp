#include "EsConsole.h"

#include <algorithm>
#include <string>

#include "Console.h"
#include "Errors.h"

namespace tamblor {
namespace {

TTextChannel& Channel() noexcept {
  static TTextChannel channel;
  return channel;
}

// "I/O error 28 writing standard output": the system's code where there is one.
std::string InOutErrorText(int error, const char* doing) {
  if (error == kNotOpenForOutput)
    return std::string("I/O error ") + doing + " standard output: not open for output";
  return "I/O error " + std::to_string(error) + " " + doing + " standard output";
}

}  // namespace

void TTextChannel::SetHooks(THook in_out, THook flush) noexcept {
  FInOutFunc = in_out;
  FFlushFunc = flush;
}

std::string_view TTextChannel::TakeBuffered() noexcept {
  const std::string_view bytes(FBuffer, FBufPos);
  FBufPos = 0;
  return bytes;
}

void TTextChannel::CheckOpen() const {
  if (!IsOpen()) Check(kNotOpenForOutput);
}

void TTextChannel::Check(int result) const {
  if (result != 0) {
    throw EInOutError(InOutErrorText(result, "writing"));
  }
}

void TTextChannel::Write(std::string_view text) {
  CheckOpen();
  while (!text.empty()) {
    if (FBufPos == kBufferSize) {
      // A full buffer goes out before the write goes on, so a long line leaves in pieces.
      Check(FInOutFunc(*this));
      // A hook that left the buffer full would make this loop forever.
      if (FBufPos == kBufferSize) Check(kNotOpenForOutput);
    }
    const size_t take = std::min(kBufferSize - FBufPos, text.size());
    std::copy_n(text.data(), take, FBuffer + FBufPos);
    FBufPos += take;
    text.remove_prefix(take);
  }
}

void TTextChannel::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
  if (FFlushFunc != nullptr) Check(FFlushFunc(*this));
}

void TTextChannel::Flush() {
  CheckOpen();
  Check(FInOutFunc(*this));
}

void TTextChannel::Close() noexcept {
  if (IsOpen()) static_cast<void>(FInOutFunc(*this));
  FBufPos = 0;
  SetHooks(nullptr, nullptr);
}

int FlushToOem(TTextChannel& channel) {
  // The chunk is gone from the buffer whether or not the write succeeds.
  const std::string_view bytes = channel.TakeBuffered();
  if (bytes.empty()) return 0;
  return WriteConsoleBytes(bytes);
}

void OpenStandardOutput() {
  if (const int error = CheckStandardOutput(); error != 0) {
    throw EInOutError(InOutErrorText(error, "opening"));
  }
  TTextChannel& channel = Channel();
  static_cast<void>(channel.TakeBuffered());
  channel.SetHooks(FlushToOem, FlushToOem);
}

TTextChannel& StandardOutput() noexcept { return Channel(); }

void CloseStandardOutput() noexcept { Channel().Close(); }

}  // namespace tamblor
