/*
 * Answers the sync server's HTTP requests. A request passes admit, which sets how large a body may
 * be and refuses a missing or invalid login, and handle, which sends /api/ paths to handleApi and
 * the rest to handlePage. handleApi runs in a fixed order: route, login, JSON body, declared
 * fields, handler, notification, envelope. Errors travel as ApiError exceptions thrown by fail and
 * become envelopes in handle or admit. The rate limiter and the backoff keep their counters in
 * memory, each behind its own mutex, while tokens are looked up in the database by hash.
 */
#include "api/app.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

#include "api/embedded.hpp"
#include "util/codec.hpp"
#include "util/json_spans.hpp"
#include "util/text.hpp"

#ifndef QUILLET_PLUGIN_PATH
// The build may define another prefix. It needs the slash at both ends: handlePage cuts it off to
// get a relative name, and a name left with a leading slash is refused.
#define QUILLET_PLUGIN_PATH "/quillet-plugins/"
#endif

namespace quillet::server::api {
namespace {

constexpr std::string_view kInternalError = "服务器内部错误，请稍后再试";

std::vector<Route> allRoutes() {
  std::vector<Route> all;
  // Elements of an initializer list are const, so part is a copy of each list, and the routes are
  // moved out of that copy.
  for (auto part : {healthRoutes(), accountRoutes(), backupRoutes(), shareRoutes(), keyRoutes(),
                    sharedVaultRoutes(), emergencyRoutes(), eventRoutes()})
    for (auto& r : part) all.push_back(std::move(r));
  return all;
}

std::string fieldLabel(std::string_view name) { return "「" + std::string(name) + "」"; }

// The parsed type decides, not the value: 5 passes, while 5.0 is a floating-point number and is
// refused.
bool isInteger(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Checks the body against the fields the route declares and throws a 400 at the first mismatch, so
// a handler runs only when every declared field that is present has the right type. Members the
// route doesn't declare are not reported.
void checkFields(Context& ctx, const Route& route) {
  for (const Field& f : route.fields) {
    auto it = ctx.body.find(f.name);
    // An explicit null counts as absent: it fails a required field and skips the type and shape
    // checks of an optional one.
    if (it == ctx.body.end() || it->is_null()) {
      if (f.required) fail(400, "请求缺少必填字段" + fieldLabel(f.name));
      continue;
    }
    const json& v = *it;
    bool ok = false;
    // The value given to the shape check. It is the member itself, except for a Crypto field sent
    // as a string, where it becomes the object parsed from that string.
    const json* shaped = &v;
    switch (f.kind) {
      case Kind::String:
        ok = v.is_string();
        break;
      case Kind::Integer:
        ok = isInteger(v);
        break;
      case Kind::Object:
        ok = v.is_object();
        break;
      case Kind::Crypto:
        // Checked and stored as the same text: the object's own source text, or the string's
        // content after it passed the same nesting and duplicate-name checks as the body.
        if (v.is_object()) {
          ok = true;
        } else if (v.is_string()) {
          const std::string& inner = v.get_ref<const std::string&>();
          if (checkJson(inner) != JsonCheck::Ok)
            fail(400, "字段" + fieldLabel(f.name) + "的格式不对");
          json parsed = json::parse(inner, nullptr, false);
          // Valid JSON is not enough: the string "5" parses, but it is no object and ends in the
          // type error below.
          ok = parsed.is_object();
          if (ok) shaped = &(ctx.parsedCrypto[std::string(f.name)] = std::move(parsed));
        }
        if (ok) ctx.crypto[std::string(f.name)] = shaped;
        break;
    }
    if (!ok) fail(400, "字段" + fieldLabel(f.name) + "的类型不对");
    // A shape check returns nothing when satisfied, otherwise the message for the client. It runs
    // after the type check, so it can rely on the kind of value it gets.
    if (f.shape)
      if (auto why = f.shape(*shaped)) fail(400, *why);
  }
}

// Picks the content type by file ending. Case counts, so "a.JS" is served as
// application/octet-stream. The ending matters because handlePage sends nosniff, which tells
// browsers not to guess a better type.
std::string_view mimeFor(std::string_view name) {
  auto ends = [&](std::string_view ext) { return name.ends_with(ext); };
  if (ends(".json")) return "application/json; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".txt") || ends(".md")) return "text/plain; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  return "application/octet-stream";
}

// Makes text fit for an HTML attribute in either kind of quotes. Each input character is handled
// once, so an ampersand it writes is not escaped again: a"&b becomes a&quot;&amp;b.
std::string escapeAttr(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// ---- rate limiter ----

bool RateLimiter::hit(const std::string& key, int limit, std::int64_t windowSeconds,
                      std::int64_t now) {
  std::lock_guard g(mu_);
  if (now - lastSweep_ > 300) {  // forget finished windows so the map stays small
    std::erase_if(windows_, [&](const auto& kv) { return kv.second.end <= now; });
    lastSweep_ = now;
  }
  Window& w = windows_[key];
  // Starts a fresh window for a new key (its end is 0), for a finished window, and when the clock
  // was set back before the start; without the last case a key could stay refused for long. With a
  // limit of 30 over 60 seconds from 1000, the 31st hit is refused until 1060.
  if (w.end <= now || now < w.start) w = Window{now, now + windowSeconds, 0};
  // A refused event is not counted and doesn't move the end, so continued attempts can't prolong
  // the window.
  if (w.count >= limit) return false;
  ++w.count;
  return true;
}

// Asks whether hit would refuse this key, without counting an event or creating an entry.
bool RateLimiter::blocked(const std::string& key, int limit, std::int64_t now) {
  std::lock_guard g(mu_);
  auto it = windows_.find(key);
  return it != windows_.end() && it->second.end > now && now >= it->second.start &&
         it->second.count >= limit;
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard g(mu_);
  windows_.erase(key);
}

// ---- backoff ----

std::int64_t Backoff::reserve(const std::vector<Rule>& rules, std::int64_t now) {
  std::lock_guard g(mu_);
  if (now - lastSweep_ > 300) {  // a day without failures forgets a key
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.last + 86400 < now; });
    lastSweep_ = now;
  }
  // Looks at all keys before counting under any. The longest wait wins, and a refused attempt
  // leaves every counter as it was, so trying too early doesn't lengthen the delay.
  std::int64_t wait = 0;
  for (const Rule& r : rules)
    if (auto it = entries_.find(r.key); it != entries_.end() && it->second.notBefore > now)
      wait = std::max(wait, it->second.notBefore - now);
  if (wait > 0) return wait;
  for (const Rule& r : rules) {
    Entry& e = entries_[r.key];
    ++e.failures;
    e.last = now;
    if (e.failures > r.free) {
      // With free 5 and cap 60, the sixth attempt gives steps 0 and a wait of 1 second, the ninth
      // 8 seconds, and the twelfth 64, cut to 60. The bound of 30 keeps the shift within 64 bits
      // however many failures pile up.
      const int steps = std::min(e.failures - r.free - 1, 30);
      e.notBefore = now + std::min<std::int64_t>(r.cap, std::int64_t(1) << steps);
    }
  }
  return 0;
}

// Takes back one attempt counted by reserve. With free 5, going from 6 failures to 5 returns to
// the free range and lifts the wait; going from 8 to 7 leaves the wait in place. An entry that
// reaches zero is dropped.
void Backoff::refund(const Rule& rule) {
  std::lock_guard g(mu_);
  auto it = entries_.find(rule.key);
  if (it == entries_.end()) return;
  if (--it->second.failures <= 0)
    entries_.erase(it);
  else if (it->second.failures <= rule.free)
    it->second.notBefore = 0;
}

void Backoff::forgive(const std::vector<Rule>& rules) {
  std::lock_guard g(mu_);
  for (const Rule& r : rules) entries_.erase(r.key);
}

// ---- app ----

std::string newId() { return codec::randomToken(16); }

// Stores only the SHA-256 of the token, so the returned text is the one chance to hand it to the
// client. authenticate hashes what it receives in the same way to find the row.
std::string issueToken(store::Connection& c, const std::string& userId, std::int64_t now) {
  std::string token = codec::randomToken(32);
  c.exec("INSERT INTO tokens (hash, user_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
         {codec::sha256Hex(token), userId, now, now + kTokenLifetime});
  return token;
}

App::App(AppConfig config, store::Database& db, const Clock& clock)
    : config_(std::move(config)),
      db_(db),
      clock_(clock),
      router_(allRoutes()),
      events_(db, config_.streamsPerAccount) {}

http::Admission App::admit(std::string_view method, std::string_view target,
                           std::string_view authorization) {
  // Until a route is matched and its login accepted, the default body limit applies, also for
  // pages and unknown paths.
  http::Admission a;
  a.bodyLimit = kLimitDefault;
  std::string_view path = target.substr(0, target.find('?'));
  if (!path.starts_with("/api/")) return a;
  auto m = router_.match(method, path);
  // handle matches again and gives the proper error.
  if (!m.route) return a;  // answered with 404/405 once the (small) body is read
  if (m.route->auth == Auth::Bearer) {
    // Only a valid login earns a route's large limit: without one the body is never read.
    try {
      bool expired = false, disabled = false;
      if (!authenticate(authorization, expired, disabled)) refuseLogin(authorization, disabled);
    } catch (const ApiError& e) {
      a.refusal = failure(e.status, e.message);
      return a;
    } catch (const std::exception& e) {
      std::cerr << "quillet-server: " << method << " " << path << " failed: " << e.what() << "\n";
      a.refusal = failure(500, kInternalError);
      return a;
    }
  }
  a.bodyLimit = m.route->bodyLimit;
  return a;
}

// Always throws, which is why callers may go on as if a user were present.
void App::refuseLogin(std::string_view authorization, bool disabled) {
  if (authorization.empty()) fail(401, "请先登录同步账号");
  // The same answer as the login gives: the user learns the real reason at once, and the
  // client keeps its login instead of reading it as an expired one.
  if (disabled) fail(403, "这个账号已被停用，请联系服务器管理员");
  fail(401, "登录已过期，请重新登录");
}

http::Response App::failure(int status, std::string_view message) const {
  return jsonResponse(status, envelope(false, message, "null"));
}

http::Response App::handle(const http::Request& req) {
  std::string_view target = req.target;
  const std::size_t q = target.find('?');
  // Without a question mark, q is npos and substr takes the whole target. For "/api/x?y=1", q is
  // 6, the path "/api/x" and the query "y=1".
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  try {
    if (path.starts_with("/api/")) return handleApi(req, path, query);
    return handlePage(req, path);
  } catch (const ApiError& e) {
    auto r = failure(e.status, e.message);
    if (e.retryAfter > 0) r.headers.emplace_back("Retry-After", std::to_string(e.retryAfter));
    return r;
  } catch (const std::exception& e) {
    std::cerr << "quillet-server: " << req.method << " " << path << " failed: " << e.what() << "\n";
    return failure(500, kInternalError);
  }
}

// Returns the user for a bearer token, or nothing with at most one of the two flags set. The
// scheme name is matched without regard to case, and overlong tokens are dropped before any
// hashing or query.
std::optional<User> App::authenticate(std::string_view authorization, bool& expired,
                                      bool& disabled) {
  expired = false;
  disabled = false;
  std::string_view h = authorization;
  if (h.size() < 7 || text::asciiLower(h.substr(0, 7)) != "bearer ") return std::nullopt;
  std::string token = text::trim(h.substr(7));
  if (token.empty() || token.size() > 200) return std::nullopt;
  const std::int64_t now = clock_.now();
  auto rows = db_.read([&](store::Connection& c) {
    return c.query(
        "SELECT u.id, u.username, u.disabled, t.expires_at FROM tokens t JOIN users u ON u.id = "
        "t.user_id "
        "WHERE t.hash = $1",
        {codec::sha256Hex(token)});
  });
  if (rows.empty()) return std::nullopt;
  // A token is already expired in the second named by expires_at, as in purge. This comes before
  // the disabled check, so an expired token of a disabled account is reported as expired.
  if (rows[0].integer(3) <= now) {
    expired = true;
    return std::nullopt;
  }
  if (rows[0].integer(2) != 0) {
    disabled = true;
    return std::nullopt;
  }
  return User{rows[0].text(0), rows[0].text(1)};
}

http::Response App::handleApi(const http::Request& req, std::string_view path,
                              std::string_view query) {
  // Preflight requests carry no login, so they are answered before routing and authentication.
  if (req.method == "OPTIONS") {
    http::Response r;
    r.status = 204;
    r.contentType.clear();
    r.headers = {{"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
                 {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                 {"Access-Control-Max-Age", "86400"}};
    return r;
  }
  auto m = router_.match(req.method, path);
  if (!m.route) {
    if (m.pathKnown) fail(405, "这个接口不支持该请求方法");
    fail(404, "找不到这个接口");
  }
  const Route& route = *m.route;
  Context ctx{req, *this, std::move(m.params), std::string(query)};

  // Checked again here, although admit did so earlier, because the handler needs the user in its
  // context.
  if (route.auth == Auth::Bearer) {
    bool expired = false, disabled = false;
    ctx.user = authenticate(req.authorization, expired, disabled);
    if (!ctx.user) refuseLogin(req.authorization, disabled);
  }
  // A route that declares no fields gets its body unparsed.
  if (!route.fields.empty()) {
    std::string_view body = req.body;
    if (text::trim(body).empty()) fail(400, "请求内容不能为空");
    // Runs on the raw text before parsing, since duplicate names can no longer be seen in the
    // parsed object.
    switch (checkJson(body)) {
      case JsonCheck::Ok:
        break;
      case JsonCheck::TooDeep:
        fail(400, "请求内容嵌套太深");
      case JsonCheck::DuplicateName:
        fail(400, "请求内容里有重复的字段");
      case JsonCheck::Malformed:
        fail(400, "请求内容不是合法的 JSON");
    }
    ctx.body = json::parse(body, nullptr, false);
    if (ctx.body.is_discarded()) fail(400, "请求内容不是合法的 JSON");
    if (!ctx.body.is_object()) fail(400, "请求内容必须是一个 JSON 对象");
    ctx.spans = topLevelMemberSpans(body);
    checkFields(ctx, route);
  }
  // Gathered before the handler changes anything, and passed to tellAfterWrite only if the reply
  // is a 2xx.
  std::vector<std::string> concerned = concernedBefore(ctx, route);
  Reply reply = route.handler(ctx);
  const bool ok = reply.status >= 200 && reply.status < 300;
  if (ok) tellAfterWrite(ctx, route, reply, std::move(concerned));
  // A live stream goes out as plain event text, without the JSON envelope.
  if (reply.events) {
    http::Response r;
    r.contentType = "text/event-stream; charset=utf-8";
    r.body = std::move(reply.firstEvent);
    r.events = std::move(reply.events);
    return r;
  }
  std::string message =
      reply.message.empty() ? std::string(ok ? "操作成功" : "请求失败") : reply.message;
  // rawData is ready-made JSON text and goes into the envelope as it is; otherwise data is
  // serialized.
  std::string data = reply.rawData ? *reply.rawData : reply.data.dump();
  return jsonResponse(reply.status, envelope(ok, message, data, reply.topLevel));
}

http::Response App::handlePage(const http::Request& req, std::string_view path) {
  if (req.method != "GET") fail(405, "这个地址只支持 GET 请求");
  auto embeddedFile = [](std::string_view name) -> const embedded::File* {
    for (const auto& f : embedded::files())
      if (f.name == name) return &f;
    return nullptr;
  };
  auto page = [](std::string body, std::string_view type) {
    http::Response r;
    r.contentType = std::string(type);
    r.body = std::move(body);
    r.headers = {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}};
    return r;
  };

  if (path.starts_with("/s/")) {
    std::string_view id = path.substr(3);
    // Only the form of the id is checked here; the same page is returned for every well-formed id.
    const bool valid =
        !id.empty() && id.size() <= 64 &&
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
            std::string_view::npos;
    if (!valid) fail(404, "分享链接不存在或已失效");
    const auto* f = embeddedFile("share.html");
    std::string html(f->bytes);
    auto put = [&](std::string_view key, const std::string& value) {
      for (std::size_t at; (at = html.find(key)) != std::string::npos;)
        html.replace(at, key.size(), value);
    };
    put("{{PUBLIC_BASE}}", escapeAttr(config_.publicBase));
    auto r = page(std::move(html), "text/html; charset=utf-8");
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back(
        "Content-Security-Policy",
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    return r;
  }
  if (path.starts_with("/assets/")) {
    std::string_view name = path.substr(8);
    // This file is a template whose placeholder is filled in only under /s/, so it is not served
    // raw.
    if (name == "share.html") fail(404, "找不到这个文件");
    if (const auto* f = embeddedFile(name)) {
      auto r = page({}, mimeFor(name));
      r.fixedBody = f->bytes;
      r.headers.emplace_back("Cache-Control", "public, max-age=300");
      return r;
    }
    fail(404, "找不到这个文件");
  }
  constexpr std::string_view kPlugins = QUILLET_PLUGIN_PATH;
  if (!config_.pluginCentreDir.empty() && path.starts_with(kPlugins)) {
    bool decoded = true;
    // Decoded before the checks, so that "%2e%2e" is judged as "..".
    const std::string rel = text::percentDecode(path.substr(kPlugins.size()), decoded);
    // Plain relative names only: no empty, dot or dot-dot segments, no back slashes or controls.
    bool safe =
        decoded && !rel.empty() && !text::hasControl(rel) && rel.find('\\') == std::string::npos;
    // The bound is i <= size so that a trailing slash is caught: for "a/", the second round starts
    // at 2 and finds an empty segment. A leading slash gives an empty first segment, which matters
    // because joining an absolute path would replace the root.
    for (std::size_t i = 0; safe && i <= rel.size();) {
      std::size_t j = rel.find('/', i);
      if (j == std::string::npos) j = rel.size();
      std::string_view seg = std::string_view(rel).substr(i, j - i);
      if (seg.empty() || seg.front() == '.') safe = false;
      i = j + 1;
    }
    if (!safe) fail(404, "找不到这个文件");
    std::error_code ec;
    // The root is resolved too, since the prefix comparison below needs both paths free of links.
    const auto root = std::filesystem::canonical(config_.pluginCentreDir, ec);
    if (ec) fail(404, "找不到这个文件");
    // Resolves links and reports an error for a path that doesn't exist.
    const auto file = std::filesystem::canonical(root / rel, ec);
    // Symbolic links may not lead outside the folder.
    const std::string rootText = root.string() + "/";
    // The slash at the end of rootText keeps a sibling such as "/srv/plugins-old" from matching
    // "/srv/plugins".
    if (ec || !file.string().starts_with(rootText) || !std::filesystem::is_regular_file(file, ec))
      fail(404, "找不到这个文件");
    auto r = page({}, mimeFor(rel));
    r.file = file.string();  // sent in pieces as the client reads
    r.headers.emplace_back("Cache-Control", "public, max-age=300");
    return r;
  }
  fail(404, "找不到这个地址");
}

void App::closeRevokedStreams() {
  const std::int64_t now = clock_.now();
  // The callback returns true while the login still holds, by the same conditions as authenticate:
  // the token exists, has not expired, and its account is not disabled.
  events_.closeRevoked([&](const std::string& hash) {
    auto rows = db_.read([&](store::Connection& c) {
      return c.query(
          "SELECT 1 FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.hash = $1 AND "
          "t.expires_at > $2 AND u.disabled = 0",
          {hash, now});
    });
    return !rows.empty();
  });
}

void App::purge() {
  const std::int64_t now = clock_.now();
  // Both deletions share one transaction and one time. The tokens removed are just those
  // authenticate would refuse as expired.
  db_.transaction([&](store::Connection& c) {
    c.exec("DELETE FROM shares WHERE expires_at <= $1 OR views_left <= 0", {now});
    c.exec("DELETE FROM tokens WHERE expires_at <= $1", {now});
  });
}

}  // namespace quillet::server::api
