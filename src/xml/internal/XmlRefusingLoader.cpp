#include "XmlRefusingLoader.h"

#include <libxml/parser.h>

namespace tamblor {
namespace {

thread_local TRefusal* gRefusal = nullptr;

// Every external DTD, entity or include is refused; the first is recorded.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* /*id*/, xmlParserCtxtPtr context) {
  if (gRefusal != nullptr && !gRefusal->FRefused) {
    gRefusal->FRefused = true;
    gRefusal->FUrl = url != nullptr ? url : "";
    gRefusal->FLine = context != nullptr && context->input != nullptr ? context->input->line : 0;
  }
  return nullptr;
}

}  // namespace

void GuardAgainstExternals() {
  if (xmlGetExternalEntityLoader() != RefuseExternalEntity) {
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  }
}

TScopedRefusalRecord::TScopedRefusalRecord(TRefusal& refusal) noexcept : FPrevious(gRefusal) {
  gRefusal = &refusal;
}

TScopedRefusalRecord::~TScopedRefusalRecord() { gRefusal = FPrevious; }

}  // namespace tamblor
