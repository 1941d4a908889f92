#include "store/session_protect.h"

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
  fs::create_directories(path.parent_path(), ec);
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

const SecretSchema* keyring_schema() {
  static const SecretSchema schema = {
      "app.quillet.ClientSessionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

// Runs a keyring call on a worker thread, giving up after a short wait so a missing or hung
// Secret Service never blocks the window; the late call is cancelled.
std::atomic<bool> keyring_hung{false};

std::optional<std::string> keyring_call(bool create) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // After one time-out the keyring is not asked again in this process: every save would wait.
  if (!bus || !bus[0] || keyring_hung.load()) return std::nullopt;
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<std::string> key;
    GCancellable* cancel = g_cancellable_new();
    ~State() { g_object_unref(cancel); }
  };
  auto st = std::make_shared<State>();
  std::thread([st, create] {
    std::optional<std::string> result;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(keyring_schema(), st->cancel, &error, "purpose",
                                               "client-session", nullptr);
    if (error) g_clear_error(&error);
    if (found) {
      auto raw = base64_decode(found);
      if (raw && raw->size() == kKeyBytes) result = *raw;
      secret_password_free(found);
    } else if (create && !g_cancellable_is_cancelled(st->cancel)) {
      if (auto key = random_bytes(kKeyBytes)) {
        std::string text = base64_encode(*key);
        if (secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT,
                                       "Quillet client session key", text.c_str(), st->cancel,
                                       &error, "purpose", "client-session", nullptr))
          result = *key;
        if (error) g_clear_error(&error);
        wipe(text);
        wipe(*key);
      }
    }
    std::lock_guard lock(st->m);
    st->key = std::move(result);
    st->done = true;
    st->cv.notify_all();
  }).detach();
  std::unique_lock lock(st->m);
  if (!st->cv.wait_for(lock, kKeyringTimeout, [&] { return st->done; })) {
    g_cancellable_cancel(st->cancel);
    keyring_hung.store(true);
    return std::nullopt;
  }
  return std::move(st->key);
}

std::string header(char where) { return std::string(kMagic) + where + ":"; }

}  // namespace

std::expected<std::string, std::string> protect_session(std::string_view plain) {
  char where = kKeyring;
  std::optional<std::string> key = keyring_call(true);
  if (!key) {
    where = kKeyFile;
    auto k = key_from_file(true);
    if (!k) return std::unexpected(k.error());
    key = std::move(*k);
  }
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
    key = keyring_call(false);
    if (!key) return std::unexpected(std::string("无法从系统密钥环取得会话密钥"));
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
