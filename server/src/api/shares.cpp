// One-time share links: the server keeps the encrypted envelope and counts openings.
#include "api/app.hpp"
#include "api/shapes.hpp"

namespace quillet::server::api {
namespace {

// Both bounds are in seconds and inclusive, so 60 and 2592000 (30 × 86400) are accepted.
constexpr std::int64_t kMinLifetime = 60, kMaxLifetime = 30LL * 86400;

Reply createShare(Context& ctx) {
  const long long expiresIn = ctx.body["expiresIn"].get<long long>();
  const long long maxViews = ctx.body["maxViews"].get<long long>();
  if (expiresIn < kMinLifetime || expiresIn > kMaxLifetime)
    fail(400, "有效期需在 1 分钟到 30 天之间");
  if (maxViews < 1 || maxViews > 100) fail(400, "打开次数需在 1 到 100 次之间");
  // The envelope is kept as the exact text received, because openShare later splices it into its
  // answer without parsing it.
  const std::string envelope = ctx.cryptoText("envelope");
  const json& env = ctx.cryptoValue("envelope");
  // A missing salt and an explicit null both count as no passphrase. The result is stored in its
  // own column, so listing and opening need not parse the envelope.
  const bool needsPassphrase = env.contains("salt") && !env["salt"].is_null();
  const std::string id = newId();
  const std::int64_t now = ctx.app.clock().now();
  // The range check above keeps this sum small. With now = 1000 and expiresIn = 60 the share
  // expires at 1060: it opens at 1059 but no longer at 1060.
  const std::int64_t expiresAt = now + expiresIn;
  // $5 is bound once and used twice, so views_left starts equal to max_views.
  ctx.app.db().transaction([&](store::Connection& c) {
    c.exec(
        "INSERT INTO shares (id, user_id, envelope, needs_passphrase, max_views, views_left, "
        "created_at, "
        "expires_at) VALUES ($1, $2, $3, $4, $5, $5, $6, $7)",
        {id, ctx.me().id, envelope, std::int64_t(needsPassphrase), std::int64_t(maxViews), now,
         expiresAt});
  });
  return answer("分享链接已创建", {{"id", id},
                                   {"maxViews", maxViews},
                                   {"viewsLeft", maxViews},
                                   {"expiresAt", expiresAt},
                                   {"needsPassphrase", needsPassphrase},
                                   {"url", ctx.app.config().publicBase + "/s/" + id}});
}

Reply listShares(Context& ctx) {
  const std::int64_t now = ctx.app.clock().now();
  // The filter uses the same limits as openShare, so a share that could no longer be opened is
  // hidden here even while its row still exists.
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query(
        "SELECT id, views_left, expires_at, needs_passphrase, max_views FROM shares "
        "WHERE user_id = $1 AND expires_at > $2 AND views_left > 0 ORDER BY created_at DESC, id",
        {ctx.me().id, now});
  });
  json shares = json::array();
  for (const auto& r : rows)
    shares.push_back({{"id", r.text(0)},
                      {"viewsLeft", r.integer(1)},
                      {"expiresAt", r.integer(2)},
                      {"needsPassphrase", r.integer(3) != 0},
                      {"maxViews", r.integer(4)}});
  Reply reply;
  reply.data = {{"shares", shares}};
  return reply;
}

Reply deleteShare(Context& ctx) {
  const auto n = ctx.app.db().transaction([&](store::Connection& c) {
    // Matching on user_id as well makes another user's share delete zero rows, which gives the
    // same 404 as an unknown id.
    return c.exec("DELETE FROM shares WHERE id = $1 AND user_id = $2",
                  {ctx.params[0], ctx.me().id});
  });
  if (n == 0) fail(404, "分享链接不存在或已失效");
  return answer("分享链接已撤回");
}

// Public: the recipient's page fetches the envelope; each fetch uses up one opening.
Reply openShare(Context& ctx) {
  const std::int64_t now = ctx.app.clock().now();
  struct Opened {
    bool found = false;
    std::string envelope;
    std::int64_t viewsLeft = 0, expiresAt = 0;
    bool needsPassphrase = false;
  };
  // Reading the count and lowering it happen in one transaction, so that two simultaneous openings
  // don't both spend the last view.
  Opened o = ctx.app.db().transaction([&](store::Connection& c) {
    Opened o;
    auto rows = c.query(
        "SELECT envelope, views_left, expires_at, needs_passphrase FROM shares WHERE id = $1" +
            std::string(c.forUpdate()),
        {ctx.params[0]});
    if (rows.empty()) return o;
    const auto& r = rows[0];
    if (r.integer(2) <= now || r.integer(1) <= 0) {
      c.exec("DELETE FROM shares WHERE id = $1",
             {ctx.params[0]});  // expired or used up: gone for good
      // Returns with found still false instead of calling fail() here, which would leave by
      // exception before the transaction had finished the delete.
      return o;
    }
    // viewsLeft is the count after this opening: a stored 3 becomes 2 and is written back, while a
    // stored 1 becomes 0 and the row is deleted. The envelope, already copied into o, is still
    // delivered that last time.
    o = {true, r.text(0), r.integer(1) - 1, r.integer(2), r.integer(3) != 0};
    if (o.viewsLeft == 0)
      c.exec("DELETE FROM shares WHERE id = $1", {ctx.params[0]});
    else
      c.exec("UPDATE shares SET views_left = $2 WHERE id = $1", {ctx.params[0], o.viewsLeft});
    return o;
  });
  if (!o.found) fail(404, "分享链接不存在或已失效");
  Reply r;
  json meta = {{"viewsLeft", o.viewsLeft},
               {"expiresAt", o.expiresAt},
               {"needsPassphrase", o.needsPassphrase}};
  std::string text = meta.dump();
  // Drops the closing brace so the stored text can be added as one more member: {"viewsLeft":2}
  // would become {"viewsLeft":2,"envelope":{...}}. This needs a non-empty meta object and an
  // envelope that is valid JSON.
  text.pop_back();
  text += ",\"envelope\":" + o.envelope + "}";
  r.rawData = std::move(text);
  return r;
}

}  // namespace

std::vector<Route> shareRoutes() {
  using K = Kind;
  // The two integer fields have no shape check, so createShare tests their ranges itself. The open
  // route is public, so its handler must not call ctx.me().
  return {
      bearer("POST", "/api/v1/vault/share", kLimitShare,
             {{"envelope", K::Crypto, true, shapes::shareEnvelope},
              {"expiresIn", K::Integer},
              {"maxViews", K::Integer}},
             createShare),
      bearer("GET", "/api/v1/vault/share", listShares),
      bearer("DELETE", "/api/v1/vault/share/{id}", deleteShare),
      {"GET", "/api/v1/vault/share/{id}/open", Auth::Public, kLimitDefault, {}, openShare},
  };
}

}  // namespace quillet::server::api
