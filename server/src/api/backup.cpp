// The account's encrypted vault backup, written with compare-and-swap on its checksum.
#include "api/app.hpp"
#include "api/shapes.hpp"
#include "util/codec.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// Archived versions kept per user, not counting the current row in backups. Replacing version 12
// archives 12 and deletes versions up to 12 - 10 = 2, so 3 to 12 remain.
constexpr std::int64_t kKeptVersions = 10;

Reply getBackup(Context& ctx) {
  // Just the literal values 1 and true leave out the blob; any other value returns it.
  const bool metaOnly = ctx.queryParam("metaOnly") == "1" || ctx.queryParam("metaOnly") == "true";
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    auto r = c.query(std::string("SELECT sha, item_count, identity_count, updated_at, ") +
                         (metaOnly ? "''" : "blob") +
                         ", (SELECT COALESCE(email, '') FROM users WHERE id = $1) FROM backups "
                         "WHERE user_id = $1",
                     {ctx.me().id});
    // The fallback keeps the column positions of the first query, so the email is at index 5 in
    // both. Its NULL sha marks an account without a backup, which still gets its email in the
    // reply.
    if (r.empty())
      r = c.query("SELECT NULL, 0, 0, NULL, NULL, COALESCE(email, '') FROM users WHERE id = $1",
                  {ctx.me().id});
    return r;
  });
  Reply reply;
  const bool has = !rows.empty() && !rows[0].isNull(0);
  if (!has) {
    reply.message = "云端还没有备份";
    reply.data = {{"hasBackup", false},
                  {"itemCount", 0},
                  {"identityCount", 0},
                  {"payloadSha256", ""},
                  {"email", rows.empty() ? "" : rows[0].text(5)}};
    return reply;
  }
  const auto& r = rows[0];
  json meta = {{"hasBackup", true},
               {"payloadSha256", r.text(0)},
               {"itemCount", r.integer(1)},
               {"identityCount", r.integer(2)},
               {"updatedAt", isoTime(r.integer(3))},
               {"email", r.text(5)}};
  if (metaOnly) {
    reply.data = meta;
    return reply;
  }
  // The blob goes out as the exact text whose checksum is payloadSha256.
  std::string text = meta.dump();
  // Dropping the closing brace lets the blob be appended as one more member. The object already
  // has members, so the leading comma is valid.
  text.pop_back();
  text += ",\"encryptedBlob\":";
  text += r.text(4);
  text += "}";
  reply.rawData = std::move(text);
  return reply;
}

Reply putBackup(Context& ctx) {
  const std::string blob = ctx.cryptoText("encryptedBlob");
  // The checksum covers the text exactly as it is stored and sent back. Parsing and dumping the
  // blob first could change spacing or member order, and with them the checksum.
  const std::string sha = codec::sha256Hex(blob);
  // Missing or null counts as 0. The parser stores non-negative whole numbers as unsigned, so -1
  // and 2.5 are refused, as is 10000001.
  auto count = [&](const char* name) -> std::int64_t {
    if (!ctx.has(name)) return 0;
    const json& v = ctx.body[name];
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 10'000'000)
      return std::int64_t(v.get<std::uint64_t>());
    fail(400, std::string("字段「") + name + "」必须是非负整数");
  };
  const std::int64_t items = count("itemCount"), identities = count("identityCount");
  std::string client = ctx.has("clientVersion") ? ctx.body["clientVersion"].get<std::string>() : "";
  if (client.size() > 64 || text::hasControl(client)) fail(400, "字段「clientVersion」的格式不对");
  // Without a base the upload replaces whatever is stored. An empty base means the client expects
  // no backup yet; any other value must equal the stored checksum.
  std::optional<std::string> base;
  if (ctx.has("baseSha256")) base = ctx.body["baseSha256"].get<std::string>();
  const std::int64_t nowMs = ctx.app.clock().nowMs();
  const std::string& user = ctx.me().id;

  enum class Outcome { Stored, Stale };
  Outcome outcome = ctx.app.db().transaction([&](store::Connection& c) {
    auto cur = c.query(
        "SELECT version, sha FROM backups WHERE user_id = $1" + std::string(c.forUpdate()), {user});
    // With no row, an empty base passes and a nonempty one is stale. With a row, the base must
    // match its sha exactly.
    if (base && (cur.empty() ? !base->empty() : *base != cur[0].text(1))) return Outcome::Stale;
    if (cur.empty()) {
      const auto n = c.exec(
          "INSERT INTO backups (user_id, version, blob, sha, item_count, identity_count, "
          "client_version, updated_at) "
          "VALUES ($1, 1, $2, $3, $4, $5, $6, $7) ON CONFLICT (user_id) DO NOTHING",
          {user, blob, sha, items, identities, client, nowMs});
      if (n == 1) return Outcome::Stored;
      // Another server stored the first backup meanwhile: an empty base lost the race; a
      // replace-anyway upload runs again on the row that now exists.
      if (base) return Outcome::Stale;
      throw store::DbError(store::DbError::Kind::Retry, "first backup raced");
    }
    const std::int64_t version = cur[0].integer(0);
    // The copy has to run before the UPDATE, which overwrites the old blob in place.
    c.exec(
        "INSERT INTO backup_versions (user_id, version, blob, sha, item_count, identity_count, "
        "client_version, "
        "updated_at) SELECT user_id, version, blob, sha, item_count, identity_count, "
        "client_version, updated_at "
        "FROM backups WHERE user_id = $1",
        {user});
    c.exec(
        "UPDATE backups SET version = $2, blob = $3, sha = $4, item_count = $5, identity_count = "
        "$6, "
        "client_version = $7, updated_at = $8 WHERE user_id = $1",
        {user, version + 1, blob, sha, items, identities, client, nowMs});
    c.exec("DELETE FROM backup_versions WHERE user_id = $1 AND version <= $2",
           {user, version - kKeptVersions});
    return Outcome::Stored;
  });
  if (outcome == Outcome::Stale) fail(409, "云端备份已被其他设备更新，请重新同步后再上传");
  return answer("云端备份已更新", {{"payloadSha256", sha},
                                   {"updatedAt", isoTime(nowMs)},
                                   {"itemCount", items},
                                   {"identityCount", identities}});
}

}  // namespace

// putBackup reads clientVersion and baseSha256 with get<std::string>, which throws on other JSON
// types, so both must stay String here.
std::vector<Route> backupRoutes() {
  using K = Kind;
  return {
      bearer("GET", "/api/v1/vault/backup", getBackup),
      bearer("POST", "/api/v1/vault/backup", kLimitBackup,
             {{"encryptedBlob", K::Crypto, true, shapes::cipherEnvelope},
              {"itemCount", K::Integer, false},
              {"identityCount", K::Integer, false},
              {"clientVersion", K::String, false},
              {"baseSha256", K::String, false}},
             putBackup),
  };
}

}  // namespace quillet::server::api
