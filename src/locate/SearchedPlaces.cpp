/*
 * Turns data-relative names into real paths on file systems that may tell letter case apart. Names
 * are split at '\\' and matched, folder by folder, against listings cached in a TFolderListings.
 * From there two paths part: JoinSearchedPath settles on one spelling for each component, as the
 * search opens it, while SpeltFolders follows all spellings at once, so that IsSearchedPlace and
 * SearchedFiles cover whatever a search might pick. A folder that cannot be listed counts as
 * holding nothing for spellings, but a shortage of system resources is passed on as an exception.
 */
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

// The empty test comes first because back() on an empty string is undefined.
std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != PathSeparator()) folder += PathSeparator();
  return folder;
}

// `path` split into its folder (the current one when it names none) and its last component.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  // "/g/data/x.pak" gives "/g/data" and "x.pak"; a path that ends in a separator gives an empty
  // last component.
  const std::size_t cut = path.find_last_of(std::string("/") + PathSeparator());
  if (cut == std::string::npos) return {".", path};
  // A root keeps its separator: "/", "C:\\".
  const bool root = cut == 0 || (cut == 2 && path[1] == ':');
  return {path.substr(0, root ? cut + 1 : cut), path.substr(cut + 1)};
}

// The identity of a folder given with a separator at its end.
std::optional<TFileIdentity> FolderIdentity(const std::string& folder) {
  // The split takes off the separator at the end: "/g/data/" is looked up as "/g/data".
  return FileIdentity(SplitFolder(folder).first);
}

// The components of a data-relative name ('\\' separators).
std::vector<std::string> Components(std::string_view relative) {
  // There is at least one component, even for an empty name, so callers may use back() and
  // pop_back() without a test.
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
std::vector<std::string> SpeltFolders(TFolderListings& listings, const std::string& folder,
                                      const std::vector<std::string>& components) {
  // Without components, as for "types.xml" once its file name is taken off, `folder` itself is the
  // result, and its existence is not tested.
  std::vector<std::string> folders = {folder};
  for (const std::string& component : components) {
    std::vector<std::string> next;
    for (const std::string& parent : folders) {
      for (const std::string& name : CaseSpellings(listings, parent, component)) {
        // The test drops files of that name, and also names that CaseSpellings returned without
        // looking at the disk. Once a component matches nothing, the list stays empty to the end.
        if (FolderExists(parent + name)) next.push_back(WithSeparator(parent + name));
      }
    }
    folders = std::move(next);
  }
  return folders;
}

// Every spelling of the data folders of `game_folder`, base and add-on.
std::vector<std::string> AllDataFolders(TFolderListings& listings, const std::string& game_folder) {
  // The add-on folder is included unconditionally, since callers answer for searches with and
  // without it. Data folders that do not exist drop out in SpeltFolders.
  std::vector<std::string> folders;
  for (const std::string_view name : DataFolderNames(true)) {
    for (std::string& folder : SpeltFolders(listings, WithSeparator(game_folder), {std::string(name)})) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

}  // namespace

// The reference stays valid while other folders are added, because inserting into a std::map moves
// no elements. Entries created after the first listing are not seen. The key is the text of the
// path, so "a" and "a/" would be listed separately.
const std::vector<std::string>& TFolderListings::Names(const std::string& folder) {
  const auto known = FNames.find(folder);
  if (known != FNames.end()) return known->second;
  std::vector<std::string> names = ListFolder(folder, "");
  return FNames.emplace(folder, std::move(names)).first->second;
}

std::vector<std::string_view> DataFolderNames(bool add_on) {
  if (add_on) return {kAddOnDataFolder, kBaseDataFolder};
  return {kBaseDataFolder};
}

// A data folder that is missing still gives a path, with `name` as given, so the result need not
// exist.
std::string DataFolderPath(TFolderListings& listings, const std::string& game_folder, std::string_view name,
                           std::vector<std::string>* clashes) {
  const std::string game = WithSeparator(game_folder);
  return WithSeparator(
      ReadStep("cannot list " + game, [&] { return JoinSearchedPath(listings, game, name, clashes); }));
}

std::vector<std::string> DataFolders(const std::string& game_folder, bool add_on) {
  TFolderListings listings;
  std::vector<std::string> folders;
  for (const std::string_view name : DataFolderNames(add_on)) {
    folders.push_back(DataFolderPath(listings, game_folder, name));
  }
  return folders;
}

std::vector<std::string> DataFileNames() {
  return {std::string(kTypesFileName), std::string(kSkillsFileName)};
}

std::vector<std::string> CaseSpellings(TFolderListings& listings, const std::string& folder,
                                       std::string_view component) {
  // No listing is made here, so the component comes back even when the folder has no such entry;
  // callers that need it to exist test that themselves.
  if (!NamesDifferInCase()) return {std::string(component)};
  std::vector<std::string> spellings;
  try {
    for (const std::string& name : listings.Names(folder)) {
      if (AsciiSameText(name, component)) spellings.push_back(name);
    }
  } catch (const EInOutError& error) {
    // A folder missing or closed to this user holds no spelling that could be opened; one the
    // system could not list for want of means may.
    if (IsSystemShortage(error.SystemError())) throw;
    return {};
  }
  // Sorting makes the choice in JoinSearchedPath independent of the listing's order. Capitals come
  // first: "DATA", "Data", "data".
  std::sort(spellings.begin(), spellings.end());
  return spellings;
}

bool IsLooseFilePlace(const std::string& path) { return EntryExists(path) && !FolderExists(path); }

std::vector<std::string> ArchivePaths(TFolderListings& listings, const std::string& dir) {
  std::vector<std::string> paths;
  // The extension is tested first, so other entries cost no file system query. `dir` must end in a
  // separator, as the name is simply appended.
  for (const std::string& name : listings.Names(dir)) {
    // Folders named like an archive fall out here.
    if (HasExtension(name, kArchiveExtension) && FileExists(dir + name)) paths.push_back(dir + name);
  }
  return paths;
}

std::string JoinSearchedPath(TFolderListings& listings, const std::string& folder, std::string_view relative,
                             std::vector<std::string>* clashes) {
  // The path grows in the spellings chosen, so each listing is of the folder really entered. If
  // only "gamemechanics" is there, the next folder listed is that one. Below a missing folder no
  // spelling is found, and the remaining components are added as given.
  std::string path = folder;
  const std::vector<std::string> components = Components(relative);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    if (i > 0) path += PathSeparator();
    if (component.empty()) continue;
    const std::vector<std::string> spellings = CaseSpellings(listings, path, component);
    std::string used = component;
    // The exact spelling wins; for "data", a folder holding only "DATA" and "Data" gives "DATA".
    if (!spellings.empty() && std::find(spellings.begin(), spellings.end(), component) == spellings.end()) {
      used = spellings.front();
    }
    if (clashes != nullptr && spellings.size() > 1) {
      std::string clash = path + " holds ";
      for (std::size_t k = 0; k < spellings.size(); ++k) clash += (k > 0 ? ", " : "") + spellings[k];
      clashes->push_back(clash + "; only " + used + " is used");
    }
    path += used;
  }
  return path;
}

// Identities are compared instead of path texts, so a relative path or one through a link is
// recognised too. The file itself need not exist, but its folder must.
bool IsSearchedPlace(const std::string& game_folder, const std::string& path) {
  const auto [folder, name] = SplitFolder(path);
  const std::optional<TFileIdentity> folder_identity = FileIdentity(folder);
  // The missing identity has to be ruled out before the comparisons below: two empty optionals are
  // equal, so it would match any folder whose identity is missing as well.
  if (!folder_identity || name.empty()) return false;
  TFolderListings listings;
  for (const std::string& data_folder : AllDataFolders(listings, game_folder)) {
    if (HasExtension(name, kArchiveExtension) && FolderIdentity(data_folder) == folder_identity) return true;
    for (const std::string& file_name : DataFileNames()) {
      std::vector<std::string> components = Components(file_name);
      const std::string loose_name = components.back();
      components.pop_back();
      // Comparing the name first saves walking the folders on disk for a data file that cannot
      // match.
      if (!AsciiSameText(loose_name, name)) continue;
      for (const std::string& loose_folder : SpeltFolders(listings, data_folder, components)) {
        if (FolderIdentity(loose_folder) == folder_identity) return true;
      }
    }
  }
  return false;
}

// Files are listed by path, not identity, so one reached through two spellings, one a link to the
// other, appears twice.
std::vector<std::string> SearchedFiles(const std::string& game_folder) {
  std::vector<std::string> files;
  TFolderListings listings;
  for (const std::string& data_folder : AllDataFolders(listings, game_folder)) {
    for (const std::string& file_name : DataFileNames()) {
      std::vector<std::string> components = Components(file_name);
      const std::string loose_name = components.back();
      components.pop_back();
      for (const std::string& loose_folder : SpeltFolders(listings, data_folder, components)) {
        for (const std::string& spelling : CaseSpellings(listings, loose_folder, loose_name)) {
          // The place is tested because CaseSpellings may return a name that is not there.
          if (IsLooseFilePlace(loose_folder + spelling)) files.push_back(loose_folder + spelling);
        }
      }
    }
    // CaseSpellings handles a failed listing itself, but ArchivePaths lets it through, so it is
    // caught here and the loose files already found are kept.
    try {
      for (std::string& archive : ArchivePaths(listings, data_folder)) files.push_back(std::move(archive));
    } catch (const EInOutError& error) {
      // A folder that cannot be listed gave the search no archive either, unless the system ran short.
      if (IsSystemShortage(error.SystemError())) throw;
    }
  }
  return files;
}

}  // namespace tamblor
