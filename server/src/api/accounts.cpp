// Accounts: registration, login, profile and the account password.
#include "api/app.hpp"
#include "util/codec.hpp"
#include "util/password.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// Growing delays after wrong passwords (see Backoff): per account from one address (steep), per
// address across accounts (steep), per account from anywhere (gentle: at most a few seconds, so
// guessing from many addresses cannot keep the owner out).
std::vector<Backoff::Rule> passwordRules(const std::string& account, const std::string& address,
                                         bool withAddress) {
  // The order matters to login, which clears entries 0 and 1 (the account) and treats entry 2 (the
  // address) differently. A new rule must not shift these positions.
  std::vector<Backoff::Rule> rules{{"acct:" + account + "|" + address, 5, 15 * 60},
                                   {"acct:" + account, 20, 5}};
  if (withAddress) rules.push_back({"addr:" + address, 30, 15 * 60});
  return rules;
}

// Counts the attempt before the password is checked; answers 429 while a delay runs.
void reserveAttempt(Context& ctx, const std::vector<Backoff::Rule>& rules, const char* what) {
  // With the backoff switched off in the configuration, attempts are not counted either.
  if (!ctx.app.config().backoff) return;
  if (auto wait = ctx.app.backoff().reserve(rules, ctx.app.clock().now()); wait > 0)
    failRetryAfter(429, std::string(what) + "，请 " + std::to_string(wait) + " 秒后再试", wait);
}
// The colours a profile may choose; the default set at registration has to be one of them.
const std::vector<std::string> kColors{"emerald", "blue", "indigo", "amber", "rose"};

// One row of the users table in memory. An empty phone stands for a NULL column.
struct Account {
  std::string id, username, email, phone, nickname, bio, avatarColor, passwordHash;
  bool disabled = false;
};

// readAccount picks these columns by position, so their order must match it. COALESCE turns NULL
// into an empty string, the reverse of what the writing statements do with an empty phone.
constexpr std::string_view kAccountColumns =
    "id, username, COALESCE(email, ''), COALESCE(phone, ''), nickname, bio, avatar_color, "
    "password_hash, disabled";

// Fills Account by position from kAccountColumns. A new column means changing the list, the struct
// and this function together, or values land in the wrong fields.
Account readAccount(const store::Row& r) {
  return {r.text(0), r.text(1), r.text(2), r.text(3),        r.text(4),
          r.text(5), r.text(6), r.text(7), r.integer(8) != 0};
}

// The same text may match a user name, an e-mail address or a phone number. Name and e-mail are
// compared in lower case, the phone as typed. If several rows match, the sort puts the user name
// first, then the e-mail, and the first row wins.
std::optional<Account> findByLogin(store::Connection& c, const std::string& login) {
  const std::string key = text::asciiLower(login);
  auto rows =
      c.query(std::string("SELECT ") + std::string(kAccountColumns) +
                  " FROM users WHERE username_key = $1 OR email = $1 OR phone = $2 "
                  "ORDER BY CASE WHEN username_key = $1 THEN 0 WHEN email = $1 THEN 1 ELSE 2 END",
              {key, login});
  if (rows.empty()) return std::nullopt;
  return readAccount(rows[0]);
}

// Handlers use this to load the signed-in user's row afresh. An empty result means that the
// account is gone, and they answer 401.
std::optional<Account> findById(store::Connection& c, const std::string& id) {
  auto rows = c.query(
      std::string("SELECT ") + std::string(kAccountColumns) + " FROM users WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return readAccount(rows[0]);
}

// The profile as clients receive it. Nickname and phone are sent under two keys each, with the
// same value. The id and the password hash are left out and must stay out, since this goes into
// replies.
json accountData(const Account& a) {
  return {{"username", a.username}, {"nickname", a.nickname},
          {"realName", a.nickname}, {"email", a.email},
          {"phone", a.phone},       {"mobile", a.phone},
          {"bio", a.bio},           {"avatarColor", a.avatarColor},
          {"authMode", "password"}};
}

// Returns the trimmed name with its case kept; the lower-case key for comparisons is made
// separately by the caller. The length counts characters, not bytes, so a name of two Chinese
// characters is long enough.
std::string normaliseUsername(const json& v) {
  std::string name = text::trim(v.get<std::string>());
  const std::size_t n = text::utf8Length(name);
  if (n == std::string_view::npos || n < 2 || n > 64 || text::hasControl(name))
    fail(400, "用户名需为 2 到 64 个字符");
  return name;
}

std::string normaliseEmail(const std::string& raw) {
  std::string email = text::asciiLower(text::trim(raw));
  const auto at = email.rfind('@');
  const bool ok = !email.empty() && email.size() <= 128 && at != std::string::npos && at > 0 &&
                  email.find('.', at) != std::string::npos &&
                  email.find_first_of(" \t\r\n") == std::string::npos && !text::hasControl(email) &&
                  email.back() != '.';
  if (!ok) fail(400, "请输入格式正确的电子邮箱");
  return email;
}

// An empty result is allowed and means "no phone"; the writing statements turn it into NULL. The
// limit of 32 is in bytes.
std::string normalisePhone(const std::string& raw) {
  std::string phone = text::trim(raw);
  if (phone.size() > 32 || text::hasControl(phone)) fail(400, "手机号的格式不对");
  return phone;
}

// The lower limit counts characters, the upper one bytes. The password is not trimmed, so spaces
// at its ends are part of it.
void checkPassword(const std::string& pw) {
  const std::size_t n = text::utf8Length(pw);
  if (n == std::string_view::npos || n < 6 || pw.size() > 1024)
    fail(400, "登录密码需为 6 到 1024 个字符");
}

// Expects the field to be present, as at() throws on a missing key; callers test ctx.has() first.
// Text that is empty after trimming passes, which lets a user clear a field.
std::string boundedText(const Context& ctx, std::string_view field, std::size_t max,
                        const char* what) {
  std::string v = text::trim(ctx.body.at(std::string(field)).get<std::string>());
  const std::size_t n = text::utf8Length(v);
  if (n == std::string_view::npos || n > max || text::hasControl(v))
    fail(400, std::string(what) + "最多 " + std::to_string(max) + " 个字符");
  return v;
}

// Client addresses and accounts that try too often are slowed down.
void limitAddress(Context& ctx) {
  // A limit of zero or below turns this check off. Unlike the backoff, it counts every call from
  // the address, whether or not the password turns out right.
  const int limit = ctx.app.config().authPerMinute;
  if (limit > 0 && !ctx.app.limiter().hit("addr:" + ctx.app.clientAddress(ctx.request), limit, 60,
                                          ctx.app.clock().now()))
    failRetryAfter(429, "尝试次数过多，请稍后再试", 60);
}

// A field already taken by another account (also across fields, so a login name is never
// ambiguous).
void checkTaken(store::Connection& c, const std::string& usernameKey, const std::string& email,
                const std::string& phone, const std::string& selfId) {
  // The condition is put into the SQL text, so it must be a constant from this function; the value
  // itself is bound. The account's own row is excluded through selfId.
  auto taken = [&](std::string_view where, const std::string& v) {
    auto rows = c.query("SELECT id FROM users WHERE (" + std::string(where) + ") AND id <> $2",
                        {v, selfId});
    return !rows.empty();
  };
  // An empty argument skips its check. A new user name is compared with e-mails and phones too:
  // the name "555" is refused if another account has the phone "555", because a login with that
  // text would match both.
  if (!usernameKey.empty() && taken("username_key = $1 OR email = $1 OR phone = $1", usernameKey))
    fail(409, "用户名已被占用");
  if (!email.empty() && taken("email = $1 OR username_key = $1", email))
    fail(409, "这个电子邮箱已经注册过账号");
  if (!phone.empty() && taken("phone = $1 OR username_key = $1", phone))
    fail(409, "这个手机号已经注册过账号");
}

// Callers pass the same time they gave to issueToken, so the expiry told to the client starts from
// the moment of issue.
Reply withToken(const Account& a, const std::string& token, std::int64_t now, std::string message) {
  Reply r;
  r.message = std::move(message);
  r.data = accountData(a);
  r.data["token"] = token;
  r.data["expiresAt"] = now + kTokenLifetime;
  return r;
}

// The cheap refusals come first: closed registration, the address limit and the field checks all
// run before the costly hash. Optional fields are tested with has(); the others are declared as
// required in the route table.
Reply registerAccount(Context& ctx) {
  if (!ctx.app.config().registrationOpen) fail(403, "服务器已关闭新用户注册");
  limitAddress(ctx);
  Account a;
  a.username = normaliseUsername(ctx.body["username"]);
  a.email = normaliseEmail(ctx.body["email"].get<std::string>());
  a.phone = ctx.has("phone") ? normalisePhone(ctx.body["phone"].get<std::string>()) : "";
  a.nickname = ctx.has("nickname") ? boundedText(ctx, "nickname", 64, "昵称") : "";
  a.avatarColor = "emerald";
  const std::string pw = ctx.body["password"].get<std::string>();
  checkPassword(pw);
  const std::string hash = password::hash(pw, ctx.app.config().argon2);  // outside the transaction
  a.id = newId();
  const std::int64_t now = ctx.app.clock().now();
  std::string token;
  try {
    // The account and its first token are created in one transaction, so a failure while issuing
    // the token leaves no half-registered user behind.
    token = ctx.app.db().transaction([&](store::Connection& c) {
      checkTaken(c, text::asciiLower(a.username), a.email, a.phone, "");
      c.exec(
          "INSERT INTO users (id, username, username_key, email, phone, password_hash, nickname, "
          "bio, "
          "avatar_color, disabled, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, '', $8, 0, $9)",
          {a.id, a.username, text::asciiLower(a.username), a.email,
           a.phone.empty() ? store::Value(nullptr) : store::Value(a.phone), hash, a.nickname,
           a.avatarColor, now});
      return issueToken(c, a.id, now);
    });
  } catch (const store::DbError& e) {
    // Two simultaneous requests can both pass checkTaken. The database constraint then stops the
    // second one, and the message can only name the possible fields.
    if (e.kind() == store::DbError::Kind::Unique) fail(409, "用户名、邮箱或手机号已被占用");
    throw;
  }
  Reply r = withToken(a, token, now, "注册成功");
  return r;
}

// The attempt is reserved before the password is looked at, and the password is verified before
// the account is tested for existence. Swapping the two sides of the && would skip the hash for
// unknown names and make them recognisable by their quicker answer.
Reply login(Context& ctx) {
  limitAddress(ctx);
  const std::string login = text::trim(ctx.body["username"].get<std::string>());
  const std::string pw = ctx.body["password"].get<std::string>();
  if (login.empty() || pw.empty()) fail(400, "请输入账号和密码");
  auto account = ctx.app.db().read([&](store::Connection& c) { return findByLogin(c, login); });
  const auto& cfg = ctx.app.config();
  const std::int64_t now = ctx.app.clock().now();
  // Known accounts are counted by id, so attempts by name, e-mail and phone add up to one count.
  // Unknown names get a "name:" key and are slowed down in the same way.
  const auto rules = passwordRules(account ? account->id : "name:" + text::asciiLower(login),
                                   ctx.app.clientAddress(ctx.request), true);
  reserveAttempt(ctx, rules, "登录失败次数过多");
  // Unknown accounts cost the same hash as known ones and get the same answer.
  const bool ok =
      password::verify(account ? account->passwordHash : password::decoyHash(cfg.argon2), pw) &&
      account;
  if (!ok) fail(400, "账号或密码不正确");
  // The account starts over; the address keeps its count of failures but not this attempt.
  ctx.app.backoff().forgive({rules[0], rules[1]});
  // Clearing the address rule completely would let one successful login wipe out the failures
  // counted against other accounts.
  ctx.app.backoff().refund(rules[2]);
  // Tested only after the password, so that a stranger cannot find out which accounts are
  // disabled.
  if (account->disabled) fail(403, "这个账号已被停用，请联系服务器管理员");
  const std::string token = ctx.app.db().transaction(
      [&](store::Connection& c) { return issueToken(c, account->id, now); });
  return withToken(*account, token, now, "登录成功");
}

// Ends the session the request was made with; the account's other sessions stay.
Reply logout(Context& ctx) {
  // Seven is the length of "Bearer ". The route is registered through bearer(), which this relies
  // on for the header's form. The table holds hashes of tokens, so the token is hashed before the
  // comparison.
  const std::string token = text::trim(std::string_view(ctx.request.authorization).substr(7));
  ctx.app.db().transaction([&](store::Connection& c) {
    c.exec("DELETE FROM tokens WHERE hash = $1 AND user_id = $2",
           {codec::sha256Hex(token), ctx.me().id});
  });
  return answer("已退出登录");
}

Reply getProfile(Context& ctx) {
  auto [account, summary] = ctx.app.db().read([&](store::Connection& c) {
    auto a = findById(c, ctx.me().id);
    auto rows =
        c.query("SELECT item_count, identity_count, updated_at FROM backups WHERE user_id = $1",
                {ctx.me().id});
    // The counters are present even without a backup; updatedAt is added only when there is one.
    json s = {{"hasBackup", !rows.empty()}, {"itemCount", 0}, {"identityCount", 0}};
    if (!rows.empty()) {
      s["itemCount"] = rows[0].integer(0);
      s["identityCount"] = rows[0].integer(1);
      s["updatedAt"] = isoTime(rows[0].integer(2));
    }
    return std::pair(a, s);
  });
  // The account can have been removed after the token was accepted; this is answered like an
  // expired login.
  if (!account) fail(401, "登录已过期，请重新登录");
  Reply r;
  r.data = accountData(*account);
  r.data["backupSummary"] = summary;
  return r;
}

// An optional without a value means that the field was not sent and stays as it is; an empty
// string is a real value and clears the nickname, bio or phone.
Reply updateProfile(Context& ctx) {
  std::optional<std::string> nickname, email, phone, bio, color;
  if (ctx.has("nickname")) nickname = boundedText(ctx, "nickname", 64, "昵称");
  if (ctx.has("bio")) bio = boundedText(ctx, "bio", 240, "个人简介");
  if (ctx.has("email")) email = normaliseEmail(ctx.body["email"].get<std::string>());
  if (ctx.has("phone")) phone = normalisePhone(ctx.body["phone"].get<std::string>());
  if (ctx.has("avatarColor")) {
    color = ctx.body["avatarColor"].get<std::string>();
    if (std::find(kColors.begin(), kColors.end(), *color) == kColors.end())
      fail(400, "头像颜色不在可选范围内");
  }
  Account a;
  try {
    a = ctx.app.db().transaction([&](store::Connection& c) {
      // The row is read again inside the transaction and then written back whole, so fields that
      // were not sent keep their stored values.
      auto cur = findById(c, ctx.me().id);
      if (!cur) fail(401, "登录已过期，请重新登录");
      // Unchanged values are passed as empty strings and so skip the check. The user name cannot
      // be changed here, hence the first empty argument.
      checkTaken(c, "", email && *email != cur->email ? *email : "",
                 phone && *phone != cur->phone ? *phone : "", cur->id);
      if (nickname) cur->nickname = *nickname;
      if (bio) cur->bio = *bio;
      if (email) cur->email = *email;
      if (phone) cur->phone = *phone;
      if (color) cur->avatarColor = *color;
      c.exec(
          "UPDATE users SET nickname = $1, bio = $2, email = $3, phone = $4, avatar_color = $5 "
          "WHERE id = $6",
          {cur->nickname, cur->bio, cur->email,
           cur->phone.empty() ? store::Value(nullptr) : store::Value(cur->phone), cur->avatarColor,
           cur->id});
      return *cur;
    });
  } catch (const store::DbError& e) {
    if (e.kind() == store::DbError::Kind::Unique) fail(409, "这个电子邮箱或手机号已被其他账号使用");
    throw;
  }
  // Replies with the row as written, so the client sees the trimmed and lower-cased values.
  return answer("个人信息已保存", accountData(a));
}

// The new password is checked first, so one that breaks the rules does not use up an attempt at
// the old one.
Reply changePassword(Context& ctx) {
  const std::string oldPw = ctx.body["oldPassword"].get<std::string>();
  const std::string newPw = ctx.body["newPassword"].get<std::string>();
  checkPassword(newPw);
  const auto& cfg = ctx.app.config();
  const std::int64_t now = ctx.app.clock().now();
  // The "pw:" prefix keeps these failures apart from those of login. No address-wide rule is
  // included, which is why the whole list can be forgiven after a correct password.
  const auto rules = passwordRules("pw:" + ctx.me().id, ctx.app.clientAddress(ctx.request), false);
  reserveAttempt(ctx, rules, "密码错误次数过多");
  auto account = ctx.app.db().read([&](store::Connection& c) { return findById(c, ctx.me().id); });
  if (!account) fail(401, "登录已过期，请重新登录");
  if (!password::verify(account->passwordHash, oldPw)) fail(400, "当前登录密码不正确");
  ctx.app.backoff().forgive(rules);
  const std::string hash = password::hash(newPw, cfg.argon2);
  const std::string token = ctx.app.db().transaction([&](store::Connection& c) {
    c.exec("UPDATE users SET password_hash = $1 WHERE id = $2", {hash, account->id});
    // Every session made with the old password ends; the caller continues with the new token.
    c.exec("DELETE FROM tokens WHERE user_id = $1", {account->id});
    return issueToken(c, account->id, now);
  });
  // The caller's own token was deleted with the others, so the client must switch to this one.
  return answer("登录密码已修改", {{"token", token}, {"expiresAt", now + kTokenLifetime}});
}

}  // namespace

// Register and login are public because the caller has no token yet; the other routes go through
// bearer(), and their handlers count on ctx.me(). A field marked false is optional, and its
// handler has to test ctx.has() before reading it.
std::vector<Route> accountRoutes() {
  using K = Kind;
  return {
      {"POST",
       "/api/v1/vault/auth/register",
       Auth::Public,
       kLimitDefault,
       {{"username", K::String},
        {"email", K::String},
        {"password", K::String},
        {"nickname", K::String, false},
        {"phone", K::String, false}},
       registerAccount},
      {"POST",
       "/api/v1/vault/auth/login",
       Auth::Public,
       kLimitDefault,
       {{"username", K::String}, {"password", K::String}},
       login},
      bearer("POST", "/api/v1/vault/auth/logout", logout),
      bearer("GET", "/api/v1/vault/auth/profile", getProfile),
      bearer("POST", "/api/v1/vault/auth/profile", kLimitDefault,
             {{"nickname", K::String, false},
              {"email", K::String, false},
              {"phone", K::String, false},
              {"bio", K::String, false},
              {"avatarColor", K::String, false}},
             updateProfile),
      bearer("POST", "/api/v1/vault/auth/password", kLimitDefault,
             {{"oldPassword", K::String}, {"newPassword", K::String}}, changePassword),
  };
}

}  // namespace quillet::server::api
