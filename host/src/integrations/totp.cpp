#include "integrations/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <time.h>

#include <array>

#include <fmt/format.h>

#include "base/clock.h"

namespace quillet::totp {

std::optional<std::vector<unsigned char>> decode_secret(std::string_view text) {
  std::vector<unsigned char> out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char raw : text) {
    switch (raw) {
      case '\t':
      case '\n':
      case '\r':
      case ' ':
      case '-':
      case '=':
        continue;
      default:
        break;
    }
    char c = raw;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= '2' && c <= '7')
      value = c - '2' + 26;
    else
      return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
    }
    buffer &= (1u << bits) - 1;  // keep only the bits not yet emitted
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> code_at(std::string_view secret, std::uint64_t unix_seconds) {
  auto key = decode_secret(secret);
  if (!key) return std::nullopt;
  std::uint64_t counter = unix_seconds / 30;
  std::array<unsigned char, 8> message{};
  for (int i = 7; i >= 0; --i) {
    message[static_cast<size_t>(i)] = static_cast<unsigned char>(counter & 0xFF);
    counter >>= 8;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_len = 0;
  if (!HMAC(EVP_sha1(), key->data(), static_cast<int>(key->size()), message.data(), message.size(),
            mac.data(), &mac_len) ||
      mac_len != 20)
    return std::nullopt;
  const unsigned offset = mac[19] & 0x0F;
  const std::uint32_t number = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                               (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                               static_cast<std::uint32_t>(mac[offset + 3]);
  return fmt::format("{:06}", number % 1000000);
}

namespace {

// Whole seconds since the epoch, read as 64-bit seconds: the standard library's clock counts
// nanoseconds in 64 bits and wraps in the year 2262, long before the codes run out. A test
// clock installed for the process is read instead of the system's.
std::optional<std::uint64_t> unix_seconds_now() {
  const base::Clock& clock = base::process_clock();
  if (&clock != &base::system_clock()) return clock.now_seconds();
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ts.tv_sec);
}

}  // namespace

std::optional<std::string> code_now(std::string_view secret) {
  auto seconds = unix_seconds_now();
  if (!seconds) return std::nullopt;
  return code_at(secret, *seconds);
}

}  // namespace quillet::totp
