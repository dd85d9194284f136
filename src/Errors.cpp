/*
 * Builds the message text for errors that carry an errno value.
 */
#include "Errors.h"

#include <cstring>

namespace tamblor {

std::string DescribeSystemError(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number);
}

}  // namespace tamblor
