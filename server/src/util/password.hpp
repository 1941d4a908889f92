#pragma once
// Account password hashing: Argon2id, parameters carried in the PHC string so they can change
// without invalidating stored hashes.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::server::password {

struct Params {
  std::uint32_t timeCost = 2;
  std::uint32_t memoryKiB = 19456;
  std::uint32_t lanes = 1;
};

std::string hash(std::string_view password, const Params& params);
bool verify(std::string_view encoded, std::string_view password);
// A valid hash of a random password: verifying against it costs as much as a real account,
// so an unknown account name cannot be told apart by timing.
const std::string& decoyHash(const Params& params);

}  // namespace quillet::server::password
