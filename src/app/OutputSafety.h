// OutputSafety.h: what keeps the output file from being one of the game's own files: the
// places a search reads, by path and by identity.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "OutputFile.h"
#include "RunSettings.h"

namespace tamblor {

/// The files a search of `game_folder` may read, resolved as the search resolves them: each of
/// `file_names` loose in every data folder searched ("dataa1" only with `add_on`) where it
/// exists, and every regular archive of those folders.
[[nodiscard]] std::vector<std::string> SearchedFiles(const std::string& game_folder, bool add_on,
                                                     const std::vector<std::string>& file_names);

/// Whether `path` names a place such a search reads, whether or not a file is there yet: the
/// loose path of one of `file_names` in a data folder searched, or a name matching the archive
/// mask directly in one. Folders are compared by identity, names apart from ASCII letter case.
[[nodiscard]] bool IsSearchedPlace(const std::string& game_folder, bool add_on,
                                   const std::vector<std::string>& file_names, const std::string& path);

/// The identities of the files SearchedFiles gives that exist: the files the run may have
/// read, to be taken before the output is opened (which may create it).
[[nodiscard]] std::vector<TFileIdentity> GameFileIdentities(const std::string& game_folder, bool add_on,
                                                            const std::vector<std::string>& file_names);

/// Opens the run's output into `output`, refusing any of the game's files: a place the search
/// reads (IsSearchedPlace), asked of every name the path leads through before a file is made
/// there, and a file the search may have read (GameFileIdentities, taken before anything is
/// created), asked of an existing output before anything is made beside it. Throws
/// EInOutError naming the output as given; a refused output leaves no file.
void OpenOutputFile(const TRunSettings& settings, std::optional<TOutputFile>& output);

}  // namespace tamblor
