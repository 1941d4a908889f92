#pragma once
// Pairing of the companion extension with this app, and the authenticated channel built on it.
//
// The extension sends its ECDH P-256 public key; the host answers with one of its own. Both
// sides derive the same keys from the shared secret (HKDF-SHA256: one key for the request and
// answer MACs, one for AES-256-GCM) and show the same six-digit code, computed from both public
// keys, so the user can see in the app that the browser asking is the one in front of them.
// Nothing is trusted until the user accepts in the app. Accepted pairings are kept in
// "extension_pairings.json" in the data directory (0600, written atomically).
//
// Bridge threads only read and update the in-memory records; the file is read and written by
// the page's commands on the main thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct evp_pkey_st;

namespace quillet::bridge::pairing {

inline constexpr std::uint64_t kRequestLifetimeMs = 120000;
inline constexpr std::uint64_t kClockSkewMs = 30000;  // timestamps further off are stale
inline constexpr std::size_t kPendingLimit = 4;
inline constexpr std::size_t kPairingLimit = 32;
inline constexpr char kFileName[] = "extension_pairings.json";

struct Keys {
  std::string mac, enc;  // 32 bytes each
};

// A fresh P-256 key pair; `public_key` is the raw uncompressed point (65 bytes).
struct KeyPair {
  std::shared_ptr<evp_pkey_st> key;
  std::string public_key;
};
std::expected<KeyPair, std::string> generate_key();
// ECDH against the peer's raw point; fails on a point that is not on the curve.
std::expected<std::string, std::string> shared_secret(const KeyPair& own,
                                                      std::string_view peer_public_key);
// Both keys from the shared secret and both points (the extension's first).
Keys derive_keys(std::string_view shared_secret, std::string_view ext_public,
                 std::string_view host_public);
std::string pairing_code(std::string_view ext_public, std::string_view host_public);

enum class State { Pending, Accepted, Refused, Unknown };

// A new request from an extension (named as it says). Answers {requestId, publicKey}.
std::expected<nlohmann::json, std::string> begin(std::string_view name,
                                                 std::string_view public_key_base64,
                                                 std::uint64_t now);

// Keys for a pairing or a request id, and what became of it.
struct Lookup {
  State state = State::Unknown;
  Keys keys;
};
Lookup lookup(std::string_view id, std::uint64_t now);
// False when this nonce was used before with this pairing within the timestamp window.
bool fresh_nonce(std::string_view id, std::string_view nonce, std::uint64_t now);
void touch(std::string_view id, std::uint64_t now);

// For the page (main thread).
nlohmann::json pending_requests(std::uint64_t now);  // [{id, name, code, createdMs}]
// Accepts or refuses a pending request; an accepted one is saved. The error is the file's.
std::expected<bool, std::string> answer(std::string_view id, bool accept, std::uint64_t now);
nlohmann::json list();  // [{id, name, createdMs, lastContactMs}], newest contact first
std::expected<bool, std::string> remove(std::string_view id);
// Reads the file once (later calls do nothing); a missing or unreadable file is no pairing.
void ensure_loaded(const std::filesystem::path& file);
bool loaded();
// Writes the last-contact times when they moved (called from the page's list).
std::expected<void, std::string> save_if_changed();

void reset_for_testing();

}  // namespace quillet::bridge::pairing
