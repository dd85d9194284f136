#include "EnumSections.h"

#include <string>

#include "LuaNames.h"
#include "TypeTables.h"

namespace tamblor {
namespace {

constexpr std::string_view kArtifactPrefix = "ARTIFACT_";

void AppendSectionHeader(TLineList& lines, std::string_view caption) {
  lines.emplace_back("\t");
  lines.emplace_back("\t--");
  lines.push_back("\t-- " + std::string(caption));
  lines.emplace_back("\t--");
}

// Appends "\t" name " = " value, or only a warning when that line would be more than a constant.
void AppendEntryLine(TGeneration& run, std::string_view caption, std::string_view name,
                     std::string_view value) {
  if (!IsLuaConstant(name, value)) {
    run.FWarnings.push_back(LeftOutEntryWarning(caption, name, value));
    return;
  }
  std::string line;
  line.reserve(name.size() + value.size() + 4);
  line += '\t';
  line += name;
  line += " = ";
  line += value;
  run.FLines.push_back(std::move(line));
}

// Calls `emit(name, value)` for each child of `entries` that has both a Name and a Value.
// A missing type (no element) has no entries.
template <typename TEmit>
void ForEachEntry(TXmlNode entries, TEmit emit) {
  if (!entries) return;
  for (TXmlNode entry = entries.FirstChild(); entry; entry = entry.NextSibling()) {
    const TXmlNode name = entry.Child("Name");
    const TXmlNode value = entry.Child("Value");
    // White space and comments between the entries have no children and drop out here.
    if (!name || !value) continue;
    emit(name.Text(), value.Text());
  }
}

bool HasArtifactPrefix(std::string_view name) {
  return name.size() >= kArtifactPrefix.size() &&
         AnsiSameText(name.substr(0, kArtifactPrefix.size()), kArtifactPrefix);
}

}  // namespace

void EmitEnumSection(TGeneration& run, TXmlNode entries, std::string_view caption, int strip_count) {
  AppendSectionHeader(run.FLines, caption);
  ForEachEntry(entries, [&](const AnsiString& name, const AnsiString& value) {
    const size_t cut = strip_count > 0 ? static_cast<size_t>(strip_count) : 0;
    AppendEntryLine(run, caption, cut < name.size() ? std::string_view(name).substr(cut) : std::string_view(),
                    value);
  });
}

void EmitArtifactSection(TGeneration& run) {
  // The type is looked up before the first line, so a failing look-up leaves no line behind.
  const TXmlNode entries = FindTypeEntries(run.FTypes, kArtifactTypeName);
  constexpr std::string_view kCaption = "Artifact type IDs";
  AppendSectionHeader(run.FLines, kCaption);
  ForEachEntry(entries, [&](const AnsiString& name, const AnsiString& value) {
    if (HasArtifactPrefix(name)) {
      AppendEntryLine(run, kCaption, name, value);
    } else {
      AppendEntryLine(run, kCaption, std::string(kArtifactPrefix) + name, value);
    }
  });
}

}  // namespace tamblor
