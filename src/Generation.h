// Generation.h: what the section writers work on: the two source documents and the output
// line list they append to.
#pragma once

#include <vector>

#include "CodePages.h"
#include "XmlDocument.h"

namespace tamblor {

/// The output line list: single-line Windows-1251 texts, saved with CR LF after each.
using TLineList = std::vector<AnsiString>;

/// The two loaded documents and the line list the sections append to.
struct TGeneration {
  TXmlDocumentPtr FTypes;
  TXmlDocumentPtr FSkills;
  TLineList FLines;
};

}  // namespace tamblor
