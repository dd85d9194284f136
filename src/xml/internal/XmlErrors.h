// XmlErrors.h: the engine's reports captured while a load or a query runs, and the parse
// error made of them; for the files of the XML layer only. A capture is per thread: loads on
// different threads capture at once.
//
// Captured messages are the engine's UTF-8; the parse error's text is Windows-1251.
#pragma once

#include <string>
#include <string_view>

struct _xmlError;

namespace tamblor {

/// One report of the engine: its message (without line end), line and column (0: unknown).
struct TEngineReport {
  bool FPresent = false;
  std::string FMessage;
  int FLine = 0;
  int FColumn = 0;
};

/// The first reports of each kind the engine gives while a capture is installed; recording
/// one never throws.
struct TErrorCapture {
  TEngineReport FError;     // the first error that is not about validity
  TEngineReport FValidity;  // the first validity error
  TEngineReport FWarning;   // the first warning, for a failure that gives no error
  TEngineReport FFatal;     // the first fatal error, of any kind: the engine stopped there
  /// The engine ran out of memory, or a report could not be made or kept for want of it (the
  /// engine gives a report without a message then).
  bool FOutOfMemory = false;
  /// The first error that is not about validity, or failing that the first warning.
  [[nodiscard]] const TEngineReport& Reason() const noexcept { return FError.FPresent ? FError : FWarning; }
};

/// A report handler that drops what it is given.
void IgnoreGenericError(void* context, const char* message, ...) noexcept;
void IgnoreStructuredError(void* context, _xmlError* error) noexcept;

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

/// Throws EDOMParseError: the report's message (or `fallback`), CR LF, "Line: n", CR LF and
/// the first 40 characters of that line of `bytes`, the document's source; with the report's
/// line and column.
[[noreturn]] void ThrowParseError(const TEngineReport& report, std::string_view bytes, const char* fallback);

}  // namespace tamblor
