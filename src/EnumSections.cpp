#include "EnumSections.h"

#include <string>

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

void AppendEntryLine(TLineList& lines, std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + value.size() + 4);
  line += '\t';
  line += name;
  line += " = ";
  line += value;
  lines.push_back(std::move(line));
}

// Calls `emit(name, value)` for each child of `entries` that has both a Name and a Value.
// A missing type (no element) has no entries.
template <typename TEmit>
void ForEachEntry(TXmlNode entries, TEmit emit) {
  if (!entries) return;
  const TXmlNodeList children = entries.ChildNodes();
  const size_t count = children.Count();
  for (size_t i = 0; i < count; ++i) {
    const TXmlNodeList fields = children.Get(i).ChildNodes();
    const TXmlNode name = fields.FindNode("Name");
    const TXmlNode value = fields.FindNode("Value");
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
    AppendEntryLine(run.FLines, cut < name.size() ? std::string_view(name).substr(cut) : std::string_view(),
                    value);
  });
}

void EmitArtifactSection(TGeneration& run) {
  // The type is looked up before the first line, so a failing look-up leaves no line behind.
  const TXmlNode entries = FindTypeEntries(run.FTypes, "ArtifactEffect");
  AppendSectionHeader(run.FLines, "Artifact type IDs");
  ForEachEntry(entries, [&](const AnsiString& name, const AnsiString& value) {
    if (HasArtifactPrefix(name)) {
      AppendEntryLine(run.FLines, name, value);
    } else {
      AppendEntryLine(run.FLines, std::string(kArtifactPrefix) + name, value);
    }
  });
}

}  // namespace tamblor
