#include "UXPathUnit.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "XmlArena.h"
#include "XmlEncodings.h"
#include "XmlErrors.h"
#include "XmlRefusingLoader.h"

namespace tamblor {
namespace {

// Start decrements, stop increments: only the first start and the matching last stop act.
int gEngineCounter = 0;

}  // namespace

void StartXmlEngine() noexcept {
  if (gEngineCounter-- != 0) return;
  InstallXmlAllocator();
  // The tool's only text on standard error is its own report, even of a set-up that runs out
  // of memory: so the handlers come first. They are the engine's per thread: the defaults
  // silence every thread started from here on.
  xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
  xmlThrDefSetGenericErrorFunc(nullptr, IgnoreGenericError);
  xmlThrDefSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
  xmlInitParser();
  GuardAgainstExternals();
  RegisterCodePageEncodings();
}

void StopXmlEngine() noexcept {
  if (++gEngineCounter != 0) return;
  xmlCleanupParser();
}

}  // namespace tamblor
