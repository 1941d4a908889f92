#pragma once
// Client addresses: address ranges (CIDR) and the address a trusted reverse proxy names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::server::address {

struct Range {
  std::array<std::uint8_t, 16> bytes{};
  int length = 0;  // bytes used: 4 (IPv4) or 16 (IPv6)
  int prefix = 0;  // leading bits that must match
};

// "10.0.0.0/8", "fd00::/8" or a single address; nullopt when malformed.
std::optional<Range> parseRange(std::string_view text);
// IPv4-mapped IPv6 addresses (::ffff:10.0.0.1) count as their IPv4 address.
bool contains(const Range& range, std::string_view address);
bool inAny(const std::vector<Range>& ranges, std::string_view address);

// The client's address: the peer's, unless the peer is a trusted proxy; then the right-most entry
// of X-Forwarded-For that is not itself a trusted proxy (entries further left are the client's
// own claims and prove nothing).
std::string client(std::string_view peer, std::string_view forwardedFor,
                   const std::vector<Range>& trustedProxies);

}  // namespace quillet::server::address
