// Constants.h: the whole Lua file: its sections in their fixed order, what they read of the
// types document, and the file's bytes. Runs on one thread, after both documents have loaded.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "Generation.h"

namespace tamblor {

/// The types GenerateConstants looks up: of the types document's entries, a run reads theirs.
[[nodiscard]] std::span<const std::string_view> TypesReadByGeneration();

/// Appends every section of the Lua file, in order.
void GenerateConstants(TGeneration& run);

/// The whole content of the output file for `lines`: each line followed by CR LF.
[[nodiscard]] std::string JoinLines(const TLineList& lines);

}  // namespace tamblor
