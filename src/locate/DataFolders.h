// DataFolders.h: the data folders of a game folder, in the order a search reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblor {

/// The extension of a data folder's entries that are archives, compared as HasExtension does.
inline constexpr std::string_view kArchiveExtension = ".pak";

/// The data folders a search of `game_folder` (with or without a separator at its end) reads,
/// in the order it reads them: the add-on folder "dataa1" first with `add_on`, then "data".
/// Each is matched as JoinDataPath matches names and ends in a separator.
[[nodiscard]] std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on);

}  // namespace tamblor
