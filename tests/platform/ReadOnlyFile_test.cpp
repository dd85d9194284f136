// Data files as the tool opens them: never waiting on what is not a file, refused over the size
// bound before anything is read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Errors.h"
#include "Files.h"
#include "TestFiles.h"

namespace tamblor {
namespace {

using namespace std::chrono_literals;

TEST(TReadOnlyFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs in folders and /dev/null are POSIX things";
#endif
  const testing::TTempDir dir;
  const std::string fifo = dir.Path() + "types.xml";
  ASSERT_TRUE(testing::MakeFifo(fifo));
  testing::MakeFolders(dir.Path() + "folder.pak");
  for (const std::string& path : {fifo, dir.Path() + "folder.pak", std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // An open that waits for a writer of the FIFO is let go after a second, so that the fault
    // fails the test instead of hanging it.
    std::atomic<bool> done = false;
    std::thread rescue([&] {
      for (int i = 0; !done; ++i) {
        if (i >= 100) testing::KnockOnFifo(fifo);
        std::this_thread::sleep_for(10ms);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    for (const TWriters writers : {TWriters::Refused, TWriters::Shared}) {
      EXPECT_THROW(TReadOnlyFile(path, writers), EInOutError);
    }
    EXPECT_THROW((void)ReadWholeFile(path), EInOutError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "an open waited for a writer";
    done = true;
    rescue.join();
  }
}

TEST(TReadOnlyFile, ReadWholeFileRefusesAFileOverTheBoundBeforeReadingIt) {
  // Sparse files: sizes from the handle, no disk space, and a read of the refused ones would
  // take seconds and gigabytes.
  const testing::TTempDir dir;
  const struct {
    uint64_t FSize;
    bool FRead;
  } cases[] = {{kMaxDataFileSize, true}, {kMaxDataFileSize + 1, false}, {uint64_t{3} << 30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FSize);
    const std::string path = dir.Path() + "types.xml";
    testing::WriteFileBytes(path, "<Base/>");
    std::filesystem::resize_file(path, c.FSize);
    EXPECT_EQ(TReadOnlyFile(path, TWriters::Refused).Size(), c.FSize);
    const auto start = std::chrono::steady_clock::now();
    if (c.FRead) {
      const TByteBuffer bytes = ReadWholeFile(path);
      EXPECT_EQ(bytes.Size(), c.FSize);
      EXPECT_EQ(bytes.View().substr(0, 7), "<Base/>");
    } else {
      EXPECT_THROW((void)ReadWholeFile(path), EInOutError);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "read before it was refused";
    }
  }
}

}  // namespace
}  // namespace tamblor
