/*
 * Pairs browser extensions with the host through a P-256 key agreement and keeps accepted pairings
 * in a JSON file. begin derives the keys and queues a request with a six-digit code;
 * pending_requests lists it, and answer refuses it or turns it into a stored record. lookup then
 * finds state and keys by id, while fresh_nonce and touch follow the traffic. All records,
 * requests and nonces sit in one value behind a PoisonLock. ensure_loaded has to come before
 * answer or remove, since it sets the path that write needs.
 */
#include "integrations/bridge_pairing.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/crypto.h"
#include "base/poison_lock.h"
#include "base/text.h"

namespace quillet::bridge::pairing {
namespace {

using json = nlohmann::json;

struct Record {
  std::string id, name;
  std::uint64_t created_ms = 0, last_contact_ms = 0;
  Keys keys;
};

// An answered request stays queued until it expires or is pushed out, so lookup can still report a
// refusal.
struct Request {
  std::string id, name, code;
  std::uint64_t created_ms = 0;
  Keys keys;
  State state = State::Pending;
};

struct Pairings {
  bool loaded = false;
  std::filesystem::path file;
  std::vector<Record> records;
  std::deque<Request> requests;
  // Nonces seen per pairing or request id, with the time they stop mattering.
  std::map<std::string, std::map<std::string, std::uint64_t>, std::less<>> nonces;
  // Set by touch and cleared by a successful write, so contact times need not cost a file write
  // each.
  bool contact_changed = false;
};

PoisonLock<Pairings>& pairings() {
  static PoisonLock<Pairings> p;
  return p;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// Returns 32 bytes, or an empty string on any failure, which begin detects by checking the key
// sizes.
std::string hkdf(std::string_view ikm, std::string_view salt, std::string_view info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  // The context holds its own reference to the algorithm, so this one can go at once, and freeing
  // null does nothing.
  EVP_KDF_free(kdf);
  std::string out(32, '\0');
  if (!ctx) return {};
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
                         OSSL_PARAM_construct_end()};
  const bool ok =
      EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok ? out : std::string();
}

Pkey peer_key(std::string_view raw) {
  // An uncompressed P-256 point is the byte 0x04 followed by two 32-byte coordinates, 65 bytes in
  // all.
  if (raw.size() != 65 || raw[0] != 0x04) return nullptr;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(raw.data()), raw.size()),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
  Pkey owned(key);
  // fromdata takes any bytes; the point must be on the curve before it is used.
  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return owned;
}

// 18 bytes encode to 24 base64url characters without padding. An empty result means that no random
// bytes were to be had, and begin refuses to go on.
std::string random_id() {
  auto bytes = base::random_bytes(18);
  return bytes ? "qp_" + base::base64url_encode(*bytes) : std::string();
}

// Keys are included only for the file; list leaves them out of what it returns.
json record_json(const Record& r, bool with_keys) {
  json j{{"id", r.id},
         {"name", r.name},
         {"createdMs", r.created_ms},
         {"lastContactMs", r.last_contact_ms}};
  if (with_keys) {
    j["macKey"] = base::base64_encode(r.keys.mac);
    j["encKey"] = base::base64_encode(r.keys.enc);
  }
  return j;
}

// The caller must hold the lock. The whole file is rewritten from `records`, so a caller changes
// the records first and undoes the change if this fails.
std::expected<void, std::string> write(Pairings& p) {
  if (p.file.empty()) return std::unexpected(std::string("配对记录的位置未知"));
  json doc{{"format", "quillet-extension-pairings"}, {"version", 1}, {"pairings", json::array()}};
  for (const Record& r : p.records) doc["pairings"].push_back(record_json(r, true));
  if (auto w = base::write_file_atomic(p.file, doc.dump(2), {.mode = 0600, .force_mode = true}); !w)
    return std::unexpected(
        fmt::format("写入浏览器扩展配对记录失败 ({}): {}", p.file.string(), w.error().message()));
  // Reached only on success, so after a failed write save_if_changed will try again.
  p.contact_changed = false;
  return {};
}

void prune(Pairings& p, std::uint64_t now) {
  std::erase_if(p.requests, [now](const Request& r) {
    // The second test drops requests dated too far ahead, which would otherwise outlive their time
    // after the clock is set back.
    return r.created_ms + kRequestLifetimeMs <= now || r.created_ms > now + kClockSkewMs;
  });
  for (auto it = p.nonces.begin(); it != p.nonces.end();) {
    std::erase_if(it->second, [now](const auto& kv) { return kv.second <= now; });
    it = it->second.empty() ? p.nonces.erase(it) : std::next(it);
  }
}

std::string clean_name(std::string_view name) {
  // The cut at 200 bytes may split a character, so the text is made valid again before it is
  // trimmed.
  std::string n = base::trim(base::utf8_sanitize(std::string(name.substr(0, 200))));
  std::erase_if(n, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  // The second cut can split a character too, and the repair may lengthen the text: 27 three-byte
  // characters (81 bytes) are cut to 80, and the two stray bytes become U+FFFD, giving 84 bytes.
  if (n.size() > 80) n = base::utf8_sanitize(n.substr(0, 80));
  return n.empty() ? std::string("浏览器扩展") : n;
}

}  // namespace

// Both sides must join the public keys in the same order, extension first, or their salts and keys
// differ. The two labels make separate keys out of one secret.
Keys derive_keys(std::string_view shared_secret, std::string_view ext_public,
                 std::string_view host_public) {
  const std::string salt = base::sha256(std::string(ext_public) + std::string(host_public));
  return {hkdf(shared_secret, salt, "quillet-bridge mac"),
          hkdf(shared_secret, salt, "quillet-bridge enc")};
}

// Depends on the two public keys alone, so either side can compute it and a replaced key almost
// surely shows as another code. The first four hash bytes form a big-endian number: 00 0F 42 47 is
// 1000007, which gives "000007".
std::string pairing_code(std::string_view ext_public, std::string_view host_public) {
  const std::string h =
      base::sha256("quillet-bridge code" + std::string(ext_public) + std::string(host_public));
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(h[i]);
  return fmt::format("{:06}", v % 1000000);
}

std::expected<KeyPair, std::string> generate_key() {
  std::shared_ptr<EVP_PKEY> own(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  if (!own) return std::unexpected(std::string("key generation failed"));
  std::string pub(65, '\0');
  size_t pub_len = 0;
  // The export must be exactly the 65-byte uncompressed form, the same form that peer_key accepts.
  if (EVP_PKEY_get_octet_string_param(own.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char*>(pub.data()), pub.size(),
                                      &pub_len) != 1 ||
      pub_len != 65)
    return std::unexpected(std::string("public key export failed"));
  return KeyPair{own, pub};
}

std::expected<std::string, std::string> shared_secret(const KeyPair& own,
                                                      std::string_view peer_public_key) {
  Pkey peer = peer_key(peer_public_key);
  if (!peer) return std::unexpected(std::string("invalid public key"));
  PkeyCtx ctx(EVP_PKEY_CTX_new(own.key.get(), nullptr));
  size_t len = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1)
    return std::unexpected(std::string("key agreement failed"));
  std::string secret(len, '\0');
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &len) != 1)
    return std::unexpected(std::string("key agreement failed"));
  secret.resize(len);
  return secret;
}

std::expected<json, std::string> begin(std::string_view name, std::string_view public_key_base64,
                                       std::uint64_t now) {
  auto raw = base::base64_decode(public_key_base64);
  if (!raw) return std::unexpected(std::string("invalid public key"));
  auto own = generate_key();
  if (!own) return std::unexpected(own.error());
  auto secret = shared_secret(*own, *raw);
  if (!secret) return std::unexpected(secret.error());
  Keys keys = derive_keys(*secret, *raw, own->public_key);
  // The secret is not needed once the keys exist, so it is wiped before the size check can return
  // early.
  base::wipe(*secret);
  if (keys.mac.size() != 32 || keys.enc.size() != 32)
    return std::unexpected(std::string("key derivation failed"));
  Request r{random_id(), clean_name(name), pairing_code(*raw, own->public_key), now,
            keys,        State::Pending};
  if (r.id.empty()) return std::unexpected(std::string("no random source"));
  // The key work above runs without the lock, so other callers wait only for the change to the
  // queue.
  auto locked = pairings().lock();
  if (!locked) return std::unexpected(locked.error());
  Pairings& p = **locked;
  prune(p, now);
  // A few open requests at most: a browser asking again replaces its oldest.
  while (p.requests.size() >= kPendingLimit) p.requests.pop_front();
  p.requests.push_back(r);
  return json{{"requestId", r.id}, {"publicKey", base::base64_encode(own->public_key)}};
}

// Records come before requests, so an accepted pairing is still found after its request has
// expired. A request returns its keys in any state, so the caller must check the state before
// relying on them.
Lookup lookup(std::string_view id, std::uint64_t now) {
  auto locked = pairings().lock();
  if (!locked) return {};
  Pairings& p = **locked;
  prune(p, now);
  for (const Record& r : p.records)
    if (r.id == id) return {State::Accepted, r.keys};
  for (const Request& r : p.requests)
    if (r.id == id) return {r.state, r.keys};
  return {};
}

bool fresh_nonce(std::string_view id, std::string_view nonce, std::uint64_t now) {
  if (nonce.size() < 16 || nonce.size() > 64) return false;
  auto locked = pairings().lock();
  if (!locked) return false;
  // Nonces are kept per id, so two pairings may use the same one. emplace inserts nothing when the
  // nonce is already there, which marks a replay. An entry past its time still counts as seen
  // until prune removes it, and an id whose set has reached 4096 gets no more fresh answers until
  // prune shrinks it.
  auto& seen = (*locked)->nonces[std::string(id)];
  // Kept for as long as a request carrying it could still be taken as fresh.
  return seen.emplace(std::string(nonce), now + 2 * kClockSkewMs + 1).second && seen.size() < 4096;
}

// Changes memory only; save_if_changed brings the new time to the file. An unknown id changes
// nothing.
void touch(std::string_view id, std::uint64_t now) {
  auto locked = pairings().lock();
  if (!locked) return;
  for (Record& r : (*locked)->records)
    if (r.id == id && r.last_contact_ms != now) {
      r.last_contact_ms = now;
      (*locked)->contact_changed = true;
    }
}

json pending_requests(std::uint64_t now) {
  json out = json::array();
  auto locked = pairings().lock();
  if (!locked) return out;
  // Pruning first keeps a request that has run out of time from being offered to the user.
  prune(**locked, now);
  for (const Request& r : (*locked)->requests)
    if (r.state == State::Pending)
      out.push_back(
          {{"id", r.id}, {"name", r.name}, {"code", r.code}, {"createdMs", r.created_ms}});
  return out;
}

std::expected<bool, std::string> answer(std::string_view id, bool accept, std::uint64_t now) {
  auto locked = pairings().lock();
  if (!locked) return std::unexpected(locked.error());
  Pairings& p = **locked;
  prune(p, now);
  auto it = std::find_if(p.requests.begin(), p.requests.end(),
                         [&](const Request& r) { return r.id == id && r.state == State::Pending; });
  // False means there is nothing to answer: the id is unknown, expired, pushed out or already
  // answered.
  if (it == p.requests.end()) return false;
  if (!accept) {
    it->state = State::Refused;
    return true;
  }
  if (p.records.size() >= kPairingLimit)
    return std::unexpected(std::string("已配对的浏览器过多，请先移除不再使用的"));
  p.records.push_back({it->id, it->name, now, now, it->keys});
  // Memory must match the file, so a failed write takes the record out again. The request is still
  // Pending then, and the user can accept it once more.
  if (auto w = write(p); !w) {
    p.records.pop_back();
    return std::unexpected(w.error());
  }
  it->state = State::Accepted;
  return true;
}

json list() {
  json out = json::array();
  auto locked = pairings().lock();
  if (!locked) return out;
  // Sorting a copy leaves the stored order alone; the most recent contact comes first.
  std::vector<Record> sorted = (*locked)->records;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) {
    return a.last_contact_ms > b.last_contact_ms;
  });
  for (const Record& r : sorted) out.push_back(record_json(r, false));
  return out;
}

std::expected<bool, std::string> remove(std::string_view id) {
  auto locked = pairings().lock();
  if (!locked) return std::unexpected(locked.error());
  Pairings& p = **locked;
  auto it =
      std::find_if(p.records.begin(), p.records.end(), [&](const Record& r) { return r.id == id; });
  if (it == p.records.end()) return false;
  // Copied before the erase, because `it` is invalid afterwards and a failed write has to put the
  // record back.
  const Record removed = *it;
  p.records.erase(it);
  if (auto w = write(p); !w) {
    p.records.push_back(removed);
    return std::unexpected(w.error());
  }
  // An accepted request may still be queued with its keys, and lookup would go on reporting it as
  // Accepted if it stayed.
  std::erase_if(p.requests, [&](const Request& r) { return r.id == id; });
  p.nonces.erase(std::string(id));
  return true;
}

void ensure_loaded(const std::filesystem::path& file) {
  auto locked = pairings().lock();
  if (!locked || (*locked)->loaded) return;
  Pairings& p = **locked;
  // Set before reading, so a missing or unreadable file means starting with no pairings, and later
  // calls do not read again.
  p.loaded = true;
  p.file = file;
  auto text = base::read_file(file);
  if (!text) return;
  // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
  // below.
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("pairings") || !doc["pairings"].is_array()) return;
  for (const auto& j : doc["pairings"]) {
    if (!j.is_object()) continue;
    Record r;
    // A missing field or one of the wrong type throws, and only that entry is skipped; the others
    // still load.
    try {
      r.id = j.at("id").get<std::string>();
      r.name = clean_name(j.value("name", ""));
      r.created_ms = j.value("createdMs", std::uint64_t{0});
      r.last_contact_ms = j.value("lastContactMs", std::uint64_t{0});
      auto mac = base::base64_decode(j.at("macKey").get<std::string>());
      auto enc = base::base64_decode(j.at("encKey").get<std::string>());
      // Keys must have the same 32 bytes that begin insists on, and an empty id could not be told
      // from a failed one.
      if (!mac || !enc || mac->size() != 32 || enc->size() != 32 || r.id.empty()) continue;
      r.keys = {*mac, *enc};
    } catch (const std::exception&) {
      continue;
    }
    p.records.push_back(std::move(r));
  }
}

// A poisoned lock also answers false, so false does not prove that ensure_loaded has not run.
bool loaded() {
  auto locked = pairings().lock();
  return locked && (*locked)->loaded;
}

std::expected<void, std::string> save_if_changed() {
  auto locked = pairings().lock();
  if (!locked) return std::unexpected(locked.error());
  // No change, or no path yet, counts as success without touching the disk.
  if (!(*locked)->contact_changed || (*locked)->file.empty()) return {};
  return write(**locked);
}

void reset_for_testing() { pairings().reset(); }

}  // namespace quillet::bridge::pairing
