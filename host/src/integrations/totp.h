#pragma once
// Time-based one-time passwords (RFC 6238): HMAC-SHA1, 30-second steps from the epoch, 6 digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::totp {

// The secret as the vault core reads it (core/src/totp.js): an otpauth:// link's `secret`
// parameter or the text itself, without white space and "-" anywhere and "=" padding at the end,
// upper-cased.
std::string secret_text(std::string_view text);

// Base32 (RFC 4648) as users paste it (see secret_text). nullopt when any other character is
// left, "=" inside the secret included, or nothing is: such a secret yields no code, as in the
// page.
std::optional<std::vector<unsigned char>> decode_secret(std::string_view text);

// The code for a moment given in whole seconds since the epoch.
std::optional<std::string> code_at(std::string_view secret, std::uint64_t unix_seconds);

// The code for the current time (the process clock, see base/clock.h); nullopt also when the
// system clock lies before 1970.
std::optional<std::string> code_now(std::string_view secret);

}  // namespace quillet::totp
