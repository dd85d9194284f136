// Builds the installed layout of the sample game from the readable XML files in sample/Kestrava:
// the base files inside data/data.pak, an add-on types.xml inside the newest archive and the
// add-on skill table as a loose file, all with fixed times so that every build is the same.
//
// Usage: make_sample_game SOURCE_FOLDER GAME_FOLDER

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ZipWriter.h"

namespace tamblor {
namespace {

using testing::TZipEntrySpec;
using testing::TZipMethod;
using testing::TZipSpec;

// Seconds since 1970, UTC.
constexpr int64_t kBaseArchiveTime = 1714521600;   // 2024-05-01: data/data.pak
constexpr int64_t kTextsArchiveTime = 1717200000;  // 2024-06-01: data/texts.pak
constexpr int64_t kAddOnLooseTime = 1723680000;    // 2024-08-15: the add-on's loose skill table
// The four times must keep rising in this order: it makes dataa1.pak the newest archive and leaves
// the loose skill table newer than both base archives.
constexpr int64_t kAddOnArchiveTime = 1725148800;  // 2024-09-01: dataa1/dataa1.pak

// Serves as the entry name inside data.pak and as the relative path of the loose copy, so the two
// skill tables always share one name.
constexpr const char* kSkillsPath = "GameMechanics/RefTables/Skills.xdb";

// Packs a date as ZIP entries store it: years since 1980 from bit 9 up, the month in bits 5 to 8,
// the day in the low five. 2024-04-22 gives 44 << 9 | 4 << 5 | 22 = 0x5896. The year must be 1980
// to 2107 to fit.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

TZipEntrySpec Entry(std::string name, std::string data, uint16_t dos_date,
                    TZipMethod method = TZipMethod::Deflated) {
  TZipEntrySpec entry;
  entry.FName = std::move(name);
  entry.FData = std::move(data);
  entry.FMethod = method;
  entry.FDosDate = dos_date;
  return entry;
}

void WriteArchive(const std::string& path, std::vector<TZipEntrySpec> entries, int64_t time) {
  TZipSpec layout;
  layout.FEntries = std::move(entries);
  testing::WriteZip(path, layout);
  // Set after the archive is written, because writing would put the current time back.
  testing::SetModificationTime(path, time);
}

// Both paths must already end in a slash, since names are appended directly. The source must lie
// outside the game folder, which is deleted before anything is read.
void BuildGame(const std::string& source, const std::string& game) {
  std::filesystem::remove_all(game);
  testing::MakeFolders(game + "data");
  testing::MakeFolders(game + "dataa1");

  const uint16_t base_date = DosDate(2024, 4, 22);
  // The readme is the one stored entry among deflated ones, so this archive holds both methods.
  WriteArchive(
      game + "data/data.pak",
      {
          Entry("types.xml", testing::ReadFileBytes(source + "data/types.xml"), base_date),
          Entry("GameMechanics/RefTables/Towns.xdb",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Table_Town>\n  <objects/>\n</Table_Town>\n",
                base_date),
          Entry(kSkillsPath, testing::ReadFileBytes(source + "data/" + kSkillsPath), base_date),
          Entry("UI/readme.txt", "Interface files of the base game.\n", base_date, TZipMethod::Stored),
      },
      kBaseArchiveTime);

  const uint16_t texts_date = DosDate(2024, 5, 28);
  WriteArchive(game + "data/texts.pak",
               {
                   Entry("Text/Game/Intro.txt", "Над Кестравой встаёт заря.\n", texts_date),
                   Entry("Text/Game/Skills/Hearthcraft/Name.txt", "Домашний очаг\n", texts_date),
                   Entry("Text/Game/Skills/Wayfaring/Name.txt", "Странствия\n", texts_date),
               },
               kTextsArchiveTime);

  const uint16_t add_on_date = DosDate(2024, 8, 30);
  // This types.xml has the same entry name as the one in data.pak; only the archive around it
  // tells the two apart.
  WriteArchive(game + "dataa1/dataa1.pak",
               {
                   Entry("Text/Addon/Intro.txt", "Орвенгард: северные земли.\n", add_on_date),
                   Entry("types.xml", testing::ReadFileBytes(source + "dataa1/types.xml"), add_on_date),
                   Entry("Maps/Frostmark/map.xdb",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdvMapDesc>\n  <Version>3</Version>\n"
                         "</AdvMapDesc>\n",
                         add_on_date),
               },
               kAddOnArchiveTime);

  const std::string loose_skills = game + "dataa1/" + kSkillsPath;
  testing::WriteFileBytes(loose_skills, testing::ReadFileBytes(source + "dataa1/" + kSkillsPath));
  testing::SetModificationTime(loose_skills, kAddOnLooseTime);
}

// Adds a slash only where one is lacking: "out" becomes "out/", while "out/" stays as it is.
std::string AsFolder(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace
}  // namespace tamblor

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_game SOURCE_FOLDER GAME_FOLDER\n";
    return 2;
  }
  // A failure part way leaves a partly built folder behind; the next run deletes it and starts
  // again.
  try {
    tamblor::BuildGame(tamblor::AsFolder(argv[1]), tamblor::AsFolder(argv[2]));
  } catch (const std::exception& error) {
    std::cerr << "make_sample_game: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
