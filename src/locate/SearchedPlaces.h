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

/// The two data files, as the search names them.
[[nodiscard]] std::vector<std::string> DataFileNames();

/// The names of `folder`'s entries that equal `component` apart from ASCII letter case, in
/// byte order: the spellings a search could open for it. Where the file system matches names
/// without regard to case (NamesDifferInCase), `component` alone. None for a folder that is
/// missing or closed to this user; throws EInOutError when the system runs short while it
/// lists the folder.
[[nodiscard]] std::vector<std::string> CaseSpellings(const std::string& folder, std::string_view component);

/// Whether `path` names a place either search of `game_folder` could read, whatever the add-on
/// switch and whether or not a file is there yet: an archive name directly in a data folder, or
/// the loose path of a data file below one, in every spelling of each folder on the way that
/// differs only in ASCII letter case (CaseSpellings). Folders are compared by identity, the
/// last name apart from ASCII letter case. Throws as CaseSpellings does.
[[nodiscard]] bool IsSearchedPlace(const std::string& game_folder, const std::string& path);

/// The files either search of `game_folder` could read, whatever the add-on switch: the data
/// files loose in every spelling of their path, and every regular archive of every spelling of
/// the data folders. Throws as CaseSpellings does.
[[nodiscard]] std::vector<std::string> SearchedFiles(const std::string& game_folder);

}  // namespace tamblor
