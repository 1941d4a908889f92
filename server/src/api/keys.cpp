// Account key pairs: the public key in clear, the private key sealed under the master password.
#include "api/app.hpp"
#include "api/shapes.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

Reply getMyKeys(Context& ctx) {
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query("SELECT public_jwk, encrypted_private FROM user_keys WHERE user_id = $1",
                   {ctx.me().id});
  });
  Reply r;
  if (rows.empty()) return r;  // nothing stored yet: data is {}
  r.rawData =
      "{\"publicJwk\":" + rows[0].text(0) + ",\"encryptedPrivate\":" + rows[0].text(1) + "}";
  return r;
}

Reply putMyKeys(Context& ctx) {
  const std::string jwk = ctx.cryptoText("publicJwk");
  const std::string priv = ctx.cryptoText("encryptedPrivate");
  const json& pub = ctx.cryptoValue("publicJwk");
  const std::string x = pub["x"], y = pub["y"];
  const std::int64_t now = ctx.app.clock().now();
  const bool replaced = ctx.app.db().transaction([&](store::Connection& c) {
    auto cur = c.query(
        "SELECT public_x, public_y FROM user_keys WHERE user_id = $1" + std::string(c.forUpdate()),
        {ctx.me().id});
    if (!cur.empty()) {
      // A different public key would silently cut the account off from every shared vault and
      // grant wrapped for the old one; only re-sealing the same private key is accepted.
      if (cur[0].text(0) != x || cur[0].text(1) != y) return false;
      c.exec("UPDATE user_keys SET encrypted_private = $2, updated_at = $3 WHERE user_id = $1",
             {ctx.me().id, priv, now});
      return true;
    }
    const auto n = c.exec(
        "INSERT INTO user_keys (user_id, public_jwk, public_x, public_y, encrypted_private, "
        "updated_at) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (user_id) DO NOTHING",
        {ctx.me().id, jwk, x, y, priv, now});
    // Two first uploads raced: run again against the key that won.
    if (n == 0) throw store::DbError(store::DbError::Kind::Retry, "first key raced");
    return true;
  });
  if (!replaced) fail(409, "这个账号已经有另一把安全密钥，不能替换");
  return answer("安全密钥已保存");
}

Reply getUserKey(Context& ctx) {
  const std::string key = text::asciiLower(text::trim(ctx.params[0]));
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query(
        "SELECT u.username, k.public_jwk FROM users u LEFT JOIN user_keys k ON k.user_id = u.id "
        "WHERE u.username_key = $1 AND u.disabled = 0",
        {key});
  });
  if (rows.empty()) fail(404, "找不到这个用户");
  if (rows[0].isNull(1))
    fail(404, "对方还没有创建安全密钥，请让 TA 先打开一次「家庭共享与紧急访问」");
  Reply r;
  r.rawData =
      "{\"username\":" + json(rows[0].text(0)).dump() + ",\"publicJwk\":" + rows[0].text(1) + "}";
  return r;
}

}  // namespace

std::vector<Route> keyRoutes() {
  using K = Kind;
  return {
      bearer("GET", "/api/v1/vault/keys/me", getMyKeys),
      bearer("PUT", "/api/v1/vault/keys/me", kLimitDefault,
             {{"publicJwk", K::Crypto, true, shapes::publicJwk},
              {"encryptedPrivate", K::Crypto, true, shapes::cipherEnvelope}},
             putMyKeys),
      bearer("GET", "/api/v1/vault/keys/user/{username}", getUserKey),
  };
}

}  // namespace quillet::server::api
