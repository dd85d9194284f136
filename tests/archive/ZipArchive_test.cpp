/*
 * Builds ZIP archives with BuildZip from a TZipSpec, opens them with TZipArchive, and checks name
 * lookup, extracted bytes and the exact error texts. Damage comes in two ways: fields of the spec
 * make the writer put down a false value, and the Poke helpers overwrite header fields in the
 * finished bytes. Tests about files, moving and rewriting go through a scratch folder and
 * TZipArchive::Open; the others hand the constructor a string that stays alive as long as the
 * archive. Loops over cases catch the expected error inside the loop, so one failing case does not
 * hide the next.
 */
#include "ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CodePages.h"
#include "Errors.h"
#include "Files.h"
#include "TestFiles.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

using testing::BuildZip;
using testing::TZipEntrySpec;
using testing::TZipMethod;
using testing::TZipSpec;

// Sets only name, data and method, leaving the other fields of the spec at their defaults; tests
// that need a flag, a host or a false size set it on the entry afterwards.
TZipEntrySpec Entry(std::string name, std::string data, TZipMethod method = TZipMethod::Deflated) {
  TZipEntrySpec entry;
  entry.FName = std::move(name);
  entry.FData = std::move(data);
  entry.FMethod = method;
  return entry;
}

// Text that compresses well and bytes that do not, so that both kinds of deflate block occur.
std::string MixedData() {
  // One call gives 176,890 bytes: 4,000 lines taking 126,890 bytes, then 50,000 pseudo-random
  // ones. The generator starts from a fixed seed, so repeated calls return equal data and a
  // failure can be repeated.
  std::string data;
  for (int i = 0; i < 4000; ++i) data += "<Item><ID>ITEM_" + std::to_string(i) + "</ID></Item>\n";
  uint32_t state = 12345;
  for (int i = 0; i < 50000; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    state = state * 1103515245 + 12345;
    // The top byte is used because the low bits of such a generator repeat quickly: multiplier and
    // increment are both odd, so bit 0 merely alternates.
    data.push_back(static_cast<char>(state >> 24));
  }
  return data;
}

// A missing name throws std::runtime_error, not EZipError, so tests that catch EZipError cannot
// mistake a failed lookup for the archive error they wait for. The view is copied into a string
// before the temporary buffer behind it goes away.
std::string ExtractNamed(const TZipArchive& archive, std::string_view name) {
  const std::optional<std::size_t> index = archive.FindEntry(name);
  if (!index) throw std::runtime_error("no entry " + std::string(name));
  return std::string(archive.Extract(*index).View());
}

// Writes the low byte first, as ZIP headers store numbers: 0x1234 becomes 34 12. The bytes are
// overwritten in place and the position is not checked, so pos + 1 must lie inside the string.
void Poke16(std::string& bytes, std::size_t pos, uint16_t value) {
  bytes[pos] = static_cast<char>(value & 0xFF);
  bytes[pos + 1] = static_cast<char>(value >> 8);
}

// Low half first, so 0x7FFFFFF0 is stored as F0 FF FF 7F.
void Poke32(std::string& bytes, std::size_t pos, uint32_t value) {
  Poke16(bytes, pos, static_cast<uint16_t>(value & 0xFFFF));
  Poke16(bytes, pos + 2, static_cast<uint16_t>(value >> 16));
}

// Returns the first match at or after `from`. Exactly four bytes of `signature` are read, whatever
// they hold, so it must point to at least four. No match throws std::runtime_error, which the
// EZipError handlers of the tests let through.
std::size_t FindSignature(const std::string& bytes, const char* signature, std::size_t from = 0) {
  const std::size_t pos = bytes.find(std::string(signature, 4), from);
  if (pos == std::string::npos) throw std::runtime_error("signature not found");
  return pos;
}

// Starts each header of the central directory; the local header in front of an entry's data has a
// different signature, so a search for this one passes over it.
constexpr const char* kCentralSignature = "PK\x01\x02";

// The same five entries are written in every layout and must read back alike, so a failure points
// to the layout named in the trace.
TEST(TZipArchive, ReadsEntriesInEveryLayout) {
  const std::string mixed = MixedData();
  struct TLayout {
    const char* FName;
    std::function<void(TZipSpec&)> FApply;
  };
  const std::vector<TLayout> layouts = {
      {"plain", [](TZipSpec&) {}},
      {"data descriptors",
       [](TZipSpec& s) {
         for (auto& e : s.FEntries) e.FDataDescriptor = true;
       }},
      {"ZIP64 extra fields",
       [](TZipSpec& s) {
         for (auto& e : s.FEntries) e.FZip64Extra = true;
       }},
      {"prepended data", [](TZipSpec& s) { s.FPrefix = std::string(3000, '\x90') + "PK\x05\x06stub"; }},
      {"comment", [](TZipSpec& s) { s.FComment = "built for tests"; }},
      // The end record's directory then seems to begin inside the last entry's header.
      {"bytes between directory and end record",
       [](TZipSpec& s) { s.FAfterDirectory = std::string(40, 'g'); }},
      {"bytes between directory and ZIP64 end record",
       [](TZipSpec& s) {
         s.FAfterDirectory = "gap";
         s.FZip64End = true;
       }},
      {"trailing junk", [](TZipSpec& s) { s.FTrailer = std::string(777, 'j'); }},
      {"comment and trailing junk",
       [](TZipSpec& s) {
         s.FComment = "note";
         s.FTrailer = "junk!";
       }},
      {"ZIP64 end records", [](TZipSpec& s) { s.FZip64End = true; }},
      {"ZIP64 end records after prepended data",
       [](TZipSpec& s) {
         // The prefix moves everything behind it, so offsets counted from the start of the ZIP
         // data no longer equal positions in the file.
         s.FZip64End = true;
         s.FPrefix = "MZ stub";
       }},
      {"everything at once",
       [](TZipSpec& s) {
         for (auto& e : s.FEntries) e.FDataDescriptor = e.FZip64Extra = true;
         s.FPrefix = "stub";
         s.FComment = "c";
         s.FTrailer = "t";
         s.FZip64End = true;
       }},
  };
  for (const TLayout& layout : layouts) {
    SCOPED_TRACE(layout.FName);
    TZipSpec zip;
    // Covers both methods, a large entry and the smallest ones: an empty entry has no stored bytes
    // at all, while an empty deflated one can still have a few.
    zip.FEntries = {Entry("stored.txt", "plain bytes", TZipMethod::Stored), Entry("data/mixed.bin", mixed),
                    Entry("empty-stored", "", TZipMethod::Stored), Entry("empty-deflated", ""),
                    Entry("one.txt", "1")};
    // Has to follow the filling of FEntries: several layouts set a flag on each entry present and
    // would change nothing on an empty list.
    layout.FApply(zip);
    const std::string bytes = BuildZip(zip);
    try {
      const TZipArchive archive(bytes);
      ASSERT_EQ(archive.EntryCount(), 5U);
      EXPECT_EQ(ExtractNamed(archive, "stored.txt"), "plain bytes");
      EXPECT_EQ(ExtractNamed(archive, "data/mixed.bin"), mixed);
      EXPECT_EQ(ExtractNamed(archive, "empty-stored"), "");
      EXPECT_EQ(ExtractNamed(archive, "empty-deflated"), "");
      EXPECT_EQ(ExtractNamed(archive, "one.txt"), "1");
    } catch (const EZipError& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

TEST(TZipArchive, ExtractsAnEntryLargeEnoughForHugePages) {
  // Past a megabyte the output lies in whole huge pages of its own, aligned to them, so that
  // each fault maps 2 MiB: the bytes must not differ.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::string data;
  while (data.size() < (std::size_t{3} << 20)) data += MixedData();
  // The loop stops after eighteen copies, 3,184,020 bytes, so this trims to 3,158,073 and adds no
  // padding. The size is deliberately no multiple of 2 MiB, which leaves the last huge page partly
  // filled.
  data.resize((std::size_t{3} << 20) + 12345);
  for (const TZipMethod method : {TZipMethod::Deflated, TZipMethod::Stored}) {
    TZipSpec zip;
    zip.FEntries = {Entry("big.bin", data, method)};
    const std::string bytes = BuildZip(zip);
    const TZipArchive archive(bytes);
    const TByteBuffer extracted = archive.Extract(archive.FindEntry("big.bin").value());
    EXPECT_EQ(extracted.Size(), data.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
    EXPECT_TRUE(extracted == data);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(extracted.Data()) % kHugePage, 0U);
    // 3,158,073 bytes need more than one page of 2,097,152, so the capacity rounds up to two.
    EXPECT_EQ(extracted.Capacity(), 2 * kHugePage);
  }
}

TEST(TZipArchive, AnEntryNotLookedForIsStillHeldToItsZip64Extra) {
  // The walk of a filtered open passes over other entries, but not over a damaged one.
  TZipSpec zip;
  zip.FEntries = {Entry("other.bin", "some bytes"), Entry("types.xml", "<Base/>")};
  // Only other.bin gets the extra field; types.xml, the name the filtered open asks for, stays
  // intact.
  zip.FEntries[0].FZip64Extra = true;
  std::string bytes = BuildZip(zip);
  // The first directory record is that of other.bin. Its fixed part takes 46 bytes and the name 9;
  // the extra field then starts with a two-byte id followed by its two-byte length. The length is
  // therefore at record + 57, and 8 leaves room for a single 64-bit value.
  const std::size_t record = FindSignature(bytes, kCentralSignature);
  // The extra field now holds one value of the three the saturated fields call for.
  Poke16(bytes, record + 46 + zip.FEntries[0].FName.size() + 2, 8);
  const testing::TTempDir dir;
  const std::string path = dir.Path() + "game.pak";
  testing::WriteFileBytes(path, bytes);
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "whole");
    try {
      const TZipArchive archive =
          filtered ? TZipArchive::Open(path, {std::string("types.xml")}) : TZipArchive::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const EZipError& error) {
      // Both ways of opening must give the same message, naming the damaged entry and not the one
      // looked for.
      EXPECT_STREQ(error.what(), "entry 'other.bin': damaged ZIP64 extra field");
    }
  }
}

TEST(TZipArchive, OpensAFileAndKeepsItWhenMoved) {
  const testing::TTempDir dir;
  const std::string path = dir.Path() + "game.pak";
  TZipSpec zip;
  zip.FEntries = {Entry("types.xml", "<Base/>")};
  testing::WriteZip(path, zip);

  // Declared outside the block so that it outlives the archive it is moved from.
  std::optional<TZipArchive> held;
  {
    TZipArchive opened = TZipArchive::Open(path);
    // `opened` is destroyed at the closing brace. If the move left it owning the file or its data,
    // the extraction below would read something already released.
    held.emplace(std::move(opened));
  }
  EXPECT_EQ(ExtractNamed(*held, "types.xml"), "<Base/>");
  EXPECT_THROW((void)TZipArchive::Open(dir.Path() + "missing.pak"), EInOutError);
}

TEST(TZipArchive, OpenFailuresOfTheFileAreNotTheSystemRunningShort) {
  // The search passes an archive over only when the failure is the file's own; the system's
  // code on the error is what tells the two apart.
  const testing::TTempDir dir;
  // A folder with an archive's name exists but cannot be read as a file, a different failure from
  // a missing name.
  testing::MakeFolders(dir.Path() + "folder.pak");
  for (const std::string name : {"missing.pak", "folder.pak"}) {
    SCOPED_TRACE(name);
    try {
      (void)TZipArchive::Open(dir.Path() + name);
      ADD_FAILURE() << "opened";
    } catch (const EInOutError& error) {
      // Only the missing file is required to carry a system code; for the folder zero is accepted
      // too, and the two checks below must then hold for zero.
      if (name == "missing.pak") {
        EXPECT_NE(error.SystemError(), 0) << error.what();
      }
      EXPECT_FALSE(IsSystemShortage(error.SystemError())) << error.what();
      EXPECT_FALSE(IsOutOfDescriptors(error.SystemError())) << error.what();
    }
  }
}

TEST(TZipArchive, AFileCutOrRewrittenAfterItWasOpenedFailsToExtract) {
  // Another program rewrites the file in place between the directory and the entry: a read
  // that runs past the new end, or a directory that no longer says what it said, is a damaged
  // archive, never a crash.
  const std::string text = MixedData();
  // One stored and one deflated entry, so both ways of reading the data meet the changed file.
  TZipSpec zip;
  zip.FEntries = {Entry("types.xml", text, TZipMethod::Stored), Entry("Skills.xdb", text)};
  const std::string bytes = BuildZip(zip);
  // "other.xml" is as long as "types.xml", so the second entry still begins where the directory
  // read earlier says, and it is the names that give the change away.
  TZipSpec renamed = zip;
  renamed.FEntries[0].FName = "other.xml";
  renamed.FEntries[1].FName = "Other.xdb";
  // The cut at 100 bytes keeps the first local header, 30 + 9 bytes, and 61 bytes of its stored
  // data. For types.xml the data runs out; for Skills.xdb even the header is gone.
  const struct {
    const char* FName;
    std::string FNewBytes;
    std::string FMessage;
  } cases[] = {
      {"cut to nothing", "", "the archive was cut short while it was read"},
      {"cut after the first entry's header", bytes.substr(0, 100),
       "the archive was cut short while it was read"},
      {"entries renamed", BuildZip(renamed), "the archive changed while it was read"},
  };
  const testing::TTempDir dir;
  const std::string path = dir.Path() + "game.pak";
  const std::vector<std::string> names = {"types.xml", "Skills.xdb"};
  for (const auto& c : cases) {
    for (const std::string& name : names) {
      // Opened with every entry, and with only the entries of the names looked for.
      for (const bool filtered : {false, true}) {
        SCOPED_TRACE(std::string(c.FName) + ", " + name + (filtered ? ", filtered" : ""));
        // Restores the good file each round, since the round before left its replacement under the
        // same path.
        testing::WriteFileBytes(path, bytes);
        const TZipArchive archive = filtered ? TZipArchive::Open(path, names) : TZipArchive::Open(path);
        const std::optional<std::size_t> index = archive.FindEntry(name);
        ASSERT_TRUE(index);
        // The order matters: the archive is open and the index already taken from its directory,
        // so only the extraction can notice the new contents.
        testing::WriteFileBytes(path, c.FNewBytes);
        try {
          (void)archive.Extract(*index);
          ADD_FAILURE() << "no error";
        } catch (const EZipError& error) {
          // Looks for the message as a part of the text, so whatever stands around it does not
          // matter.
          EXPECT_NE(std::string(error.what()).find(c.FMessage), std::string::npos) << error.what();
        }
      }
    }
  }
}

TEST(TZipArchive, ExtractionTakesItsDeclaredSizeFromTheBudgetBeforeItsData) {
  // Each entry declares 1,000 bytes; a wrong CRC shows only once they are inflated, an
  // unsupported method before any data is read.
  const std::string data(1000, 'x');
  TZipSpec zip;
  // The names say what is wrong with each entry; all four hold the same 1,000 bytes.
  zip.FEntries = {Entry("stored", data, TZipMethod::Stored),
                  Entry("deflated", data),
                  {.FName = "bad crc", .FData = data, .FCrc32 = 0x12345678},
                  {.FName = "other method", .FData = data, .FRawMethod = 14}};
  const std::string bytes = BuildZip(zip);
  const TZipArchive archive(bytes);
  // Room for exactly three of the entries.
  TExtractBudget budget(3000);
  // The steps share one budget, so their order counts. The bad CRC fails but still costs 1,000 of
  // the 3,000; the unsupported method costs nothing; two good extractions bring 2,000 down to 0;
  // the last request is then refused and leaves 0.
  const struct {
    const char* FName;
    const char* FError;  // none, "zip" or "limit"
    uint64_t FLeftAfter;
  } steps[] = {
      {"bad crc", "zip", 2000}, {"other method", "zip", 2000}, {"stored", nullptr, 1000},
      {"deflated", nullptr, 0}, {"stored", "limit", 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.FName);
    const std::size_t index = archive.FindEntry(step.FName).value();
    // A null pointer must not reach the std::string constructor, so it is turned into an empty
    // text here.
    const std::string error = step.FError == nullptr ? "" : step.FError;
    try {
      EXPECT_EQ(archive.Extract(index, budget), data);
      // Reached only when nothing was thrown, so it fails for a step that should have ended in an
      // error.
      EXPECT_EQ(error, "");
    } catch (const EZipError&) {
      // The limit error has to be a type of its own: were it caught here as an EZipError, the step
      // expecting "limit" would fail.
      EXPECT_EQ(error, "zip");
    } catch (const EExtractLimitError& limit) {
      EXPECT_EQ(error, "limit");
      EXPECT_NE(std::string(limit.what()).find("'stored' of 1000 bytes"), std::string::npos) << limit.what();
    }
    // Checked after failures as well, since what a failed extraction costs is the point of the
    // test.
    EXPECT_EQ(budget.Left(), step.FLeftAfter);
  }
}

TEST(TZipArchive, AnArchiveWithoutEntriesOpens) {
  for (const std::string comment : {"", "empty"}) {
    TZipSpec zip;
    // Tried with and without a comment, since the comment changes where the end record stands
    // relative to the end of the file.
    zip.FComment = comment;
    const std::string bytes = BuildZip(zip);
    const TZipArchive archive(bytes);
    EXPECT_EQ(archive.EntryCount(), 0U);
    EXPECT_FALSE(archive.FindEntry("types.xml"));
  }
}

TEST(TZipArchive, CountsEntriesPastSixtyFiveThousand) {
  TZipSpec zip;
  // The plain end record counts entries in 16 bits, and 65,540 - 65,536 leaves 4. Each entry holds
  // the last digit of its number, which lets the check of f65537 expect "7".
  for (int i = 0; i < 65540; ++i) {
    zip.FEntries.push_back(Entry("f" + std::to_string(i), std::to_string(i % 10), TZipMethod::Stored));
  }
  // The same entries are written twice: once with only the wrapped count to go by, once with the
  // full count in the ZIP64 record. Both must give 65,540.
  for (const bool wrapped : {true, false}) {
    SCOPED_TRACE(wrapped ? "count wrapped to 4" : "count in ZIP64 end record");
    zip.FWrapCount = wrapped;
    const std::string bytes = BuildZip(zip);
    const TZipArchive archive(bytes);
    EXPECT_EQ(archive.EntryCount(), 65540U);
    EXPECT_EQ(archive.FindEntry("f0"), 0U);
    EXPECT_EQ(archive.FindEntry("f65539"), 65539U);
    EXPECT_EQ(ExtractNamed(archive, "f65537"), "7");
  }
}

TEST(TZipArchive, MatchesNamesAsStoredApartFromAsciiCase) {
  const AnsiString cyrillic = Utf8ToAnsi("Мир.xml");
  TZipSpec zip;
  // The second name is stored with a backslash, to show that lookup does not treat the two
  // separators as equal.
  zip.FEntries = {Entry("Types.XML", "types"), Entry("dir\\back.txt", "back"),
                  Entry("GameMechanics/RefTables/Skills.xdb", "skills"), Entry(cyrillic, "world")};
  const std::string bytes = BuildZip(zip);
  const TZipArchive archive(bytes);

  struct TCase {
    std::string FWanted;
    std::optional<std::size_t> FIndex;
  };
  // Apart from ASCII letter case a name has to match byte for byte: a leading slash, "./", a
  // missing last letter or the other separator finds nothing.
  const std::vector<TCase> cases = {
      {"Types.XML", 0},
      {"types.xml", 0},
      {"TYPES.xml", 0},
      {"types.xm", std::nullopt},
      {"/types.xml", std::nullopt},
      {"./types.xml", std::nullopt},
      {"dir\\back.txt", 1},
      {"dir/back.txt", std::nullopt},
      {"gamemechanics/reftables/skills.xdb", 2},
      {"GameMechanics\\RefTables\\Skills.xdb", std::nullopt},
      {Utf8ToAnsi("Мир.XML"), 3},
      {Utf8ToAnsi("мир.xml"), std::nullopt},  // Cyrillic case counts
  };
  for (const TCase& c : cases) {
    // The names are in the ANSI code page; they are converted so that the trace is readable UTF-8.
    SCOPED_TRACE(AnsiToUtf8(c.FWanted));
    EXPECT_EQ(archive.FindEntry(c.FWanted), c.FIndex);
  }
}

TEST(TZipArchive, ConvertsNamesOfDosHostsFromOemCodePage) {
  const AnsiString ansi = Utf8ToAnsi("Дом/Ёж.xml");
  const std::string oem = AnsiToCp866(ansi);
  // Guards the test itself: if both code pages gave the same bytes, the lookups below could not
  // tell a converted name from one left as stored.
  ASSERT_NE(oem, ansi);
  TZipSpec zip;
  // The first two entries store identical bytes and differ only in the host set below, so the host
  // alone decides whether the name is converted.
  zip.FEntries = {Entry(oem, "dos"), Entry(oem, "unix"), Entry("plain.txt", "ascii dos")};
  zip.FEntries[0].FHost = 0;
  zip.FEntries[2].FHost = 0;
  const std::string bytes = BuildZip(zip);
  const TZipArchive archive(bytes);

  EXPECT_EQ(archive.FindEntry(ansi), 0U);
  EXPECT_EQ(archive.FindEntry(oem), 1U);  // the Unix host's name is compared as stored
  // Conversion does not loosen the comparison: Cyrillic capitals still differ from small letters.
  EXPECT_EQ(archive.FindEntry(Utf8ToAnsi("ДОМ/Ёж.xml")), std::nullopt);
  EXPECT_EQ(archive.FindEntry("PLAIN.TXT"), 2U);
}

TEST(TZipArchive, TheEntryListedLastWins) {
  TZipSpec zip;
  // "A.TXT" equals "a.txt" apart from ASCII case and is listed later, so index 2 wins over 0.
  // "a.txt.bak" comes later still but only begins with the name, so it must not match.
  zip.FEntries = {Entry("a.txt", "first"), Entry("b.txt", "other"), Entry("A.TXT", "last"),
                  Entry("a.txt.bak", "longer")};
  const std::string bytes = BuildZip(zip);
  const TZipArchive archive(bytes);
  EXPECT_EQ(archive.FindEntry("a.txt"), 2U);
  EXPECT_EQ(ExtractNamed(archive, "a.txt"), "last");
}

TEST(TZipArchive, RejectsDamagedAndUnsupportedArchives) {
  // "x.txt" is the entry tried; "ok.txt" beside it must stay readable when only x.txt is bad.
  const std::string text =
      "Some text that is to be found again, long enough to compress. " + std::string(200, 'z');
  // Changes x.txt before writing, so the writer itself puts down the false value; the patch
  // helpers below alter finished bytes instead.
  auto build = [&](const std::function<void(TZipEntrySpec&)>& change) {
    TZipSpec zip;
    zip.FEntries = {Entry("x.txt", text), Entry("ok.txt", "fine")};
    change(zip.FEntries[0]);
    return BuildZip(zip);
  };
  auto plain = [&] { return build([](TZipEntrySpec&) {}); };
  auto stored = [&](const std::function<void(TZipEntrySpec&)>& change) {
    return build([&](TZipEntrySpec& e) {
      e.FMethod = TZipMethod::Stored;
      change(e);
    });
  };
  // Central directory fields of x.txt, and the end record's, patched after writing.
  auto patch_central = [&](std::size_t field, uint32_t value) {
    std::string bytes = plain();
    // x.txt is written first, so the first directory signature is its own. Within that header,
    // offset 20 holds the compressed size and offset 42 the position of the local header.
    Poke32(bytes, FindSignature(bytes, kCentralSignature) + field, value);
    return bytes;
  };
  // `wide` selects a four-byte or a two-byte write. The directory's size at 12 and offset at 16
  // are 32-bit fields, while the disk number at 4 and the entry count at 10 are 16-bit; a wide
  // write at 10 would also spoil the size behind it.
  auto patch_end = [&](std::size_t field, uint32_t value, bool wide) {
    std::string bytes = plain();
    // The end record is 22 bytes when the archive has no comment, and the plain archive has none,
    // so it is the very end of the string.
    const std::size_t end = bytes.size() - 22;
    if (wide) {
      Poke32(bytes, end + field, value);
    } else {
      Poke16(bytes, end + field, static_cast<uint16_t>(value));
    }
    return bytes;
  };
  const uint32_t wrong_crc = 0x12345678;  // any value that is not the CRC of the text

  // FOpenFails tells whether the constructor must already throw; if not, the archive has to open
  // and the error must come from extracting x.txt.
  struct TCase {
    const char* FName;
    std::string FBytes;
    std::string FMessage;
    bool FOpenFails;
  };
  const std::string x = "entry 'x.txt': ";
  const std::vector<TCase> cases = {
      {"wrong CRC, deflated", build([&](TZipEntrySpec& e) { e.FCrc32 = wrong_crc; }), x + "CRC-32 mismatch",
       false},
      {"wrong CRC, stored", stored([&](TZipEntrySpec& e) { e.FCrc32 = wrong_crc; }), x + "CRC-32 mismatch",
       false},
      {"encrypted", build([](TZipEntrySpec& e) { e.FEncrypted = true; }), x + "encrypted", false},
      {"method 12", build([](TZipEntrySpec& e) { e.FRawMethod = 12; }),
       x + "unsupported compression method 12", false},
      {"declared size too big, deflated", build([&](TZipEntrySpec& e) { e.FDeclaredSize = text.size() + 1; }),
       x + "ends short of its declared size", false},
      {"declared size too small, deflated",
       build([&](TZipEntrySpec& e) { e.FDeclaredSize = text.size() - 1; }),
       x + "inflates past its declared size", false},
      {"declared size at the limit for a few bytes",
       build([&](TZipEntrySpec& e) { e.FDeclaredSize = kMaxDataFileSize; }),
       x + "ends short of its declared size", false},
      {"declared size too big, stored", stored([&](TZipEntrySpec& e) { e.FDeclaredSize = text.size() + 1; }),
       x + "stored size " + std::to_string(text.size()) + " differs from its declared size " +
           std::to_string(text.size() + 1),
       false},
      {"declared size 4 GiB", build([](TZipEntrySpec& e) { e.FDeclaredSize = uint64_t{1} << 32; }),
       x + "too large (4294967296 bytes)", false},
      {"declared size just past the limit",
       build([](TZipEntrySpec& e) { e.FDeclaredSize = kMaxDataFileSize + 1; }),
       x + "too large (" + std::to_string(kMaxDataFileSize + 1) + " bytes)", false},
      {"bad local signature", build([](TZipEntrySpec& e) { e.FBadLocalSignature = true; }),
       x + "bad local header signature", false},
      {"damaged deflate data",
       [&] {
         std::string bytes = plain();
         // The data of x.txt follows a 30-byte local header and the 5-byte name. Deflate reads
         // bits from the low end: in FF the first marks a final block and the next two give type
         // 3, which is not defined.
         bytes[30 + 5] = '\xFF';  // a reserved block type
         return bytes;
       }(),
       x + "damaged compressed data", false},
      {"compressed data cut short", patch_central(20, 4), x + "damaged compressed data", false},
      {"local header outside", patch_central(42, 0x7FFFFFF0), x + "local header lies outside the archive",
       false},
      {"data outside", patch_central(20, 0x7FFFFFF0), x + "data lies outside the archive", false},
      {"zero bytes", "", "not a ZIP archive: no end of central directory record", true},
      {"not a ZIP", "This is a text file, not an archive at all; nothing to see here.",
       "not a ZIP archive: no end of central directory record", true},
      {"truncated file",
       [&] {
         const std::string bytes = plain();
         // The end record stands at the end of the file, so the first half does not contain it.
         return bytes.substr(0, bytes.size() / 2);
       }(),
       "not a ZIP archive: no end of central directory record", true},
      {"end record's directory offset outside", patch_end(16, 0x7FFFFFF0, true),
       "end of central directory record points outside the archive", true},
      {"end record's directory size outside", patch_end(12, 0x7FFFFFF0, true),
       "end of central directory record points outside the archive", true},
      {"end record's count wrong", patch_end(10, 3, false),
       "damaged central directory: 2 entries found, the end record declares 3", true},
      {"split archive", patch_end(4, 1, false), "archives split over several files are not supported", true},
      {"damaged directory header",
       [&] {
         std::string bytes = plain();
         // Searching again from one byte past the first header finds the header of ok.txt.
         // Changing the last byte of its signature damages the second record, which the message
         // counts from one.
         const std::size_t second =
             FindSignature(bytes, kCentralSignature, FindSignature(bytes, kCentralSignature) + 1);
         bytes[second + 3] = '\x09';
         return bytes;
       }(),
       "damaged central directory: bad header of entry 2", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    try {
      const TZipArchive archive(c.FBytes);
      // Reached only when the constructor returned, so it reports an archive that opened although
      // it should have been refused.
      EXPECT_FALSE(c.FOpenFails) << "opened";
      if (!c.FOpenFails) {
        // Runs before x.txt is tried. An error here would name ok.txt and so fail the comparison
        // of messages below.
        EXPECT_EQ(ExtractNamed(archive, "ok.txt"), "fine");
      }
      (void)ExtractNamed(archive, "x.txt");
      ADD_FAILURE() << "no error";
    } catch (const EZipError& error) {
      // Compares the whole message, for failures in opening and in extracting alike.
      EXPECT_EQ(error.what(), c.FMessage);
    }
  }
}

TEST(TZipArchive, RejectsAnIndexOutsideTheDirectory) {
  TZipSpec zip;
  zip.FEntries = {Entry("a", "b")};
  const std::string bytes = BuildZip(zip);
  const TZipArchive archive(bytes);
  // Indexes count from zero, so 1 is the first one past the only entry.
  try {
    (void)archive.Extract(1);
    ADD_FAILURE() << "no error";
  } catch (const EZipError& error) {
    EXPECT_STREQ(error.what(), "no entry 1 in an archive of 1");
  }
}

}  // namespace
}  // namespace tamblor
