#pragma once
// Thin wrappers over OpenSSL for the host's own encryption (item store, session file).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quillet::store {

// Bytes from the system's random source; the error is OpenSSL's text.
std::expected<std::string, std::string> random_bytes(std::size_t n);

// PBKDF2-HMAC-SHA256, 32-byte output.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt,
                          std::uint32_t iterations);

// AES-256-GCM: ciphertext followed by the 16-byte tag.
std::expected<std::string, std::string> aes_gcm_encrypt(std::string_view key,
                                                        std::string_view nonce,
                                                        std::string_view aad,
                                                        std::string_view plain);
// Fails on a wrong key, tampering or input shorter than the tag.
std::expected<std::string, std::string> aes_gcm_decrypt(std::string_view key,
                                                        std::string_view nonce,
                                                        std::string_view aad,
                                                        std::string_view sealed);

// Standard alphabet, padded.
std::string base64_encode(std::string_view bytes);
// Strict RFC 4648 decoding (standard alphabet, padding required, no whitespace); error text on
// failure.
std::expected<std::string, std::string> base64_decode(std::string_view text);

// Overwrites the bytes before the memory is released.
void wipe(std::string& s);

}  // namespace quillet::store
