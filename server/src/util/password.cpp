/*
 * Hashes passwords into self-describing Argon2id strings and checks passwords against them. Each
 * hash draws a fresh 16-byte salt, so equal passwords give different strings.
 */
#include "util/password.hpp"

#include <argon2.h>

#include <mutex>
#include <stdexcept>

#include "util/codec.hpp"

namespace quillet::server::password {

std::string hash(std::string_view password, const Params& p) {
  const std::string salt = codec::randomBytes(16);
  const std::size_t len = argon2_encodedlen(p.timeCost, p.memoryKiB, p.lanes,
                                            std::uint32_t(salt.size()), 32, Argon2_id);
  std::string out(len, '\0');
  int rc = argon2id_hash_encoded(p.timeCost, p.memoryKiB, p.lanes, password.data(), password.size(),
                                 salt.data(), salt.size(), 32, out.data(), out.size());
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
  // The encoded length includes the terminating NUL, which must not stay in the stored string.
  out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
  return out;
}

bool verify(std::string_view encoded, std::string_view password) {
  // The library expects a NUL-terminated string, which a string_view does not promise.
  std::string enc(encoded);
  return argon2id_verify(enc.c_str(), password.data(), password.size()) == ARGON2_OK;
}

const std::string& decoyHash(const Params& params) {
  static std::once_flag once;
  static std::string decoy;
  // The first caller's params fix the decoy for the whole process; later params are ignored.
  std::call_once(once, [&] { decoy = hash(codec::randomToken(24), params); });
  return decoy;
}

}  // namespace quillet::server::password
