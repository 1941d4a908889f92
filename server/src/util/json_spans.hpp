#pragma once
// Checks client JSON before any document is built, and finds the exact source text of the members
// of a JSON object. Crypto objects are stored and returned byte for byte as the client sent them
// (their checksums and fingerprints are computed over that text), so the server must not
// re-serialise them.
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillet::server {

// Deeper than any body a client sends; deep enough documents would otherwise exhaust the stack of
// whatever walks them recursively (copies, dumps, destructors).
inline constexpr int kJsonMaxDepth = 64;

enum class JsonCheck { Ok, Malformed, TooDeep, DuplicateName };

// One streaming pass, without building a document and without recursion: the text is valid
// JSON, no container nests deeper than `maxDepth`, and no object holds a member name twice
// (names compared after their escapes are decoded, so "a" and "\u0061" are the same name).
JsonCheck checkJson(std::string_view text, int maxDepth = kJsonMaxDepth);

// `text` must already have passed `checkJson` with an object at the top level. Returns each
// member's value text under its decoded name.
std::unordered_map<std::string, std::string_view> topLevelMemberSpans(std::string_view text);

}  // namespace quillet::server
