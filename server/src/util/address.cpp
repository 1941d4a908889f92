/*
 * Decides which address a request counts as coming from, given the peer, the X-Forwarded-For text
 * and the configured proxy ranges. Ranges and addresses go through the same parser, which turns
 * mapped IPv6 into IPv4, so both sides of a comparison have the same form.
 */
#include "util/address.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "util/text.hpp"

namespace quillet::server::address {
namespace {

// 4 or 16 bytes; mapped IPv6 addresses become IPv4.
std::optional<std::pair<std::array<std::uint8_t, 16>, int>> parseAddress(std::string_view text) {
  std::string s(text);
  std::array<std::uint8_t, 16> b{};
  if (inet_pton(AF_INET, s.c_str(), b.data()) == 1) return std::pair{b, 4};
  if (inet_pton(AF_INET6, s.c_str(), b.data()) != 1) return std::nullopt;
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b.data(), kMapped, 12) == 0) {
    std::array<std::uint8_t, 16> v4{};
    std::memcpy(v4.data(), b.data() + 12, 4);
    return std::pair{v4, 4};
  }
  return std::pair{b, 16};
}

}  // namespace

std::optional<Range> parseRange(std::string_view text) {
  const auto slash = text.find('/');
  auto addr = parseAddress(text.substr(0, slash));
  if (!addr) return std::nullopt;
  Range r{addr->first, addr->second, addr->second * 8};
  if (slash != std::string_view::npos) {
    const std::string_view bits = text.substr(slash + 1);
    // The three-digit limit also keeps std::stoi from overflowing.
    if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != bits.npos)
      return std::nullopt;
    r.prefix = std::stoi(std::string(bits));
    if (r.prefix > r.length * 8) return std::nullopt;
  }
  return r;
}

bool contains(const Range& range, std::string_view address) {
  auto addr = parseAddress(address);
  if (!addr || addr->second != range.length) return false;
  // Bits count from the top of each byte: with prefix 12 the last one compared is bit 11, mask
  // 0x10 of byte 1. Host bits past the prefix are ignored.
  for (int bit = 0; bit < range.prefix; ++bit) {
    const std::uint8_t mask = std::uint8_t(0x80 >> (bit % 8));
    if ((addr->first[bit / 8] & mask) != (range.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

bool inAny(const std::vector<Range>& ranges, std::string_view address) {
  for (const auto& r : ranges)
    if (contains(r, address)) return true;
  return false;
}

std::string client(std::string_view peer, std::string_view forwardedFor,
                   const std::vector<Range>& trustedProxies) {
  if (trustedProxies.empty() || !inAny(trustedProxies, peer)) return std::string(peer);
  std::string_view rest = forwardedFor;
  while (!rest.empty()) {
    const auto comma = rest.rfind(',');
    std::string entry = text::trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    if (!parseAddress(entry)) return std::string(peer);  // garbage: trust nothing beyond it
    if (!inAny(trustedProxies, entry)) return entry;
  }
  return std::string(peer);
}

}  // namespace quillet::server::address
