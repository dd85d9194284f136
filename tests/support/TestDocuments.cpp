/*
 * Loads a document from bytes, setting the parse options first so that they govern the load.
 */
#include "TestDocuments.h"

namespace tamblor::testing {

TXmlDocumentPtr LoadTestDocument(std::string_view bytes, unsigned options) {
  TXmlDocumentPtr document = TXmlDocument::Create();
  document->SetParseOptions(options);
  document->LoadFromBytes(bytes);
  return document;
}

}  // namespace tamblor::testing
