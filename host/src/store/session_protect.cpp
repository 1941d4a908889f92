#include "store/session_protect.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "platform/keyring.h"
#include "store/crypto_util.h"
#include "store/fs_util.h"

namespace quillet::store {

namespace {

namespace fs = std::filesystem;

// "QLSESS1" + where the key lives + ":" + base64(nonce | ciphertext | tag). The header is the
// associated data, so a file cannot be relabelled to another key source.
constexpr std::string_view kMagic = "QLSESS1";
constexpr char kKeyFile = 'F';
constexpr char kKeyring = 'S';
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr auto kKeyringTimeout = std::chrono::milliseconds(1500);

fs::path key_file_path() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (x && x[0] == '/')
    base = x;
  else if (const char* h = std::getenv("HOME"); h && h[0])
    base = fs::path(h) / ".config";
  else
    base = ".config";
  return base / "quillet" / "session.key";
}

std::expected<std::string, std::string> key_from_file(bool create) {
  const fs::path path = key_file_path();
  auto existing = read_file(path);
  if (existing && existing->size() == kKeyBytes) return existing;
  if (existing) return std::unexpected(std::string("会话密钥文件已损坏"));
  if (!create) return std::unexpected(existing.error());
  std::error_code ec;
  create_private_dirs(path.parent_path(), ec);
  fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  auto key = random_bytes(kKeyBytes);
  if (!key) return key;
  std::string err;
  // Exclusive creation: when two processes race, both end up with the winner's key.
  if (create_file_exclusive(path, *key, err, 0600) == CreateResult::Failed)
    return std::unexpected(err);
  wipe(*key);
  auto stored = read_file(path);
  if (!stored || stored->size() != kKeyBytes)
    return std::unexpected(std::string("会话密钥文件已损坏"));
  return stored;
}

// Keyring calls wait a short while so a missing or hung Secret Service never blocks the
// window (the late call is cancelled). After a time-out the keyring is left alone for a
// while, then asked again: a service that was busy or still starting comes back into use.
enum class Keyring { Found, Missing, Failed, Unavailable };
struct KeyringAnswer {
  Keyring outcome = Keyring::Unavailable;
  std::string key;    // Found
  std::string error;  // Failed
};

constexpr std::uint64_t kFirstBackoffMs = 30'000;
constexpr std::uint64_t kMaxBackoffMs = 600'000;
std::mutex backoff_mutex;
std::uint64_t retry_after_ms = 0;  // guarded by backoff_mutex
std::uint64_t backoff_ms = 0;      // guarded by backoff_mutex

bool keyring_resting() {
  std::lock_guard lock(backoff_mutex);
  return retry_after_ms != 0 && base::process_clock().now_ms() < retry_after_ms;
}

void keyring_timed_out() {
  std::lock_guard lock(backoff_mutex);
  backoff_ms = backoff_ms == 0 ? kFirstBackoffMs : std::min(backoff_ms * 2, kMaxBackoffMs);
  retry_after_ms = base::process_clock().now_ms() + backoff_ms;
}

void keyring_answered() {
  std::lock_guard lock(backoff_mutex);
  backoff_ms = 0;
  retry_after_ms = 0;
}

constexpr const char* kKeyringSchema = "app.quillet.ClientSessionKey";
constexpr const char* kKeyringPurpose = "client-session";

// Keeps the back-off in step with what the keyring did.
void note_keyring(const platform::KeyringAnswer& answer) {
  if (answer.status == platform::KeyringStatus::TimedOut)
    keyring_timed_out();
  else
    keyring_answered();
}

bool keyring_reachable() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && bus[0] && !keyring_resting();
}

// Looks the key up. Only a lookup that succeeded and found nothing is Missing; an error, a
// stored value that is not a key, or a time-out never counts as "no key yet".
KeyringAnswer keyring_lookup() {
  if (!keyring_reachable()) return {};
  platform::KeyringAnswer found =
      platform::keyring_lookup(kKeyringSchema, kKeyringPurpose, kKeyringTimeout);
  note_keyring(found);
  KeyringAnswer a;
  switch (found.status) {
    case platform::KeyringStatus::TimedOut:
      return {};
    case platform::KeyringStatus::Failed:
      a.outcome = Keyring::Failed;
      a.error = std::move(found.error);
      return a;
    case platform::KeyringStatus::Missing:
      a.outcome = Keyring::Missing;
      return a;
    case platform::KeyringStatus::Found:
      break;
  }
  auto raw = base64_decode(found.secret);
  wipe(found.secret);
  if (raw && raw->size() == kKeyBytes) {
    a.outcome = Keyring::Found;
    a.key = std::move(*raw);
  } else {
    a.outcome = Keyring::Failed;
    a.error = "stored session key is malformed";
  }
  return a;
}

// Stores a first key; false when the keyring refused or did not answer in time.
bool keyring_store(const std::string& key) {
  if (!keyring_reachable()) return false;
  std::string text = base64_encode(key);
  platform::KeyringAnswer stored = platform::keyring_store(
      kKeyringSchema, kKeyringPurpose, "Quillet client session key", text, kKeyringTimeout);
  wipe(text);
  note_keyring(stored);
  return stored.status == platform::KeyringStatus::Found;
}

// The key for a new seal and where it lives: the keyring's key, a first keyring key when the
// keyring answered that it has none, else the key file.
std::expected<std::pair<std::string, char>, std::string> sealing_key() {
  KeyringAnswer found = keyring_lookup();
  if (found.outcome == Keyring::Found) return std::pair{std::move(found.key), kKeyring};
  if (found.outcome == Keyring::Missing) {
    auto fresh = random_bytes(kKeyBytes);
    if (!fresh) return std::unexpected(std::string(fresh.error()));
    if (keyring_store(*fresh)) return std::pair{std::move(*fresh), kKeyring};
    wipe(*fresh);
  }
  auto k = key_from_file(true);
  if (!k) return std::unexpected(k.error());
  return std::pair{std::move(*k), kKeyFile};
}

std::string header(char where) { return std::string(kMagic) + where + ":"; }

}  // namespace

std::expected<std::string, std::string> protect_session(std::string_view plain) {
  auto sealing = sealing_key();
  if (!sealing) return std::unexpected(sealing.error());
  std::optional<std::string> key = std::move(sealing->first);
  const char where = sealing->second;
  auto nonce = random_bytes(kNonceBytes);
  if (!nonce) {
    wipe(*key);
    return std::unexpected(nonce.error());
  }
  const std::string head = header(where);
  auto sealed = aes_gcm_encrypt(*key, *nonce, head, plain);
  wipe(*key);
  if (!sealed) return std::unexpected(sealed.error());
  return head + base64_encode(*nonce + *sealed);
}

std::expected<std::string, std::string> unprotect_session(std::string_view stored) {
  std::string text = trim(stored);
  if (text.size() < kMagic.size() + 2 || text.compare(0, kMagic.size(), kMagic) != 0 ||
      text[kMagic.size() + 1] != ':')
    return std::unexpected(std::string("无法识别的会话文件格式"));
  const char where = text[kMagic.size()];
  std::optional<std::string> key;
  if (where == kKeyFile) {
    auto k = key_from_file(false);
    if (!k) return std::unexpected(k.error());
    key = std::move(*k);
  } else if (where == kKeyring) {
    KeyringAnswer found = keyring_lookup();
    if (found.outcome != Keyring::Found)
      return std::unexpected(std::string("无法从系统密钥环取得会话密钥"));
    key = std::move(found.key);
  } else {
    return std::unexpected(std::string("无法识别的会话文件格式"));
  }
  auto raw = base64_decode(std::string_view(text).substr(kMagic.size() + 2));
  if (!raw || raw->size() < kNonceBytes) {
    wipe(*key);
    return std::unexpected(std::string("会话文件已损坏"));
  }
  auto plain =
      aes_gcm_decrypt(*key, raw->substr(0, kNonceBytes), header(where), raw->substr(kNonceBytes));
  wipe(*key);
  if (!plain) return std::unexpected(std::string("会话文件无法用当前用户的密钥解开"));
  if (!is_utf8(*plain)) return std::unexpected(std::string("会话内容不是有效 UTF-8 文本"));
  return plain;
}

}  // namespace quillet::store
