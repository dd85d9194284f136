// Errors.h: the exceptions that end a run or a step; each names its own class.
//
// Messages are UTF-8 (paths as given, the rest ASCII but for the system's own texts of its
// errors), except EDOMParseError's, which holds the document layer's Windows-1251 texts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tamblor {

/// Base of every error the tool raises; `ClassName()` is the name shown in reports.
class ETamblorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  [[nodiscard]] virtual const char* ClassName() const noexcept = 0;
};

#define TAMBLOR_DECLARE_ERROR(Name)                                                 \
  class Name : public ETamblorError {                                               \
   public:                                                                          \
    using ETamblorError::ETamblorError;                                             \
    [[nodiscard]] const char* ClassName() const noexcept override { return #Name; } \
  }

/// An element whose text was asked for holds more than one text node.
TAMBLOR_DECLARE_ERROR(EXMLDocError);
/// A data file found nowhere, unreadable, or whose copy does not load; the message names the
/// file and the places looked at or the copy that failed, and why.
TAMBLOR_DECLARE_ERROR(EDataFileError);
/// The document layer cannot do what was asked (no document element, say).
TAMBLOR_DECLARE_ERROR(DOMException);
/// The XML engine rejected a path query.
TAMBLOR_DECLARE_ERROR(EXPathError);
/// The operating system refused a request (a file time, say).
TAMBLOR_DECLARE_ERROR(EOSError);
/// An archive is not a readable ZIP archive, or one of its entries cannot be extracted.
TAMBLOR_DECLARE_ERROR(EZipError);
/// An extraction would take a run's archives past the bytes a run may extract between them:
/// archives made to cost time, which no game's data needs.
TAMBLOR_DECLARE_ERROR(EExtractLimitError);

/// The system ran short of what a step needs (memory, say) while it read a file; the message
/// names the file. Nothing can be told of the file then: a search that meets it ends.
TAMBLOR_DECLARE_ERROR(EResourceError);

#undef TAMBLOR_DECLARE_ERROR

/// Reading or writing a file or a console channel failed. `SystemError()` is the system's code
/// of the failed call (errno on POSIX, GetLastError's on Windows) where the thrower gives it,
/// else 0 (a file that is not a regular one, say), so that the callers can tell a file's fault
/// from the system's.
class EInOutError : public ETamblorError {
 public:
  explicit EInOutError(const std::string& message, int system_error = 0)
      : ETamblorError(message), FSystemError(system_error) {}
  [[nodiscard]] const char* ClassName() const noexcept override { return "EInOutError"; }
  [[nodiscard]] int SystemError() const noexcept { return FSystemError; }

 private:
  int FSystemError;
};

/// A document could not be parsed or failed validation. The message is the engine's reason,
/// CR LF, "Line: n", CR LF and the first characters of that line; the reason, the line and the
/// column are also kept apart (line and column 0 where the engine gave none).
class EDOMParseError : public ETamblorError {
 public:
  /// A failure with no place in the document: the message's first line is the reason.
  explicit EDOMParseError(const std::string& message);
  EDOMParseError(const std::string& reason, int line, int column, std::string_view excerpt);
  [[nodiscard]] const char* ClassName() const noexcept override { return "EDOMParseError"; }

  [[nodiscard]] const std::string& Reason() const noexcept { return FReason; }
  [[nodiscard]] int Line() const noexcept { return FLine; }
  [[nodiscard]] int Column() const noexcept { return FColumn; }

 private:
  std::string FReason;
  int FLine = 0;
  int FColumn = 0;
};

}  // namespace tamblor
