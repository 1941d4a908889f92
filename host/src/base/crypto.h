#pragma once
// Thin wrappers over OpenSSL: the system random source, hashes and MACs, PBKDF2, AES-256-GCM
// and the byte encodings (base64 padded, base64url unpadded, lower-case hex). Byte strings are
// carried in std::string. Errors carry OpenSSL's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::base {

// `n` bytes from the system's random source.
Result<std::string> random_bytes(std::size_t n);
// 2*`n` lower-case hex digits of random bytes; never fails (falls back to std::random_device
// for names that need no secrecy, such as temporary file names).
std::string random_hex(std::size_t n);

std::string sha256(std::string_view bytes);                           // 32 bytes
std::string hmac_sha256(std::string_view key, std::string_view msg);  // 32 bytes
std::string hmac_sha1(std::string_view key, std::string_view msg);    // 20 bytes

// PBKDF2-HMAC-SHA256 with a 32-byte output. Fails (never returns a made-up key) when
// `iterations` is 0 or beyond what OpenSSL accepts, or when OpenSSL fails.
Result<std::string> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                  std::uint32_t iterations);

// AES-256-GCM with a 32-byte key: ciphertext followed by the 16-byte tag.
Result<std::string> aes_gcm_encrypt(std::string_view key, std::string_view nonce,
                                    std::string_view aad, std::string_view plain);
// Fails on a wrong key, tampering or input shorter than the tag.
Result<std::string> aes_gcm_decrypt(std::string_view key, std::string_view nonce,
                                    std::string_view aad, std::string_view sealed);

// Standard alphabet, padded.
std::string base64_encode(std::string_view bytes);
// Strict RFC 4648 decoding: standard alphabet, padding required, no blanks, canonical last
// symbol.
Result<std::string> base64_decode(std::string_view text);
// URL-safe alphabet without padding.
std::string base64url_encode(std::string_view bytes);
// URL-safe alphabet; padding optional; anything else is an error.
Result<std::string> base64url_decode(std::string_view text);

std::string hex_encode(std::string_view bytes);  // lower case
// Either letter case; an odd length or a non-hex digit is an error.
Result<std::string> hex_decode(std::string_view text);

// Equality in time independent of where the inputs differ.
bool constant_time_equal(std::string_view a, std::string_view b);

// Overwrites the bytes before the memory is released, then empties the string.
void wipe(std::string& s);

}  // namespace quillet::base
