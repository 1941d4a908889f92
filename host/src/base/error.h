#pragma once
// The error carried by the fallible helpers of quillet_base: the text to show or embed in a
// caller's message (usually the system's or OpenSSL's own wording) and, when the failure came
// from a system call, its errno. It converts to std::string so callers that report plain text
// can pass it on unchanged.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quillet::base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, int sys_errno = 0)
      : message_(std::move(message)), errno_(sys_errno) {}

  // From errno: "<strerror> (os error <n>)".
  static Error from_errno(int err);

  const std::string& message() const { return message_; }
  int sys_errno() const { return errno_; }
  operator const std::string&() const { return message_; }  // NOLINT: plain-text callers

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  int errno_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;

// The system's text for an errno value, as the commands quote it: "<strerror> (os error <n>)".
std::string errno_text(int err);

}  // namespace quillet::base

template <>
struct fmt::formatter<quillet::base::Error> : fmt::formatter<std::string_view> {
  auto format(const quillet::base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
