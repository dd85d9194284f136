// Arbitrary bytes as the newest .pak of a game folder that also holds a good, older archive:
// the locator must return the new archive's copy exactly when that archive yields the file,
// and the good copy otherwise, and never fail; the one search for both data files, also with
// every archive read ahead, must give what a Locate call for each gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "SharedReads.h"
#include "TestFiles.h"
#include "ULastVerFileLocator.h"
#include "ZipArchive.h"
#include "ZipWriter.h"

namespace {

using namespace tamblor;

constexpr int64_t kGoodTime = 1'700'000'000;
constexpr const char* kGoodCopy = "<Base>good</Base>";
constexpr const char* kSkills = "GameMechanics\\RefTables\\Skills.xdb";

// One folder for the whole run: rewriting one file per input is far cheaper than a folder.
struct TGame {
  testing::TTempDir FDir;
  std::string FFuzzedPak;

  TGame() {
    testing::TZipSpec good;
    good.FEntries.push_back({.FName = "types.xml", .FData = kGoodCopy});
    good.FEntries.push_back({.FName = "GameMechanics/RefTables/Skills.xdb", .FData = "<Skills/>"});
    const std::string data = FDir.Path() + "data/";
    testing::MakeFolders(data);
    testing::WriteZip(data + "good.pak", good);
    testing::SetModificationTime(data + "good.pak", kGoodTime);
    FFuzzedPak = data + "fuzzed.pak";
  }
};

// What the archive yields for the file, read in memory; none when it does not yield it.
std::optional<std::string> Yield(std::string_view bytes) {
  try {
    const TZipArchive archive(bytes);
    const auto index = archive.FindEntry("types.xml");
    if (!index) return std::nullopt;
    return std::string(archive.Extract(*index).View());
  } catch (const EZipError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TGame game;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  testing::WriteFileBytes(game.FFuzzedPak, bytes);
  testing::SetModificationTime(game.FFuzzedPak, kGoodTime + 60);

  const std::string expected = Yield(bytes).value_or(kGoodCopy);
  TLastVerFileLocator locator;
  locator.SetGameFolder(game.FDir.Path());
  std::string dest;
  if (!locator.Locate("types.xml", dest) || dest != expected) std::abort();
  std::string skills;
  if (!locator.Locate(kSkills, skills)) std::abort();
  const std::vector<std::string> names = {"types.xml", kSkills};
  // Also with every archive read ahead of need: what that read gives changes nothing.
  const auto check = [&](const std::vector<TLocatedFile>& both) {
    if (both.size() != 2 || both[0].FError || both[1].FError || !both[0].FFound || !both[1].FFound ||
        both[0].FBytes != expected || both[1].FBytes != skills) {
      std::abort();
    }
  };
  check(locator.LocateEach(names));
  TSharedReads reads(names, 1, TReadAhead::Everything);
  check(locator.LocateEach(names, reads, 0));
  return 0;
}
