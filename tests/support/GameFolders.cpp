// GameFolders.cpp: generated game folders, and LocateEach compared with Locate over them.
#include "GameFolders.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "Errors.h"
#include "Files.h"
#include "SharedReads.h"
#include "TestFiles.h"
#include "Threads.h"
#include "ULastVerFileLocator.h"
#include "ZipWriter.h"

namespace tamblor::testing {
namespace {

// Builds a game folder from a seed and checks that LocateEach over it gives what one Locate call
// per name gives. TGenerator writes the folder through one random engine, so each draw depends on
// those before it, and file contents name their own place, which lets the bytes show which copy a
// search took. CompareSearchWithLocate records Locate's outcome for each name first, then runs
// LocateEach under four plans against those records and stops at the first difference. The
// two-thread plans go through LocateOnTwoThreads, where both searches share one TSharedReads.
constexpr int64_t kT0 = 1'700'000'000;  // some time in 2023

// "Мир.xml": as the search asks for it (Windows-1251) and as an MS-DOS host stores it (CP866).
constexpr const char* kCyrillicAnsi = "\xCC\xE8\xF0.xml";
constexpr const char* kCyrillicOem = "\x8C\xA8\xE0.xml";

// A regular file that opens and fails at the first read; empty where the system has none.
std::string UnreadableFile() {
#ifdef _WIN32
  return "";
#else
  std::error_code error;
  // Reading this file from its start fails because address 0 of the process is not mapped. The
  // error_code overload keeps exists from throwing; a failed check counts as no such file.
  return std::filesystem::exists("/proc/self/mem", error) ? "/proc/self/mem" : "";
#endif
}

// Writes one folder. Adding, removing or moving a Pick shifts the draws after it, so a seed then
// gives another folder.
class TGenerator {
 public:
  // Paths are made by appending to root, so it must end in a separator.
  TGenerator(const std::string& root, std::uint64_t seed) : FRoot(root), FSeed(seed), FRandom(seed) {}

  void Write() {
    for (const bool add_on : {false, true}) {
      if (Pick(10) == 0) continue;  // no such folder
      const std::string folder =
          add_on ? Choose({"dataa1", "DataA1", "DATAA1"}) : Choose({"data", "Data", "DATA"});
      const std::string dir = FRoot + folder + "/";
      MakeFolders(dir);
      WriteLooseFiles(dir);
      // Gives 0 to 6 archives; bases must keep at least that many names, since k indexes it.
      const auto archives = Pick(7);
      const std::vector<std::string> bases = {"a", "B", "c", "D", "e", "f", "G", "h"};
      for (size_t k = 0; k < archives; ++k) {
        // The mixed case makes the order of names depend on how they are compared: by bytes
        // "B.pak" comes before "a.pak", without regard to case after it.
        WriteArchive(dir, bases[k] + Choose({".pak", ".pak", ".PAK", ".Pak"}), folder, k);
      }
      // This name and the next test the edges of matching by extension: one only contains ".pak",
      // the other is nothing else. The last argument merely labels the contents, so 9, 10 and 11
      // stay clear of the loop's 0 to 5.
      if (Pick(8) == 0) WriteArchive(dir, "x.pak.bak", folder, 9);
      if (Pick(12) == 0) WriteArchive(dir, ".pak", folder, 10);
      // A mod's folder spelt otherwise beside it, where names may differ in case alone.
      const std::string other = add_on ? Choose({"dataa1", "DataA1"}) : Choose({"data", "Data"});
      // On a file system blind to case the other spelling would name the folder just filled, and
      // these writes would land in it.
      if (NamesDifferInCase() && other != folder && Pick(6) == 0) {
        MakeFolders(FRoot + other + "/");
        WriteLooseFiles(FRoot + other + "/");
        if (Pick(2) == 0) WriteArchive(FRoot + other + "/", "m.pak", other, 11);
      }
    }
  }

 private:
  // Gives 0 to count - 1; count must not be 0. The remainder is used because the results of the
  // standard distributions differ between libraries, while those of the engine are fixed.
  std::uint64_t Pick(std::uint64_t count) { return FRandom() % count; }
  // The list must not be empty. Repeating a choice raises its odds: ".pak" twice among four
  // extensions comes up half the time.
  std::string Choose(const std::vector<std::string>& choices) { return choices[Pick(choices.size())]; }

  // Three seconds with four distinct fractions give only 12 times, so equal times are frequent.
  // Two of the fractions differ by 100 ns, the step of a Windows file time.
  void SetRandomTime(const std::string& path) {
    static const long kNanoseconds[] = {0, 0, 0, 300'000'000, 300'000'100, 999'999'900};
    SetModificationTime(path, kT0 + static_cast<int64_t>(Pick(3)),
                        kNanoseconds[Pick(std::size(kNanoseconds))]);
  }

  // The text holds the seed and the place, so two copies that are not empty differ in their bytes.
  // One draw in six gives an empty file instead.
  std::string Data(const std::string& where) {
    std::string data = "seed " + std::to_string(FSeed) + " " + where;
    if (Pick(6) == 0) return "";
    // Three files in four stay at the short label; the others grow by up to 399 items.
    const auto repeats = Pick(4) == 0 ? Pick(400) : 0;
    for (std::uint64_t i = 0; i < repeats; ++i) data += " <Item>" + std::to_string(Pick(1000)) + "</Item>";
    return data;
  }

  void WriteLooseFiles(const std::string& dir) {
    const std::vector<std::vector<std::string>> spellings = {
        {"types.xml", "TYPES.XML", "Types.xml"},
        {"GameMechanics/RefTables/Skills.xdb", "gamemechanics/reftables/skills.xdb",
         "GAMEMECHANICS/RefTables/Skills.XDB"}};
    for (size_t n = 0; n < spellings.size(); ++n) {
      // Five draws in six leave the name without a loose copy, so an archive has to supply it.
      if (Pick(6) != 0) continue;
      const std::string path = dir + Choose(spellings[n]);
      switch (Pick(8)) {
        case 0:
          // A folder where the file would be: no loose copy.
          MakeFolders(path);
          break;
        case 1:
          // The link can be found like any file, but reading through it fails.
          if (const std::string unreadable = UnreadableFile(); !unreadable.empty()) {
            // create_symlink makes no parent folders, and Skills.xdb lies two levels down.
            MakeFolders(std::filesystem::path(path).parent_path().string());
            std::filesystem::create_symlink(unreadable, path);
            // Skips SetRandomTime, since the path is only a link to a file of the system.
            break;
          }
          // With no unreadable file to link to, this draw gives an ordinary copy.
          [[fallthrough]];
        default:
          // The root is cut off the label, so the contents do not depend on where the test put its
          // folder.
          WriteFileBytes(path, Data("loose " + path.substr(FRoot.size())));
          SetRandomTime(path);
      }
      // Now and then a second spelling beside it, where names may differ in case alone.
      const std::string second = dir + Choose(spellings[n]);
      std::error_code error;
      // The existence check keeps the first copy from being overwritten when the same spelling is
      // drawn twice.
      if (NamesDifferInCase() && Pick(3) == 0 && !std::filesystem::exists(second, error)) {
        WriteFileBytes(second, Data("loose " + second.substr(FRoot.size())));
        SetRandomTime(second);
      }
    }
  }

  // The stored name of an entry: one of the searched names, spelt as found or as not found,
  // or another name.
  void Name(TZipEntrySpec& entry) {
    switch (Pick(4)) {
      case 0:
        // The near misses catch loose matching: one letter short or long, a leading path, a
        // trailing space, and "typesAxml", which fits only where the dot is taken as a wildcard.
        entry.FName = Choose({"types.xml", "TYPES.XML", "Types.Xml", "types.xm", "types.xmll", "/types.xml",
                              "./types.xml", "types.xml ", "typesAxml"});
        // In the ZIP format host 0 is MS-DOS and 3 is Unix; the host tells which code page the
        // name is in.
        entry.FHost = Pick(3) == 0 ? 0 : 3;
        break;
      case 1:
        // The backslash form has the separators of the name searched for, and the one ending in a
        // slash marks a folder in ZIP terms.
        entry.FName = Choose({"GameMechanics/RefTables/Skills.xdb", "GameMechanics/RefTables/Skills.xdb",
                              "gamemechanics/reftables/SKILLS.XDB", "GameMechanics\\RefTables\\Skills.xdb",
                              "/GameMechanics/RefTables/Skills.xdb", "RefTables/Skills.xdb",
                              "GameMechanics/RefTables/Skills.xdb/"});
        entry.FHost = Pick(3) == 0 ? 0 : 3;
        break;
      case 2: {
        // Found: CP866 from an MS-DOS host, Windows-1251 from another host, ASCII letters in
        // any case. Not found: the other code page for the host, other case of non-ASCII letters.
        struct TSpelling {
          const char* FName;
          uint8_t FHost;
        };
        // The first four are the spellings that are found, the last four those that are not.
        static const TSpelling kSpellings[] = {
            {kCyrillicOem, 0}, {"\x8C\xA8\xE0.XML", 0}, {kCyrillicAnsi, 3},      {"\xCC\xE8\xF0.XmL", 3},
            {kCyrillicOem, 3}, {kCyrillicAnsi, 0},      {"\xEC\xE8\xF0.xml", 3}, {"\xAC\xA8\xE0.xml", 0},
        };
        const TSpelling& spelling = kSpellings[Pick(std::size(kSpellings))];
        entry.FName = spelling.FName;
        entry.FHost = spelling.FHost;
        break;
      }
      default:
        entry.FName = Choose({"other.xml", "GameMechanics/RefTables/Heroes.xdb", "", "a/b/c.txt"});
    }
  }

  // An entry good or damaged in one of the ways an entry can be.
  void Damage(TZipEntrySpec& entry) {
    // Ten of the 16 draws change the entry and six leave it as it is. As WriteArchive sends half
    // of its entries here, about 5 in 16 are changed.
    switch (Pick(16)) {
      case 0:
        entry.FCrc32 = 0x12345678;
        break;
      case 1: {
        static const uint16_t kMethods[] = {1, 12, 14, 99};
        entry.FRawMethod = kMethods[Pick(std::size(kMethods))];
        break;
      }
      case 2:
        entry.FEncrypted = true;
        break;
      case 3:
        // With 10 bytes of data the entry claims 11 to 110, so the data ends before the claimed
        // size.
        entry.FDeclaredSize = entry.FData.size() + 1 + Pick(100);  // cut short
        break;
      case 4:
        // Without the check an empty entry would claim 0 - 1, which wraps round to the largest
        // size.
        if (!entry.FData.empty()) entry.FDeclaredSize = entry.FData.size() - 1;  // inflates past
        break;
      case 5:
        // Only the claim is this large; the data stays small, so the bound is tested without
        // writing a huge archive.
        entry.FDeclaredSize = kMaxDataFileSize + 1 + Pick(2);  // over the size bound
        break;
      case 6:
        entry.FBadLocalSignature = true;
        break;
      case 7:
        // The directory keeps the right name, so the two headers of the entry disagree.
        entry.FLocalName = "local-" + entry.FName;
        break;
      case 8:
        entry.FDataDescriptor = true;
        break;
      case 9:
        entry.FZip64Extra = true;
        break;
      default:
        break;
    }
    if (Pick(3) == 0) entry.FMethod = TZipMethod::Stored;
  }

  // Bytes of a whole archive damaged after writing: cut anywhere, a directory cut short or
  // with a byte changed, an end record that miscounts.
  void DamageArchive(std::string& bytes) {
    // These are the signatures of the first directory header and of the last end record. An
    // archive without entries has no such header, and the two directory cases then leave it alone.
    const std::size_t directory = bytes.find("PK\x01\x02");
    const std::size_t end = bytes.rfind("PK\x05\x06");
    switch (Pick(4)) {
      case 0:
        // The new length runs from 0 to the full size, so the archive may also end up empty or
        // whole.
        bytes.resize(Pick(bytes.size() + 1));
        break;
      case 1:
        if (directory != std::string::npos && end != std::string::npos && end > directory) {
          // With the directory at 100 and the end record at 150, a start of 130 erases 1 to 20
          // bytes. The end record survives, but what it says of the directory no longer holds.
          const std::size_t from = directory + Pick(end - directory);
          bytes.erase(from, 1 + Pick(end - from));
        }
        break;
      case 2:
        if (directory != std::string::npos) {
          const std::size_t at = directory + Pick(bytes.size() - directory);
          // Flipping one bit guarantees a changed byte, where a random new byte could equal the
          // old one.
          bytes[at] = static_cast<char>(bytes[at] ^ (1 << Pick(8)));
        }
        break;
      default:
        // Bytes 10 and 11 of the end record hold the total number of entries, low byte first, so 3
        // entries are declared as 4.
        if (end != std::string::npos && end + 12 <= bytes.size())
          bytes[end + 10] = static_cast<char>(bytes[end + 10] + 1);
    }
  }

  void WriteArchive(const std::string& dir, const std::string& name, const std::string& folder,
                    size_t index) {
    const std::string path = dir + name;
    // Kinds 0 to 3 are the odd files, one draw in 20 each; the rest are real archives. Kind 3 also
    // gives a real archive where the system has no unreadable file.
    const auto kind = Pick(20);
    if (kind == 0) {
      WriteFileBytes(path, "not a ZIP archive at all, " + Data(name));
    } else if (kind == 1) {
      WriteFileBytes(path, "");
    } else if (kind == 2) {
      MakeFolders(path);
      if (Pick(2) == 0) WriteFileBytes(path + "/types.xml", "in a folder named like an archive");
    } else if (const std::string unreadable = UnreadableFile(); kind == 3 && !unreadable.empty()) {
      std::filesystem::create_symlink(unreadable, path);
      return;
    } else {
      TZipSpec layout;
      const auto entries = Pick(6);
      for (std::uint64_t e = 0; e < entries; ++e) {
        TZipEntrySpec entry;
        Name(entry);
        entry.FData =
            Data(folder + "/" + name + " entry " + std::to_string(e) + " (" + std::to_string(index) + ")");
        if (Pick(2) == 0) Damage(entry);
        layout.FEntries.push_back(std::move(entry));
      }
      // Each of these layout changes is drawn on its own, so one archive can have several.
      if (Pick(8) == 0) layout.FPrefix = "MZ a stub before the archive " + std::string(Pick(300), 'x');
      if (Pick(8) == 0) layout.FComment = "a comment " + std::string(Pick(200), 'c');
      if (Pick(16) == 0) layout.FAfterDirectory = std::string(1 + Pick(40), '\0');
      if (Pick(16) == 0) layout.FTrailer = "junk after the end";
      if (Pick(8) == 0) layout.FZip64End = true;
      std::string bytes = BuildZip(layout);
      // Works on the finished bytes, so it can break headers the layout cannot describe as broken.
      if (Pick(8) == 0) DamageArchive(bytes);
      WriteFileBytes(path, bytes);
    }
    // Must come after the last write, which would set the time to now.
    SetRandomTime(path);
  }

  std::string FRoot;
  std::uint64_t FSeed;
  std::mt19937_64 FRandom;
};

// What one search gave for one name.
struct TOutcome {
  bool FFound = false;
  std::string FBytes;
  TSearchReport FReport;
  std::string FError;  // class and message; empty when none
};

// The pointer must not be null, which rethrow_exception does not allow; callers pass a caught
// exception or test it first. The handlers are tried in order, so an ETamblorError is reported
// under its own class name.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ETamblorError& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Makes text for the failure message only; equality is decided on the fields themselves. The size
// comes before the bytes because just the first 120 are shown.
std::string Describe(const TOutcome& outcome) {
  std::string text;
  if (!outcome.FError.empty()) {
    text += "error " + outcome.FError + "\n";
  } else if (outcome.FFound) {
    text +=
        "found " + std::to_string(outcome.FBytes.size()) + " bytes: " + outcome.FBytes.substr(0, 120) + "\n";
  } else {
    text += "not found\n";
  }
  for (const TSearchPlace& place : outcome.FReport.FPlaces) {
    text += "  " + place.FPath + (place.FProblem.empty() ? "" : " (" + place.FProblem + ")") +
            (place.FSkipped ? " skipped" : "") + (place.FGaveCopy ? " gave a copy" : "") + "\n";
  }
  for (const std::string& older : outcome.FReport.FOlderArchives) text += "  older: " + older + "\n";
  for (const std::string& same : outcome.FReport.FSameTimeArchives) text += "  same time: " + same + "\n";
  for (const std::string& clash : outcome.FReport.FCaseClashes) text += "  clash: " + clash + "\n";
  return text + "  source: " + outcome.FReport.FSourcePath + " | " + outcome.FReport.FSourceEntry + " | " +
         std::to_string(outcome.FReport.FSourceTime) + "\n";
}

// Order counts: places and name lists must match one by one, not merely as sets.
bool SameReport(const TSearchReport& a, const TSearchReport& b) {
  // Where an archive was skipped for its own fault is what the run warns of: it must match too.
  if (a.FSourcePath != b.FSourcePath || a.FSourceEntry != b.FSourceEntry || a.FSourceTime != b.FSourceTime ||
      a.FOlderArchives != b.FOlderArchives || a.FSameTimeArchives != b.FSameTimeArchives ||
      a.FCaseClashes != b.FCaseClashes || a.FPlaces.size() != b.FPlaces.size())
    return false;
  for (size_t i = 0; i < a.FPlaces.size(); ++i) {
    if (a.FPlaces[i].FPath != b.FPlaces[i].FPath || a.FPlaces[i].FProblem != b.FPlaces[i].FProblem ||
        a.FPlaces[i].FSkipped != b.FPlaces[i].FSkipped || a.FPlaces[i].FGaveCopy != b.FPlaces[i].FGaveCopy ||
        a.FPlaces[i].FTime != b.FPlaces[i].FTime)
      return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& GeneratedFolderNames() {
  // The order matters to the two-thread plan, which gives the first name to the side thread.
  static const std::vector<std::string> kNames = {"types.xml", "GameMechanics\\RefTables\\Skills.xdb",
                                                  kCyrillicAnsi};
  return kNames;
}

void WriteGeneratedGameFolder(const std::string& root, std::uint64_t seed) { TGenerator(root, seed).Write(); }

// Needs at least one name, because the first is split off without a check.
std::vector<TLocatedFile> LocateOnTwoThreads(const TLastVerFileLocator& locator,
                                             const std::vector<std::string>& names, TReadAhead read_ahead) {
  // The thread's function takes a single pointer, so what the side search needs and gives back is
  // bundled here.
  struct TSide {
    const TLastVerFileLocator* FLocator;
    TSharedReads* FReads;
    std::vector<std::string> FNames;
    std::vector<TLocatedFile> FLocated;
    std::exception_ptr FThrown;
    static void Run(void* side) noexcept {
      auto& self = *static_cast<TSide*>(side);
      try {
        // Both searches use one TSharedReads made for two, and differ in the last argument: 1
        // here, 0 on the calling thread.
        self.FLocated = self.FLocator->LocateEach(self.FNames, *self.FReads, 1);
      } catch (...) {
        // Run is noexcept, so an exception leaving it would end the program; it is kept for the
        // caller to rethrow.
        self.FThrown = std::current_exception();
      }
    }
  };
  // Takes all the names, though each search looks for only some, and is declared before the thread
  // so that it outlives it.
  TSharedReads reads(names, 2, read_ahead);
  TSide side{.FLocator = &locator,
             .FReads = &reads,
             .FNames = {names.begin(), names.begin() + 1},
             .FLocated = {},
             .FThrown = {}};
  const std::vector<std::string> rest(names.begin() + 1, names.end());
  std::vector<TLocatedFile> located;
  std::exception_ptr thrown;
  {
    // The tool's own side thread, started as the run starts it.
    TSideThread thread(TSide::Run, &side);
    try {
      located = locator.LocateEach(rest, reads, 0);
    } catch (...) {
      // Held back so that the side search still gets its turn below if the thread did not start.
      thrown = std::current_exception();
    }
    // If no thread could be started, the side search runs here, after the other one.
    if (!thread.Started()) TSide::Run(&side);
  }
  // Side results are read only here, after the block has ended the thread object's life.
  if (thrown) std::rethrow_exception(thrown);
  if (side.FThrown) std::rethrow_exception(side.FThrown);
  // Puts the first name's result back in front: [A] from the side and [B, C] from here become [A,
  // B, C].
  located.insert(located.begin(), std::make_move_iterator(side.FLocated.begin()),
                 std::make_move_iterator(side.FLocated.end()));
  return located;
}

TSearchComparison CompareSearchWithLocate(const std::string& root, bool add_on,
                                          const std::vector<std::string>& names) {
  TSearchComparison comparison;
  TLastVerFileLocator locator;
  locator.SetGameFolder(root);
  locator.SetAddOn(add_on);
  std::vector<TOutcome> expected(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    try {
      // If Locate throws, the assignment never happens and FFound stays false.
      expected[i].FFound = locator.Locate(names[i], expected[i].FBytes);
    } catch (...) {
      expected[i].FError = ErrorText(std::current_exception());
    }
    // Must be read before the next Locate call, and is taken after a failed search too, since
    // reports are compared for errors as well.
    expected[i].FReport = locator.LastSearch();
    if (!expected[i].FError.empty()) {
      ++comparison.FErrors;
    } else if (expected[i].FFound) {
      // A report without a source entry means a loose file. A name that is not found adds to
      // neither count.
      ++(expected[i].FReport.FSourceEntry.empty() ? comparison.FLoose : comparison.FFromArchives);
    }
    for (const TSearchPlace& place : expected[i].FReport.FPlaces)
      comparison.FProblems += !place.FProblem.empty();
  }
  // As the one-thread plan searches; as the two-thread plan does, the first name searched on a
  // thread of its own and the others on this one; and both again with every archive read ahead
  // of need, so that what a read ahead gives can be seen never to reach the outcome.
  struct TPlan {
    const char* FName;
    std::size_t FThreads;
    TReadAhead FReadAhead;
  };
  const TPlan plans[] = {
      {" (one search)", 1, TReadAhead::WhenWaiting},
      {" (one search, every archive read ahead)", 1, TReadAhead::Everything},
      {" (two searches on two threads)", 2, TReadAhead::WhenWaiting},
      {" (two searches on two threads, every archive read ahead)", 2, TReadAhead::Everything}};
  for (const TPlan& plan : plans) {
    const std::string how = plan.FName;
    std::vector<TLocatedFile> located;
    std::exception_ptr thrown;
    if (plan.FThreads == 1) {
      try {
        // Each plan gets fresh shared reads, so nothing read under one plan can serve another.
        TSharedReads reads(names, 1, plan.FReadAhead);
        located = locator.LocateEach(names, reads, 0);
      } catch (...) {
        thrown = std::current_exception();
      }
    } else {
      try {
        located = LocateOnTwoThreads(locator, names, plan.FReadAhead);
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    // The error of a single name arrives in its own result, so an exception from the call as a
    // whole is already a difference.
    if (thrown) {
      comparison.FDifference = "LocateEach threw " + ErrorText(thrown) + how;
      return comparison;
    }
    // Checked first because the loop below indexes the results by name.
    if (located.size() != names.size()) {
      comparison.FDifference = "LocateEach gave " + std::to_string(located.size()) + " results" + how;
      return comparison;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      TOutcome actual;
      actual.FReport = located[i].FReport;
      if (located[i].FError) {
        actual.FError = ErrorText(located[i].FError);
      } else {
        actual.FFound = located[i].FFound;
        actual.FBytes = located[i].FBytes.View();
      }
      // After an error the copy held so far is no result, in either search.
      if (!expected[i].FError.empty()) expected[i].FBytes.clear();
      if (actual.FError == expected[i].FError && actual.FFound == expected[i].FFound &&
          actual.FBytes == expected[i].FBytes && SameReport(actual.FReport, expected[i].FReport)) {
        continue;
      }
      comparison.FDifference = names[i] + (add_on ? " with -a1" : " without -a1") + how +
                               ":\nLocate: " + Describe(expected[i]) + "LocateEach: " + Describe(actual);
      return comparison;
    }
  }
  return comparison;
}

}  // namespace tamblor::testing
