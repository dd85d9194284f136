#include "OutputSafety.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "Files.h"
#include "SearchedPlaces.h"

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
    std::vector<std::string> archives;
    try {
      archives = ListFolder(folder, kArchiveExtension);
    } catch (const EInOutError&) {
      // A folder that cannot be listed (or is missing) gave the search no archive either.
    }
    for (const std::string& archive : archives) {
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

void OpenOutputFile(const TRunSettings& settings, std::optional<TOutputFile>& output) {
  const std::vector<std::string> file_names = {std::string(kTypesFileName), std::string(kSkillsFileName)};
  const std::vector<TFileIdentity> game_files =
      GameFileIdentities(settings.FGameFolder, settings.FAddOn, file_names);
  output.emplace(
      settings.FOutputFileName, [&](const std::string& place, const std::optional<TFileIdentity>& file) {
        // A new file in a searched place would be read as the game's own by the next run (and by
        // the game). Only a file there before the open can be one of the game's: a new one may be
        // given the number of a game file that another program replaced meanwhile.
        if (IsSearchedPlace(settings.FGameFolder, settings.FAddOn, file_names, place) ||
            (file && std::find(game_files.begin(), game_files.end(), *file) != game_files.end())) {
          throw EInOutError("cannot create " + settings.FOutputFileName + ": it is one of the game's files");
        }
      });
}

}  // namespace tamblor
