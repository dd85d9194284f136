#include "SearchedPlaces.h"

#include "Files.h"
#include "SearchSteps.h"

namespace tamblor {
namespace {

std::string DataFolderPath(const std::string& game_folder, std::string_view name) {
  std::string path = ReadStep("cannot list " + game_folder, [&] { return JoinDataPath(game_folder, name); });
  if (path.empty() || path.back() != PathSeparator()) path += PathSeparator();
  return path;
}

}  // namespace

std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on) {
  std::string game = game_folder;
  if (game.empty() || game.back() != PathSeparator()) game += PathSeparator();
  std::vector<std::string> folders;
  if (add_on) folders.push_back(DataFolderPath(game, kAddOnDataFolder));
  folders.push_back(DataFolderPath(game, kBaseDataFolder));
  return folders;
}

}  // namespace tamblor
