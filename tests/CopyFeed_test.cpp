// The feed between a search extracting a copy and a load reading it on another thread.
#include "CopyFeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tamblor {
namespace {

std::string Bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

// Reads the copy NextCopy took in pieces of `piece` bytes, as the XML engine asks for them;
// the counts Read returned, the last of them 0 or -1.
std::vector<int> ReadAll(TCopyFeed& feed, int piece, std::string* bytes = nullptr) {
  std::vector<int> counts;
  std::string buffer(static_cast<std::size_t>(piece), '\0');
  for (;;) {
    const int got = feed.Read(buffer.data(), piece);
    counts.push_back(got);
    if (got <= 0) return counts;
    if (bytes != nullptr) bytes->append(buffer.data(), static_cast<std::size_t>(got));
  }
}

TEST(TCopyFeed, HandsOnTheBytesInTheLoadsPiecesWhileTheyArrive) {
  // The search produces windows of random sizes, now and then after a pause; the load must
  // get every piece whole but the last, as it would from the whole copy.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{3999}, std::size_t{4000}, std::size_t{250'001}}) {
    SCOPED_TRACE(size);
    const std::string copy = Bytes(size, 'a');
    TCopyFeed feed;
    std::thread search([&] {
      std::mt19937 random(static_cast<unsigned>(size));
      feed.Began(copy.size());
      for (std::size_t at = 0; at < copy.size();) {
        const std::size_t take = std::min<std::size_t>(copy.size() - at, 1 + random() % 9000);
        feed.Produced(std::string_view(copy).substr(at, take));
        at += take;
        if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      feed.Ended(true);
      feed.EndSearch();
    });
    ASSERT_TRUE(feed.NextCopy());
    std::string read;
    const std::vector<int> counts = ReadAll(feed, 4000, &read);
    search.join();
    EXPECT_EQ(read, copy);
    ASSERT_EQ(counts.size(), (size + 3999) / 4000 + 1);
    for (std::size_t i = 0; i + 2 < counts.size(); ++i) EXPECT_EQ(counts[i], 4000) << "piece " << i;
    EXPECT_EQ(counts.back(), 0);
    EXPECT_FALSE(feed.NextCopy());
    EXPECT_TRUE(feed.SearchKeptTheCopyRead());
  }
}

TEST(TCopyFeed, TheLoadLearnsWhetherTheSearchKeptTheCopyItRead) {
  const std::string copy = Bytes(10'000, 'x');
  const std::string other = Bytes(5'000, 'y');
  // The search's calls, then the load's reads: -1 where the copy read failed or was
  // superseded, 0 where it was read to its checked end.
  struct TCase {
    const char* FName;
    std::function<void(TCopyFeed&)> FSearch;
    std::vector<int> FLastReadOfEachCopy;  // the load reads each copy NextCopy gives
    bool FKept;
  };
  const auto checked = [](const std::string& bytes) {
    return [bytes](TCopyFeed& feed) {
      feed.Began(bytes.size());
      feed.Produced(bytes);
      feed.Ended(true);
    };
  };
  const auto failed = [](const std::string& bytes) {
    return [bytes](TCopyFeed& feed) {
      feed.Began(bytes.size());
      feed.Produced(std::string_view(bytes).substr(0, bytes.size() / 2));
      feed.Ended(false);
    };
  };
  const auto then = [](std::function<void(TCopyFeed&)> a, std::function<void(TCopyFeed&)> b) {
    return [a, b](TCopyFeed& feed) {
      a(feed);
      b(feed);
    };
  };
  const TCase cases[] = {
      {"no copy", [](TCopyFeed&) {}, {}, false},
      {"one checked copy", checked(copy), {0}, true},
      {"a failed copy", failed(copy), {-1}, false},
      {"a failed copy, then a checked one", then(failed(copy), checked(other)), {0}, true},
      {"a checked copy, then a loose file",
       then(checked(copy), [](TCopyFeed& f) { f.TookOther(); }),
       {-1},
       false},
      // The search keeps the first copy then, but the load goes the safe way.
      {"a checked copy, then a failed one", then(checked(copy), failed(other)), {-1}, false},
      {"a copy too large to feed",
       [](TCopyFeed& feed) {
         feed.Began(kMaxFedCopySize + 1);
         feed.Ended(false);
       },
       {-1},
       false},
      {"bytes past the declared size",
       [&](TCopyFeed& feed) {
         feed.Began(10);
         feed.Produced(copy);
         feed.Ended(true);
       },
       {-1},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TCopyFeed feed;
    c.FSearch(feed);
    feed.EndSearch();
    std::vector<int> last_reads;
    while (feed.NextCopy()) last_reads.push_back(ReadAll(feed, 4000).back());
    EXPECT_EQ(last_reads, c.FLastReadOfEachCopy);
    EXPECT_EQ(feed.SearchKeptTheCopyRead(), c.FKept);
  }
}

TEST(TCopyFeed, ACopyThatBeginsWhileTheLoadReadsEndsThatRead) {
  const std::string first = Bytes(100'000, 'p');
  const std::string second = Bytes(50'000, 'q');
  TCopyFeed feed;
  feed.Began(first.size());
  feed.Produced(std::string_view(first).substr(0, 20'000));
  ASSERT_TRUE(feed.NextCopy());
  std::string buffer(4000, '\0');
  EXPECT_EQ(feed.Read(buffer.data(), 4000), 4000);
  std::thread search([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    feed.Ended(false);
    feed.Began(second.size());
    feed.Produced(second);
    feed.Ended(true);
    feed.EndSearch();
  });
  // Waits for bytes that never come: the failure and the new copy end the read.
  std::vector<int> counts = ReadAll(feed, 4000);
  EXPECT_EQ(counts.back(), -1);
  ASSERT_TRUE(feed.NextCopy());
  std::string read;
  counts = ReadAll(feed, 4000, &read);
  search.join();
  EXPECT_EQ(counts.back(), 0);
  EXPECT_EQ(read, second);
  EXPECT_TRUE(feed.SearchKeptTheCopyRead());
}

}  // namespace
}  // namespace tamblor
