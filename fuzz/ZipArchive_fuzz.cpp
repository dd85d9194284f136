// Arbitrary bytes as an archive in memory: reading its directory, finding the data files and
// extracting entries. Every failure must be an EZipError.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Errors.h"
#include "Files.h"
#include "ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tamblor::EZipError;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const tamblor::TZipArchive archive(bytes);
    for (const std::string_view wanted : {"types.xml", "GameMechanics/RefTables/Skills.xdb"}) {
      const auto index = archive.FindEntry(wanted);
      if (index && *index >= archive.EntryCount()) std::abort();
    }
    // A few entries suffice: they all go through the same code.
    for (std::size_t i = 0; i < std::min<std::size_t>(archive.EntryCount(), 8); ++i) {
      try {
        const tamblor::TByteBuffer content = archive.Extract(i);
        if (content.Size() > tamblor::kMaxDataFileSize) std::abort();
      } catch (const EZipError&) {
      }
    }
  } catch (const EZipError&) {
  }
  return 0;
}
