#include "ULastVerFileLocator.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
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

  /// Runs the reference Locate and the tool's LocateEach over the folder: the bytes both
  /// found, or "<none>"; where the two differ, what each gave. What Locate throws is thrown,
  /// where LocateEach hands back a failure too.
  std::string Locate(const std::string& file_name, bool add_on = false) const {
    TLastVerFileLocator locator;
    locator.SetGameFolder(Root());
    locator.SetAddOn(add_on);
    const std::vector<TLocatedFile> all = locator.LocateEach({file_name});
    const TLocatedFile& each = all.at(0);
    const std::string by_each = each.FError   ? "<a failure>"
                                : each.FFound ? std::string(each.FBytes.View())
                                              : "<none>";
    std::string dest;
    bool found = false;
    try {
      found = locator.Locate(file_name, dest);
    } catch (...) {
      if (!each.FError) ADD_FAILURE() << "Locate threw where LocateEach gave " << by_each;
      throw;
    }
    const std::string by_locate = found ? dest : "<none>";
    if (by_each != by_locate) return "Locate gave " + by_locate + ", LocateEach " + by_each;
    return by_locate;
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

// How the tool's searches run, beside the reference Locate, as the outcome lines name them.
constexpr const char* kLocate = " Locate: ";
constexpr const char* kOneSearch = " LocateEach: ";
constexpr const char* kOneSearchAhead = " LocateEach, every archive read ahead: ";
constexpr const char* kTwoThreads = " two threads: ";
constexpr const char* kTwoThreadsAhead = " two threads, every archive read ahead: ";

// What a search of `names` in `root` gives, a line per name for Locate and then for each way the
// tool searches (with `threads`, on two threads too): "found <first 40 bytes>|", "none|" or
// "error <class>: <message>".
std::string SearchOutcomes(const std::string& root, const std::vector<std::string>& names, bool threads) {
  const auto error_text = [](const std::exception_ptr& error) -> std::string {
    try {
      std::rethrow_exception(error);
    } catch (const ETamblorError& e) {
      return std::string("error ") + e.ClassName() + ": " + e.what();
    } catch (const std::bad_alloc&) {
      return "error bad_alloc";
    } catch (const std::exception& e) {
      return std::string("error exception: ") + e.what();
    }
  };
  const auto found_text = [](bool found, const std::string& bytes) {
    return found ? "found " + bytes.substr(0, 40) + "|" : std::string("none|");
  };
  TLastVerFileLocator locator;
  locator.SetGameFolder(root);
  std::string text;
  for (const std::string& name : names) {
    text += name + kLocate;
    try {
      std::string dest;
      const bool found = locator.Locate(name, dest);
      text += found_text(found, dest);
    } catch (...) {
      text += error_text(std::current_exception());
    }
    text += "\n";
  }
  const auto add = [&](const char* how, const std::function<std::vector<TLocatedFile>()>& search) {
    std::vector<TLocatedFile> each;
    try {
      each = search();
    } catch (...) {
      text += std::string("the search threw") + how + error_text(std::current_exception()) + "\n";
      return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      text += names[i] + how +
              (each[i].FError ? error_text(each[i].FError)
                              : found_text(each[i].FFound, std::string(each[i].FBytes.View()))) +
              "\n";
    }
  };
  add(kOneSearch, [&] { return locator.LocateEach(names); });
  add(kOneSearchAhead, [&] {
    TSharedReads reads(names, 1, TReadAhead::Everything);
    return locator.LocateEach(names, reads, 0);
  });
  if (threads) {
    add(kTwoThreads, [&] { return testing::LocateOnTwoThreads(locator, names, TReadAhead::WhenWaiting); });
    add(kTwoThreadsAhead,
        [&] { return testing::LocateOnTwoThreads(locator, names, TReadAhead::Everything); });
  }
  return text;
}

// What a process may have of a resource, for a search run in a child process.
enum class TLimit {
  None,          // the search runs in the test's own process
  Descriptors,   // RLIMIT_NOFILE: the value is the number of descriptors, standard ones included
  AddressSpace,  // RLIMIT_AS: the value is what the child may map beyond what it has mapped
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* kNoLimitsHere = "the sanitizers' shadow memory and descriptors make limits meaningless";
#elif defined(_WIN32)
constexpr const char* kNoLimitsHere = "resource limits are POSIX's: Windows (and wine) has none";
#else
constexpr const char* kNoLimitsHere = nullptr;
#endif

// Whether malloc holds arenas besides the main one, which threads that ran before leave behind:
// an allocation that the address-space limit refuses in the main arena is retried in one of
// them, within address space they already hold, so that limit cannot make memory run short.
bool HasThreadArenas() {
#ifdef __GLIBC__
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return false;
  malloc_info(0, out);
  std::fclose(out);
  const bool more = std::string(text, size).find("<heap nr=\"1\"") != std::string::npos;
  std::free(text);
  return more;
#else
  return false;
#endif
}

#ifndef _WIN32
// Runs `work` in a child process under `limit` and gives what it returned. Only the standard
// descriptors and the pipe back (descriptor 3) stay open, so that the search has exactly what
// the limit leaves it.
std::string RunLimited(TLimit limit, uint64_t value, const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(pipe_ends[1], 3) != 3) _exit(2);
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    rlimit bound{};
    if (limit == TLimit::Descriptors) {
      bound.rlim_cur = bound.rlim_max = value;
      if (setrlimit(RLIMIT_NOFILE, &bound) != 0) _exit(3);
    } else {
      FILE* statm = fopen("/proc/self/statm", "r");
      unsigned long pages = 0;
      if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1) _exit(4);
      fclose(statm);
      bound.rlim_cur = bound.rlim_max = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + value;
      if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(3);
    }
    std::string text;
    try {
      text = work();
    } catch (...) {
      text = "the search itself threw";
    }
    for (size_t done = 0; done < text.size();) {
      const ssize_t put = write(3, text.data() + done, text.size() - done);
      if (put <= 0) _exit(5);
      done += static_cast<size_t>(put);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    text += "child ended with status " + std::to_string(status);
  return text;
}
#endif

// Takes away every permission of `path` for the object's lifetime, so that the scratch folder
// can still be removed.
class TNoPermissions {
 public:
  explicit TNoPermissions(std::string path) : FPath(std::move(path)) {
    std::filesystem::permissions(FPath, std::filesystem::perms::none);
  }
  ~TNoPermissions() { std::filesystem::permissions(FPath, std::filesystem::perms::owner_all); }
  TNoPermissions(const TNoPermissions&) = delete;
  TNoPermissions& operator=(const TNoPermissions&) = delete;

 private:
  std::string FPath;
};

bool IsRoot() {
#ifdef _WIN32
  return false;
#else
  return geteuid() == 0;
#endif
}

TEST(TLastVerFileLocator, WhatAFailureMeans) {
  // The archive's own fault passes the archive over; the system running short, or a data folder
  // or loose file that exists and cannot be read, ends the search with an error naming it, in
  // Locate and LocateEach alike, as one search and on two threads, with every archive read ahead
  // or not. Each case gives, per name, the start of what every search gives.
  struct TCase {
    const char* FName;
    bool FNeedsPermissionBits;  // chmod takes rights away, which root keeps and Windows ignores
    TLimit FLimit;
    uint64_t FLimitValue;
    std::function<void(TGameFolder&, std::vector<std::unique_ptr<TNoPermissions>>&)> FFill;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& data)> FExpect;
  };
  const std::string large(48 << 20, 'x');
  const TCase cases[] = {
      {"an archive this user may not read is passed over", true, TLimit::None, 0,
       [](TGameFolder& g, auto& locks) {
         g.Pak("data/old.pak", kTypes, "older copy", kT0);
         g.Pak("data/new.pak", kTypes, "newer copy", kT0 + 10);
         locks.push_back(std::make_unique<TNoPermissions>(g.Root() + "data/new.pak"));
       },
       [](const std::string&) {
         return std::vector<std::pair<std::string, std::string>>{{kTypes, "found older copy|"}};
       }},
      {"a data folder that cannot be listed ends the search", true, TLimit::None, 0,
       [](TGameFolder& g, auto& locks) {
         g.Pak("data/data.pak", kTypes, "copy", kT0);
         locks.push_back(std::make_unique<TNoPermissions>(g.Root() + "data"));
       },
       [](const std::string& data) {
         return std::vector<std::pair<std::string, std::string>>{
             {kTypes, "error EInOutError: cannot list " + data + ": Permission denied"}};
       }},
      {"a loose file that cannot be opened ends the search", true, TLimit::None, 0,
       [](TGameFolder& g, auto& locks) {
         g.Loose("data/types.xml", "loose copy", kT0);
         g.Pak("data/data.pak", kTypes, "archive copy", kT0);
         locks.push_back(std::make_unique<TNoPermissions>(g.Root() + "data/types.xml"));
       },
       [](const std::string& data) {
         return std::vector<std::pair<std::string, std::string>>{
             {kTypes, "error EInOutError: cannot open " + data + "types.xml: Permission denied"}};
       }},
      {"100 archives, both files in the oldest: 12 descriptors are enough", false, TLimit::Descriptors, 12,
       [](TGameFolder& g, auto&) {
         g.Pak("data/000.pak",
               {{.FName = kTypes, .FData = "types"}, {.FName = kSkillsEntry, .FData = "skills"}}, kT0);
         for (int i = 1; i < 100; ++i)
           g.Pak("data/" + std::to_string(100 + i) + ".pak", "other.xml", "x", kT0 + i);
       },
       [](const std::string&) {
         return std::vector<std::pair<std::string, std::string>>{{kTypes, "found types|"},
                                                                 {kSkills, "found skills|"}};
       }},
      {"no descriptor left, even on the second try: an error, not a file found nowhere", false,
       TLimit::Descriptors, 4,  // the standard ones and the pipe back
       [](TGameFolder& g, auto&) { g.Pak("data/data.pak", kTypes, "copy", kT0); },
       [](const std::string& data) {
         // The game folder is listed first, for the spellings of the data folders.
         const std::string game = data.substr(0, data.size() - std::string("data/").size());
         return std::vector<std::pair<std::string, std::string>>{
             {kTypes, "error EInOutError: cannot list " + game + ": Too many open files"}};
       }},
      {"memory running short while the newest copy is inflated: an error, not the older copy", false,
       TLimit::AddressSpace, 24 << 20,
       [&large](TGameFolder& g, auto&) {
         g.Pak("data/old.pak", kTypes, "small copy", kT0);
         g.Pak("data/new.pak", kTypes, large, kT0 + 10);
       },
       [](const std::string& data) {
         return std::vector<std::pair<std::string, std::string>>{
             {kTypes,
              "error EResourceError: cannot extract types.xml from " + data + "new.pak: out of memory"}};
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    if (c.FNeedsPermissionBits && (IsRoot() || PathSeparator() == '\\')) {
      std::printf("skipped: %s: %s\n", c.FName,
                  IsRoot() ? "root reads any file whatever its permission bits"
                           : "Windows keeps no POSIX permission bits");
      continue;
    }
    if (c.FLimit != TLimit::None && kNoLimitsHere != nullptr) {
      std::printf("skipped: %s: %s\n", c.FName, kNoLimitsHere);
      continue;
    }
    if (c.FLimit == TLimit::AddressSpace && HasThreadArenas()) {
      std::printf(
          "skipped: %s: threads of earlier tests left malloc arenas that serve what the limit "
          "refuses; run this test in a process of its own, as ctest does\n",
          c.FName);
      continue;
    }
    TGameFolder game;
    std::vector<std::unique_ptr<TNoPermissions>> locks;
    c.FFill(game, locks);
    const std::vector<std::pair<std::string, std::string>> expected =
        c.FExpect(Native(game.Root() + "data/"));
    std::vector<std::string> names;
    for (const auto& [name, outcome] : expected) names.push_back(name);
    // Under a limit on address space the tool takes one thread.
    const bool threads = c.FLimit != TLimit::AddressSpace;
    const auto search = [&] { return SearchOutcomes(game.Root(), names, threads); };
    std::string outcomes;
#ifndef _WIN32
    outcomes = c.FLimit == TLimit::None ? search() : RunLimited(c.FLimit, c.FLimitValue, search);
#else
    outcomes = search();
#endif
    for (const auto& [name, outcome] : expected) {
      for (const char* how : {kLocate, kOneSearch, kOneSearchAhead, kTwoThreads, kTwoThreadsAhead}) {
        if (!threads && (how == kTwoThreads || how == kTwoThreadsAhead)) continue;
        const std::string line = name + how + outcome;
        EXPECT_NE(outcomes.find(line), std::string::npos) << "expected: " << line << "\ngot:\n" << outcomes;
      }
    }
  }
}

TEST(LocateEach, WhatIsReadAheadOfNeedNeverReachesTheOutcome) {
  // A damaged archive that the search passes over unopened, read ahead by every plan that reads
  // ahead: its damage is never warned of, and each plan gives what Locate gives.
  struct TCase {
    const char* FName;
    bool FSameTime;  // the damaged archive is passed over as of the copy's time, not as older
  };
  const TCase cases[] = {
      {"a damaged archive older than the copy found", false},
      {"a damaged archive before the copy read in a run of one time", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TGameFolder game;
    // Of the two of equal time, the sort leaves a.pak to be tried first.
    game.Pak("data/a.pak", {{.FName = kTypes, .FData = "types"}, {.FName = kSkillsEntry, .FData = "skills"}},
             kT0 + 10);
    testing::WriteFileBytes(game.Root() + "data/b.pak", "no archive at all, nor the end of one");
    SetModificationTime(game.Root() + "data/b.pak", c.FSameTime ? kT0 + 10 : kT0);
    TLastVerFileLocator locator;
    locator.SetGameFolder(game.Root());
    std::string dest;
    ASSERT_TRUE(locator.Locate(kTypes, dest));
    const TSearchReport& report = locator.LastSearch();
    const std::vector<std::string> damaged = {Native(game.Root() + "data/b.pak")};
    EXPECT_EQ(c.FSameTime ? report.FSameTimeArchives : report.FOlderArchives, damaged);
    for (const TSearchPlace& place : report.FPlaces) EXPECT_FALSE(place.FSkipped) << place.FPath;
    EXPECT_EQ(testing::CompareSearchWithLocate(game.Root(), false, {kTypes, kSkills}).FDifference, "");
  }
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
