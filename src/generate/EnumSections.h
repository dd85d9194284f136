// EnumSections.h: the enumeration sections of the Lua file (towns to resources).
#pragma once

#include <string_view>

#include "Generation.h"
#include "XmlNode.h"

namespace tamblor {

/// Appends a section: four header lines (the third "\t-- " + caption), then "\t" name
/// " = " value for each child of `entries` that has both a `Name` and a `Value`, with the
/// first `strip_count` characters cut from each name. `entries` none: the header alone. An
/// entry whose line would be more than a Lua constant is left out with a warning.
void EmitEnumSection(TGeneration& run, TXmlNode entries, std::string_view caption, int strip_count);

/// The type the artifact section lists.
inline constexpr std::string_view kArtifactTypeName = "ArtifactEffect";

/// Appends the artifact section of the type "ArtifactEffect"; names that do not begin with
/// "ARTIFACT_" (apart from letter case) get it in front.
void EmitArtifactSection(TGeneration& run);

}  // namespace tamblor
