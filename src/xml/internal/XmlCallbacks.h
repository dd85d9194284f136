// XmlCallbacks.h: how the layer's callbacks keep exceptions out of the engine's C code; for the
// files of the XML layer only. What a callback keeps belongs to the load on its thread: loads on
// different threads keep theirs at once.
#pragma once

#include <exception>
#include <utility>

struct _xmlParserCtxt;

namespace tamblor {

/// For the object's lifetime, the first exception that a callback of the load on this thread
/// caught, for the load to rethrow once the engine has returned.
class TScopedCallbackFailure {
 public:
  /// `parser` is the load's parser, stopped whenever a callback keeps an exception, also one
  /// of a parser the engine made for an entity's text.
  explicit TScopedCallbackFailure(_xmlParserCtxt* parser) noexcept;
  ~TScopedCallbackFailure();
  TScopedCallbackFailure(const TScopedCallbackFailure&) = delete;
  TScopedCallbackFailure& operator=(const TScopedCallbackFailure&) = delete;

  [[nodiscard]] bool Kept() const noexcept { return static_cast<bool>(FKept); }
  /// Rethrows the exception kept, as it was thrown; nothing when none was.
  void RethrowKept() const;

 private:
  friend void KeepCallbackFailure(_xmlParserCtxt* parser) noexcept;
  _xmlParserCtxt* FParser;
  std::exception_ptr FKept;
  TScopedCallbackFailure* FOuter;
};

/// Keeps the exception being handled (the first of the load only) and stops `parser`, if
/// given, and the load's own. Only inside a catch block.
void KeepCallbackFailure(_xmlParserCtxt* parser) noexcept;

/// A callback's body run so that no exception leaves it: one thrown is kept for the load and
/// the parse stopped; `stopped` is then the callback's result. `parser` is the callback's
/// parser context (none for callbacks that are given none).
template <class TResult, class TBody>
TResult Guarded(void* parser, TResult stopped, TBody&& body) noexcept {
  try {
    return std::forward<TBody>(body)();
  } catch (...) {
    KeepCallbackFailure(static_cast<_xmlParserCtxt*>(parser));
    return stopped;
  }
}

template <class TBody>
void Guarded(void* parser, TBody&& body) noexcept {
  try {
    std::forward<TBody>(body)();
  } catch (...) {
    KeepCallbackFailure(static_cast<_xmlParserCtxt*>(parser));
  }
}

}  // namespace tamblor
