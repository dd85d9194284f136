/*
 * Links the failure scopes of a thread into a stack through tFailure, so that a callback reaches
 * the innermost one without being passed it.
 */
#include "XmlCallbacks.h"

#include <libxml/parser.h>

namespace tamblor {
namespace {

thread_local TScopedCallbackFailure* tFailure = nullptr;

}  // namespace

TScopedCallbackFailure::TScopedCallbackFailure(_xmlParserCtxt* parser) noexcept
    : FParser(parser), FOuter(tFailure) {
  tFailure = this;
}

// Scopes must end on their own thread, in reverse order of creation.
TScopedCallbackFailure::~TScopedCallbackFailure() { tFailure = FOuter; }

void TScopedCallbackFailure::RethrowKept() const {
  if (FKept) std::rethrow_exception(FKept);
}

void KeepCallbackFailure(_xmlParserCtxt* parser) noexcept {
  TScopedCallbackFailure* const failure = tFailure;
  // Copying the pointer to the exception being handled allocates nothing.
  if (failure != nullptr && !failure->FKept) failure->FKept = std::current_exception();
  if (parser != nullptr) xmlStopParser(parser);
  // Skipped when both are the same parser, already stopped above.
  if (failure != nullptr && failure->FParser != nullptr && failure->FParser != parser) {
    xmlStopParser(failure->FParser);
  }
}

}  // namespace tamblor
