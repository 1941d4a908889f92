/*
 * Wraps OpenSSL's random, digest, key derivation and cipher calls so that callers pass and receive
 * plain byte strings. Functions that return a Result take their error from OpenSSL's error queue
 * or from a check made here. The encodings build on one another: base64url translates its alphabet
 * and goes through base64, and base64 decoding encodes its own output again to verify it. Nothing
 * here keeps state of its own between calls.
 */
#include "base/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>

namespace quillet::base {

namespace {
// Takes the oldest entry off the calling thread's OpenSSL error queue; 0 means the queue was
// empty.
Error openssl_error() {
  unsigned long e = ERR_get_error();
  if (e == 0) return Error("unknown OpenSSL error");
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return Error(buf);
}
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
// Only reinterprets the pointer, without a copy, so the result is valid no longer than the viewed
// bytes.
const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
// Tag length in bytes. Encryption appends the tag to the ciphertext and decryption splits it off
// the end.
constexpr std::size_t kTag = 16;

// The digest decides the length of the result: 32 bytes for SHA-256, 20 for SHA-1. The result is
// empty if OpenSSL fails.
std::string hmac(const EVP_MD* md, std::string_view key, std::string_view msg) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()), u8(msg), msg.size(), out, &len))
    return {};
  return std::string(reinterpret_cast<char*>(out), len);
}
}  // namespace

Result<std::string> random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // RAND_bytes takes an int count, so a larger size would not survive the cast.
  if (n > INT_MAX) return std::unexpected(Error("random request too large"));
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return std::unexpected(openssl_error());
  return out;
}

std::string random_hex(std::size_t n) {
  // Each byte becomes two digits, so an `n` of 6 gives 12 characters.
  auto bytes = random_bytes(n);
  if (bytes) return hex_encode(*bytes);
  std::random_device rd;
  std::string raw(n, '\0');
  for (auto& c : raw) c = static_cast<char>(rd());
  return hex_encode(raw);
}

std::string sha256(std::string_view bytes) {
  unsigned char out[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmac_sha256(std::string_view key, std::string_view msg) {
  return hmac(EVP_sha256(), key, msg);
}

std::string hmac_sha1(std::string_view key, std::string_view msg) {
  return hmac(EVP_sha1(), key, msg);
}

Result<std::string> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                  std::uint32_t iterations) {
  if (iterations == 0 || iterations > static_cast<std::uint32_t>(INT_MAX))
    return std::unexpected(Error("invalid PBKDF2 iteration count"));
  std::string key(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), u8(salt),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        32, reinterpret_cast<unsigned char*>(key.data())) != 1) {
    // The buffer may hold part of a derived key, so it is cleared before the error is returned.
    wipe(key);
    return std::unexpected(openssl_error());
  }
  return key;
}

Result<std::string> aes_gcm_encrypt(std::string_view key, std::string_view nonce,
                                    std::string_view aad, std::string_view plain) {
  if (key.size() != 32) return std::unexpected(Error("AES-256 key must be 32 bytes"));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return std::unexpected(openssl_error());
  // GCM ciphertext is as long as the plaintext, so 100 bytes of input need 116 with the tag.
  std::string out(plain.size() + kTag, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, total = 0;
  // The order is fixed: choose the cipher, set the nonce length, then supply key and nonce. The
  // additional data (null output pointer) must go in before the plaintext. The chain stops at the
  // first call that fails.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o, &len, u8(plain), static_cast<int>(plain.size())) != 1)
    return std::unexpected(openssl_error());
  total = len;
  // The tag exists only after the final call, so it is fetched second and written right behind the
  // ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, o + total + len) != 1)
    return std::unexpected(openssl_error());
  out.resize(static_cast<std::size_t>(total + len) + kTag);
  return out;
}

Result<std::string> aes_gcm_decrypt(std::string_view key, std::string_view nonce,
                                    std::string_view aad, std::string_view sealed) {
  if (key.size() != 32) return std::unexpected(Error("AES-256 key must be 32 bytes"));
  // Keeps the subtraction below from wrapping. Exactly 16 bytes is valid: an empty message with
  // its tag.
  if (sealed.size() < kTag) return std::unexpected(Error("ciphertext too short"));
  const std::string_view body = sealed.substr(0, sealed.size() - kTag);
  // A copy, because the control call that sets the tag takes a non-const pointer.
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
  // The final call compares the tag. Until it succeeds the bytes in `out` are unauthenticated, so
  // on failure they are wiped and never reach the caller.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1) {
    wipe(out);
    return std::unexpected(Error("authentication failed"));
  }
  out.resize(static_cast<std::size_t>(total + len));
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
  // appends. Five bytes give 4 * 2 + 1 = 9; the resize below drops the NUL and leaves 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(bytes),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Checks alphabet and padding, decodes, then compares the re-encoded result with the input. "TQ=="
// and "TR==" both carry the byte "M", but only "TQ==" is what the encoder produces, so "TR==" is
// rejected.
Result<std::string> base64_decode(std::string_view text) {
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
    // After the first '=' only further '=' may follow, so "AA=A" fails at offset 3.
    if (pad > 0 || !valid(c))
      return std::unexpected(Error("Invalid symbol " +
                                   std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                                   std::to_string(i) + "."));
  }
  if (text.size() % 4 != 0 || pad > 2) return std::unexpected(Error("Invalid padding"));
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), u8(text),
                          static_cast<int>(text.size()));
  if (n < 0) return std::unexpected(Error("Invalid input"));
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" returns 3, and taking off the 2 pads
  // leaves 1.
  out.resize(static_cast<std::size_t>(n) - pad);
  // Non-canonical trailing bits would decode two texts to the same bytes.
  if (base64_encode(out) != text) return std::unexpected(Error("Invalid last symbol"));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string s = base64_encode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  std::replace(s.begin(), s.end(), '+', '-');
  std::replace(s.begin(), s.end(), '/', '_');
  return s;
}

// Normalises the padding before handing over to the strict decoder, so "TQ" becomes "TQ==". A
// length of one past a multiple of four would need three '=', which base64_decode refuses.
Result<std::string> base64url_decode(std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    // Must be tested before the translation below, after which '+' and '-' could no longer be told
    // apart.
    if (c == '+' || c == '/') return std::unexpected(Error("Invalid symbol for base64url"));
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (s.size() % 4 != 0) s += '=';
  return base64_decode(s);
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so the shift gives 0 to 15; a negative char would index outside the table.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

Result<std::string> hex_decode(std::string_view text) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // An even length guarantees that text[i + 1] exists in the loop.
  if (text.size() % 2 != 0) return std::unexpected(Error("odd number of hex digits"));
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0)
      return std::unexpected(Error("invalid hex digit at offset " + std::to_string(i)));
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both inputs.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::string& s) {
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to
  // be discarded.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace quillet::base
