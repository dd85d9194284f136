/*
 * Answers libxml2's requests for outside definitions with no input, and notes the first in the
 * record the current thread has routed refusals to, if any.
 */
#include "XmlRefusingLoader.h"

#include <libxml/parser.h>

namespace tamblor {
namespace {

thread_local TRefusal* gRefusal = nullptr;

// Every external DTD, entity or include is refused; the first is recorded.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* /*id*/,
                                       xmlParserCtxtPtr context) noexcept {
  if (gRefusal != nullptr && !gRefusal->FRefused) {
    gRefusal->FRefused = true;
    gRefusal->FLine = context != nullptr && context->input != nullptr ? context->input->line : 0;
    try {
      gRefusal->FUrl = url != nullptr ? url : "";
    } catch (...) {
      // The loader is noexcept, so a failed allocation has to become a flag here.
      gRefusal->FOutOfMemory = true;
    }
  }
  return nullptr;
}

}  // namespace

void GuardAgainstExternals() {
  if (xmlGetExternalEntityLoader() != RefuseExternalEntity) {
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  }
}

// Keeps the record it displaces, so nested scopes must end in reverse order.
TScopedRefusalRecord::TScopedRefusalRecord(TRefusal& refusal) noexcept : FPrevious(gRefusal) {
  gRefusal = &refusal;
}

TScopedRefusalRecord::~TScopedRefusalRecord() { gRefusal = FPrevious; }

}  // namespace tamblor
