#pragma once
// Byte encodings, digests and random bytes used by the server (OpenSSL underneath).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::server::codec {

using Bytes = std::vector<std::uint8_t>;

std::string toHex(std::string_view bytes);
std::string base64urlEncode(std::string_view bytes);
// Accepts unpadded or padded base64url; nullopt on any character outside the alphabet.
std::optional<std::string> base64urlDecode(std::string_view text);
// Standard alphabet, padding required (multiple of four), no whitespace.
std::optional<std::string> base64Decode(std::string_view text);
std::optional<std::string> hexDecode(std::string_view text);

std::string sha256(std::string_view data);  // raw 32 bytes
std::string sha256Hex(std::string_view data);
std::string randomBytes(std::size_t n);  // from the system CSPRNG; throws on failure
std::string randomToken(std::size_t n);  // n random bytes as base64url

}  // namespace quillet::server::codec
