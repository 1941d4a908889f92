// Shared vaults: one sealed blob, and the vault key wrapped for each member.
#include <algorithm>
#include <map>

#include "api/app.hpp"
#include "api/shapes.hpp"
#include "util/codec.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// The caller's rights and the state of the vault, read together. blobSha serves as the vault's
// version: saveVault and rotateKey compare it with the baseSha the client started from.
struct Membership {
  std::string role, ownerId, blobSha;
};

// The caller's membership, locked for the transaction; 404 for vaults the caller is not in.
Membership membership(store::Connection& c, const std::string& vaultId, const std::string& userId) {
  // The user id is part of the join, so an unknown vault and a vault the caller does not belong to
  // both give no row and end in the same 404.
  auto rows = c.query(
      "SELECT m.role, v.owner_id, v.blob_sha FROM shared_vaults v JOIN shared_members m "
      "ON m.vault_id = v.id AND m.user_id = $2 WHERE v.id = $1" +
          std::string(c.forUpdate()),
      {vaultId, userId});
  if (rows.empty()) fail(404, "共享库不存在，或你不是它的成员");
  return {rows[0].text(0), rows[0].text(1), rows[0].text(2)};
}

// Lists the owner first, then the others in the order they were added, with the username key
// settling equal times. It runs on the caller's connection, inside the read that is already open.
json membersOf(store::Connection& c, const std::string& vaultId) {
  auto rows = c.query(
      "SELECT u.username, m.role FROM shared_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.vault_id = $1 ORDER BY CASE WHEN m.role = 'owner' THEN 0 ELSE 1 END, m.added_at, "
      "u.username_key",
      {vaultId});
  json out = json::array();
  for (const auto& r : rows) out.push_back({{"username", r.text(0)}, {"role", r.text(1)}});
  return out;
}

// Runs one query for the caller's vaults and then one more per vault for its members, all within a
// single read.
Reply listVaults(Context& ctx) {
  json vaults = json::array();
  ctx.app.db().read([&](store::Connection& c) {
    auto rows = c.query(
        "SELECT v.id, m.role, o.username FROM shared_members m JOIN shared_vaults v ON v.id = "
        "m.vault_id JOIN users o ON o.id = v.owner_id WHERE m.user_id = $1 ORDER BY v.created_at, "
        "v.id",
        {ctx.me().id});
    for (const auto& r : rows)
      vaults.push_back({{"vaultId", r.text(0)},
                        {"role", r.text(1)},
                        {"owner", r.text(2)},
                        {"members", membersOf(c, r.text(0))}});
  });
  return answer("", {{"vaults", vaults}});
}

// The vault and its owner's member row are inserted in one transaction. The other handlers find
// the caller through shared_members and not through owner_id, so without the second insert the
// creator would get a 404 for the new vault. The returned blobSha is the baseSha for the first
// save.
Reply createVault(Context& ctx) {
  const std::string blob = ctx.cryptoText("blob"), wrapped = ctx.cryptoText("wrappedKey");
  const std::string id = newId();
  const std::int64_t now = ctx.app.clock().nowMs();
  ctx.app.db().transaction([&](store::Connection& c) {
    c.exec(
        "INSERT INTO shared_vaults (id, owner_id, blob, blob_sha, created_at, updated_at) "
        "VALUES ($1, $2, $3, $4, $5, $5)",
        {id, ctx.me().id, blob, codec::sha256Hex(blob), now});
    c.exec(
        "INSERT INTO shared_members (vault_id, user_id, role, wrapped_key, added_at) "
        "VALUES ($1, $2, 'owner', $3, $4)",
        {id, ctx.me().id, wrapped, now});
  });
  return answer("共享库已创建", {{"vaultId", id}, {"blobSha", codec::sha256Hex(blob)}});
}

// Builds the reply as text, because the blob and the wrapped key are stored as JSON text and go
// out unchanged. Parsing and dumping the blob again could alter its spacing or key order, and it
// would then no longer match the blobSha sent beside it.
Reply openVault(Context& ctx) {
  std::optional<std::string> text;
  ctx.app.db().read([&](store::Connection& c) {
    auto rows = c.query(
        "SELECT m.role, o.username, v.blob, v.blob_sha, m.wrapped_key FROM shared_vaults v "
        "JOIN shared_members m ON m.vault_id = v.id AND m.user_id = $2 "
        "JOIN users o ON o.id = v.owner_id WHERE v.id = $1",
        {ctx.params[0], ctx.me().id});
    // Leaves text empty, which becomes the 404 after the read has ended.
    if (rows.empty()) return;
    const auto& r = rows[0];
    json meta = {{"vaultId", ctx.params[0]},
                 {"role", r.text(0)},
                 {"owner", r.text(1)},
                 {"blobSha", r.text(3)},
                 {"members", membersOf(c, ctx.params[0])}};
    std::string t = meta.dump();
    // Drops the closing brace so that two more members can be appended: {"role":"editor"} becomes
    // {"role":"editor","blob":...,"wrappedKey":...}. This needs a non-empty object in meta and
    // valid JSON in both columns.
    t.pop_back();
    t += ",\"blob\":" + r.text(2) + ",\"wrappedKey\":" + r.text(4) + "}";
    text = std::move(t);
  });
  if (!text) fail(404, "共享库不存在，或你不是它的成员");
  Reply r;
  r.rawData = std::move(*text);
  return r;
}

// Saves only if the vault is still the one the client opened. If two members open it at hash X and
// the first save moves it to Y, the second still sends X and gets a 409 instead of overwriting the
// first one's work.
Reply saveVault(Context& ctx) {
  const std::string blob = ctx.cryptoText("blob"), base = ctx.body["baseSha"].get<std::string>();
  const std::string sha = codec::sha256Hex(blob);
  const std::int64_t now = ctx.app.clock().nowMs();
  const bool stored = ctx.app.db().transaction([&](store::Connection& c) {
    // Role, hash and update belong to one transaction, and the membership row is locked, so
    // another save cannot slip in between the comparison and the write.
    Membership m = membership(c, ctx.params[0], ctx.me().id);
    if (m.role == "viewer") fail(403, "你在这个共享库里只能查看，不能修改");
    if (m.blobSha != base) return false;
    c.exec("UPDATE shared_vaults SET blob = $2, blob_sha = $3, updated_at = $4 WHERE id = $1",
           {ctx.params[0], blob, sha, now});
    return true;
  });
  if (!stored) fail(409, "共享库已被其他成员修改，请重新打开后再保存");
  return answer("共享库已保存", {{"blobSha", sha}});
}

Reply deleteVault(Context& ctx) {
  ctx.app.db().transaction([&](store::Connection& c) {
    Membership m = membership(c, ctx.params[0], ctx.me().id);
    if (m.role != "owner") fail(403, "只有创建者可以删除共享库");
    // Member rows go first, so that none is left pointing at a vault that has been deleted.
    c.exec("DELETE FROM shared_members WHERE vault_id = $1", {ctx.params[0]});
    c.exec("DELETE FROM shared_vaults WHERE id = $1", {ctx.params[0]});
  });
  return answer("共享库已删除");
}

// Gives an existing user access by storing the vault key already wrapped for that user; the server
// only keeps the text. The role check also refuses "owner", so a vault does not gain a second
// owner this way.
Reply addMember(Context& ctx) {
  const std::string role = ctx.body["role"].get<std::string>();
  if (role != "editor" && role != "viewer") fail(400, "成员角色只能是可以编辑或只能查看");
  // Trimmed and lower-cased to match users.username_key: " Ann " is looked up as "ann".
  const std::string key = text::asciiLower(text::trim(ctx.body["username"].get<std::string>()));
  const std::string wrapped = ctx.cryptoText("wrappedKey");
  const std::int64_t now = ctx.app.clock().nowMs();
  ctx.app.db().transaction([&](store::Connection& c) {
    Membership m = membership(c, ctx.params[0], ctx.me().id);
    if (m.role != "owner") fail(403, "只有创建者可以添加成员");
    // A disabled account gives the same 404 as a name that does not exist.
    auto user = c.query("SELECT id FROM users WHERE username_key = $1 AND disabled = 0", {key});
    if (user.empty()) fail(404, "找不到这个用户");
    // An existing member makes the insert change zero rows, which is reported as a 409 below. That
    // member's role and wrapped key stay as they were, so this route cannot be used to change a
    // role.
    auto n = c.exec(
        "INSERT INTO shared_members (vault_id, user_id, role, wrapped_key, added_at) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (vault_id, user_id) DO NOTHING",
        {ctx.params[0], user[0].text(0), role, wrapped, now});
    if (n == 0) fail(409, "对方已经是这个共享库的成员");
  });
  return answer("成员已添加");
}

// Serves both leaving and removing. Editors and viewers may remove themselves, the owner may
// remove anyone else, and the owner cannot leave because the vault would lose the one role that
// can manage it. The blob and the other members' wrapped keys are untouched here; replacing them
// is the work of rotateKey.
Reply removeMember(Context& ctx) {
  const std::string key = text::asciiLower(text::trim(ctx.params[1]));
  ctx.app.db().transaction([&](store::Connection& c) {
    Membership m = membership(c, ctx.params[0], ctx.me().id);
    auto target = c.query(
        "SELECT m.user_id, m.role FROM shared_members m JOIN users u ON u.id = m.user_id "
        "WHERE m.vault_id = $1 AND u.username_key = $2",
        {ctx.params[0], key});
    if (target.empty()) fail(404, "这个用户不是共享库的成员");
    const bool self = target[0].text(0) == ctx.me().id;
    if (self && m.role == "owner") fail(403, "创建者不能退出自己的共享库，可以删除整个共享库");
    if (!self && m.role != "owner") fail(403, "只有创建者可以移除其他成员");
    c.exec("DELETE FROM shared_members WHERE vault_id = $1 AND user_id = $2",
           {ctx.params[0], target[0].text(0)});
  });
  return answer("成员已移除");
}

// Replaces the blob and the wrapped key of every member in one transaction, so that nobody is left
// with a key for the previous blob. As in saveVault, baseSha guards against overwriting a newer
// version.
Reply rotateKey(Context& ctx) {
  const std::string blob = ctx.cryptoText("blob"), base = ctx.body["baseSha"].get<std::string>();
  const std::string sha = codec::sha256Hex(blob);
  std::map<std::string, std::string> wrapped;  // username key -> wrapped key text
  // Names are normalised as in addMember, so "Ann" and "ann " collide. emplace would silently keep
  // the first one, hence the test of its result.
  for (auto it = ctx.body["wrappedKeys"].begin(); it != ctx.body["wrappedKeys"].end(); ++it) {
    // Each value's own text is kept; objects are re-serialised compactly (they are not hashed).
    if (!wrapped.emplace(text::asciiLower(text::trim(it.key())), it.value().dump()).second)
      fail(400, "加密密钥列表里有重复的用户");
  }
  const std::int64_t now = ctx.app.clock().nowMs();
  // Stale means the blob has changed since the client read it; Members means the supplied names do
  // not match the current members. Both are decided before the first UPDATE, so neither leaves a
  // partial rotation.
  enum class Outcome { Done, Stale, Members };
  Outcome outcome = ctx.app.db().transaction([&](store::Connection& c) {
    Membership m = membership(c, ctx.params[0], ctx.me().id);
    if (m.role != "owner") fail(403, "只有创建者可以更换共享密钥");
    if (m.blobSha != base) return Outcome::Stale;
    auto members = c.query(
        "SELECT m.user_id, u.username_key FROM shared_members m JOIN users u ON u.id = "
        "m.user_id WHERE m.vault_id = $1",
        {ctx.params[0]});
    // Equal counts plus every member being found means the two sets are the same. For members ann
    // and bob, the keys ann, bob, cat fail on the count, and ann, cat pass the count but fail on
    // bob.
    if (members.size() != wrapped.size()) return Outcome::Members;
    for (const auto& r : members)
      if (!wrapped.contains(r.text(1))) return Outcome::Members;
    c.exec("UPDATE shared_vaults SET blob = $2, blob_sha = $3, updated_at = $4 WHERE id = $1",
           {ctx.params[0], blob, sha, now});
    for (const auto& r : members)
      c.exec("UPDATE shared_members SET wrapped_key = $3 WHERE vault_id = $1 AND user_id = $2",
             {ctx.params[0], r.text(0), wrapped.at(r.text(1))});
    return Outcome::Done;
  });
  if (outcome == Outcome::Stale) fail(409, "共享库已被其他成员修改，请重新打开后再换钥");
  if (outcome == Outcome::Members) fail(409, "共享库的成员已变化，请重新打开后再换钥");
  return answer("共享密钥已更换", {{"blobSha", sha}});
}

}  // namespace

// The handlers read their body fields without testing presence or type themselves, so a field that
// a handler uses must be declared here with its kind. The shape checks are attached in the same
// place.
std::vector<Route> sharedVaultRoutes() {
  using K = Kind;
  return {
      bearer("GET", "/api/v1/vault/shared", listVaults),
      bearer("POST", "/api/v1/vault/shared", kLimitSealed,
             {{"blob", K::Crypto, true, shapes::sealed},
              {"wrappedKey", K::Crypto, true, shapes::wrappedKey}},
             createVault),
      bearer("GET", "/api/v1/vault/shared/{vaultId}", openVault),
      bearer("PUT", "/api/v1/vault/shared/{vaultId}", kLimitSealed,
             {{"blob", K::Crypto, true, shapes::sealed}, {"baseSha", K::String}}, saveVault),
      bearer("DELETE", "/api/v1/vault/shared/{vaultId}", deleteVault),
      bearer("POST", "/api/v1/vault/shared/{vaultId}/members", kLimitDefault,
             {{"username", K::String},
              {"role", K::String},
              {"wrappedKey", K::Crypto, true, shapes::wrappedKey}},
             addMember),
      bearer("DELETE", "/api/v1/vault/shared/{vaultId}/members/{username}", removeMember),
      bearer("POST", "/api/v1/vault/shared/{vaultId}/rotate", kLimitSealed,
             {{"blob", K::Crypto, true, shapes::sealed},
              {"baseSha", K::String},
              {"wrappedKeys", K::Object, true, shapes::wrappedKeyMap}},
             rotateKey),
  };
}

}  // namespace quillet::server::api
