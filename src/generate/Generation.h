// Generation.h: what the section writers work on: the two source documents, the output
// line list they append to and the warnings they leave.
#pragma once

#include <optional>
#include <vector>

#include "CodePages.h"
#include "XmlDocument.h"

namespace tamblor {

/// The output line list: single-line Windows-1251 texts, saved with CR LF after each.
using TLineList = std::vector<AnsiString>;

/// The nodes each of the 33 skill runs selects, in the order the runs are made.
using TSkillRuns = std::vector<std::vector<TXmlNode>>;

/// The two loaded documents, the line list the sections append to, and one warning line
/// (Windows-1251, no line end) for each entry they leave out.
struct TGeneration {
  TXmlDocumentPtr FTypes;
  TXmlDocumentPtr FSkills;
  std::optional<TSkillRuns> FSkillRuns;  // selected while the documents loaded; else on demand
  TLineList FLines;
  std::vector<AnsiString> FWarnings;
};

}  // namespace tamblor
