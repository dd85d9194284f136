/*
 * Builds the parse error's message from its parts, or takes the reason from a finished message.
 */
#include "Errors.h"

namespace tamblor {

// Without a CR LF the whole message is the reason.
EDOMParseError::EDOMParseError(const std::string& message)
    : ETamblorError(message), FReason(message.substr(0, message.find("\r\n"))) {}

EDOMParseError::EDOMParseError(const std::string& reason, int line, int column, std::string_view excerpt)
    : ETamblorError(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + std::string(excerpt)),
      FReason(reason),
      FLine(line),
      FColumn(column) {}

}  // namespace tamblor
