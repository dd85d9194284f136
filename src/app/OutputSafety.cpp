#include "OutputSafety.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "CodePages.h"
#include "DataFolders.h"
#include "Files.h"

namespace tamblor {
namespace {

// `path` split into its folder (the current one when it names none) and its last component.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of(std::string("/") + PathSeparator());
  if (cut == std::string::npos) return {".", path};
  // A root keeps its separator: "/", "C:\\".
  const bool root = cut == 0 || (cut == 2 && path[1] == ':');
  return {path.substr(0, root ? cut + 1 : cut), path.substr(cut + 1)};
}

}  // namespace

bool IsSearchedPlace(const std::string& game_folder, bool add_on, const std::vector<std::string>& file_names,
                     const std::string& path) {
  const auto [folder, name] = SplitFolder(path);
  const std::optional<TFileIdentity> folder_identity = FileIdentity(folder);
  if (!folder_identity || name.empty()) return false;
  for (const std::string& data_folder : DataFolders(game_folder, add_on)) {
    if (HasExtension(name, kArchiveExtension) &&
        FileIdentity(SplitFolder(data_folder).first) == folder_identity) {
      return true;
    }
    for (const std::string& file_name : file_names) {
      const auto [loose_folder, loose_name] = SplitFolder(JoinDataPath(data_folder, file_name));
      if (AsciiSameText(loose_name, name) && FileIdentity(loose_folder) == folder_identity) return true;
    }
  }
  return false;
}

std::vector<std::string> SearchedFiles(const std::string& game_folder, bool add_on,
                                       const std::vector<std::string>& file_names) {
  std::vector<std::string> files;
  for (const std::string& folder : DataFolders(game_folder, add_on)) {
    for (const std::string& name : file_names) {
      std::string path = JoinDataPath(folder, name);
      if (FileExists(path)) files.push_back(std::move(path));
    }
    for (const std::string& archive : ListFolder(folder, kArchiveExtension)) {
      if (FileExists(folder + archive)) files.push_back(folder + archive);
    }
  }
  return files;
}

std::vector<TFileIdentity> GameFileIdentities(const std::string& game_folder, bool add_on,
                                              const std::vector<std::string>& file_names) {
  std::vector<TFileIdentity> identities;
  for (const std::string& path : SearchedFiles(game_folder, add_on, file_names)) {
    if (const std::optional<TFileIdentity> identity = FileIdentity(path)) identities.push_back(*identity);
  }
  return identities;
}

}  // namespace tamblor
