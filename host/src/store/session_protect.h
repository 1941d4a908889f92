#pragma once
// At-rest protection of the client session file: AES-256-GCM under a random per-user key kept
// in the Secret Service, or in a 0600 key file under $XDG_CONFIG_HOME/quillet/ when no Secret
// Service is reachable. The protected text starts with a magic that records where its key lives.
#include <expected>
#include <string>
#include <string_view>

namespace quillet::store {

std::expected<std::string, std::string> protect_session(std::string_view plain);
std::expected<std::string, std::string> unprotect_session(std::string_view stored);

}  // namespace quillet::store
