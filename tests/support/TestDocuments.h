// TestDocuments.h: source documents loaded from text, for tests.
#pragma once

#include <string_view>

#include "XmlDocument.h"

namespace tamblor::testing {

/// A new document with `options`, loaded from `bytes`; throws as TXmlDocument::LoadFromBytes.
[[nodiscard]] TXmlDocumentPtr LoadTestDocument(std::string_view bytes,
                                               unsigned options = kSourceDocumentOptions);

}  // namespace tamblor::testing
