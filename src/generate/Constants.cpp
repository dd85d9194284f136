/*
 * Fixes the order of the Lua file's sections and turns the finished line list into bytes.
 * GenerateConstants appends through the shared TGeneration: the table's four enumerations, then
 * artifacts, resources and skills. JoinLines then works on a line list alone.
 */
#include "Constants.h"

#include <array>

#include "EnumSections.h"
#include "SkillSections.h"
#include "TypeTables.h"

namespace tamblor {
namespace {

struct TEnumSectionRow {
  std::string_view FTypeName;
  std::string_view FCaption;
  int FStripCount;
};

constexpr std::array<TEnumSectionRow, 4> kLeadingSections = {{
    {"TownType", "Town type IDs", 0},
    {"WarMachineType", "War machines id`s", 0},
    {"CreatureType", "Creatures IDs", 0},
    {"SpellID", "spell IDs", 0},
}};
constexpr TEnumSectionRow kResourceSection = {"ResourceID", "Kinds of resources", 2};
// Has to name every type that GenerateConstants and the sections it calls look up; a section added
// there needs its type here too.
constexpr std::array<std::string_view, 7> kTypesRead = {kLeadingSections[0].FTypeName,
                                                        kLeadingSections[1].FTypeName,
                                                        kLeadingSections[2].FTypeName,
                                                        kLeadingSections[3].FTypeName,
                                                        kArtifactTypeName,
                                                        kResourceSection.FTypeName,
                                                        kSkillTypeName};

}  // namespace

// The span points at a constant of static lifetime, so callers may keep it.
std::span<const std::string_view> TypesReadByGeneration() { return kTypesRead; }

void GenerateConstants(TGeneration& run) {
  for (const TEnumSectionRow& row : kLeadingSections) {
    EmitEnumSection(run, FindTypeEntries(run.FTypes, row.FTypeName), row.FCaption, row.FStripCount);
  }
  EmitArtifactSection(run);
  EmitEnumSection(run, FindTypeEntries(run.FTypes, kResourceSection.FTypeName), kResourceSection.FCaption,
                  kResourceSection.FStripCount);
  EmitSkillSections(run);
}

std::string JoinLines(const TLineList& lines) {
  size_t size = 0;
  // The 2 is for CR LF, so the reserved size is exact: lines of 3 and 5 bytes give 12.
  for (const AnsiString& line : lines) size += line.size() + 2;
  std::string content;
  content.reserve(size);
  for (const AnsiString& line : lines) {
    content += line;
    content += "\r\n";
  }
  return content;
}

}  // namespace tamblor
