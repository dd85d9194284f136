// SearchedPlaces.h: the game's files as the search reads them (the data folders, the two data
// files, the archives) and as the output check guards them. Callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The two data files, as the search names them (data-relative, '\\' separators).
inline constexpr std::string_view kTypesFileName = "types.xml";
inline constexpr std::string_view kSkillsFileName = "GameMechanics\\RefTables\\Skills.xdb";

/// The data folders' names: the base game's and the add-on's.
inline constexpr std::string_view kBaseDataFolder = "data";
inline constexpr std::string_view kAddOnDataFolder = "dataa1";

/// The extension of a data folder's entries that are archives, compared as HasExtension does.
inline constexpr std::string_view kArchiveExtension = ".pak";

/// The data folders a search of `game_folder` (with or without a separator at its end) reads,
/// in the order it reads them: the add-on folder "dataa1" first with `add_on`, then "data".
/// Each is matched as JoinDataPath matches names and ends in a separator.
[[nodiscard]] std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on);

}  // namespace tamblor
