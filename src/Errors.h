// Errors.h: the exceptions that end a run or a step; each names its own class.
#pragma once

#include <stdexcept>
#include <string>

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
/// A document could not be parsed or failed validation.
TAMBLOR_DECLARE_ERROR(EDOMParseError);
/// The document layer cannot do what was asked (no document element, say).
TAMBLOR_DECLARE_ERROR(DOMException);
/// The XML engine rejected a path query.
TAMBLOR_DECLARE_ERROR(EXPathError);
/// Reading or writing a file or a console channel failed.
TAMBLOR_DECLARE_ERROR(EInOutError);
/// The operating system refused a request (a file time, say).
TAMBLOR_DECLARE_ERROR(EOSError);
/// An archive is not a readable ZIP archive, or one of its entries cannot be extracted.
TAMBLOR_DECLARE_ERROR(EZipError);

#undef TAMBLOR_DECLARE_ERROR

/// "<what>: <reason of errno>", for errors that come from a failed system call.
[[nodiscard]] std::string DescribeSystemError(const std::string& what, int error_number);

}  // namespace tamblor
