#include "SearchedPlaces.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "CodePages.h"
#include "Errors.h"
#include "Files.h"
#include "SearchSteps.h"

namespace tamblor {
namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != PathSeparator()) folder += PathSeparator();
  return folder;
}

// `path` split into its folder (the current one when it names none) and its last component.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of(std::string("/") + PathSeparator());
  if (cut == std::string::npos) return {".", path};
  // A root keeps its separator: "/", "C:\\".
  const bool root = cut == 0 || (cut == 2 && path[1] == ':');
  return {path.substr(0, root ? cut + 1 : cut), path.substr(cut + 1)};
}

// The identity of a folder given with a separator at its end.
std::optional<TFileIdentity> FolderIdentity(const std::string& folder) {
  return FileIdentity(SplitFolder(folder).first);
}

// The components of a data-relative name ('\\' separators).
std::vector<std::string> Components(std::string_view relative) {
  std::vector<std::string> components;
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find('\\', start);
    components.emplace_back(relative.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return components;
    start = end + 1;
  }
}

// Every existing folder below `folder` that `components` lead to in some spelling, each with a
// separator at its end.
std::vector<std::string> SpeltFolders(const std::string& folder, const std::vector<std::string>& components) {
  std::vector<std::string> folders = {folder};
  for (const std::string& component : components) {
    std::vector<std::string> next;
    for (const std::string& parent : folders) {
      for (const std::string& name : CaseSpellings(parent, component)) {
        if (FolderExists(parent + name)) next.push_back(WithSeparator(parent + name));
      }
    }
    folders = std::move(next);
  }
  return folders;
}

// Every spelling of the data folders of `game_folder`, base and add-on.
std::vector<std::string> AllDataFolders(const std::string& game_folder) {
  std::vector<std::string> folders;
  for (const std::string_view name : {kAddOnDataFolder, kBaseDataFolder}) {
    for (std::string& folder : SpeltFolders(WithSeparator(game_folder), {std::string(name)})) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

std::string DataFolderPath(const std::string& game_folder, std::string_view name) {
  return WithSeparator(
      ReadStep("cannot list " + game_folder, [&] { return JoinDataPath(game_folder, name); }));
}

}  // namespace

std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on) {
  const std::string game = WithSeparator(game_folder);
  std::vector<std::string> folders;
  if (add_on) folders.push_back(DataFolderPath(game, kAddOnDataFolder));
  folders.push_back(DataFolderPath(game, kBaseDataFolder));
  return folders;
}

std::vector<std::string> DataFileNames() {
  return {std::string(kTypesFileName), std::string(kSkillsFileName)};
}

std::vector<std::string> CaseSpellings(const std::string& folder, std::string_view component) {
  if (!NamesDifferInCase()) return {std::string(component)};
  std::vector<std::string> spellings;
  try {
    for (std::string& name : ListFolder(folder, "")) {
      if (AsciiSameText(name, component)) spellings.push_back(std::move(name));
    }
  } catch (const EInOutError& error) {
    // A folder missing or closed to this user holds no spelling that could be opened; one the
    // system could not list for want of means may.
    if (IsSystemShortage(error.SystemError())) throw;
    return {};
  }
  std::sort(spellings.begin(), spellings.end());
  return spellings;
}

bool IsSearchedPlace(const std::string& game_folder, const std::string& path) {
  const auto [folder, name] = SplitFolder(path);
  const std::optional<TFileIdentity> folder_identity = FileIdentity(folder);
  if (!folder_identity || name.empty()) return false;
  for (const std::string& data_folder : AllDataFolders(game_folder)) {
    if (HasExtension(name, kArchiveExtension) && FolderIdentity(data_folder) == folder_identity) return true;
    for (const std::string& file_name : DataFileNames()) {
      std::vector<std::string> components = Components(file_name);
      const std::string loose_name = components.back();
      components.pop_back();
      if (!AsciiSameText(loose_name, name)) continue;
      for (const std::string& loose_folder : SpeltFolders(data_folder, components)) {
        if (FolderIdentity(loose_folder) == folder_identity) return true;
      }
    }
  }
  return false;
}

std::vector<std::string> SearchedFiles(const std::string& game_folder) {
  std::vector<std::string> files;
  for (const std::string& data_folder : AllDataFolders(game_folder)) {
    for (const std::string& file_name : DataFileNames()) {
      std::vector<std::string> components = Components(file_name);
      const std::string loose_name = components.back();
      components.pop_back();
      for (const std::string& loose_folder : SpeltFolders(data_folder, components)) {
        for (const std::string& spelling : CaseSpellings(loose_folder, loose_name)) {
          if (FileExists(loose_folder + spelling)) files.push_back(loose_folder + spelling);
        }
      }
    }
    std::vector<std::string> archives;
    try {
      archives = ListFolder(data_folder, kArchiveExtension);
    } catch (const EInOutError& error) {
      // A folder that cannot be listed gave the search no archive either, unless the system ran short.
      if (IsSystemShortage(error.SystemError())) throw;
    }
    for (const std::string& archive : archives) {
      if (FileExists(data_folder + archive)) files.push_back(data_folder + archive);
    }
  }
  return files;
}

}  // namespace tamblor
