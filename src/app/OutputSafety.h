// OutputSafety.h: what keeps the output file from being one of the game's own files: the
// places a search reads (SearchedPlaces), by path and by identity. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "OutputFile.h"
#include "RunSettings.h"

namespace tamblor {

/// Opens the run's output into `output`, refusing any of the game's files, with or without the
/// add-on switch: a place either search reads (IsSearchedPlace), asked of every name the path
/// leads through before a file is made there, and a file either search may read (SearchedFiles,
/// their identities taken before anything is created), asked of an existing output before
/// anything is made beside it. Throws
/// EInOutError naming the output as given; a refused output leaves no file.
void OpenOutputFile(const TRunSettings& settings, std::optional<TOutputFile>& output);

}  // namespace tamblor
