/*
 * Drives a text channel through plain hook functions that stand in for the real output, and checks
 * what reaches them and which error comes back. The hooks keep their results in globals shared by
 * the tests, so a test resets or sets these before it writes.
 */
#include "EsConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"

namespace tamblor {
namespace {

std::vector<std::string> g_chunks;

// Taking the bytes is what makes room in the channel; an empty take is not recorded, so the chunk
// counts cover only hook calls that carried text.
int RecordChunk(TTextChannel& channel) {
  const std::string_view bytes = channel.TakeBuffered();
  if (!bytes.empty()) g_chunks.emplace_back(bytes);
  return 0;
}

int g_failure = 0;

// Empties the buffer before it reports the failure, so the error comes from the returned code and
// not from a full buffer.
int FailingHook(TTextChannel& channel) {
  static_cast<void>(channel.TakeBuffered());
  return g_failure;
}

// Reports success yet takes nothing, so a zero return alone does not mean there is room again.
int HookThatKeepsTheBuffer(TTextChannel& /*channel*/) { return 0; }

TTextChannel RecordingChannel() {
  g_chunks.clear();
  TTextChannel channel;
  channel.SetHooks(RecordChunk, RecordChunk);
  return channel;
}

void ExpectInOutError(const std::function<void()>& action, const char* message) {
  try {
    action();
    // FAIL leaves only this helper: the calling test is marked failed but goes on to its next
    // check.
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), message);
  }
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
  // 300 characters and the LF make 301 bytes: 128 + 128 + 45. Fatal, because the lines below index
  // three chunks.
  ASSERT_EQ(g_chunks.size(), 3u);
  EXPECT_EQ(g_chunks[0].size(), 128u);
  EXPECT_EQ(g_chunks[1].size(), 128u);
  EXPECT_EQ(g_chunks[0] + g_chunks[1] + g_chunks[2], line + "\n");
}

TEST(TTextChannel, FailedWriteRaisesAnInOutError) {
  // 105 is ENOBUFS on Linux: a system's code, told apart from a channel not open for output.
  const std::pair<int, const char*> cases[] = {{28, "I/O error 28 writing standard output"},
                                               {105, "I/O error 105 writing standard output"}};
  for (const auto& [failure, message] : cases) {
    g_failure = failure;
    TTextChannel channel;
    channel.SetHooks(FailingHook, FailingHook);
    ExpectInOutError([&] { channel.WriteLine("text"); }, message);
    EXPECT_TRUE(channel.TakeBuffered().empty());
  }
}

TEST(TTextChannel, ClosedChannelRefusesWritesInsteadOfLooping) {
  // A channel never opened, one closed, and one whose hook leaves the buffer full: a write
  // past the buffer's size fails rather than waiting forever for room.
  // Not a system's code: 105 was ENOBUFS on Linux.
  const char* const kNotOpen = "I/O error writing standard output: not open for output";
  const std::string long_text(300, 'x');
  TTextChannel never_opened;
  ExpectInOutError([&] { never_opened.Write(long_text); }, kNotOpen);
  ExpectInOutError([&] { never_opened.Flush(); }, kNotOpen);
  EXPECT_TRUE(never_opened.TakeBuffered().empty());

  TTextChannel closed = RecordingChannel();
  closed.Write("last words");
  closed.Close();
  // The text has no line end, so this shows that closing does not lose an unfinished line.
  EXPECT_EQ(g_chunks, (std::vector<std::string>{"last words"}));
  EXPECT_FALSE(closed.IsOpen());
  ExpectInOutError([&] { closed.WriteLine("after"); }, kNotOpen);

  TTextChannel stuck;
  stuck.SetHooks(HookThatKeepsTheBuffer, nullptr);
  ExpectInOutError([&] { stuck.Write(long_text); }, kNotOpen);
}

TEST(FlushToOem, NothingBufferedMeansNoWrite) {
  TTextChannel channel;
  EXPECT_EQ(FlushToOem(channel), 0);
  EXPECT_TRUE(channel.TakeBuffered().empty());
}

}  // namespace
}  // namespace tamblor
