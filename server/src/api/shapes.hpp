#pragma once
// Shape checks for the crypto objects the server keeps. The server cannot decrypt them, but it
// refuses what no client could have produced, so a stored object is always one a client can read.
#include <optional>
#include <string>

#include "api/router.hpp"

namespace quillet::server::api::shapes {

std::optional<std::string> cipherEnvelope(
    const json& v);  // password envelope (backup, private key)
std::optional<std::string> shareEnvelope(const json& v);
std::optional<std::string> publicJwk(const json& v);
std::optional<std::string> wrappedKey(const json& v);
std::optional<std::string> wrappedKeyMap(const json& v);  // username -> wrapped key
std::optional<std::string> sealed(const json& v);         // shared-vault blob, emergency snapshot

}  // namespace quillet::server::api::shapes
