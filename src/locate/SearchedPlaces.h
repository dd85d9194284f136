// SearchedPlaces.h: the game's files as the search reads them (the data folders, the two data
// files, the archives) and as the output check guards them. The functions may be called from
// several threads at once; one TFolderListings is used by one thread.
#pragma once

#include <map>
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

/// The folders' entries as one search (or one check) sees them: each folder listed once.
class TFolderListings {
 public:
  /// The names of `folder`'s entries, as ListFolder gives them with no extension. Throws as
  /// ListFolder does; a listing that failed is not kept, so the next call lists again.
  [[nodiscard]] const std::vector<std::string>& Names(const std::string& folder);

 private:
  std::map<std::string, std::vector<std::string>> FNames;
};

/// The names of the data folders a search reads, in the order it reads them: the add-on's
/// first with `add_on`, then the base game's.
[[nodiscard]] std::vector<std::string_view> DataFolderNames(bool add_on);

/// The data folder `name` of `game_folder` (with or without a separator at its end) as the
/// search opens it (JoinSearchedPath), ending in a separator.
[[nodiscard]] std::string DataFolderPath(TFolderListings& listings, const std::string& game_folder,
                                         std::string_view name, std::vector<std::string>* clashes = nullptr);

/// The data folders a search of `game_folder` reads (DataFolderNames, DataFolderPath), for
/// what looks at the game folder beside the search; it warns of nothing.
[[nodiscard]] std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on);

/// The two data files, as the search names them.
[[nodiscard]] std::vector<std::string> DataFileNames();

/// The names of `folder`'s entries that equal `component` apart from ASCII letter case, in
/// byte order: the spellings a search could open for it. Where the file system matches names
/// without regard to case (NamesDifferInCase), `component` alone. None for a folder that is
/// missing or closed to this user; throws EInOutError when the system runs short while it
/// lists the folder.
[[nodiscard]] std::vector<std::string> CaseSpellings(TFolderListings& listings, const std::string& folder,
                                                     std::string_view component);

/// Whether the search takes `path` for a loose data file: any entry but a folder, so that a
/// pipe, a device or a broken link there ends the search with the reason it cannot be read
/// instead of being passed over for an archive's copy.
[[nodiscard]] bool IsLooseFilePlace(const std::string& path);

/// The archives of the data folder `dir` (ending in a separator): its entries named like an
/// archive that are regular files, as paths, in the listing's order. Throws as
/// TFolderListings::Names does.
[[nodiscard]] std::vector<std::string> ArchivePaths(TFolderListings& listings, const std::string& dir);

/// `folder` (ending in a separator) joined with `relative` ('\\' separators) as the search
/// opens it, matched as Windows would match it: each component in its own spelling where the
/// folder holds that, otherwise the first of its CaseSpellings, otherwise as given. Each folder
/// on the way that holds two or more spellings of its component adds to `clashes` (when given)
/// "<folder> holds <spellings>; only <the one used> is used". Throws as CaseSpellings does.
[[nodiscard]] std::string JoinSearchedPath(TFolderListings& listings, const std::string& folder,
                                           std::string_view relative,
                                           std::vector<std::string>* clashes = nullptr);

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
