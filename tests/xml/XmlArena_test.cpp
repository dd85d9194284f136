// The engine's arenas: blocks that never overlap and keep their bytes through every move, large
// blocks left to the system, freed blocks bounded, blocks of one thread's arena freed and
// resized on another, trees that outlive the arenas of other loads, and loads that run out of
// memory.
#include "XmlArena.h"

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "TestDocuments.h"
#include "XmlDocument.h"

namespace tamblor {
namespace {

constexpr std::size_t kLargestArenaBlock = std::size_t{64} << 10;

// A block filled with bytes that tell it from every other block.
struct TFilled {
  char* FBlock;
  std::size_t FSize;
  unsigned char FSeed;
};

void Fill(const TFilled& filled) {
  for (std::size_t i = 0; i < filled.FSize; ++i) filled.FBlock[i] = static_cast<char>(filled.FSeed + i * 7);
}

bool Intact(const TFilled& filled, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (filled.FBlock[i] != static_cast<char>(filled.FSeed + i * 7)) return false;
  }
  return true;
}

bool Aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

// Blocks of many sizes, over several chunks: each from the arena, aligned and left intact by
// every block made after it.
TEST(TXmlArena, BlocksComeFromTheArenaInUseAlignedAndApart) {
  TXmlArena arena;
  std::vector<TFilled> blocks;
  {
    const TScopedXmlArena use(&arena);
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 120, 4000, kLargestArenaBlock};
    for (int round = 0; round < 200; ++round) {
      for (const std::size_t size : sizes) {
        auto* block = static_cast<char*>(TXmlArena::Allocate(size));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(TXmlArena::Holds(block)) << size;
        EXPECT_TRUE(Aligned(block)) << size;
        blocks.push_back({block, size, static_cast<unsigned char>(blocks.size())});
        Fill(blocks.back());
      }
    }
    char* const text = TXmlArena::Duplicate("a text");
    EXPECT_TRUE(TXmlArena::Holds(text));
    EXPECT_STREQ(text, "a text");
  }
  for (const TFilled& filled : blocks) EXPECT_TRUE(Intact(filled, filled.FSize)) << filled.FSize;
}

TEST(TXmlArena, LargeBlocksAndBlocksWithoutAnArenaComeFromTheSystem) {
  void* const outside = TXmlArena::Allocate(100);
  EXPECT_FALSE(TXmlArena::Holds(outside));
  TXmlArena::Free(outside);

  TXmlArena arena;
  const TScopedXmlArena use(&arena);
  void* const large = TXmlArena::Allocate(kLargestArenaBlock + 1);
  EXPECT_FALSE(TXmlArena::Holds(large));
  TXmlArena::Free(large);

  // A block that outgrows the arena moves to the system with its bytes, and stays there.
  auto* small = static_cast<char*>(TXmlArena::Allocate(1000));
  const TFilled filled{small, 1000, 3};
  Fill(filled);
  auto* grown = static_cast<char*>(TXmlArena::Reallocate(small, std::size_t{1} << 20));
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(TXmlArena::Holds(grown));
  EXPECT_TRUE(Intact({grown, 1000, 3}, 1000));
  grown = static_cast<char*>(TXmlArena::Reallocate(grown, std::size_t{4} << 20));
  EXPECT_FALSE(TXmlArena::Holds(grown));
  EXPECT_TRUE(Intact({grown, 1000, 3}, 1000));
  TXmlArena::Free(grown);
}

// The last block grows and shrinks where it is; any other block moves with its bytes; a block
// made after a growth starts beyond it.
TEST(TXmlArena, ResizedBlocksKeepTheirBytesAndTheirNeighboursIntact) {
  TXmlArena arena;
  const TScopedXmlArena use(&arena);
  auto* first = static_cast<char*>(TXmlArena::Allocate(100));
  auto* last = static_cast<char*>(TXmlArena::Allocate(100));
  Fill({first, 100, 1});
  Fill({last, 100, 2});

  auto* moved = static_cast<char*>(TXmlArena::Reallocate(first, 5000));
  ASSERT_NE(moved, first);
  EXPECT_TRUE(Intact({moved, 100, 1}, 100));
  EXPECT_TRUE(Intact({last, 100, 2}, 100));

  auto* in_place = static_cast<char*>(TXmlArena::Allocate(100));
  Fill({in_place, 100, 3});
  ASSERT_EQ(TXmlArena::Reallocate(in_place, 3000), in_place);
  Fill({in_place, 3000, 3});
  auto* after = static_cast<char*>(TXmlArena::Allocate(64));
  Fill({after, 64, 4});
  EXPECT_TRUE(Intact({in_place, 3000, 3}, 3000));
  EXPECT_TRUE(Intact({moved, 100, 1}, 100));

  // Shrinking keeps the block and its first bytes.
  EXPECT_EQ(TXmlArena::Reallocate(moved, 10), moved);
  EXPECT_TRUE(Intact({moved, 10, 1}, 10));
  EXPECT_GT(arena.Wasted(), 0u);
}

// A freed last block is used again at once; other freed blocks are kept until the arena
// goes, and past a bound the arena hands out no more, so that a document that makes the
// engine free as it goes costs no more memory than with the system allocator.
TEST(TXmlArena, FreedBlocksAreBoundedAndTheLastOneIsUsedAgain) {
  TXmlArena arena;
  const TScopedXmlArena use(&arena);
  void* const temporary = TXmlArena::Allocate(500);
  TXmlArena::Free(temporary);
  EXPECT_EQ(TXmlArena::Allocate(500), temporary);
  EXPECT_EQ(arena.Wasted(), 0u);

  std::size_t freed = 0;
  while (!arena.Spent() && freed < (std::size_t{256} << 20)) {
    void* const block = TXmlArena::Allocate(60'000);
    ASSERT_TRUE(TXmlArena::Holds(block));
    (void)TXmlArena::Allocate(16);  // keeps the freed block from being the last
    TXmlArena::Free(block);
    freed += 60'000;
  }
  EXPECT_TRUE(arena.Spent());
  EXPECT_LE(freed, std::size_t{40} << 20);
  void* const after = TXmlArena::Allocate(16);
  EXPECT_FALSE(TXmlArena::Holds(after));
  TXmlArena::Free(after);
}

// Blocks of one thread's arena, freed and resized on a thread with an arena of its own: the
// first arena's blocks and those it makes after stay apart and intact.
TEST(TXmlArena, BlocksOfOneThreadsArenaFreedOnAnotherLeaveItIntact) {
  TXmlArena owner;
  const TScopedXmlArena use(&owner);
  auto* kept = static_cast<char*>(TXmlArena::Allocate(200));
  auto* freed_there = static_cast<char*>(TXmlArena::Allocate(200));
  auto* resized_there = static_cast<char*>(TXmlArena::Allocate(200));
  Fill({kept, 200, 5});
  Fill({resized_there, 200, 6});

  char* resized = nullptr;
  std::thread other([&] {
    TXmlArena own;
    const TScopedXmlArena use_own(&own);
    (void)TXmlArena::Allocate(64);
    TXmlArena::Free(freed_there);
    resized = static_cast<char*>(TXmlArena::Reallocate(resized_there, 20'000));
    std::memset(TXmlArena::Allocate(20'000), 0x55, 20'000);
  });
  other.join();

  ASSERT_NE(resized, nullptr);
  EXPECT_TRUE(Intact({resized, 200, 6}, 200));
  // Freed elsewhere, the last block of this arena is not its last to give back.
  auto* next = static_cast<char*>(TXmlArena::Allocate(200));
  Fill({next, 200, 7});
  EXPECT_TRUE(Intact({kept, 200, 5}, 200));
  EXPECT_TRUE(Intact({resized, 200, 6}, 200));
}

// Two arenas alive at once, and one made from the chunks of a third that went: no block of one
// lies in the other's.
TEST(TXmlArena, ArenasAliveAtOnceNeverShareMemory) {
  std::vector<TFilled> blocks;
  TXmlArena first;
  {
    TXmlArena gone;
    const TScopedXmlArena use(&gone);
    for (int i = 0; i < 400; ++i) std::memset(TXmlArena::Allocate(20'000), 0, 20'000);
  }
  TXmlArena second;
  for (int i = 0; i < 400; ++i) {
    TXmlArena& arena = i % 2 == 0 ? first : second;
    const TScopedXmlArena use(&arena);
    blocks.push_back(
        {static_cast<char*>(TXmlArena::Allocate(20'000)), 20'000, static_cast<unsigned char>(i)});
    Fill(blocks.back());
  }
  for (const TFilled& filled : blocks) EXPECT_TRUE(Intact(filled, filled.FSize));
}

// Trees of documents loaded one after another, some freed between: each reads as loaded.
TEST(TXmlArena, TreesOutliveTheArenasOfOtherLoads) {
  const auto document = [](int n) {
    std::string text = "<Base>";
    for (int i = 0; i < 2'000; ++i)
      text += "<Item>item " + std::to_string(n) + " " + std::to_string(i) + "</Item>";
    return text + "</Base>";
  };
  const auto texts_of = [](const TXmlDocumentPtr& loaded) {
    std::string texts;
    for (TXmlNode item = loaded->DocumentElement().FirstChild(); item; item = item.NextSibling())
      texts += item.Text() + "|";
    return texts;
  };
  std::vector<TXmlDocumentPtr> kept;
  std::vector<std::string> expected;
  for (int n = 0; n < 12; ++n) {
    TXmlDocumentPtr loaded = testing::LoadTestDocument(document(n));
    if (n % 3 == 0) {
      kept.push_back(loaded);
      expected.push_back(texts_of(loaded));
    }
    // A load that fails gives its arena back too.
    EXPECT_ANY_THROW((void)testing::LoadTestDocument(document(n).substr(1000)));
  }
  ASSERT_EQ(expected[1].substr(0, 11), "item 3 0|it");
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(texts_of(kept[i]), expected[i]) << i;
}

// The whole tree below `node`: kinds, names and values, nested.
std::string Described(TXmlNode node) {
  std::string out;
  for (; node; node = node.NextSibling()) {
    out += std::to_string(static_cast<int>(node.Kind())) + node.NodeName() + "=" + node.NodeValue() + "(" +
           Described(node.FirstChild()) + ")";
  }
  return out;
}

// The engine's allocations on the calling thread counted, and from the `first` (from 1) on
// `count` of them failed, in front of the hooks installed before, for the object's lifetime.
class TFailingEngineAllocations {
 public:
  TFailingEngineAllocations() {
    xmlMemGet(&gFree, &gMalloc, &gRealloc, &gStrdup);
    xmlMemSetup(gFree, Malloc, Realloc, Strdup);
  }
  ~TFailingEngineAllocations() { xmlMemSetup(gFree, gMalloc, gRealloc, gStrdup); }
  TFailingEngineAllocations(const TFailingEngineAllocations&) = delete;
  TFailingEngineAllocations& operator=(const TFailingEngineAllocations&) = delete;

  /// Counts from 0 again; `first` 0 makes none fail.
  static void Fail(std::size_t first, std::size_t count = 1) noexcept {
    tCalls = 0;
    tFirst = first;
    tCount = count;
  }
  [[nodiscard]] static std::size_t Calls() noexcept { return tCalls; }

 private:
  static bool Fails() noexcept {
    ++tCalls;
    return tFirst != 0 && tCalls >= tFirst && tCalls - tFirst < tCount;
  }
  static void* Malloc(std::size_t size) { return Fails() ? nullptr : gMalloc(size); }
  static void* Realloc(void* block, std::size_t size) { return Fails() ? nullptr : gRealloc(block, size); }
  static char* Strdup(const char* text) { return Fails() ? nullptr : gStrdup(text); }

  static inline xmlFreeFunc gFree = nullptr;
  static inline xmlMallocFunc gMalloc = nullptr;
  static inline xmlReallocFunc gRealloc = nullptr;
  static inline xmlStrdupFunc gStrdup = nullptr;
  static inline thread_local std::size_t tCalls = 0;
  static inline thread_local std::size_t tFirst = 0;
  static inline thread_local std::size_t tCount = 0;
};

// Each allocation of the engine's in turn fails, alone or with all after it, over a whole
// and a filtered load of a small document: the engine stops such a parse without marking the
// document malformed, and at times with a report it had no memory to word, so a load that
// trusted either would give part of the tree or blame the document. A filtered load whose own
// parse runs out may load whole, which succeeds where one allocation alone fails.
TEST(TXmlArena, ALoadThatRunsOutOfMemoryFailsSayingSoOrGivesTheWholeTree) {
  std::string text = "<?xml version='1.0'?>\n<Base><!-- types -->";
  for (int i = 0; i < 12; ++i) {
    text += "<Item><TypeName>T" + std::to_string(i) + "</TypeName><Entries><Item><Name>N" +
            std::to_string(i) + "</Name><Value>&#x31;<![CDATA[2]]></Value></Item></Entries></Item>\n";
  }
  text += "</Base>";
  static constexpr TReadShape kFields[] = {{.FLocalName = "Name"}, {.FLocalName = "Value"}};
  static constexpr TReadShape kEntries[] = {{.FChildren = kFields}};
  static constexpr TReadShape kTypeFields[] = {{.FLocalName = "TypeName"},
                                               {.FLocalName = "Entries", .FChildren = kEntries}};
  static constexpr TReadShape kTypes[] = {{.FLocalName = "Item", .FChildren = kTypeFields}};
  static constexpr TReadShape kDocument[] = {{.FLocalName = "Base", .FChildren = kTypes}};
  const TReadPlan plan{.FDocument = kDocument};

  const TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(kSourceDocumentOptions);
  constexpr std::size_t kAllAfter = SIZE_MAX;
  for (const bool filtered : {false, true}) {
    for (const std::size_t count : {std::size_t{1}, kAllAfter}) {
      SCOPED_TRACE(std::string(filtered ? "filtered load" : "whole load") +
                   (count == 1 ? ", one allocation fails" : ", every allocation from one on fails"));
      const auto load = [&] {
        filtered ? document->LoadReadParts(text, plan) : document->LoadFromBytes(text);
      };
      load();  // the engine's own first-use set-up, once
      const TFailingEngineAllocations failing;
      TFailingEngineAllocations::Fail(0);
      load();
      const std::string whole = Described(document->DocumentElement());
      const std::size_t allocations = TFailingEngineAllocations::Calls();
      // A filtered load that ran out and loaded whole holds the whole tree.
      document->LoadFromBytes(text);
      const std::string unfiltered = Described(document->DocumentElement());
      ASSERT_GT(allocations, 50u);
      std::size_t out_of_memory = 0;
      for (std::size_t n = 1; n <= allocations; ++n) {
        TFailingEngineAllocations::Fail(n, count);
        try {
          load();
          const std::string tree = Described(document->DocumentElement());
          EXPECT_TRUE(tree == whole || (filtered && tree == unfiltered))
              << "allocation " << n << ": " << tree;
        } catch (const EResourceError& error) {
          ++out_of_memory;
          EXPECT_FALSE(document->Active()) << "allocation " << n;
          EXPECT_STREQ(error.what(), "out of memory") << "allocation " << n;
        } catch (const EDOMParseError& error) {
          ADD_FAILURE() << "allocation " << n << " failed the document: " << error.what();
        }
      }
      TFailingEngineAllocations::Fail(0);
      if (filtered && count == 1) continue;  // the whole load after it succeeds
      EXPECT_GT(out_of_memory, allocations / 2);
    }
  }
}

}  // namespace
}  // namespace tamblor
