#pragma once
// The desktop keyring (Secret Service on Linux): small secrets of this application, each
// found by its schema name and one "purpose" attribute. A missing or hung keyring must never
// block the window, so every call waits at most `limit` and is cancelled after that. The
// Linux adapter (platform/linux/secret_keyring.cpp) uses libsecret.
#include <chrono>
#include <string>

namespace quillet::platform {

enum class KeyringStatus {
  Found,     // lookup: `secret` holds the value; store: stored
  Missing,   // lookup answered that nothing is stored
  Failed,    // the keyring answered with an error (`error`)
  TimedOut,  // no answer within the limit; the call was cancelled
};

struct KeyringAnswer {
  KeyringStatus status = KeyringStatus::TimedOut;
  std::string secret;
  std::string error;
};

KeyringAnswer keyring_lookup(const std::string& schema, const std::string& purpose,
                             std::chrono::milliseconds limit);
// Stores `secret` (text) under `label`. Found when stored.
KeyringAnswer keyring_store(const std::string& schema, const std::string& purpose,
                            const std::string& label, const std::string& secret,
                            std::chrono::milliseconds limit);

}  // namespace quillet::platform
