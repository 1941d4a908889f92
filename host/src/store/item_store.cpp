// The host's own credential store ("vault.json"): items encrypted with AES-256-GCM under a
// PBKDF2 key, the open store held in one slot behind a mutex.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "commands/handlers.h"
#include "store/crypto_util.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;
using ojson = nlohmann::ordered_json;

namespace {

// Associated data of every seal: binds the ciphertext to this store format.
constexpr std::string_view kLabel = "QuilletHostStore1";
// Stops the build when the label's length changes. Decryption checks the label, so stores sealed
// under another one would no longer open.
static_assert(kLabel.size() == 17);
// Rounds for new stores; unlocking a store with fewer re-keys it to this number.
constexpr std::uint32_t kIterations = 600000;
// Stands in for a round count of 0 in the file.
constexpr std::uint32_t kLegacyIterations = 100000;
// A file may name its own round count (older clients used fewer); anything outside this range
// is damage or tampering, never a store we wrote.
constexpr std::uint32_t kMinIterations = 100000;
// Caps the time that a damaged round count can make key derivation take.
constexpr std::uint32_t kMaxIterations = 5000000;
constexpr std::size_t kMaxBackups = 20;

// One credential as held in memory. The times that the commands set are seconds since the Unix
// epoch.
struct Item {
  std::string id, title, kind, username, password, url, notes, totp;
  std::vector<std::string> tags;
  std::int64_t created = 0, updated = 0, last_used = 0;
  std::uint32_t use_count = 0;
};

// The text fields, in the order a stored item lists them (before tags and the counters).
constexpr std::pair<const char*, std::string Item::*> kTextFields[] = {
    {"id", &Item::id},
    {"title", &Item::title},
    {"kind", &Item::kind},
    {"username", &Item::username},
    {"password", &Item::password},
    {"url", &Item::url},
    {"notes", &Item::notes},
    {"totp", &Item::totp}};

// ordered_json keeps insertion order, so the file lists the fields in the order of kTextFields,
// then the tags and counters.
ojson to_json(const Item& it) {
  ojson o = ojson::object();
  for (const auto& [name, field] : kTextFields) o[name] = it.*field;
  o["tags"] = it.tags;
  o["created"] = it.created;
  o["updated"] = it.updated;
  o["last_used"] = it.last_used;
  o["use_count"] = it.use_count;
  return o;
}

// Missing fields take their empty defaults; a field of the wrong type rejects the item.
template <class J>
std::optional<Item> item_from_json(const J& o) {
  if (!o.is_object()) return std::nullopt;
  Item it;
  auto text = [&](const char* k, std::string& out) {
    auto f = o.find(k);
    if (f == o.end() || f->is_null()) return true;
    if (!f->is_string()) return false;
    out = f->template get<std::string>();
    return true;
  };
  auto integer = [&](const char* k, auto& out, bool is_unsigned) {
    auto f = o.find(k);
    if (f == o.end() || f->is_null()) return true;
    if (!f->is_number_integer()) return false;
    // JSON keeps a non-negative integer as unsigned 64-bit: a signed field must not take one
    // past INT64_MAX (it would wrap to a negative time), an unsigned one no negative number.
    if (f->is_number_unsigned()) {
      const std::uint64_t v = f->template get<std::uint64_t>();
      if (is_unsigned ? v > 0xFFFFFFFFull
                      : v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    } else if (is_unsigned && f->template get<std::int64_t>() < 0) {
      return false;
    }
    out = f->template get<std::remove_reference_t<decltype(out)>>();
    return true;
  };
  for (const auto& [name, field] : kTextFields)
    if (!text(name, it.*field)) return std::nullopt;
  if (auto f = o.find("tags"); f != o.end() && !f->is_null()) {
    if (!f->is_array()) return std::nullopt;
    for (const auto& t : *f) {
      if (!t.is_string()) return std::nullopt;
      it.tags.push_back(t.template get<std::string>());
    }
  }
  if (!integer("created", it.created, false) || !integer("updated", it.updated, false) ||
      !integer("last_used", it.last_used, false) || !integer("use_count", it.use_count, true))
    return std::nullopt;
  return it;
}

// A decrypted store together with what is needed to seal it again. Salt and iterations must always
// be the ones the key was derived with, because save writes them to the file and the next unlock
// derives the key from them. Copying is disabled so that the key is not duplicated by accident;
// moving hands it on.
struct OpenStore {
  std::string salt;
  std::string key;
  std::uint32_t iterations = kIterations;
  std::vector<Item> items;
  OpenStore() = default;
  OpenStore(const OpenStore&) = delete;
  OpenStore& operator=(const OpenStore&) = delete;
  OpenStore(OpenStore&& o) noexcept
      : salt(std::move(o.salt)),
        key(std::move(o.key)),
        iterations(o.iterations),
        items(std::move(o.items)) {
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    o.key.clear();
  }
  OpenStore& operator=(OpenStore&& o) noexcept {
    // Must come before the assignment below, which would drop the old key's bytes without wiping
    // them.
    wipe(key);
    salt = std::move(o.salt);
    key = std::move(o.key);
    o.key.clear();
    iterations = o.iterations;
    items = std::move(o.items);
    return *this;
  }
  ~OpenStore() { wipe(key); }
};

// Each command that uses the slot holds this until it returns, so a change and its save cannot
// interleave with those of another command.
std::mutex slot_mutex;
std::optional<OpenStore> slot;  // guarded by slot_mutex

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

fs::path store_file() { return data_dir() / "vault.json"; }

// Converts by way of text because items are built as ordered_json while command results use json.
// The result carries whole items, passwords included.
json item_array(const OpenStore& s) {
  json arr = json::array();
  for (const auto& it : s.items) arr.push_back(json::parse(to_json(it).dump()));
  return arr;
}

// Seals all items and replaces the store file as a whole. It takes no lock itself; the commands
// call it with slot_mutex held.
std::expected<void, std::string> save(const OpenStore& s) {
  ojson data = ojson::object();
  data["items"] = ojson::array();
  for (const auto& it : s.items) data["items"].push_back(to_json(it));
  // Invalid UTF-8 in a field is written as the replacement character; the default handler would
  // throw instead.
  std::string plain = data.dump(-1, ' ', false, ojson::error_handler_t::replace);
  // The key stays the same from save to save, and AES-GCM must not see the same nonce twice under
  // one key, so each save draws a new one.
  auto nonce = random_bytes(12);
  if (!nonce) {
    wipe(plain);
    return std::unexpected(fmt::format("随机数生成失败：{}", nonce.error()));
  }
  auto sealed = aes_gcm_encrypt(s.key, *nonce, kLabel, plain);
  wipe(plain);
  if (!sealed) return std::unexpected(fmt::format("写入临时文件失败：{}", sealed.error()));
  ojson blob = ojson::object();
  blob["schema"] = "1.0.0";
  blob["version"] = 1;
  blob["salt"] = base64_encode(s.salt);
  blob["iv"] = base64_encode(*nonce);
  blob["ciphertext"] = base64_encode(*sealed);
  blob["iterations"] = s.iterations;
  blob["saved_at"] = now_seconds();
  const fs::path file = store_file();
  // "vault.json" becomes "vault.json.tmp" in the same folder, which keeps the rename within one
  // file system.
  const fs::path tmp = fs::path(file).replace_extension("json.tmp");
  // The old file stays in place until the temporary one is completely written; a failure here
  // leaves the store as it was.
  if (auto w = write_synced(tmp, blob.dump(2)); !w)
    return std::unexpected(fmt::format("写入临时文件失败：{}", w.error()));
  if (auto r = rename_synced(tmp, file); !r)
    return std::unexpected(fmt::format("替换文件失败：{}", r.error()));
  return {};
}

void prune_backups(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  // Backup names carry the time in seconds, and times with equally many digits sort by age, so the
  // oldest come first.
  std::sort(files.begin(), files.end());
  // With 23 files, i runs over 0 to 2 and the newest 20 remain. With 20 or fewer nothing is
  // removed.
  for (size_t i = 0; files.size() - i > kMaxBackups; ++i) fs::remove(files[i], ec);
}

// Re-keys a store opened with fewer rounds; the old file is kept as a backup first.
void strengthen(OpenStore& s, std::string_view password) {
  // Salt and key are both obtained before the store is touched, so a failure of either leaves key,
  // salt and rounds matching each other.
  auto salt = random_bytes(16);
  if (!salt) return;
  auto key = pbkdf2_sha256(password, *salt, kIterations);
  if (!key) return;  // keep the old key and rounds; the store stays readable as it is
  wipe(s.key);
  s.key = std::move(*key);
  s.salt = *salt;
  s.iterations = kIterations;
  const fs::path file = store_file();
  // The backup has to be made before save replaces the file that is still sealed with the old key.
  if (is_file(file)) {
    const fs::path backups = data_dir() / "backups";
    std::error_code ec;
    // Through the atomic writer, not a copy: the copy is private (0600) and a link in place of
    // the backup's name is replaced, never written through.
    if (create_private_dirs(backups, ec))
      if (auto bytes = read_file(file))
        (void)write_file_atomic(backups / fmt::format("vault_{}.json", now_seconds()), *bytes);
    prune_backups(backups);
  }
  (void)save(s);
}

// The reply to an item that item_from_json rejects; an id that is not in the store gets a
// different message.
CommandResult unknown_item_error() {
  return std::unexpected(argument_error("vault_upsert_item", "item", false));
}

}  // namespace

CommandResult cmd_vault_exists(const Args&) { return is_file(store_file()); }

// Derives a key from a fresh salt, saves an empty store and leaves it open.
CommandResult cmd_vault_create(const Args& args) {
  std::string password = args.req_text("password");
  if (utf8_length(password) < 8) return std::unexpected(std::string("主口令至少 8 个字符"));
  std::lock_guard lock(slot_mutex);
  auto salt = random_bytes(16);
  if (!salt) return std::unexpected(fmt::format("随机数生成失败：{}", salt.error()));
  OpenStore s;
  s.salt = *salt;
  auto key = pbkdf2_sha256(password, s.salt, kIterations);
  wipe(password);
  if (!key) return std::unexpected(fmt::format("写入临时文件失败：{}", key.error()));
  s.key = std::move(*key);
  // The slot is set only after the save worked, so a store that could not be written never appears
  // as open.
  if (auto r = save(s); !r) return std::unexpected(r.error());
  json out = item_array(s);
  slot = std::move(s);
  return out;
}

// Checks the file's shape, derives the key, decrypts, and then parses the items into a local
// store. The slot is replaced at the very end, so a failed attempt leaves a store that is already
// open untouched.
CommandResult cmd_vault_unlock(const Args& args) {
  std::string password = args.req_text("password");
  std::lock_guard lock(slot_mutex);
  auto text = read_text_file(store_file());
  if (!text) return std::unexpected(std::string("尚未创建保险箱"));
  // With exceptions turned off, broken JSON yields a discarded value, which the is_object test
  // below catches.
  auto blob = nlohmann::json::parse(*text, nullptr, false);
  auto str = [&](const char* k) { return blob.contains(k) && blob[k].is_string(); };
  auto uint = [&](const char* k) { return blob.contains(k) && blob[k].is_number_unsigned(); };
  // is_object has to come first: the lookups after it rely on an object. The 32-bit limits keep
  // the narrowing reads further down from cutting a large number to a small one.
  if (!blob.is_object() || !str("schema") || !uint("version") || !str("salt") || !str("iv") ||
      !str("ciphertext") || !uint("iterations") || !blob.contains("saved_at") ||
      !blob["saved_at"].is_number_integer() ||
      blob["version"].get<std::uint64_t>() > 0xFFFFFFFFull ||
      blob["iterations"].get<std::uint64_t>() > 0xFFFFFFFFull)
    return std::unexpected(std::string("保险箱文件已损坏"));
  if (blob["version"].get<std::uint32_t>() >= 2)
    return std::unexpected(std::string("保险箱由更高版本的客户端创建，请升级后再打开"));
  auto salt = base64_decode(blob["salt"].get<std::string>());
  if (!salt) return std::unexpected(std::string("盐值解析失败"));
  auto iv = base64_decode(blob["iv"].get<std::string>());
  if (!iv) return std::unexpected(std::string("IV 解析失败"));
  auto sealed = base64_decode(blob["ciphertext"].get<std::string>());
  if (!sealed) return std::unexpected(std::string("密文解析失败"));
  // save writes 12-byte nonces, so any other length means damage.
  if (iv->size() != 12) return std::unexpected(std::string("IV 长度异常"));
  std::uint32_t iterations = blob["iterations"].get<std::uint32_t>();
  if (iterations == 0) iterations = kLegacyIterations;
  // Checked before the derivation, so an absurd count costs no time. After the substitution above,
  // 0 passes as 100000, while 99999 is refused.
  if (iterations < kMinIterations || iterations > kMaxIterations) {
    wipe(password);
    return std::unexpected(std::string("保险箱文件已损坏"));
  }

  OpenStore s;
  s.salt = *salt;
  s.iterations = iterations;
  auto key = pbkdf2_sha256(password, s.salt, iterations);
  if (!key) {
    wipe(password);
    return std::unexpected(std::string("解密失败：主口令错误或密文已被篡改"));
  }
  s.key = std::move(*key);
  // Decryption also authenticates. A wrong password and altered data fail in the same way, which
  // is why one message covers both.
  auto plain = aes_gcm_decrypt(s.key, *iv, kLabel, *sealed);
  if (!plain) {
    wipe(password);
    return std::unexpected(std::string("解密失败：主口令错误或密文已被篡改"));
  }
  auto data = nlohmann::json::parse(*plain, nullptr, false);
  wipe(*plain);
  if (!data.is_object() || !data.contains("items") || !data["items"].is_array()) {
    wipe(password);
    return std::unexpected(std::string("解密成功但内容格式异常"));
  }
  // A single unreadable item fails the whole unlock. Skipping it would let the next save write the
  // store without it.
  for (const auto& raw : data["items"]) {
    auto it = item_from_json(raw);
    if (!it) {
      wipe(password);
      return std::unexpected(std::string("解密成功但内容格式异常"));
    }
    s.items.push_back(std::move(*it));
  }
  // Needs the password, so the wipe comes after it. A count from 600000 up to the maximum is kept
  // as it is.
  if (s.iterations < kIterations) strengthen(s, password);
  wipe(password);
  json out = item_array(s);
  slot = std::move(s);
  return out;
}

// An item with an id replaces the stored one; an item without an id is added under a new one.
// Either way the whole store is saved and the full list returned.
CommandResult cmd_vault_upsert_item(const Args& args) {
  auto given = item_from_json(*args.object("item"));
  if (!given) return unknown_item_error();
  std::lock_guard lock(slot_mutex);
  if (!slot) return std::unexpected(std::string("保险库未解锁"));
  const std::int64_t now = now_seconds();
  Item item = std::move(*given);
  if (!item.id.empty()) {
    auto found = std::find_if(slot->items.begin(), slot->items.end(),
                              [&](const Item& i) { return i.id == item.id; });
    if (found == slot->items.end()) return std::unexpected(std::string("凭据不存在，可能已被删除"));
    // Creation time and usage counters come from the stored item; whatever the caller sent for
    // them is ignored on an update.
    item.created = found->created;
    item.last_used = found->last_used;
    item.use_count = found->use_count;
    item.updated = now;
    *found = std::move(item);
  } else {
    // Six random bytes give twelve hex digits, so an id has 15 characters with its prefix. The
    // byte 0xAF, for instance, adds "af".
    auto raw = random_bytes(6);
    if (!raw) return std::unexpected(fmt::format("随机数生成失败：{}", raw.error()));
    static const char* hex = "0123456789abcdef";
    item.id = "ql_";
    for (unsigned char c : *raw) {
      item.id += hex[c >> 4];
      item.id += hex[c & 15];
    }
    item.created = now;
    item.updated = now;
    slot->items.push_back(std::move(item));
  }
  if (auto r = save(*slot); !r) return std::unexpected(r.error());
  return item_array(*slot);
}

CommandResult cmd_vault_delete_item(const Args& args) {
  const std::string id = args.req_text("id");
  std::lock_guard lock(slot_mutex);
  if (!slot) return std::unexpected(std::string("保险库未解锁"));
  // erase_if leaves the list alone when no id matches; comparing sizes reveals that and avoids a
  // needless save.
  const size_t before = slot->items.size();
  std::erase_if(slot->items, [&](const Item& i) { return i.id == id; });
  if (slot->items.size() == before) return std::unexpected(std::string("凭据不存在"));
  if (auto r = save(*slot); !r) return std::unexpected(r.error());
  return item_array(*slot);
}

// Locking a store that is already locked succeeds as well.
CommandResult cmd_vault_lock(const Args&) {
  std::lock_guard lock(slot_mutex);
  slot.reset();  // the destructor wipes the key
  return nullptr;
}

}  // namespace quillet
