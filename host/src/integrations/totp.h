#pragma once
// Time-based one-time passwords (RFC 6238): HMAC-SHA1, 30-second steps from the epoch, 6 digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::totp {

// Base32 (RFC 4648) as users paste it: lower case, spaces, tabs, line breaks, "-" and "="
// are accepted anywhere. nullopt on any other character or when nothing is left.
std::optional<std::vector<unsigned char>> decode_secret(std::string_view text);

// The code for a moment given in whole seconds since the epoch.
std::optional<std::string> code_at(std::string_view secret, std::uint64_t unix_seconds);

// The code for the current time (the process clock, see base/clock.h); nullopt also when the
// system clock lies before 1970.
std::optional<std::string> code_now(std::string_view secret);

}  // namespace quillet::totp
