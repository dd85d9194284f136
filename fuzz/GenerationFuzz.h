// GenerationFuzz.h: one run of the document stage and the generation over given bytes, for
// the document fuzz targets.
#pragma once

#include <cstdlib>
#include <string_view>

#include "Constants.h"
#include "Errors.h"
#include "LuaNames.h"
#include "UXPathUnit.h"

namespace tamblor::fuzzing {

/// A small, good types document whose SkillID table names the skills of kGoodSkills.
inline constexpr std::string_view kGoodTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Base><SharedClasses>\n"
    " <Item><TypeName>TownType</TypeName><Entries>\n"
    "  <Item><Name>TOWN_HEAVEN</Name><Value>0</Value></Item>\n"
    "  <Item><Name>TOWN_РУНА</Name><Value>1</Value></Item>\n"
    " </Entries></Item>\n"
    " <Item><TypeName>ResourceID</TypeName><Entries>\n"
    "  <Item><Name>R_WOOD</Name><Value>0</Value></Item>\n"
    " </Entries></Item>\n"
    " <Item><TypeName>ArtifactEffect</TypeName><Entries>\n"
    "  <Item><Name>SWORD</Name><Value>1</Value></Item>\n"
    "  <Item><Name>ARTIFACT_RING</Name><Value>2</Value></Item>\n"
    " </Entries></Item>\n"
    " <Item><TypeName>SkillID</TypeName><Entries>\n"
    "  <Item><Name>HERO_SKILL_NONE</Name><Value>0</Value></Item>\n"
    "  <Item><Name>HERO_SKILL_LOGISTICS</Name><Value>1</Value></Item>\n"
    "  <Item><Name>HERO_SKILL_KNIGHT_PERK</Name><Value>2</Value></Item>\n"
    "  <Item><Name>HERO_SKILL_FEAT</Name><Value>3</Value></Item>\n"
    " </Entries></Item>\n"
    "</SharedClasses></Base>\n";

/// A small, good skills document: a basic skill, a class perk and a feat.
inline constexpr std::string_view kGoodSkills =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Table_HeroSkill_SkillID><objects>\n"
    " <Item><ID>HERO_SKILL_LOGISTICS</ID><obj><HeroClass>HERO_CLASS_NONE</HeroClass>"
    "<BasicSkillID>HERO_SKILL_NONE</BasicSkillID><SkillType>SKILLTYPE_SKILL</SkillType>"
    "<SkillPrerequisites/></obj></Item>\n"
    " <Item><ID>HERO_SKILL_KNIGHT_PERK</ID><obj><HeroClass>HERO_CLASS_KNIGHT</HeroClass>"
    "<BasicSkillID>HERO_SKILL_LOGISTICS</BasicSkillID><SkillType>SKILLTYPE_CLASS_PERK</SkillType>"
    "<SkillPrerequisites/></obj></Item>\n"
    " <Item><ID>HERO_SKILL_FEAT</ID><obj><HeroClass>HERO_CLASS_NONE</HeroClass>"
    "<BasicSkillID>HERO_SKILL_LOGISTICS</BasicSkillID><SkillType>SKILLTYPE_SPECIAL_PERK</SkillType>"
    "<SkillPrerequisites/></obj></Item>\n"
    "</objects></Table_HeroSkill_SkillID>\n";

/// Ends the process unless every line of `lines` is the section opener "\t", the separator
/// " ", a header "\t--..." (fixed texts without '=') or a constants line "\t" name " = " value.
inline void CheckLines(const TLineList& lines) {
  for (const std::string_view line : lines) {
    // A name holds no '=', so the first one is the line's own.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (line == "\t" || line == " " || line.substr(0, 3) == "\t--") continue;
      std::abort();
    }
    if (line[0] != '\t' || equals < 2 || line.substr(equals - 1, 3) != " = " ||
        !IsLuaConstant(line.substr(1, equals - 2), line.substr(equals + 2))) {
      std::abort();
    }
  }
}

/// Loads both documents and generates the whole line list, as a run does. The two outcomes a
/// run handles (a document that does not load, an error of generation) are errors of the
/// tool's own classes; anything else that escapes, a crash, a leak or a line that is more
/// than a constant is a finding.
inline void RunGeneration(std::string_view types, std::string_view skills) {
  static const TXmlEngineSession engine;
  TGeneration run;
  run.FTypes = TXmlDocument::Create();
  run.FTypes->SetParseOptions(kSourceDocumentOptions);
  run.FSkills = TXmlDocument::Create();
  run.FSkills->SetParseOptions(kSourceDocumentOptions);
  try {
    run.FTypes->LoadFromBytes(types);
    run.FSkills->LoadFromBytes(skills);
  } catch (const ETamblorError&) {
    return;  // the folder message
  }
  try {
    GenerateConstants(run);
    static_cast<void>(JoinLines(run.FLines));
  } catch (const ETamblorError&) {
    // a generation error
  }
  // Also the lines made before an error: they are what a save would have held.
  CheckLines(run.FLines);
}

}  // namespace tamblor::fuzzing
