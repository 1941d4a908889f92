// The server's encodings, digests and random bytes come from the shared quillet_base library.
#include "util/codec.hpp"

#include <stdexcept>

#include "base/crypto.h"

namespace quillet::server::codec {
namespace {
// Drops the library's error and keeps only success or failure, so the decoders below report bad
// input as nullopt, without a reason.
std::optional<std::string> opt(base::Result<std::string> r) {
  if (!r) return std::nullopt;
  return std::move(*r);
}
}  // namespace

std::string toHex(std::string_view bytes) { return base::hex_encode(bytes); }
std::string base64urlEncode(std::string_view bytes) { return base::base64url_encode(bytes); }
std::optional<std::string> base64urlDecode(std::string_view text) {
  return opt(base::base64url_decode(text));
}
std::optional<std::string> base64Decode(std::string_view text) {
  return opt(base::base64_decode(text));
}
std::optional<std::string> hexDecode(std::string_view text) { return opt(base::hex_decode(text)); }
std::string sha256(std::string_view data) { return base::sha256(data); }
std::string sha256Hex(std::string_view data) { return base::hex_encode(base::sha256(data)); }

std::string randomBytes(std::size_t n) {
  auto r = base::random_bytes(n);
  // Throwing keeps a failed draw from passing as a salt or token; randomToken lets the exception
  // through to its caller.
  if (!r) throw std::runtime_error("random source failed");
  return std::move(*r);
}

// n counts bytes, not characters: base64url carries 6 bits per character, so 24 bytes give 32
// characters.
std::string randomToken(std::size_t n) { return base64urlEncode(randomBytes(n)); }

}  // namespace quillet::server::codec
