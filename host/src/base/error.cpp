/*
 * Formats errno values as text, e.g. 2 becomes "No such file or directory (os error 2)".
 */
#include "base/error.h"

#include <cstring>

namespace quillet::base {

std::string errno_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Error Error::from_errno(int err) { return Error(errno_text(err), err); }

}  // namespace quillet::base
