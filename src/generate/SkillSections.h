// SkillSections.h: the hero skill, perk and feat sections of the Lua file; the selection of
// the runs reads only its document, so the two documents' loads and walks may run at once.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Generation.h"

namespace tamblor {

/// Hero class identifiers as the skills document writes them, and the labels that go into
/// headers and constant names, aligned by index.
inline constexpr std::array<std::string_view, 8> HeroClassIds = {
    "HERO_CLASS_NONE",   "HERO_CLASS_KNIGHT", "HERO_CLASS_DEMON_LORD", "HERO_CLASS_NECROMANCER",
    "HERO_CLASS_RANGER", "HERO_CLASS_WIZARD", "HERO_CLASS_WARLOCK",    "HERO_CLASS_RUNEMAGE"};
inline constexpr std::array<std::string_view, 8> HeroClassLabels = {
    "NONE", "KNIGHT", "DEMON", "NECROMANCER", "RANGER", "WIZARD", "WARLOCK", "RUNEMAGE"};

/// The type of the types document whose entries give the constants' values.
inline constexpr std::string_view kSkillTypeName = "SkillID";

/// Where one of the 33 runs stands: its group (0 to 7, in the order the groups are written)
/// and the index of its class in HeroClassIds.
struct TSkillRunPlace {
  std::size_t FGroup;
  int FClass;
};
/// The 33 runs, in the order they are made.
[[nodiscard]] std::vector<TSkillRunPlace> SkillRunOrder();

/// The nodes each of the 33 runs selects, in the order the runs are made, found by one walk
/// over the skills document: for each run what the path query of that run (SkillQueryTexts in
/// the reference) selects, node for node. Throws DOMException without a document element.
[[nodiscard]] TSkillRuns SelectSkillRuns(const TXmlDocumentPtr& skills);

/// Appends the skill sections (from the runs' nodes in `run.FSkillRuns` when they are there,
/// else selected here): a separator " ", then for each of the 33 runs of the eight
/// groups that selects something, its header, its entries and a separator. An identifier
/// without a value in the type `SkillID` gives no entry line; one whose line would be more
/// than a Lua constant gives a warning instead.
void EmitSkillSections(TGeneration& run);

}  // namespace tamblor
