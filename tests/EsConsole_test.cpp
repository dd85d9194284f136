/*
 * Drives a text channel through hooks that stand in for its output: one keeps each piece handed
 * over, the other fails with an error code. The pieces show when the channel writes and how it
 * splits a line. They gather in globals, which RecordingChannel clears for each test that uses it.
 */
#include "EsConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"

namespace tamblor {
namespace {

std::vector<std::string> g_chunks;
int g_calls = 0;

int RecordChunk(TTextChannel& channel) {
  ++g_calls;
  if (channel.FBufPos == 0) return 0;
  g_chunks.emplace_back(channel.FBuffer, channel.FBufPos);
  // A hook takes the buffered bytes by setting the position back to 0.
  channel.FBufPos = 0;
  return 0;
}

int FailingHook(TTextChannel& channel) {
  channel.FBufPos = 0;
  return 28;  // no space left on the device
}

TTextChannel RecordingChannel() {
  g_chunks.clear();
  g_calls = 0;
  TTextChannel channel;
  channel.FInOutFunc = RecordChunk;
  channel.FFlushFunc = RecordChunk;
  return channel;
}

TEST(TTextChannel, EveryLineGoesOutAtItsEndWithASingleLf) {
  TTextChannel channel = RecordingChannel();
  channel.WriteLine(" ");
  channel.WriteLine("second");
  EXPECT_EQ(g_chunks, (std::vector<std::string>{" \n", "second\n"}));
}

TEST(TTextChannel, LongLineLeavesInPiecesOfTheBufferSize) {
  TTextChannel channel = RecordingChannel();
  const std::string line(300, 'x');
  channel.WriteLine(line);
  // 300 characters and the LF make 301 bytes: 128 + 128 + 45.
  ASSERT_EQ(g_chunks.size(), 3u);
  EXPECT_EQ(g_chunks[0].size(), 128u);
  EXPECT_EQ(g_chunks[1].size(), 128u);
  EXPECT_EQ(g_chunks[0] + g_chunks[1] + g_chunks[2], line + "\n");
}

TEST(TTextChannel, FailedWriteRaisesAnInOutError) {
  TTextChannel channel;
  channel.FInOutFunc = FailingHook;
  channel.FFlushFunc = FailingHook;
  try {
    channel.WriteLine("text");
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "I/O error 28 writing standard output");
  }
  // The hook emptied the buffer before it failed, and the error leaves it so.
  EXPECT_EQ(channel.FBufPos, 0u);
}

TEST(FlushToOem, NothingBufferedMeansNoWrite) {
  TTextChannel channel;
  EXPECT_EQ(FlushToOem(channel), 0);
  EXPECT_EQ(channel.FBufPos, 0u);
}

}  // namespace
}  // namespace tamblor
