#pragma once
// Finds the exact source text of the members of a JSON object. Crypto objects are stored and
// returned byte for byte as the client sent them (their checksums and fingerprints are computed
// over that text), so the server must not re-serialise them.
#include <string_view>
#include <unordered_map>

namespace quillet::server {

// `text` must already be known to be valid JSON whose top level is an object. Returns each
// member's value text; for duplicate names the last one wins (as the parser does).
std::unordered_map<std::string_view, std::string_view> topLevelMemberSpans(std::string_view text);

}  // namespace quillet::server
