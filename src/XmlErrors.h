// XmlErrors.h: the engine's reports captured while a load or a query runs, and the parse
// error made of them; for the files of the XML layer only.
//
// Captured messages are the engine's UTF-8; the parse error's text is Windows-1251.
#pragma once

#include <string>
#include <string_view>

struct _xmlError;

namespace tamblor {

/// The first error the engine reports while a capture is installed; warnings are kept only
/// in case no error follows.
struct TErrorCapture {
  bool FHasError = false;
  bool FHasWarning = false;
  std::string FMessage;
  int FLine = 0;
  int FColumn = 0;  // 0 where the engine gives none
};

/// A report handler that drops what it is given.
void IgnoreGenericError(void* context, const char* message, ...);
void IgnoreStructuredError(void* context, _xmlError* error);

/// Routes the engine's reports on this thread into `capture` for the object's lifetime, so
/// that nothing is printed and the reason of a failure is known.
class TScopedErrorCapture {
 public:
  explicit TScopedErrorCapture(TErrorCapture& capture) noexcept;
  ~TScopedErrorCapture();
  TScopedErrorCapture(const TScopedErrorCapture&) = delete;
  TScopedErrorCapture& operator=(const TScopedErrorCapture&) = delete;

 private:
  void (*FOldHandler)(void*, _xmlError*);
  void* FOldContext;
  void (*FOldGenericHandler)(void*, const char*, ...);
  void* FOldGenericContext;
};

/// Throws EDOMParseError: the captured reason (or `fallback`), CR LF, "Line: n", CR LF and
/// the first 40 characters of that line of `bytes`, the document's source.
[[noreturn]] void ThrowParseError(const TErrorCapture& capture, std::string_view bytes, const char* fallback);

}  // namespace tamblor
