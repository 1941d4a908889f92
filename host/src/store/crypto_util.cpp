/*
 * Wraps OpenSSL for random bytes, key derivation, AES-256-GCM and strict base64, with binary data
 * carried in std::string. A key from pbkdf2_sha256 has the length the cipher functions need, and
 * aes_gcm_encrypt's output is the input layout aes_gcm_decrypt expects. The functions share no
 * state of their own, but error texts come from OpenSSL's per-thread error queue.
 */
#include "store/crypto_util.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quillet::store {

namespace {
std::string openssl_error() {
  // Takes the oldest queued error off the queue; any later ones stay there.
  unsigned long e = ERR_get_error();
  if (e == 0) return "unknown OpenSSL error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
// GCM tag length in bytes; encryption appends this many and decryption splits the same number off
// the end.
constexpr std::size_t kTag = 16;
}  // namespace

std::expected<std::string, std::string> random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return std::unexpected(openssl_error());
  return out;
}

// Derives 32 bytes, the AES-256 key size. The same password, salt and iteration count must be
// supplied again to get the same key, so changing any of them makes earlier data unreadable.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt,
                          std::uint32_t iterations) {
  std::string key(32, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), u8(salt),
                    static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(), 32,
                    reinterpret_cast<unsigned char*>(key.data()));
  return key;
}

// Returns ciphertext followed by the tag; the nonce and `aad` are not included, so the caller must
// keep both for decryption. The key must hold 32 bytes, as only its pointer reaches OpenSSL, and a
// nonce must never repeat under one key, or GCM loses its protection.
std::expected<std::string, std::string> aes_gcm_encrypt(std::string_view key,
                                                        std::string_view nonce,
                                                        std::string_view aad,
                                                        std::string_view plain) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return std::unexpected(openssl_error());
  std::string out(plain.size() + kTag, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, total = 0;
  // The order matters: choose the cipher, set the nonce length, then load key and nonce, because
  // the length decides how the nonce is read. The associated data goes in with a null output
  // before the plaintext, so it is authenticated but not encrypted.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o, &len, u8(plain), static_cast<int>(plain.size())) != 1)
    return std::unexpected(openssl_error());
  // The associated-data call also wrote `len`; by now it holds the plaintext call's count.
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, o + total + len) != 1)
    return std::unexpected(openssl_error());
  // GCM adds no padding, so 5 bytes of plaintext give 5 + 16 = 21 bytes.
  out.resize(static_cast<std::size_t>(total + len) + kTag);
  return out;
}

// Needs the key, nonce and `aad` used for encryption; a difference in any of them, or in the
// sealed bytes, ends in the same "authentication failed".
std::expected<std::string, std::string> aes_gcm_decrypt(std::string_view key,
                                                        std::string_view nonce,
                                                        std::string_view aad,
                                                        std::string_view sealed) {
  // Exactly 16 bytes is allowed: that is an empty plaintext with its tag.
  if (sealed.size() < kTag) return std::unexpected(std::string("ciphertext too short"));
  const std::string_view body = sealed.substr(0, sealed.size() - kTag);
  std::string tag(sealed.substr(sealed.size() - kTag));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return std::unexpected(openssl_error());
  std::string out(body.size() + 16, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, total = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, u8(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), o, &len, u8(body), static_cast<int>(body.size())) != 1)
    return std::unexpected(openssl_error());
  total = len;
  // The tag must be set before the final call, which compares it. Until that succeeds the bytes in
  // `out` are unverified, so they are wiped rather than returned.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1) {
    wipe(out);
    return std::unexpected(std::string("authentication failed"));
  }
  out.resize(static_cast<std::size_t>(total + len));
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes. Five bytes reserve 4 * 2 + 1 = 9, and the resize to `n` leaves 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(bytes),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Accepts only the exact text base64_encode would produce. "QUI=" decodes to "AB"; "QUJ=" would
// give the same bytes but encodes back to "QUI=", so it is refused.
std::expected<std::string, std::string> base64_decode(std::string_view text) {
  auto valid = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  };
  // EVP_DecodeBlock is lenient (blanks, missing padding); check the strict form first.
  std::size_t pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      ++pad;
      continue;
    }
    // Once a '=' has been seen only more '=' may follow, so padding in the middle is reported as
    // an invalid symbol with its byte value and offset.
    if (pad > 0 || !valid(c))
      return std::unexpected("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                             ", offset " + std::to_string(i) + ".");
  }
  // The count catches a text such as "A===", which has a valid length but three pads.
  if (text.size() % 4 != 0 || pad > 2) return std::unexpected(std::string("Invalid padding"));
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(text),
                          static_cast<int>(text.size()));
  if (n < 0) return std::unexpected(std::string("Invalid input"));
  // EVP_DecodeBlock counts padding as decoded zero bytes: "QUI=" returns 3, and taking off one pad
  // leaves 2.
  out.resize(static_cast<std::size_t>(n) - pad);
  // Non-canonical trailing bits would decode two texts to the same bytes.
  if (base64_encode(out) != text) return std::unexpected(std::string("Invalid last symbol"));
  return out;
}

// clear() alone would leave the old bytes in the buffer, and an ordinary fill could be optimised
// away; OPENSSL_cleanse is not. The string is empty afterwards and can be reused.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace quillet::store
