#include "integrations/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <time.h>

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "base/clock.h"

namespace quillet::totp {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The `secret` parameter of an otpauth:// link's query, form-decoded ("+" a space, %XX a byte);
// empty when there is none.
std::string link_secret(std::string_view link) {
  const auto q = link.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = link.substr(q + 1);
  const auto hash = query.find('#');
  if (hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) != "secret") continue;
    std::string out;
    const std::string_view value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '+') {
        out += ' ';
      } else if (value[i] == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
                 hex_value(value[i + 2]) >= 0) {
        out += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
        i += 2;
      } else {
        out += value[i];
      }
    }
    return out;
  }
  return "";
}

}  // namespace

std::string secret_text(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string source(text);
  std::string scheme = source.substr(0, 10);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "otpauth://") source = link_secret(source);
  std::string out;
  for (char c : source) {
    if (is_space(c) || c == '-') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<std::vector<unsigned char>> decode_secret(std::string_view text) {
  const std::string clean = secret_text(text);
  std::vector<unsigned char> out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : clean) {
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
  // Writes the counter big-endian: 59 seconds give counter 1, so the last byte is 1 and the other
  // seven are 0.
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
  // The offset is 0 to 15, so the four bytes read end at index 18 at the latest, inside the
  // 20-byte MAC. Masking with 0x7F keeps the number within 31 bits.
  const unsigned offset = mac[19] & 0x0F;
  const std::uint32_t number = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                               (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                               static_cast<std::uint32_t>(mac[offset + 3]);
  // Padding keeps leading zeros: 5000042 becomes "000042".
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
