// Hostile and broken game folders, run through the executable: every run must end in one of
// the tool's outcomes, leave every file of the game as it was and keep an existing output
// file through every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Files.h"
#include "HeldFile.h"
#include "Process.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "ULastVerFileLocator.h"
#include "ZipWriter.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tamblor {
namespace {

using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TProcessResult;
using testing::TZipEntrySpec;
using testing::TZipMethod;
using testing::TZipSpec;
using testing::WriteFileBytes;

const std::string kFolderMessage = testing::ConsoleBytes("Не найдена или не указана папка Kestrava.\n");
const std::string kOutputFileMessage =
    testing::ConsoleBytes("Невозможно создать или не указан выходной lua-файл.\n");
constexpr const char* kPrevious = "previous content\r\n";
constexpr int64_t kT0 = 1'700'000'000;
constexpr const char* kSkillsPath = "data/GameMechanics/RefTables/Skills.xdb";
constexpr const char* kGoodSkills = "<Table_HeroSkill_SkillID><objects/></Table_HeroSkill_SkillID>";

/// Element declarations that make Types() valid.
constexpr const char* kTypesDeclarations =
    "<!ELEMENT Base (SharedClasses)><!ELEMENT SharedClasses (Item*)><!ELEMENT Item ANY>"
    "<!ELEMENT TypeName (#PCDATA)><!ELEMENT Entries (Item*)><!ELEMENT Name (#PCDATA)>"
    "<!ELEMENT Value (#PCDATA)>";

/// A types document whose one town is `town`, with `declaration` before it.
std::string Types(const std::string& town, const std::string& declaration = "<?xml version=\"1.0\"?>\n") {
  return declaration +
         "<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries>"
         "<Item><Name>" +
         town + "</Name><Value>1</Value></Item></Entries></Item></SharedClasses></Base>\n";
}

std::string TownLine(const std::string& town) { return "\t" + town + " = 1\r\n"; }

/// ASCII text as UTF-16, little or big endian, with or without a byte-order mark.
std::string Utf16(const std::string& ascii, bool big_endian, bool bom) {
  std::string out;
  if (bom) out += big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

uint32_t Get32(const std::string& bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return uint32_t{static_cast<unsigned char>(bytes[pos + i])}; };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

void Put32(std::string& bytes, std::size_t pos, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TZipSpec OneEntry(const TZipEntrySpec& entry) {
  TZipSpec layout;
  layout.FEntries = {entry};
  return layout;
}

/// The newer archive of the table: one types.xml naming TOWN_NEWER, as `change` leaves it.
std::string NewerArchive(const std::function<void(TZipEntrySpec&)>& change = {}) {
  TZipEntrySpec entry{.FName = "types.xml", .FData = Types("TOWN_NEWER")};
  if (change) change(entry);
  return testing::BuildZip(OneEntry(entry));
}

/// The newer archive with its bytes patched: `patch` gets the bytes and where the end record
/// and the central directory begin.
std::string PatchedArchive(const std::function<void(std::string&, std::size_t, std::size_t)>& patch) {
  std::string bytes = NewerArchive();
  const std::size_t end_record = bytes.rfind("PK\x05\x06");
  patch(bytes, end_record, Get32(bytes, end_record + 16));
  return bytes;
}

struct TFileState {
  std::string FBytes;
  uintmax_t FSize;
  std::filesystem::file_time_type FTime;
};

/// Files larger than this (sparse ones, made to be refused) are compared by size and time.
constexpr uintmax_t kLargestComparedFile = uintmax_t{256} << 20;

/// Every file below `folder`: its bytes and its modification time.
std::map<std::string, TFileState> Snapshot(const std::string& folder) {
  std::map<std::string, TFileState> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const uintmax_t size = entry.file_size();
    files[path] = {size <= kLargestComparedFile ? ReadFileBytes(path) : std::string(), size,
                   entry.last_write_time()};
  }
  return files;
}

void ExpectUnchanged(const std::map<std::string, TFileState>& before, const std::string& folder) {
  const std::map<std::string, TFileState> after = Snapshot(folder);
  EXPECT_EQ(after.size(), before.size()) << "files came or went below " << folder;
  for (const auto& [path, state] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      ADD_FAILURE() << path << " is gone";
    } else {
      EXPECT_TRUE(it->second.FBytes == state.FBytes) << path << " changed its content";
      EXPECT_EQ(it->second.FSize, state.FSize) << path << " changed its size";
      EXPECT_TRUE(it->second.FTime == state.FTime) << path << " changed its time";
    }
  }
}

enum class TOutcome { Written, FolderMessage, GenerationError };

// The largest peak memory of any run of RunAndCheck so far.
std::uint64_t g_largest_child_bytes = 0;

/// The start of every warning line; as RunAndCheck's `warning`, warnings or none may come.
const std::string kAnyWarnings = "tamblor: warning: ";

/// Runs the tool on `game` into an output file that holds kPrevious, then checks the outcome,
/// that no file of the game changed and, on every failure, that the output kept its content.
/// Gives the output file's content, and the run's figures in `process` when asked. A written
/// file comes with `warning` on standard error, a line whose start it is, or with nothing.
std::string RunAndCheck(const std::string& game, const std::string& output, bool add_on, TOutcome outcome,
                        TProcessResult* process = nullptr, const std::string& warning = "") {
  WriteFileBytes(output, kPrevious);
  const auto before = Snapshot(game);
  std::vector<std::string> args = {game, output};
  if (add_on) args.insert(args.begin(), "-a1");
  const TProcessResult result = RunProcess(TAMBLOR_EXE, args);
  const std::string written = ReadFileBytes(output);
  switch (outcome) {
    case TOutcome::Written:
      EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
      EXPECT_EQ(result.FStdout, "");
      if (warning.empty()) {
        EXPECT_EQ(result.FStderr, "");
      } else {
        // Archives passed over are warned of, a line each, and nothing else is said.
        EXPECT_TRUE(result.FStderr.empty() ? warning == kAnyWarnings : result.FStderr.rfind(warning, 0) == 0)
            << result.FStderr;
        for (size_t at = 0; at < result.FStderr.size(); at = result.FStderr.find('\n', at) + 1)
          EXPECT_EQ(result.FStderr.compare(at, kAnyWarnings.size(), kAnyWarnings), 0) << result.FStderr;
      }
      EXPECT_NE(written, kPrevious);
      break;
    case TOutcome::FolderMessage:
      EXPECT_EQ(result.FExitCode, 1) << result.FStderr;
      EXPECT_EQ(result.FStdout, kFolderMessage);
      {
        // The warnings of archives passed over, when allowed, then one line of why.
        std::string why = result.FStderr;
        while (!warning.empty() && why.rfind(kAnyWarnings, 0) == 0) why.erase(0, why.find('\n') + 1);
        EXPECT_EQ(why.rfind("tamblor: ", 0), 0u) << result.FStderr;
        EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 1) << result.FStderr;
        EXPECT_EQ(written, kPrevious);
      }
      break;
    case TOutcome::GenerationError:
      EXPECT_EQ(result.FExitCode, 1) << result.FStdout;
      EXPECT_EQ(result.FStdout, "");
      EXPECT_EQ(result.FStderr.rfind("tamblor: ", 0), 0u) << result.FStderr;
      EXPECT_EQ(written, kPrevious);
      break;
  }
  ExpectUnchanged(before, game);
  g_largest_child_bytes = std::max(g_largest_child_bytes, result.FPeakMemoryBytes);
  if (process != nullptr) *process = result;
  return written + "\n-- stdout: " + result.FStdout + "\n-- stderr: " + result.FStderr;
}

// What a run may cost on any input. Processor time is held to the bound, as it does not grow
// with the load of a busy machine; wall time only far above it, so that a run that waits shows.
// Sanitized builds run several times slower and keep freed memory in quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerFactor = 4;
#else
constexpr int kSanitizerFactor = 1;
#endif
constexpr std::chrono::duration<double> kRunTimeBound = std::chrono::seconds(5 * kSanitizerFactor);
constexpr uint64_t kRunMemoryBound = (uint64_t{1} << 30) * kSanitizerFactor;

// Where the child's processor time cannot be known (under wine), the wall time bound is all.
void ExpectWithinBounds(const TProcessResult& result) {
  if (result.FCpuTimeKnown) {
    EXPECT_LT(result.FCpuTime, kRunTimeBound);
  }
  EXPECT_LT(result.FElapsed, 4 * kRunTimeBound);
  EXPECT_LT(result.FPeakMemoryBytes, kRunMemoryBound);
  char cpu[48] = "processor time unknown";
  if (result.FCpuTimeKnown)
    std::snprintf(cpu, sizeof cpu, "%.2f s of processor time", result.FCpuTime.count());
  std::printf("    %.2f s (%s), %.1f MB at peak\n", result.FElapsed.count(), cpu,
              static_cast<double>(result.FPeakMemoryBytes) / 1e6);
}

TEST(TBadInput, DamagedArchivesAreSkippedForAnOlderGoodCopy) {
  struct TCase {
    const char* FName;
    std::function<std::string()> FBytes;
    bool FNewerWins;
  };
  const TCase cases[] = {
      {"a good archive (the table's control)", [] { return NewerArchive(); }, true},
      {"a truncated archive",
       [] {
         const std::string full = NewerArchive();
         return full.substr(0, full.size() / 2);
       },
       false},
      {"an end record whose directory offset points outside the file",
       [] {
         return PatchedArchive(
             [](std::string& b, std::size_t end, std::size_t) { Put32(b, end + 16, 0x7FFFFFF0); });
       },
       false},
      {"an end record whose directory size exceeds the file",
       [] {
         return PatchedArchive(
             [](std::string& b, std::size_t end, std::size_t) { Put32(b, end + 12, 0x7FFFFFF0); });
       },
       false},
      {"a directory entry whose local header lies past the end",
       [] {
         return PatchedArchive([](std::string& b, std::size_t, std::size_t dir) {
           Put32(b, dir + 42, static_cast<uint32_t>(b.size() + 100));
         });
       },
       false},
      {"a directory entry whose data runs past the end",
       [] {
         return PatchedArchive(
             [](std::string& b, std::size_t, std::size_t dir) { Put32(b, dir + 20, 0x7FFFFFF0); });
       },
       false},
      // The directory decides what an entry is called; its local header only says where the data is.
      {"a local header naming another file",
       [] { return NewerArchive([](TZipEntrySpec& e) { e.FLocalName = "other.xml"; }); }, true},
      {"a local header with a broken signature",
       [] { return NewerArchive([](TZipEntrySpec& e) { e.FBadLocalSignature = true; }); }, false},
      {"an entry of an unsupported method",
       [] { return NewerArchive([](TZipEntrySpec& e) { e.FRawMethod = 14; }); }, false},
      {"an encrypted entry", [] { return NewerArchive([](TZipEntrySpec& e) { e.FEncrypted = true; }); },
       false},
      {"a wrong CRC", [] { return NewerArchive([](TZipEntrySpec& e) { e.FCrc32 = 0x12345678; }); }, false},
      {"an entry that inflates past its declared size",
       [] { return NewerArchive([](TZipEntrySpec& e) { e.FDeclaredSize = e.FData.size() - 10; }); }, false},
      {"a stored entry shorter than its declared size",
       [] {
         return NewerArchive([](TZipEntrySpec& e) {
           e.FMethod = TZipMethod::Stored;
           e.FDeclaredSize = e.FData.size() + 1;
         });
       },
       false},
      {"an entry that declares 4 GiB",
       [] { return NewerArchive([](TZipEntrySpec& e) { e.FDeclaredSize = uint64_t{1} << 32; }); }, false},
      {"an archive of zero bytes", [] { return std::string(); }, false},
      {"an archive with no entries", [] { return testing::BuildZip(TZipSpec()); }, false},
      {"text that is no archive", [] { return Types("TOWN_NEWER"); }, false},
  };
  // The damaged archive beside the good one, and in the add-on folder against the base one.
  for (const bool across_folders : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.FName) +
                   (across_folders ? ", in the add-on folder" : ", in the base folder"));
      const testing::TTempDir dir;
      const std::string game = dir.Path() + "game/";
      testing::WriteZip(game + "data/good.pak",
                        OneEntry({.FName = "types.xml", .FData = Types("TOWN_OLDER")}));
      testing::SetModificationTime(game + "data/good.pak", kT0);
      const std::string bad = game + (across_folders ? "dataa1/" : "data/") + "bad.pak";
      WriteFileBytes(bad, c.FBytes());
      testing::SetModificationTime(bad, kT0 + 100);
      WriteFileBytes(game + kSkillsPath, kGoodSkills);

      // A damaged archive is passed over with a warning; one that merely lacks the file is not.
      const bool warned = !c.FNewerWins && std::string_view(c.FName) != "an archive with no entries";
      // The path as the search forms it: a separator put after the game folder unless it ends in one.
      const std::string searched = game.back() == PathSeparator() ? game : game + PathSeparator();
      const std::string output =
          RunAndCheck(game, dir.Path() + "IDs.lua", across_folders, TOutcome::Written, nullptr,
                      warned ? "tamblor: warning: types.xml: skipped " + searched +
                                   (across_folders ? "dataa1" : "data") + PathSeparator() + "bad.pak: "
                             : "");
      const std::string winner = c.FNewerWins ? "TOWN_NEWER" : "TOWN_OLDER";
      EXPECT_NE(output.find(TownLine(winner)), std::string::npos) << output;
    }
  }
  // Refused before anything is allocated for it: no run came near the declared 4 GiB.
  EXPECT_LT(g_largest_child_bytes, 512u << 20);
}

TEST(TBadInput, HostileXmlEndsInADocumentedOutcome) {
  const testing::TTempDir outside;
  const std::string secret_text = "TOWN_SECRET_FROM_DISK";
  const std::string secret_file = outside.Path() + "secret.txt";
  const std::string secret_dtd = outside.Path() + "secret.dtd";
  WriteFileBytes(secret_file, secret_text);
  WriteFileBytes(secret_dtd, "<!ENTITY secret \"" + secret_text + "\">");

  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Base [\n<!ENTITY l0 \"ha\">\n";
  for (int i = 1; i <= 30; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n";
  laughs += Types("&l30;", "");

  std::string deep = "<Base><SharedClasses>";
  for (int i = 0; i < 100'000; ++i) deep += "<Item>";
  for (int i = 0; i < 100'000; ++i) deep += "</Item>";
  deep += "</SharedClasses></Base>";

  const std::string cyrillic_1251 = "\xC3\xCE\xD0\xCE\xC4";  // ГОРОД
  const std::string utf16_text = Types("TOWN_UTF16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");

  struct TCase {
    const char* FName;
    std::string FTypes;
    TOutcome FOutcome;
    std::string FLine;  // a line the output must hold, when written
    std::string FSkills = kGoodSkills;
  };
  const TCase cases[] = {
      {"empty types.xml", "", TOutcome::FolderMessage, ""},
      {"empty Skills.xdb", Types("TOWN_A"), TOutcome::FolderMessage, "", ""},
      {"not well formed", "<Base><SharedClasses></Base>", TOutcome::FolderMessage, ""},
      {"Skills.xdb not well formed", Types("TOWN_A"), TOutcome::FolderMessage, "",
       "<Table_HeroSkill_SkillID>"},
      {"text after the root", Types("TOWN_A") + "trailing text", TOutcome::FolderMessage, ""},
      {"a duplicate attribute", "<Base a=\"1\" a=\"2\">" + Types("TOWN_A", "").substr(6),
       TOutcome::FolderMessage, ""},
      {"an undefined entity", Types("&nowhere;"), TOutcome::FolderMessage, ""},
      {"an external entity naming a file on disk",
       Types("&secret;",
             "<?xml version=\"1.0\"?>\n<!DOCTYPE Base [<!ENTITY secret SYSTEM \"" + secret_file + "\">]>\n"),
       TOutcome::FolderMessage, ""},
      // The refused entity is dropped and the rest of the document is read.
      {"an external entity in a document valid against its own DTD",
       Types("&secret;", "<?xml version=\"1.0\"?>\n<!DOCTYPE Base [" + std::string(kTypesDeclarations) +
                             "<!ENTITY secret SYSTEM \"" + secret_file + "\">]>\n"),
       TOutcome::FolderMessage, ""},
      {"an external parameter entity in a document valid against its own DTD",
       Types("&secret;", "<?xml version=\"1.0\"?>\n<!DOCTYPE Base [" + std::string(kTypesDeclarations) +
                             "<!ENTITY % ext SYSTEM \"" + secret_dtd + "\"> %ext;]>\n"),
       TOutcome::FolderMessage, ""},
      {"an external DTD naming a file on disk",
       Types("&secret;", "<?xml version=\"1.0\"?>\n<!DOCTYPE Base SYSTEM \"file://" + secret_dtd + "\">\n"),
       TOutcome::FolderMessage, ""},
      {"an external parameter entity naming a file on disk",
       Types("&secret;", "<?xml version=\"1.0\"?>\n<!DOCTYPE Base [<!ENTITY % ext SYSTEM \"" + secret_dtd +
                             "\"> %ext;]>\n"),
       TOutcome::FolderMessage, ""},
      {"nested entity expansion", laughs, TOutcome::FolderMessage, ""},
      {"elements nested 100,000 deep", deep, TOutcome::FolderMessage, ""},
      {"bytes invalid in the declared UTF-8",
       Types("TOWN_\xC3\x28", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"), TOutcome::FolderMessage, ""},
      {"a byte that is no character of the declared Windows-1251",
       Types("TOWN_\x98", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"), TOutcome::FolderMessage,
       ""},
      {"UTF-16 little endian with a byte-order mark", Utf16(utf16_text, false, true), TOutcome::Written,
       TownLine("TOWN_UTF16")},
      {"UTF-16 big endian with a byte-order mark", Utf16(utf16_text, true, true), TOutcome::Written,
       TownLine("TOWN_UTF16")},
      {"UTF-16 without a byte-order mark", Utf16(utf16_text, false, false), TOutcome::Written,
       TownLine("TOWN_UTF16")},
      // Names in Lua are ASCII: the Cyrillic text stands where a run does not write it.
      {"Windows-1251 with Cyrillic text",
       Types("TOWN_A", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- " + cyrillic_1251 + " -->\n"),
       TOutcome::Written, TownLine("TOWN_A")},
      {"a name holding a comment besides its text", Types("TOWN_<!-- no -->A"), TOutcome::GenerationError,
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    const testing::TTempDir dir;
    const std::string game = dir.Path() + "game/";
    WriteFileBytes(game + "data/types.xml", c.FTypes);
    WriteFileBytes(game + kSkillsPath, c.FSkills);
    const std::string output = RunAndCheck(game, dir.Path() + "IDs.lua", false, c.FOutcome);
    if (!c.FLine.empty()) {
      EXPECT_NE(output.find(c.FLine), std::string::npos) << output;
    }
    EXPECT_EQ(output.find(secret_text), std::string::npos) << output;
  }
}

TEST(TBadInput, OutputFileMessageKeepsTheExistingFile) {
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game/";
  WriteFileBytes(game + "data/types.xml", Types("TOWN_A"));
  WriteFileBytes(game + kSkillsPath, kGoodSkills);
  const std::string output = dir.Path() + "IDs.lua";

  const testing::THeldFile held(output);
  if (!held.Held()) GTEST_SKIP() << "this system lets the held output file be opened for writing";
  const std::string previous = ReadFileBytes(output);
  const auto before = Snapshot(game);
  const TProcessResult result = RunProcess(TAMBLOR_EXE, {game, output});
  EXPECT_EQ(result.FExitCode, 1);
  EXPECT_EQ(result.FStdout, kOutputFileMessage);
  EXPECT_EQ(result.FStderr.rfind("tamblor: ", 0), 0u) << result.FStderr;  // why, naming the file
  EXPECT_NE(result.FStderr.find(output), std::string::npos) << result.FStderr;
  EXPECT_TRUE(ReadFileBytes(output) == previous) << "the output file changed";
  ExpectUnchanged(before, game);
}

using testing::kPosix;

/// The names of the entries of `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// Runs the tool on `game` from a working folder deeper than PATH_MAX made below `dir`, into the
/// relative output "out.lua"; gives the run and what the output holds ("" when there is none).
/// The folders are made and removed one at a time, relative to the last.
std::pair<TProcessResult, std::string> RunFromDeepFolder(const std::string& dir, const std::string& game) {
  TProcessResult result;
  std::string written;
#ifndef _WIN32
  const std::string name(200, 'd');
  const int kDepth = 24;  // 4824 bytes below `dir`
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(back, 0);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  int depth = 0;
  while (depth < kDepth && mkdir(name.c_str(), 0755) == 0 && chdir(name.c_str()) == 0) ++depth;
  EXPECT_EQ(depth, kDepth) << "could not make the deep folder";
  if (depth == kDepth) {
    result = RunProcess(TAMBLOR_EXE, {game, "out.lua"});
    if (FILE* const out = std::fopen("out.lua", "rb")) {
      char buffer[4096];
      for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        written.append(buffer, got);
      std::fclose(out);
    }
    EXPECT_EQ(Entries("."), std::vector<std::string>{"out.lua"}) << "files left beside the output";
    unlink("out.lua");
  }
  for (; depth > 0; --depth) {
    EXPECT_EQ(chdir(".."), 0);
    EXPECT_EQ(rmdir(name.c_str()), 0);
  }
  EXPECT_EQ(fchdir(back), 0);
  close(back);
#else
  static_cast<void>(dir);
  static_cast<void>(game);
#endif
  return {result, written};
}

TEST(TBadInput, OutputIsWrittenOrRefusedWithNothingMadeInTheGameFolder) {
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game/";
  const std::string ref_tables = game + "data/GameMechanics/RefTables/";
  WriteFileBytes(game + "data/types.xml", Types("TOWN_A"));
  WriteFileBytes(game + kSkillsPath, kGoodSkills);
  WriteFileBytes(game + "data/notes.pak", kPrevious);  // not an archive, but named as one
  testing::MakeFolders(dir.Path() + "deep");
  const std::string expected_path = dir.Path() + "expected.lua";
  ASSERT_EQ(RunProcess(TAMBLOR_EXE, {game, expected_path}).FExitCode, 0);
  const std::string expected = ReadFileBytes(expected_path);
  std::filesystem::remove(expected_path);

  struct TCase {
    const char* FName;
    const char* FOutput;  // below the temporary folder; empty: "out.lua" from a deep folder
    bool FWritten;
    bool FPosix = false;  // links, or a path past PATH_MAX (out of scope on Windows)
  };
  const TCase cases[] = {
      {"relative output from a working folder deeper than PATH_MAX", "", true, true},
      {"a link to the loose skills file", "skills-link.lua", false, true},
      {"a hard link to the loose skills file", "skills-hard.lua", false, true},
      {"a new name like an archive in a data folder", "game/data/new.pak", false},
      {"a link to a new name like an archive", "pak-link.lua", false, true},
      {"an existing file named like an archive", "game/data/notes.pak", false},
  };
  if (kPosix) {
    std::filesystem::create_symlink(game + kSkillsPath, dir.Path() + "skills-link.lua");
    std::filesystem::create_hard_link(game + kSkillsPath, dir.Path() + "skills-hard.lua");
    std::filesystem::create_symlink(game + "data/new.pak", dir.Path() + "pak-link.lua");
  }
  // Any file made and removed again in a folder moves its time on from this.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  const std::vector<std::string> folders = {dir.Path(), game, game + "data/", game + "data/GameMechanics/",
                                            ref_tables};
  for (const TCase& c : cases) {
    if (c.FPosix && !kPosix) continue;
    SCOPED_TRACE(c.FName);
    // Wine may not set a folder's time; such a folder is judged by its entries alone.
    std::vector<bool> timed;
    for (const std::string& folder : folders) {
      std::error_code error;
      std::filesystem::last_write_time(folder, long_ago, error);
      timed.push_back(!error);
    }
    const auto before = Snapshot(game);
    const std::vector<std::string> listing = Entries(dir.Path());
    const std::vector<std::string> ref_listing = Entries(ref_tables);
    const std::string output = dir.Path() + c.FOutput;
    const std::string previous = FileExists(output) ? ReadFileBytes(output) : std::string();

    TProcessResult result;
    std::string written;
    if (*c.FOutput == '\0') {
      std::tie(result, written) = RunFromDeepFolder(dir.Path() + "deep/", game);
    } else {
      result = RunProcess(TAMBLOR_EXE, {game, output});
      if (FileExists(output)) written = ReadFileBytes(output);
    }
    if (c.FWritten) {
      EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
      EXPECT_TRUE(written == expected) << written;
    } else {
      EXPECT_EQ(result.FExitCode, 1);
      EXPECT_EQ(result.FStdout, kOutputFileMessage);
      EXPECT_TRUE(written == previous) << "the output changed: " << written;
      EXPECT_EQ(Entries(dir.Path()), listing);
    }
    EXPECT_EQ(Entries(ref_tables), ref_listing);
    ExpectUnchanged(before, game);
    for (size_t i = 0; i < folders.size(); ++i) {
      EXPECT_TRUE(!timed[i] || std::filesystem::last_write_time(folders[i]) == long_ago)
          << folders[i] << " was written";
    }
  }
}

TEST(TBadInput, NewOutputRefusedWhenDescriptorsRunOutIsRemovedAgain) {
  if (!kPosix) GTEST_SKIP() << "sets a descriptor limit through a POSIX shell";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own descriptors would meet the limit";
#endif
  // Each limit ends the run at a later step: loading, creating the output, the test that its
  // folder takes the file the save makes. A run refused after it made the output takes it away.
  // On one CPU the run takes one thread, which holds one file open at a time: each limit then
  // ends it at one step, not at whichever step two threads' opens happened to meet.
  const testing::TPinnedCpus one_cpu(1);
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game/";
  WriteFileBytes(game + "data/types.xml", Types("TOWN_A"));
  WriteFileBytes(game + kSkillsPath, kGoodSkills);
  const std::string output = dir.Path() + "out/IDs.lua";
  testing::MakeFolders(dir.Path() + "out");
  bool refused_output = false;
  bool written = false;
  for (int limit = 3; limit <= 24 && !written; ++limit) {
    SCOPED_TRACE(limit);
    const TProcessResult result =
        RunProcess("/bin/sh", {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$1\" \"$2\"",
                               TAMBLOR_EXE, game, output});
    if (result.FExitCode == 0) {
      written = true;
      EXPECT_NE(ReadFileBytes(output).find(TownLine("TOWN_A")), std::string::npos);
      continue;
    }
    refused_output = refused_output || result.FStdout == kOutputFileMessage;
    EXPECT_EQ(Entries(dir.Path() + "out"), std::vector<std::string>{}) << result.FStderr;
  }
  EXPECT_TRUE(written) << "no limit let the run through";
  EXPECT_TRUE(refused_output) << "no limit refused the output";
}

// Documents made to cost time or memory in the XML engine, each in a small archive: every run
// ends in its outcome within the bounds a run may take on any input.
TEST(TBadInput, HostileDocumentsStayWithinTimeAndMemory) {
  // `count` copies of `piece`, joined by `separator`.
  const auto repeat = [](const std::string& piece, std::size_t count, const std::string& separator = "") {
    std::string text;
    text.reserve(count * (piece.size() + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += separator;
      text += piece;
    }
    return text;
  };
  // " a0='' a1='' ..." or " xmlns:p0='urn:0' ...", `count` of them; or the names with `declared`.
  const auto attributes = [](std::size_t count, bool namespaces, const char* declared = nullptr) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += declared != nullptr ? " a" + n + declared
              : namespaces        ? " xmlns:p" + n + "='urn:" + n + "'"
                                  : " a" + n + "=''";
    }
    return text;
  };
  constexpr std::size_t k60MiB = std::size_t{60} << 20;
  const std::string town = Types("TOWN_A", "");
  const std::string base_end = "</Base>\n";
  // The good types document with `padding` after its type table.
  const auto padded = [&](const std::string& padding) {
    return town.substr(0, town.size() - base_end.size()) + padding + base_end;
  };

  // Each document is made only for its run, so that the test holds one at a time.
  struct TCase {
    const char* FName;
    std::function<std::string()> FTypes;
    TOutcome FOutcome;
  };
  const TCase cases[] = {
      {"60 MiB of empty elements", [&] { return "<Base>" + repeat("<a/>", k60MiB / 4) + "</Base>"; },
       TOutcome::FolderMessage},
      {"60 MiB of empty comments", [&] { return "<Base>" + repeat("<!---->", k60MiB / 7) + "</Base>"; },
       TOutcome::FolderMessage},
      {"an entity of 1,000 elements referred to 10,000 times",
       [&] {
         return "<!DOCTYPE Base [<!ENTITY e '" + repeat("<a/>", 1'000) + "'>]><Base>" +
                repeat("&e;", 10'000) + "</Base>";
       },
       TOutcome::FolderMessage},
      // The engine walks and copies the whole text before a reference to join the entity's
      // text to it.
      {"1,000,000 references to a one-character entity in one text",
       [&] {
         return "<!DOCTYPE Base [<!ENTITY e 'x'>]><Base><p>" + repeat("&e;", 1'000'000) + "</p></Base>";
       },
       TOutcome::FolderMessage},
      {"a text of 9 MB continued by 100,000 entity references",
       [&] {
         return "<!DOCTYPE Base [<!ENTITY e 'x'>]><Base><p>" + std::string(9'000'000, 'y') +
                repeat("&e;", 100'000) + "</p></Base>";
       },
       TOutcome::FolderMessage},
      {"elements of 250 attributes up to near the bound on nodes",
       [&] { return padded(repeat("<Pad" + attributes(249, false) + "/>", 3'950)); }, TOutcome::Written},
      {"one element with 300,000 attributes", [&] { return "<Base" + attributes(300'000, false) + "/>"; },
       TOutcome::FolderMessage},
      {"one element with 300,000 namespace declarations",
       [&] { return "<Base" + attributes(300'000, true) + "/>"; }, TOutcome::FolderMessage},
      {"an entity whose element has 300,000 attributes",
       [&] {
         return "<!DOCTYPE Base [<!ENTITY e '<a" + attributes(300'000, false) + "/>'>]><Base>&e;</Base>";
       },
       TOutcome::FolderMessage},
      {"300,000 attributes declared for one element",
       [&] {
         return "<!DOCTYPE Base [<!ATTLIST Base" + attributes(300'000, false, " CDATA #IMPLIED") +
                ">]><Base/>";
       },
       TOutcome::FolderMessage},
      {"a content model of 2,000 optional names",
       [&] {
         return "<!DOCTYPE Base [<!ELEMENT Base (" + repeat("a?", 2'000, ",") + ")><!ELEMENT a EMPTY>]>" +
                padded("");
       },
       TOutcome::FolderMessage},
      {"a choice of 1,000,000 names",
       [&] {
         std::string names;
         for (int i = 0; i < 1'000'000; ++i) names += (i > 0 ? "|a" : "a") + std::to_string(i);
         return "<!DOCTYPE Base [<!ELEMENT Base (" + names + ")*>]>" + padded("");
       },
       TOutcome::FolderMessage},
      {"3,000,000 entity declarations",
       [&] {
         std::string declarations;
         for (int i = 0; i < 3'000'000; ++i) declarations += "<!ENTITY e" + std::to_string(i) + " 'x'>";
         return "<!DOCTYPE Base [" + declarations + "]>" + padded("");
       },
       TOutcome::FolderMessage},
      {"60 MiB on one line in Windows-1251, not well-formed",
       [&] {
         return "<?xml version='1.0' encoding='windows-1251'?>\n<Base>" + std::string(k60MiB, '\xC6') +
                "</Bas>\n";
       },
       TOutcome::FolderMessage},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::printf("  %s\n", c.FName);
    const testing::TTempDir dir;
    const std::string game = dir.Path() + "game/";
    testing::WriteZip(game + "data/data.pak", OneEntry({.FName = "types.xml", .FData = c.FTypes()}));
    WriteFileBytes(game + kSkillsPath, kGoodSkills);
    TProcessResult result;
    const std::string output =
        RunAndCheck(game, dir.Path() + "IDs.lua", false, c.FOutcome, &result, kAnyWarnings);
    if (c.FOutcome == TOutcome::Written) {
      EXPECT_NE(output.find(TownLine("TOWN_A")), std::string::npos) << output;
    }
    ExpectWithinBounds(result);
  }
}

// Inputs made to cost time or memory: each run ends in its outcome within the bounds a run may
// take on any input.
TEST(TBadInput, HostileSizesStayWithinTimeAndMemory) {
  // `count` archives, each a types.xml and a skills table whose CRCs are wrong, beside a good
  // types.xml: of one time with it, or each newer than the last. Each is opened, and only the
  // good copy may win.
  auto bombs = [](int count, std::optional<uint64_t> declared, bool newer) {
    return [=](const std::string& game) {
      TZipEntrySpec bomb{
          .FName = "types.xml", .FData = std::string(kMaxDataFileSize, 'a'), .FCrc32 = 0x12345678};
      bomb.FDeclaredSize = declared;
      TZipSpec layout = OneEntry(bomb);
      bomb.FName = "GameMechanics/RefTables/Skills.xdb";
      layout.FEntries.push_back(bomb);
      const std::string bytes = testing::BuildZip(layout);
      for (int i = 0; i < count; ++i) {
        const std::string path = game + "data/bomb" + std::to_string(i) + ".pak";
        WriteFileBytes(path, bytes);
        testing::SetModificationTime(path, newer ? kT0 + 1 + i : kT0);
      }
      testing::WriteZip(game + "data/good.pak",
                        OneEntry({.FName = "types.xml", .FData = Types("TOWN_GOOD")}));
      testing::SetModificationTime(game + "data/good.pak", kT0);
    };
  };
  // Elements of 250 attributes, as many as a document near the bound on nodes holds.
  std::string padding;
  for (int i = 0; i < 249; ++i) padding += " a" + std::to_string(i) + "=''";
  padding = "<Pad" + padding + "/>";
  for (int i = 0; i < 12; ++i) padding += padding;  // 4,096 of them
  padding.resize(padding.size() / 4096 * 3'950);
  std::string padded_types = Types("TOWN_GOOD");
  padded_types.insert(padded_types.rfind("</Base>"), padding);
  // The most entries of the largest size the search for one file inflates.
  constexpr auto kBombsInflated = static_cast<int>(kMaxExtractedPerSearch / kMaxDataFileSize);
  // A document of root `root`, 54 MB, whose entity references copy ten times that of text, as
  // much as the engine allows.
  const auto copying = [](const std::string& root) {
    std::string text = "<!DOCTYPE " + root + " [<!ELEMENT " + root + " ANY><!ELEMENT p ANY><!ENTITY e '" +
                       std::string(60'000, 'x') + "'>]><" + root + ">";
    for (int i = 0; i < 6; ++i) text += "<!--" + std::string(9'000'000, 'c') + "-->";
    for (int i = 0; i < 9'000; ++i) text += "<p>&e;</p>";
    return text + "</" + root + ">";
  };
  struct TCase {
    const char* FName;
    std::function<void(const std::string& game)> FBuild;  // writes the data files
    TOutcome FOutcome;
    std::string FLine;         // a line the output must hold, when written
    bool FLooseSkills = true;  // a good Skills.xdb written loose beside them
  };
  const TCase cases[] = {
      {"a sparse 3 GiB loose types.xml",
       [](const std::string& game) {
         WriteFileBytes(game + "data/types.xml", Types("TOWN_A"));
         std::filesystem::resize_file(game + "data/types.xml", uint64_t{3} << 30);
       },
       TOutcome::FolderMessage, ""},
      {"twenty equal-time bad-CRC bombs that declare 1 GiB", bombs(20, uint64_t{1} << 30, false),
       TOutcome::Written, TownLine("TOWN_GOOD")},
      {"equal-time bad-CRC bombs of the largest size allowed and the good copy: as many as a search inflates",
       bombs(kBombsInflated - 1, std::nullopt, false), TOutcome::Written, TownLine("TOWN_GOOD")},
      {"newer bad-CRC bombs of the largest size allowed and the good copy: as many as a search inflates",
       bombs(kBombsInflated - 1, std::nullopt, true), TOutcome::Written, TownLine("TOWN_GOOD")},
      // The good copy lies beyond what a search inflates: it fails rather than take an older
      // copy than the rules would.
      {"newer bad-CRC bombs of the largest size allowed, one more than a search inflates",
       bombs(kBombsInflated + 1, std::nullopt, true), TOutcome::FolderMessage,
       "would pass the bound on what the search for one file extracts"},
      // The costliest run that succeeds: both documents near the bound on nodes, found after
      // archives that spend most of what each search may inflate.
      {"both documents near the bound on nodes, after newer bad-CRC bombs",
       [&](const std::string& game) {
         bombs(kBombsInflated - 1, std::nullopt, true)(game);
         TZipSpec good = OneEntry({.FName = "types.xml", .FData = padded_types});
         good.FEntries.push_back(
             {.FName = "GameMechanics/RefTables/Skills.xdb",
              .FData = "<Table_HeroSkill_SkillID><objects/>" + padding + "</Table_HeroSkill_SkillID>"});
         testing::WriteZip(game + "data/good.pak", good);
         testing::SetModificationTime(game + "data/good.pak", kT0);
       },
       TOutcome::Written, TownLine("TOWN_GOOD"), false},
      {"both documents 54 MB, their entity references copying 540 MB of text each",
       [&](const std::string& game) {
         TZipSpec layout = OneEntry({.FName = "types.xml", .FData = copying("Base")});
         layout.FEntries.push_back(
             {.FName = "GameMechanics/RefTables/Skills.xdb", .FData = copying("Table_HeroSkill_SkillID")});
         testing::WriteZip(game + "data/data.pak", layout);
       },
       TOutcome::FolderMessage, "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    std::printf("  %s\n", c.FName);
    const testing::TTempDir dir;
    const std::string game = dir.Path() + "game/";
    c.FBuild(game);
    if (c.FLooseSkills) WriteFileBytes(game + kSkillsPath, kGoodSkills);
    TProcessResult result;
    const std::string output =
        RunAndCheck(game, dir.Path() + "IDs.lua", false, c.FOutcome, &result, kAnyWarnings);
    if (!c.FLine.empty()) {
      EXPECT_NE(output.find(c.FLine), std::string::npos) << output;
    }
    ExpectWithinBounds(result);
  }
}

// A run's result while another program changes its files: never a signal and never a hang; a
// file caught half-written is a damaged copy, and the copy written is one of those offered.
struct TChangingRun {
  int FRuns = 0;
  std::map<std::string, int> FTowns;  // the town written, by count of runs
};

/// Runs the tool on `game` over and over for `duration`, while `change` runs in a loop on
/// another thread, and checks every run: written with one of `towns`, or, where
/// `folder_message` allows it, the folder message (counted as town ""). Which states the runs
/// meet is left to the race; the tests that need each outcome drive it through the open seam.
TChangingRun RunWhileChanging(const std::string& game, const std::string& output,
                              const std::function<void()>& change, std::chrono::milliseconds duration,
                              const std::vector<std::string>& towns, bool folder_message = false) {
  std::atomic<bool> stop = false;
  std::thread changer([&] {
    while (!stop) change();
  });
  TChangingRun figures;
  const auto start = std::chrono::steady_clock::now();
  while (!::testing::Test::HasFailure() && std::chrono::steady_clock::now() < start + duration) {
    // Made anew by each run: while the game's files are replaced, it may be given the number
    // of a replaced one, and must not be taken for that game file.
    std::filesystem::remove(output);
    const TProcessResult result = RunProcess(TAMBLOR_EXE, {game, output}, "", std::chrono::seconds(20));
    ++figures.FRuns;
    EXPECT_EQ(result.FSignal, 0) << "run " << figures.FRuns << " ended by a signal";
    EXPECT_FALSE(result.FTimedOut) << "run " << figures.FRuns << " hung";
    if (folder_message && result.FExitCode == 1 && result.FStdout == kFolderMessage) {
      ++figures.FTowns[""];
      continue;
    }
    EXPECT_EQ(result.FExitCode, 0) << result.FStdout << result.FStderr;
    const std::string written = result.FExitCode == 0 ? ReadFileBytes(output) : std::string();
    std::string town;
    for (const std::string& candidate : towns) {
      if (written.find(TownLine(candidate)) != std::string::npos) town = candidate;
    }
    EXPECT_FALSE(town.empty()) << written;
    ++figures.FTowns[town];
  }
  stop = true;
  changer.join();
  return figures;
}

/// A run of the tool's test build whose open of the first path that ends in `suffix` meets
/// `action` (OpenSeam-posix.cpp): "fifo", a FIFO in the file's place; "cut", the file cut to
/// half just after the open. POSIX only.
TProcessResult RunWithOpenSeam(const std::string& action, const std::string& suffix, const std::string& game,
                               const std::string& output) {
#ifdef TAMBLOR_OPEN_SEAM_EXE
  std::filesystem::remove(output);
  return RunProcess("/bin/sh",
                    {"-c", "TAMBLOR_TEST_AT_OPEN=\"$0\" exec \"$@\"", action + ":" + suffix,
                     TAMBLOR_OPEN_SEAM_EXE, game, output},
                    "", std::chrono::seconds(60));
#else
  static_cast<void>(action), static_cast<void>(suffix), static_cast<void>(game), static_cast<void>(output);
  return {};
#endif
}

TEST(TBadInput, TheNewestArchiveRewrittenInPlaceDuringRunsNeverEndsInASignal) {
  // Rewritten as a copy program does it: cut, then written anew, with two contents of other
  // sizes in turn, so that runs meet it empty, half written and whole. Each stays whole for a
  // moment, as after a copy: a rewrite that began again at once left the small one whole for
  // too short a time for slow runs to meet it.
  const testing::TTempDir dir;
  const std::string game = dir.Path() + "game/";
  testing::WriteZip(game + "data/older.pak", OneEntry({.FName = "types.xml", .FData = Types("TOWN_OLDER")}));
  testing::SetModificationTime(game + "data/older.pak", kT0);
  WriteFileBytes(game + kSkillsPath, kGoodSkills);
  TZipSpec small = OneEntry({.FName = "types.xml", .FData = Types("TOWN_SMALL")});
  TZipSpec large;
  std::string filler;
  for (uint32_t state = 1; filler.size() < (2u << 20);) {
    state = state * 1103515245 + 12345;
    filler.push_back(static_cast<char>(state >> 24));
  }
  large.FEntries = {{.FName = "filler.bin", .FData = filler},
                    {.FName = "types.xml", .FData = Types("TOWN_LARGE"), .FMethod = TZipMethod::Stored}};
  const std::string versions[] = {testing::BuildZip(small), testing::BuildZip(large)};
  const std::string newest = game + "data/newest.pak";
  WriteFileBytes(newest, versions[0]);
  std::size_t turn = 0;
  TChangingRun figures =
      RunWhileChanging(game, dir.Path() + "IDs.lua",
                       [&] {
                         WriteFileBytes(newest, versions[++turn % 2]);
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                       },
                       std::chrono::milliseconds(3000), {"TOWN_OLDER", "TOWN_SMALL", "TOWN_LARGE"});
  std::printf("  %d runs: %d older, %d small, %d large\n", figures.FRuns, figures.FTowns["TOWN_OLDER"],
              figures.FTowns["TOWN_SMALL"], figures.FTowns["TOWN_LARGE"]);
  if (!kPosix) return;
  // Each outcome on every run: whole, it is read; cut just after its open, the older copy.
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut after its open" : "whole");
    WriteFileBytes(newest, versions[1]);
    const std::string output = dir.Path() + "seam.lua";
    const TProcessResult run = RunWithOpenSeam(cut ? "cut" : "none", "newest.pak", game, output);
    ASSERT_EQ(run.FExitCode, 0) << run.FStdout << run.FStderr;
    EXPECT_NE(ReadFileBytes(output).find(TownLine(cut ? "TOWN_OLDER" : "TOWN_LARGE")), std::string::npos);
  }
}

TEST(TBadInput, AFifoMetAtTheOpenOfADataFileNeverHangs) {
  // The FIFO takes the file's place after the tool's look at the path and before its open of
  // it: through the open seam on every run, and again and again by a loop of renames.
  for (const bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "the newest .pak" : "the loose types.xml");
    const testing::TTempDir dir;
    const std::string game = dir.Path() + "game/";
    testing::WriteZip(game + "data/older.pak",
                      OneEntry({.FName = "types.xml", .FData = Types("TOWN_OLDER")}));
    testing::SetModificationTime(game + "data/older.pak", kT0);
    WriteFileBytes(game + kSkillsPath, kGoodSkills);
    const std::string path = game + (archive ? "data/newest.pak" : "data/types.xml");
    const std::string content =
        archive ? testing::BuildZip(OneEntry({.FName = "types.xml", .FData = Types("TOWN_NEWER")}))
                : Types("TOWN_NEWER");
    WriteFileBytes(path, content);
    const std::string fifo = dir.Path() + "fifo";
    const std::string file = dir.Path() + "file";
    if (!testing::MakeFifo(fifo)) GTEST_SKIP() << "this system has no FIFOs in its folders";
    std::filesystem::remove(fifo);
    // Each outcome on every run: the file as it is gives the newer copy; a FIFO met at the open
    // fails the loose copy (the folder message) and passes the archive over for the older one.
    const std::string suffix = archive ? "newest.pak" : "types.xml";
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "a FIFO at the open" : "the file at the open");
      const std::string output = dir.Path() + "seam.lua";
      const TProcessResult run = RunWithOpenSeam(swapped ? "fifo" : "none", suffix, game, output);
      EXPECT_FALSE(run.FTimedOut) << "hung";
      if (swapped && !archive) {
        EXPECT_EQ(run.FExitCode, 1);
        EXPECT_EQ(run.FStdout, kFolderMessage);
      } else {
        ASSERT_EQ(run.FExitCode, 0) << run.FStdout << run.FStderr;
        EXPECT_NE(ReadFileBytes(output).find(TownLine(swapped ? "TOWN_OLDER" : "TOWN_NEWER")),
                  std::string::npos);
      }
      // A FIFO in its place would hold up the write.
      std::filesystem::remove(path);
      WriteFileBytes(path, content);
    }
    TChangingRun figures = RunWhileChanging(
        game, dir.Path() + "IDs.lua",
        [&] {
          if (testing::MakeFifo(fifo)) std::filesystem::rename(fifo, path);
          WriteFileBytes(file, content);
          std::filesystem::rename(file, path);
        },
        std::chrono::milliseconds(1500), {"TOWN_OLDER", "TOWN_NEWER"}, !archive);
    std::printf("  %s: %d runs, %d folder messages, %d older, %d newer\n",
                archive ? "newest .pak" : "loose types.xml", figures.FRuns, figures.FTowns[""],
                figures.FTowns["TOWN_OLDER"], figures.FTowns["TOWN_NEWER"]);
  }
}

}  // namespace
}  // namespace tamblor
