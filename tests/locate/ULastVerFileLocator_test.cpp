#include "ULastVerFileLocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "Errors.h"
#include "Files.h"
#include "GameFolders.h"
#include "TestFiles.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

using testing::SetModificationTime;
using testing::TZipEntrySpec;
using testing::TZipMethod;
using testing::TZipSpec;

constexpr int64_t kT0 = 1'700'000'000;  // some time in 2023
constexpr const char* kTypes = "types.xml";
constexpr const char* kSkills = "GameMechanics\\RefTables\\Skills.xdb";
constexpr const char* kSkillsEntry = "GameMechanics/RefTables/Skills.xdb";

/// A game folder in a scratch folder, filled file by file.
class TGameFolder {
 public:
  [[nodiscard]] std::string Root() const { return FDir.Path(); }

  void Loose(const std::string& relative, const std::string& bytes, int64_t mtime = kT0) {
    testing::WriteFileBytes(Root() + relative, bytes);
    SetModificationTime(Root() + relative, mtime);
  }

  void Pak(const std::string& relative, const std::vector<TZipEntrySpec>& entries, int64_t mtime = kT0,
           long nanoseconds = 0) {
    TZipSpec layout;
    layout.FEntries = entries;
    testing::MakeFolders(std::filesystem::path(Root() + relative).parent_path().string());
    testing::WriteZip(Root() + relative, layout);
    SetModificationTime(Root() + relative, mtime, nanoseconds);
  }

  void Pak(const std::string& relative, const std::string& entry, const std::string& bytes,
           int64_t mtime = kT0, long nanoseconds = 0) {
    Pak(relative, {TZipEntrySpec{.FName = entry, .FData = bytes}}, mtime, nanoseconds);
  }

  /// Runs one locator over the folder; the bytes found, or "<none>".
  std::string Locate(const std::string& file_name, bool add_on = false) const {
    TLastVerFileLocator locator;
    locator.SetGameFolder(Root());
    locator.SetAddOn(add_on);
    std::string dest;
    return locator.Locate(file_name, dest) ? dest : "<none>";
  }

 private:
  testing::TTempDir FDir;
};

TEST(TLastVerFileLocator, LooseFileBeatsNewerArchives) {
  TGameFolder game;
  game.Loose("data/types.xml", "loose", kT0);
  game.Pak("data/a.pak", kTypes, "archive a", kT0 + 100);
  game.Pak("data/b.pak", kTypes, "archive b", kT0 + 200);
  EXPECT_EQ(game.Locate(kTypes), "loose");
}

TEST(TLastVerFileLocator, AddOnFolderRules) {
  struct TCase {
    const char* FName;
    std::function<void(TGameFolder&)> FFill;
    bool FAddOn;
    const char* FExpected;
  };
  const TCase cases[] = {
      {"loose in both folders: the add-on's",
       [](TGameFolder& g) {
         g.Loose("dataa1/types.xml", "addon loose");
         g.Loose("data/types.xml", "base loose", kT0 + 1000);
       },
       true, "addon loose"},
      {"add-on archive, base loose: the loose file whatever the times",
       [](TGameFolder& g) {
         g.Pak("dataa1/a1.pak", kTypes, "addon archive", kT0 + 1000);
         g.Loose("data/types.xml", "base loose", kT0);
       },
       true, "base loose"},
      {"archives of the same time: the base folder's",
       [](TGameFolder& g) {
         g.Pak("dataa1/a1.pak", kTypes, "addon archive", kT0);
         g.Pak("data/data.pak", kTypes, "base archive", kT0);
       },
       true, "base archive"},
      {"base archive a second older: the add-on's",
       [](TGameFolder& g) {
         g.Pak("dataa1/a1.pak", kTypes, "addon archive", kT0);
         g.Pak("data/data.pak", kTypes, "base archive", kT0 - 1);
       },
       true, "addon archive"},
      {"base archive newer: the base folder's",
       [](TGameFolder& g) {
         g.Pak("dataa1/a1.pak", kTypes, "addon archive", kT0);
         g.Pak("data/data.pak", kTypes, "base archive", kT0 + 1);
       },
       true, "base archive"},
      {"switch off: the add-on folder plays no part",
       [](TGameFolder& g) {
         g.Loose("dataa1/types.xml", "addon loose");
         g.Pak("dataa1/a1.pak", kTypes, "addon archive", kT0 + 1000);
         g.Pak("data/data.pak", kTypes, "base archive", kT0);
       },
       false, "base archive"},
      {"only in the add-on folder, switch off: nothing",
       [](TGameFolder& g) { g.Pak("dataa1/a1.pak", kTypes, "addon archive"); }, false, "<none>"},
      {"only in the add-on folder, switch on",
       [](TGameFolder& g) { g.Pak("dataa1/a1.pak", kTypes, "addon archive"); }, true, "addon archive"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TGameFolder game;
    c.FFill(game);
    EXPECT_EQ(game.Locate(kTypes, c.FAddOn), c.FExpected);
  }
}

TEST(TLastVerFileLocator, NewestArchiveHoldingTheFileWins) {
  TGameFolder game;
  game.Pak("data/t3.pak", "other.xml", "no", kT0 + 3);
  game.Pak("data/t2.pak", kTypes, "time 2", kT0 + 2);
  game.Pak("data/t1.pak", kTypes, "time 1", kT0 + 1);
  EXPECT_EQ(game.Locate(kTypes), "time 2");
}

TEST(TLastVerFileLocator, ArchiveFileTimeCountsNotTheEntryDate) {
  TGameFolder game;
  TZipEntrySpec old_entry{.FName = kTypes, .FData = "newer file, old entry"};
  old_entry.FDosDate = 0x2821;  // 2000-01-01
  game.Pak("data/a.pak", {old_entry}, kT0 + 10);
  TZipEntrySpec new_entry{.FName = kTypes, .FData = "older file, new entry"};
  new_entry.FDosDate = 0x5A21;
  game.Pak("data/b.pak", {new_entry}, kT0);
  EXPECT_EQ(game.Locate(kTypes), "newer file, old entry");
}

TEST(TLastVerFileLocator, TimesDifferingBySubsecondsAreTold) {
  TGameFolder game;
  game.Pak("data/a.pak", kTypes, "a, 0.3 s later", kT0, 300'000'000);
  game.Pak("data/b.pak", kTypes, "b", kT0, 0);
  EXPECT_EQ(game.Locate(kTypes), "a, 0.3 s later");
}

TEST(TLastVerFileLocator, EqualTimesResolveByTheSortOrder) {
  struct TCase {
    std::vector<std::string> FArchives;  // listed in this order (names sort so)
    const char* FExpected;
  };
  // The sort is not stable: with two or three equal archives the first listed is tried last;
  // with four, the second.
  const TCase cases[] = {
      {{"a.pak", "b.pak"}, "a.pak"},
      {{"a.pak", "b.pak", "c.pak"}, "a.pak"},
      {{"a.pak", "b.pak", "c.pak", "d.pak"}, "b.pak"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FExpected);
    TGameFolder game;
    for (const std::string& name : c.FArchives) game.Pak("data/" + name, kTypes, name);
    EXPECT_EQ(game.Locate(kTypes), c.FExpected);
  }
}

TEST(TLastVerFileLocator, ListingOrderIgnoresLetterCase) {
  // "B.pak" comes after "a.pak" when names are compared upper-cased, as NTFS lists them,
  // though 'B' sorts before 'a' by bytes.
  TGameFolder game;
  game.Pak("data/B.pak", kTypes, "B");
  game.Pak("data/a.pak", kTypes, "a");
  EXPECT_EQ(game.Locate(kTypes), "a");
}

TEST(TLastVerFileLocator, WhatCountsAsAnArchive) {
  TGameFolder game;
  game.Pak("data/older.pak", kTypes, "good", kT0);
  testing::WriteFileBytes(game.Root() + "data/notzip.pak", "this is not a ZIP archive");
  SetModificationTime(game.Root() + "data/notzip.pak", kT0 + 10);
  testing::MakeFolders(game.Root() + "data/folder.pak");
  game.Pak("data/backup.pak.bak", kTypes, "not an archive name", kT0 + 20);
  game.Pak("data/UPPER.PAK", "other.xml", "x", kT0 + 5);
  EXPECT_EQ(game.Locate(kTypes), "good");
  game.Pak("data/Mixed.PaK", kTypes, "mixed case", kT0 + 30);
  EXPECT_EQ(game.Locate(kTypes), "mixed case");
}

TEST(TLastVerFileLocator, EntryNamesMatch) {
  struct TCase {
    const char* FName;
    std::vector<TZipEntrySpec> FEntries;
    const char* FExpected;
  };
  const TCase cases[] = {
      {"other ASCII case", {{.FName = "gamemechanics/REFTABLES/skills.XDB", .FData = "found"}}, "found"},
      {"backslashes do not match",
       {{.FName = "GameMechanics\\RefTables\\Skills.xdb", .FData = "x"}},
       "<none>"},
      {"no leading slash dropped",
       {{.FName = "/GameMechanics/RefTables/Skills.xdb", .FData = "x"}},
       "<none>"},
      {"the last of duplicates",
       {{.FName = kSkillsEntry, .FData = "first"},
        {.FName = "x.xml", .FData = "x"},
        {.FName = kSkillsEntry, .FData = "last"}},
       "last"},
      {"an empty entry is a copy", {{.FName = kSkillsEntry, .FData = ""}}, ""},
      {"stored entries",
       {{.FName = kSkillsEntry, .FData = "stored", .FMethod = TZipMethod::Stored}},
       "stored"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TGameFolder game;
    game.Pak("data/data.pak", c.FEntries);
    EXPECT_EQ(game.Locate(kSkills), c.FExpected);
  }
}

TEST(TLastVerFileLocator, DosHostNamesAreMatchedAfterConversionToAnsi) {
  // "Мир.xml" in CP866, written by an MS-DOS host, is found by its Windows-1251 name; the same
  // bytes from a Unix host are not.
  TGameFolder game;
  game.Pak("data/dos.pak", {{.FName = "\x8C\xA8\xE0.xml", .FData = "dos", .FHost = 0}}, kT0);
  game.Pak("data/unix.pak", {{.FName = "\x8C\xA8\xE0.xml", .FData = "unix", .FHost = 3}}, kT0 + 1);
  EXPECT_EQ(game.Locate("\xCC\xE8\xF0.xml"), "dos");
}

TEST(TLastVerFileLocator, DamagedArchiveCopyKeepsTheCopyHeld) {
  // Equal times, listed a, b: b is tried first and yields the copy, a is tried last and is
  // damaged, so b's copy stays.
  TGameFolder game;
  game.Pak("data/b.pak", kTypes, "good copy", kT0);
  game.Pak("data/a.pak", {{.FName = kTypes, .FData = "bad copy", .FCrc32 = 0x12345678}}, kT0);
  EXPECT_EQ(game.Locate(kTypes), "good copy");
  game.Pak("data/a.pak", {{.FName = kTypes, .FData = "bad copy", .FEncrypted = true}}, kT0);
  EXPECT_EQ(game.Locate(kTypes), "good copy");
}

TEST(TLastVerFileLocator, DamagedNewestArchiveFallsBackToAnOlderOne) {
  TGameFolder game;
  game.Pak("dataa1/new.pak", {{.FName = kTypes, .FData = "damaged", .FCrc32 = 1}}, kT0 + 100);
  game.Pak("data/old.pak", kTypes, "older good copy", kT0);
  EXPECT_EQ(game.Locate(kTypes, true), "older good copy");
}

TEST(TLastVerFileLocator, ArchivesThatWouldExtractMoreThanASearchMayEndIt) {
  // Two newer archives whose copies of types.xml fail only once inflated, before an older good
  // one that also holds the skills table: the search for types.xml extracts 3,000 bytes, the
  // one for the skills table 1,000, each from a bound of its own, in Locate and LocateEach.
  TGameFolder game;
  const std::string copy(1000, 'x');
  game.Pak("data/new1.pak", {{.FName = kTypes, .FData = copy, .FCrc32 = 1}}, kT0 + 2);
  game.Pak("data/new2.pak", {{.FName = kTypes, .FData = copy, .FCrc32 = 1}}, kT0 + 1);
  game.Pak("data/old.pak", {{.FName = kTypes, .FData = copy}, {.FName = kSkillsEntry, .FData = copy}}, kT0);
  for (const auto& [bound, types_found, skills_found] :
       {std::tuple{3000, true, true}, std::tuple{2999, false, true}, std::tuple{999, false, false}}) {
    SCOPED_TRACE(bound);
    TLastVerFileLocator locator(bound);
    locator.SetGameFolder(game.Root());
    const std::vector<TLocatedFile> each = locator.LocateEach({kTypes, kSkills});
    for (const auto& [i, name, found] :
         {std::tuple{0, kTypes, types_found}, std::tuple{1, kSkills, skills_found}}) {
      SCOPED_TRACE(name);
      std::string dest = "before ";
      if (found) {
        EXPECT_TRUE(locator.Locate(name, dest));
        EXPECT_EQ(dest, "before " + copy);
        EXPECT_FALSE(each[i].FError);
        EXPECT_EQ(each[i].FBytes, copy);
      } else {
        EXPECT_THROW(locator.Locate(name, dest), EExtractLimitError);
        EXPECT_EQ(dest, "before ");
        ASSERT_TRUE(each[i].FError);
        EXPECT_THROW(std::rethrow_exception(each[i].FError), EExtractLimitError);
      }
    }
  }
}

TEST(TLastVerFileLocator, NothingFoundLeavesDestUntouched) {
  TGameFolder game;
  TLastVerFileLocator locator;
  locator.SetGameFolder(game.Root() + "missing");
  std::string dest = "before";
  EXPECT_FALSE(locator.Locate(kTypes, dest));
  EXPECT_EQ(dest, "before");
  game.Pak("data/data.pak", "other.xml", "x");
  locator.SetGameFolder(game.Root());
  EXPECT_FALSE(locator.Locate(kTypes, dest));
  EXPECT_EQ(dest, "before");
}

TEST(TLastVerFileLocator, GameFolderWithOrWithoutSeparator) {
  TGameFolder game;
  game.Loose("data/types.xml", "loose");
  for (const std::string& folder : {game.Root(), game.Root().substr(0, game.Root().size() - 1)}) {
    SCOPED_TRACE(folder);
    TLastVerFileLocator locator;
    locator.SetGameFolder(folder);
    std::string dest;
    EXPECT_TRUE(locator.Locate(kTypes, dest));
    EXPECT_EQ(dest, "loose");
  }
}

TEST(TLastVerFileLocator, PathComponentsMatchAsWindowsWould) {
  TGameFolder game;
  game.Loose("Data/gamemechanics/RefTables/SKILLS.XDB", "any case");
  EXPECT_EQ(game.Locate(kSkills), "any case");
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in letter case are one name on Windows";
#endif
  // An exact match wins over other spellings, and among those the first by bytes.
  game.Loose("Data/GameMechanics/RefTables/Skills.xdb", "exact below Data");
  EXPECT_EQ(game.Locate(kSkills), "exact below Data");
  game.Loose("DATA/types.xml", "DATA");
  game.Loose("Data/types.xml", "Data");
  EXPECT_EQ(game.Locate(kTypes), "DATA");
  game.Loose("data/types.xml", "data");
  EXPECT_EQ(game.Locate(kTypes), "data");
}

TEST(TLastVerFileLocator, LeavesEveryFileAsItWas) {
  TGameFolder game;
  game.Pak("data/data.pak", kTypes, "archive", kT0);
  game.Pak("data/empty.pak", std::vector<TZipEntrySpec>{}, kT0 + 5);
  game.Pak("dataa1/a1.pak", kTypes, "addon", kT0 + 1, 123'456'700);
  game.Loose("data/GameMechanics/RefTables/Skills.xdb", "skills", kT0 - 50);
  struct TSnapshot {
    std::string FBytes;
    std::filesystem::file_time_type FTime;
  };
  std::map<std::string, TSnapshot> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(game.Root())) {
    if (!entry.is_regular_file()) continue;
    before[entry.path().string()] = {testing::ReadFileBytes(entry.path().string()), entry.last_write_time()};
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(game.Locate(kTypes, true), "addon");
    EXPECT_EQ(game.Locate(kSkills, true), "skills");
    EXPECT_EQ(game.Locate("missing.xml", true), "<none>");
  }
  for (const auto& [path, snapshot] : before) {
    SCOPED_TRACE(path);
    EXPECT_EQ(testing::ReadFileBytes(path), snapshot.FBytes);
    EXPECT_TRUE(std::filesystem::last_write_time(path) == snapshot.FTime);
  }
}

TEST(TLastVerFileLocator, AppendsTheCopyToWhatDestHolds) {
  TGameFolder game;
  game.Pak("data/data.pak", kTypes, "archive copy");
  TLastVerFileLocator locator;
  locator.SetGameFolder(game.Root());
  std::string dest = "held before;";
  ASSERT_TRUE(locator.Locate(kTypes, dest));
  EXPECT_EQ(dest, "held before;archive copy");
  game.Loose("data/types.xml", "loose copy");
  ASSERT_TRUE(locator.Locate(kTypes, dest));
  EXPECT_EQ(dest, "held before;archive copyloose copy");
}

TEST(TLastVerFileLocator, UnreadableLooseFileFailsUnreadableArchiveIsSkipped) {
  // /proc/self/mem opens, even as root, and fails at the first read.
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux's /proc/self/mem and symbolic links";
#endif
  const std::string unreadable = "/proc/self/mem";
  if (!std::filesystem::exists(unreadable)) GTEST_SKIP() << "needs Linux's " << unreadable;
  TGameFolder game;
  game.Pak("data/old.pak", kTypes, "older good copy", kT0);
  std::filesystem::create_symlink(unreadable, game.Root() + "data/new.pak");
  EXPECT_EQ(game.Locate(kTypes), "older good copy");

  std::filesystem::create_symlink(unreadable, game.Root() + "data/types.xml");
  EXPECT_THROW(static_cast<void>(game.Locate(kTypes)), EInOutError);
}

TEST(TLastVerFileLocator, TimeBeyondTheDayCountIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "a FILETIME ends in the year 30828, inside the day count";
#endif
  // tmpfs keeps any 64-bit time, where ext4 clamps it to the year 2446.
  const std::filesystem::path shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "needs a tmpfs at " << shm;
  std::filesystem::path root;
  std::random_device random;
  do {
    root = shm / ("tamblor-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(root));
  const struct TRemove {
    std::filesystem::path FPath;
    ~TRemove() { std::filesystem::remove_all(FPath); }
  } remove{root};
  const std::string data = root.string() + "/data/";
  TZipSpec layout;
  layout.FEntries = {{.FName = kTypes, .FData = "year 33,658"}};
  testing::WriteZip(data + "far.pak", layout);
  layout.FEntries = {{.FName = kTypes, .FData = "2023"}};
  testing::WriteZip(data + "now.pak", layout);
  SetModificationTime(data + "now.pak", kT0);
  constexpr int64_t kYear33658 = 1'000'000'000'000;
  SetModificationTime(data + "far.pak", kYear33658);
  if (testing::ModificationSeconds(data + "far.pak") != kYear33658)
    GTEST_SKIP() << shm << " does not keep the time";

  TLastVerFileLocator locator;
  locator.SetGameFolder(root.string());
  std::string dest;
  try {
    static_cast<void>(locator.Locate(kTypes, dest));
    FAIL() << "no error; found " << dest;
  } catch (const EOSError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read the time of " + data + "far.pak: out of range");
  }
  EXPECT_EQ(dest, "");
}

TEST(TLastVerFileLocator, EqualTimesTriedBackwardsPickTheCopyTheRulesPick) {
  // The rules step by step, as a reference: archives newest first in the sort's order, each
  // opened unless older than the held copy's, and every good copy replacing the held one.
  enum class TKind { Good, Damaged, Lacking };
  struct TModelArchive {
    std::string FName;
    int64_t FTime;
    TKind FKind;
  };
  std::mt19937 random(20261222);
  for (int round = 0; round < 150; ++round) {
    const bool add_on = random() % 2 == 0;
    TGameFolder game;
    std::string expected = "<none>";
    bool had = false;
    int64_t best = 0;
    for (const std::string folder : {"dataa1/", "data/"}) {
      std::vector<TModelArchive> model;
      const auto count = random() % 7;
      for (size_t k = 0; k < count; ++k) {
        const std::string name = folder + static_cast<char>('a' + k) + ".pak";
        const auto kind = static_cast<TKind>(random() % 3);
        const int64_t time = kT0 + static_cast<int64_t>(random() % 3);
        model.push_back({name, time, kind});
        if (kind == TKind::Lacking) {
          game.Pak(name, "other.xml", name, time);
        } else {
          game.Pak(name,
                   {{.FName = kTypes,
                     .FData = name,
                     .FCrc32 = kind == TKind::Damaged ? std::optional<uint32_t>(1) : std::nullopt}},
                   time);
        }
      }
      if (folder == "dataa1/" && !add_on) continue;
      std::vector<TArchiveFile> order;
      for (size_t k = 0; k < model.size(); ++k)
        order.push_back({std::to_string(k), static_cast<double>(model[k].FTime)});
      QuickSortList(order);
      for (const TArchiveFile& entry : order) {
        const TModelArchive& archive = model[std::stoul(entry.FPath)];
        if ((had && best > archive.FTime) || archive.FKind != TKind::Good) continue;
        expected = archive.FName;
        best = archive.FTime;
        had = true;
      }
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(game.Locate(kTypes, add_on), expected);
  }
}

std::string Describe(const TSearchReport& report) {
  std::string text;
  for (const TSearchPlace& place : report.FPlaces) {
    text += place.FPath + (place.FProblem.empty() ? "" : " (" + place.FProblem + ")") + "\n";
  }
  return text + "source: " + report.FSourcePath + " | " + report.FSourceEntry;
}

// `path` with the separators the platform's paths have.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', PathSeparator());
  return path;
}

TEST(TLastVerFileLocator, ReportsWhereItLookedAndWhatItTook) {
  TGameFolder game;
  game.Pak("data/a.pak", "other.xml", "x", kT0 + 2);
  game.Pak("data/b.pak", {{.FName = kTypes, .FData = "bad", .FCrc32 = 1}}, kT0 + 1);
  TLastVerFileLocator locator;
  locator.SetGameFolder(game.Root());
  locator.SetAddOn(true);
  const std::string data = game.Root() + "data/";
  std::string dest;
  EXPECT_FALSE(locator.Locate(kTypes, dest));
  EXPECT_EQ(Describe(locator.LastSearch()),
            Native(game.Root() + "dataa1/ (no such folder)\n" + data + "types.xml\n" + data + "a.pak\n" +
                   data + "b.pak (entry 'types.xml': CRC-32 mismatch)\nsource:  | "));

  // Equal times are tried from the last one backwards (b, then c, whose copy would win); once
  // a copy is held, the older archive is not looked at.
  game.Pak("data/c.pak", kTypes, "good", kT0 + 1);
  game.Pak("data/d.pak", kTypes, "older", kT0);
  EXPECT_TRUE(locator.Locate(kTypes, dest));
  EXPECT_EQ(Describe(locator.LastSearch()),
            Native(game.Root() + "dataa1/ (no such folder)\n" + data + "types.xml\n" + data + "a.pak\n" +
                   data + "b.pak (entry 'types.xml': CRC-32 mismatch)\n" + data + "c.pak\nsource: " + data +
                   "c.pak | types.xml"));

  game.Loose("data/GameMechanics/RefTables/Skills.xdb", "loose");
  EXPECT_TRUE(locator.Locate(kSkills, dest));
  EXPECT_EQ(Describe(locator.LastSearch()), Native(game.Root() + "dataa1/ (no such folder)\n" + data +
                                                   "GameMechanics/RefTables/Skills.xdb\nsource: " + data +
                                                   "GameMechanics/RefTables/Skills.xdb | "));
}

TEST(LocateEach, FindsWhatLocateFindsOnGeneratedGameFolders) {
  // tamblor_locator_difftest runs the same comparison on many more folders. Writing files
  // costs far more on Windows (under wine most of all): fewer folders there.
#ifdef _WIN32
  constexpr std::uint64_t kFolders = 100;
#else
  constexpr std::uint64_t kFolders = 300;
#endif
  testing::TSearchComparison total;
  for (std::uint64_t seed = 1; seed <= kFolders; ++seed) {
    const testing::TTempDir game;
    testing::WriteGeneratedGameFolder(game.Path(), seed);
    for (const bool add_on : {false, true}) {
      const testing::TSearchComparison comparison =
          testing::CompareSearchWithLocate(game.Path(), add_on, testing::GeneratedFolderNames());
      ASSERT_EQ(comparison.FDifference, "") << "seed " << seed;
      total.FFromArchives += comparison.FFromArchives;
      total.FLoose += comparison.FLoose;
      total.FProblems += comparison.FProblems;
    }
  }
  // The folders hold what the comparison is for.
  EXPECT_GT(total.FFromArchives, kFolders);
  EXPECT_GT(total.FLoose, kFolders / 6);
  EXPECT_GT(total.FProblems, kFolders);
}

/// Archives named after their times ("3", "7b"), each with that time.
std::vector<TArchiveFile> Archives(const std::vector<std::string>& names) {
  std::vector<TArchiveFile> list;
  for (const std::string& name : names) list.push_back({name, std::stod(name)});
  return list;
}

std::vector<std::string> Paths(const std::vector<TArchiveFile>& list) {
  std::vector<std::string> paths;
  for (const TArchiveFile& archive : list) paths.push_back(archive.FPath);
  return paths;
}

TEST(QuickSortList, SortsNewestFirstAndFixesTheOrderOfEqualTimes) {
  struct TCase {
    std::vector<std::string> FBefore;
    std::vector<std::string> FAfter;
  };
  const TCase cases[] = {
      {{"3", "9", "1", "7a", "7b", "0", "12", "5"}, {"12", "9", "7b", "7a", "5", "3", "1", "0"}},
      {{"1a", "1b"}, {"1b", "1a"}},
      {{"1a", "1b", "1c"}, {"1c", "1b", "1a"}},
      {{"1a", "1b", "1c", "1d"}, {"1c", "1d", "1a", "1b"}},
      {{"4"}, {"4"}},
      {{}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.FBefore));
    std::vector<TArchiveFile> list = Archives(c.FBefore);
    QuickSortList(list);
    EXPECT_EQ(Paths(list), c.FAfter);
  }
}

}  // namespace
}  // namespace tamblor
