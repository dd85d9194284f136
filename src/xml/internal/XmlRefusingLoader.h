// XmlRefusingLoader.h: the engine's loader of external definitions, which refuses them all,
// so that nothing outside a document is ever read; for the files of the XML layer only.
#pragma once

#include <string>

namespace tamblor {

/// The first external definition a load asked for, which it was refused. The address is as
/// the document wrote it (UTF-8); recording it never throws.
struct TRefusal {
  bool FRefused = false;
  std::string FUrl;
  int FLine = 0;
  bool FOutOfMemory = false;  // the address could not be kept
};

/// Installs the refusing loader, if another is installed.
void GuardAgainstExternals();

/// Routes the refusals on this thread into `refusal` for the object's lifetime.
class TScopedRefusalRecord {
 public:
  explicit TScopedRefusalRecord(TRefusal& refusal) noexcept;
  ~TScopedRefusalRecord();
  TScopedRefusalRecord(const TScopedRefusalRecord&) = delete;
  TScopedRefusalRecord& operator=(const TScopedRefusalRecord&) = delete;

 private:
  TRefusal* FPrevious;
};

}  // namespace tamblor
