#include "OutputSafety.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Errors.h"
#include "Files.h"
#include "SearchedPlaces.h"

namespace tamblor {

void OpenOutputFile(const TRunSettings& settings, std::optional<TOutputFile>& output) {
  // The identities of the files the run may have read, taken before the output is opened (which
  // may create it).
  std::vector<TFileIdentity> game_files;
  for (const std::string& path : SearchedFiles(settings.FGameFolder)) {
    if (const std::optional<TFileIdentity> identity = FileIdentity(path)) game_files.push_back(*identity);
  }
  output.emplace(
      settings.FOutputFileName, [&](const std::string& place, const std::optional<TFileIdentity>& file) {
        // A new file in a searched place would be read as the game's own by the next run (and by
        // the game), with or without -a1. Only a file there before the open can be one of the
        // game's: a new one may be given the number of a game file that another program replaced
        // meanwhile.
        if (IsSearchedPlace(settings.FGameFolder, place) ||
            (file && std::find(game_files.begin(), game_files.end(), *file) != game_files.end())) {
          throw EInOutError("cannot create " + settings.FOutputFileName + ": it is one of the game's files");
        }
      });
}

}  // namespace tamblor
