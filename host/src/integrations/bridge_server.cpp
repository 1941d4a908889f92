#include "integrations/bridge_server.h"

#include <sys/random.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/loopback_server.h"
#include "config/settings.h"
#include "base/poison_lock.h"
#include "base/clock.h"
#include "base/http_request.h"
#include "base/text.h"
#include "base/crypto.h"
#include "integrations/bridge_pairing.h"
#include "integrations/totp.h"

namespace quillet::bridge {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct Entry {
  std::string id, url, host, username, password, totp, mode;
  // "scheme://host:port" of the address (host normalised, port explicit); empty when the
  // address names no web origin. A web page must show exactly this origin to see the entry.
  std::string origin;
  std::uint64_t expires_ms = 0;
  bool auto_submit = true;
  bool acknowledged = false;
};

struct State {
  std::string ext_version;
  std::deque<Entry> queue;  // oldest first
  std::uint64_t last_seen = 0;
  std::uint64_t suppress_until = 0;
  std::uint64_t next_sequence = 1;
  // The newest "fill the tab in front" hand-off and what the extension said of it.
  std::string fill_id, fill_result;
};

PoisonLock<State>& state() {
  static PoisonLock<State> s;
  return s;
}

std::uint32_t random_bits() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // The OS source practically never fails; fall back to the clock rather than fail a hand-off.
    value = static_cast<std::uint32_t>(now_ms() * 2654435761u);
  }
  return value;
}

// The caller holds the lock. An entry whose expiry equals now is already gone.
void drop_stale(State& s, std::uint64_t now) {
  std::erase_if(s.queue, [now](const Entry& e) { return e.acknowledged || e.expires_ms <= now; });
}

bool is_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// --- HTTP ------------------------------------------------------------------------------

using Request = base::HttpRequest;

// A stuck or hostile peer must not hold a connection, a thread or memory for long: each
// request has to arrive whole within a few seconds, its header block is small, and only so
// many connections are served at once (the excess is closed at once, unanswered).
constexpr int kIdleTimeoutMs = 1500;
constexpr int kRequestDeadlineMs = 5000;
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr int kMaxConnections = 64;

base::HttpReadLimits read_limits() {
  base::HttpReadLimits limits;
  limits.idle_timeout_ms = kIdleTimeoutMs;
  limits.total_deadline_ms = kRequestDeadlineMs;
  limits.header_limit = kHeaderLimit;
  return limits;
}

// `private_network`: whether a page on the public internet may reach this loopback server
// with this answer. Only callers the bridge has something for get that allowance.
std::string response(std::string_view status, std::string_view body, bool private_network = true) {
  return fmt::format(
      "HTTP/1.1 {}\r\n"
      "Content-Type: application/json; charset=utf-8\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Content-Type\r\n"
      "{}"
      "Cache-Control: no-store\r\n"
      "Content-Length: {}\r\n"
      "Connection: close\r\n"
      "\r\n"
      "{}",
      status, private_network ? "Access-Control-Allow-Private-Network: true\r\n" : "", body.size(),
      body);
}

std::string not_found(bool private_network = true) {
  return response("404 Not Found", R"({"ok":false,"error":"not_found"})", private_network);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding; invalid UTF-8 becomes U+FFFD so the value is always valid JSON text.
std::string form_decode(std::string_view v) {
  std::string bytes;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '+') {
      bytes += ' ';
    } else if (v[i] == '%' && i + 2 < v.size() && hex_value(v[i + 1]) >= 0 &&
               hex_value(v[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. The length test above needs two characters
      // after the percent sign, and a malformed escape is kept as it stands.
      bytes += static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2]));
      i += 2;
    } else {
      bytes += v[i];
    }
  }
  return base::utf8_sanitize(bytes);
}

// Extension ids of our companion extension in Chromium browsers (setting EXTENSION_IDS,
// comma-separated).
bool trusted_chromium_id(std::string_view id) {
  // id must already be lower case, as normalise_host returns it, because only the list items are
  // lowered here. Empty items are skipped, so stray commas match nothing.
  const std::string list = setting("EXTENSION_IDS");
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string item = base::ascii_lower(base::trim(rest.substr(0, comma)));
    if (!item.empty() && item == id) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// Paired: our extension, proven by the MAC of its request. Trusted: a program of this user
// (the hand-off protocol as the desktop has always offered it). Web: a page of one origin.
enum class PeerKind { Paired, Trusted, Web, Refused };
struct Peer {
  PeerKind kind;
  std::string origin;  // of a web page: "scheme://host:port"
};

bool valid_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

bool loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Every connection must come from a program of the app's own Unix user, whatever it claims in
// its headers: an Origin header is text any local process can write.
Peer classify_peer(const Request& req, const std::function<bool()>& same_user) {
  // A page that re-binds its own name to 127.0.0.1 sends its same-origin GETs without Origin;
  // such requests name that page in Host, so only loopback names are accepted there.
  if (auto host = req.header("host");
      host && !host->empty() && !loopback_host(normalise_host(*host)))
    return {PeerKind::Refused, {}};
  if (!same_user()) return {PeerKind::Refused, {}};
  auto origin = req.header("origin");
  // Without an Origin the client is no web page: a program of this user.
  if (!origin) return {PeerKind::Trusted, {}};
  const std::string& o = *origin;
  auto sep = o.find("://");
  if (o == "null" || sep == std::string::npos) return {PeerKind::Refused, {}};
  const std::string scheme = base::ascii_lower(o.substr(0, sep));
  if (!valid_scheme(scheme) || sep + 3 >= o.size()) return {PeerKind::Refused, {}};
  // Firefox gives every installation its own random extension host, so only the scheme can be
  // checked there; Chromium ids are fixed per extension, so only ours is a trusted peer.
  if (scheme == "moz-extension") return {PeerKind::Trusted, {}};
  if (scheme == "chrome-extension" && trusted_chromium_id(normalise_host(o)))
    return {PeerKind::Trusted, {}};
  const std::string web = web_origin(o);
  if (web.empty()) return {PeerKind::Refused, {}};
  return {PeerKind::Web, web};
}

bool visible_to(const Peer& peer, const Entry& e) {
  return peer.kind == PeerKind::Paired || peer.kind == PeerKind::Trusted ||
         (!e.origin.empty() && e.origin == peer.origin);
}

std::string poll_body(const std::vector<Entry>& entries, std::uint64_t suppress) {
  try {
    ordered_json body;
    body["ok"] = true;
    body["desktopVersion"] = program_version();
    body["suppressFloatingUntilMs"] = suppress;
    body["handoffs"] = ordered_json::array();
    for (const Entry& e : entries)
      body["handoffs"].push_back({{"id", e.id},
                                  {"url", e.url},
                                  {"host", e.host},
                                  {"username", e.username},
                                  {"password", e.password},
                                  {"totp", e.totp},
                                  {"mode", e.mode},
                                  {"autoSubmit", e.auto_submit},
                                  {"expiresMs", e.expires_ms}});
    // dump throws on text that is not valid UTF-8; the catch then answers with an empty list, so
    // the client still gets valid JSON.
    return body.dump();
  } catch (const std::exception&) {
    return R"({"ok":true,"handoffs":[]})";
  }
}

// Only a paired extension, whose requests carry a valid MAC, counts as a sign of life and
// reports a version: the app chooses the extension route by it.
std::string poll_answer(std::string_view query, const Peer& peer) {
  std::optional<std::string> version;
  std::string_view q = query;
  while (true) {
    size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    size_t eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    if (name == "extVer" || name == "version")
      version = base::trim(
          form_decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  const std::uint64_t now = now_ms();
  std::vector<Entry> copy;
  std::uint64_t suppress = 0;
  if (auto s = state().lock()) {
    State& st = **s;
    if (peer.kind == PeerKind::Paired) {
      st.last_seen = now;
      if (version && !version->empty())
        st.ext_version = *version;
      else if (st.ext_version.empty())
        st.ext_version = program_version();
    }
    drop_stale(st, now);
    for (const Entry& e : st.queue)
      if (visible_to(peer, e)) copy.push_back(e);
    suppress = st.suppress_until > now ? st.suppress_until : 0;
  }
  return poll_body(copy, suppress);
}

std::string handle_poll(const Request& req, const Peer& peer) {
  return response("200 OK", poll_answer(req.query, peer));
}

void take_acknowledgement(std::string_view text, const Peer& peer) {
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded()) return;
  std::vector<std::string> ids;
  if (body.is_object()) {
    if (auto it = body.find("id"); it != body.end() && it->is_string())
      ids.push_back(it->get<std::string>());
    if (auto it = body.find("ids"); it != body.end() && it->is_array())
      for (const auto& v : *it)
        if (v.is_string()) ids.push_back(v.get<std::string>());
  }
  const std::uint64_t now = now_ms();
  if (auto s = state().lock()) {
    State& st = **s;
    if (peer.kind == PeerKind::Paired) st.last_seen = now;
    for (Entry& e : st.queue)
      if (visible_to(peer, e))
        for (const auto& id : ids)
          if (e.id == id) e.acknowledged = true;
    drop_stale(st, now);
  }
}

std::string handle_ack(const Request& req, const Peer& peer) {
  take_acknowledgement(req.body, peer);
  return response("200 OK", R"({"ok":true})");
}

// --- questions for the page -----------------------------------------------------------
// The vault lives in the page: a paired extension's question about logins is put to it, and
// the connection's thread waits a few seconds for the answer.

struct Ask {
  std::string id;
  json question;
  bool taken = false;
  std::optional<json> answer;
};

struct Asks {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Ask> list;
  std::uint64_t next = 1;
};

Asks& asks() {
  static Asks a;
  return a;
}

constexpr auto kAskTimeout = std::chrono::seconds(6);

json ask_page(json question) {
  Asks& a = asks();
  std::unique_lock lock(a.mutex);
  const std::string id = fmt::format("qa_{}_{}", a.next++, base::random_hex(6));
  while (a.list.size() >= 16) a.list.pop_front();
  a.list.push_back({id, std::move(question), false, std::nullopt});
  const bool answered = a.changed.wait_for(lock, kAskTimeout, [&] {
    for (const Ask& ask : a.list)
      if (ask.id == id) return ask.answer.has_value();
    return true;  // pushed out
  });
  json answer = {{"ok", false}, {"error", "app_unavailable"}};
  for (auto it = a.list.begin(); it != a.list.end(); ++it)
    if (it->id == id) {
      if (answered && it->answer) answer = *it->answer;
      a.list.erase(it);
      break;
    }
  return answer;
}

// --- the paired channel ----------------------------------------------------------------

constexpr char kRequestLabel[] = "quillet-bridge request";
constexpr char kAnswerLabel[] = "quillet-bridge answer";

std::string signed_text(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) {
    out += p;
    out += '\n';
  }
  return out;
}

std::string refuse(std::string_view status, std::string_view error) {
  return response(status, json{{"ok", false}, {"error", error}}.dump());
}

// The inner answer, encrypted under the pairing's key and bound by the MAC to the request's
// nonce, so an answer can neither be read, changed nor replayed for another request.
std::string sealed(const pairing::Keys& keys, std::string_view reply_to, std::string_view status,
                   const json& inner) {
  auto iv = base::random_bytes(12);
  auto nonce = base::random_bytes(18);
  if (!iv || !nonce) return refuse("500 Internal Server Error", "no_random");
  auto box = base::aes_gcm_encrypt(keys.enc, *iv, reply_to, inner.dump());
  if (!box) return refuse("500 Internal Server Error", "seal_failed");
  const std::string body = base::base64_encode(*iv) + "." + base::base64_encode(*box);
  const std::string ts = std::to_string(now_ms());
  const std::string n = base::base64url_encode(*nonce);
  const std::string mac = base::base64url_encode(
      base::hmac_sha256(keys.mac, signed_text({kAnswerLabel, status, reply_to, ts, n, body})));
  ordered_json out{{"ok", true},       {"ts", ts},     {"nonce", n}, {"reply", reply_to},
                   {"status", status}, {"body", body}, {"mac", mac}};
  return response("200 OK", out.dump());
}

json secure_route(std::string_view method, std::string_view target, std::string_view body,
                  std::string_view pair_id, pairing::State pairing_state) {
  const auto q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  if (method == "GET" && path == "/api/ql-bridge/pair/state") {
    const char* name = pairing_state == pairing::State::Accepted  ? "accepted"
                       : pairing_state == pairing::State::Refused ? "refused"
                                                                  : "pending";
    return {{"ok", true}, {"state", name}};
  }
  if (pairing_state != pairing::State::Accepted) return {{"ok", false}, {"error", "not_paired"}};
  pairing::touch(pair_id, now_ms());
  const Peer paired{PeerKind::Paired, {}};
  if (method == "GET" && path == "/api/ql-bridge/poll")
    return json::parse(poll_answer(query, paired));
  if (method == "POST" && path == "/api/ql-bridge/ack") {
    take_acknowledgement(body, paired);
    return {{"ok", true}};
  }
  json args = json::parse(body, nullptr, false);
  if (!args.is_object()) args = json::object();
  auto text = [&](const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (method == "POST" && path == "/api/ql-bridge/fill-result") {
    static const std::set<std::string> results = {"filled",  "no_tab",     "other_site",
                                                  "no_form", "tab_closed", "expired"};
    const std::string id = text("id"), result = text("result");
    if (!results.contains(result)) return {{"ok", false}, {"error", "bad_result"}};
    if (auto s = state().lock()) {
      if ((*s)->fill_id == id) (*s)->fill_result = result;
    }
    return {{"ok", true}};
  }
  // Logins for the tab's site, and one login's credentials: the page decides, for the exact
  // origin of the tab only.
  if (method == "POST" &&
      (path == "/api/ql-bridge/logins" || path == "/api/ql-bridge/credentials")) {
    const std::string origin = web_origin(text("url"));
    if (origin.empty() || !(origin.starts_with("http://") || origin.starts_with("https://")))
      return {{"ok", false}, {"error", "bad_url"}};
    json question{{"kind", path == "/api/ql-bridge/logins" ? "logins" : "credentials"},
                  {"url", text("url")},
                  {"origin", origin}};
    if (path == "/api/ql-bridge/credentials") question["itemId"] = text("itemId");
    return ask_page(std::move(question));
  }
  return {{"ok", false}, {"error", "not_found"}};
}

std::string handle_pair(const Request& req) {
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("publicKey") || !body["publicKey"].is_string())
    return refuse("400 Bad Request", "bad_request");
  const std::string name =
      body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "";
  auto started = pairing::begin(name, body["publicKey"].get<std::string>(), now_ms());
  if (!started) return refuse("400 Bad Request", "bad_key");
  json out = *started;
  out["ok"] = true;
  return response("200 OK", out.dump());
}

std::string handle_secure(const Request& req) {
  json env = json::parse(req.body, nullptr, false);
  auto field = [&](const char* key) {
    return env.is_object() && env.contains(key) && env[key].is_string()
               ? env[key].get<std::string>()
               : std::string();
  };
  const std::string pair = field("pair"), ts = field("ts"), nonce = field("nonce"),
                    method = field("method"), target = field("path"), body = field("body"),
                    mac = field("mac");
  const std::uint64_t now = now_ms();
  const pairing::Lookup found = pairing::lookup(pair, now);
  if (found.state == pairing::State::Unknown) return refuse("401 Unauthorized", "unpaired");
  const auto expected = base::hmac_sha256(
      found.keys.mac, signed_text({kRequestLabel, method, target, ts, nonce, body}));
  auto given = base::base64url_decode(mac);
  if (!given || !base::constant_time_equal(*given, expected))
    return refuse("403 Forbidden", "bad_mac");
  std::uint64_t sent = 0;
  if (ts.empty() || ts.size() > 15 || !is_digits(ts)) return refuse("403 Forbidden", "stale");
  sent = std::stoull(ts);
  if ((sent > now ? sent - now : now - sent) > pairing::kClockSkewMs)
    return refuse("403 Forbidden", "stale");
  if (!pairing::fresh_nonce(pair, nonce, now)) return refuse("403 Forbidden", "replayed");
  return sealed(found.keys, nonce, "200", secure_route(method, target, body, pair, found.state));
}

// Whether any pending hand-off is for this web origin.
bool queued_for(const std::string& origin) {
  if (origin.empty()) return false;
  auto s = state().lock();
  if (!s) return false;
  const std::uint64_t now = now_ms();
  for (const Entry& e : (*s)->queue)
    if (!e.acknowledged && e.expires_ms > now && e.origin == origin) return true;
  return false;
}

std::string route(const Request& req, const std::function<bool()>& same_user) {
  const std::string method = base::ascii_lower(req.method);
  // The uid lookup reads the kernel's socket table: done once per connection, when needed.
  std::optional<Peer> classified;
  auto peer = [&]() -> const Peer& {
    if (!classified) classified = classify_peer(req, same_user);
    return *classified;
  };
  // Browsers ask before a public page may talk to a loopback server. Only a peer the bridge
  // could serve gets the allowance: a program of this user, our extension, or a page whose
  // exact origin has a hand-off waiting. Browsers always name the page's Origin when they ask,
  // so a request without one needs no look-up.
  auto private_network = [&] {
    if (!req.header("origin")) return true;
    const Peer& p = peer();
    return p.kind == PeerKind::Trusted || (p.kind == PeerKind::Web && queued_for(p.origin));
  };
  if (method == "options") return response("204 No Content", "", private_network());
  const bool poll = method == "get" && req.path == "/api/ql-bridge/poll";
  const bool ack = method == "post" && req.path == "/api/ql-bridge/ack";
  if (poll || ack) {
    if (peer().kind == PeerKind::Refused) return not_found(private_network());
    return poll ? handle_poll(req, peer()) : handle_ack(req, peer());
  }
  // Pairing and the paired channel: only for a program of this user that is no web page.
  const bool pair = method == "post" && req.path == "/api/ql-bridge/pair";
  const bool secure = method == "post" && req.path == "/api/ql-bridge/secure";
  if (pair || secure) {
    if (peer().kind != PeerKind::Trusted) return not_found(private_network());
    return pair ? handle_pair(req) : handle_secure(req);
  }
  if (method == "get" && (req.path == "/api/ql-bridge/status" || req.path == "/health")) {
    ordered_json body{{"ok", true}, {"desktopVersion", program_version()}};
    return response("200 OK", body.dump(), private_network());
  }
  return not_found(private_network());
}

// A request that cannot be read within the limits gets no reply. The same-user check is passed as
// a callback because only requests without Origin need it.
void serve_connection(int fd) {
  if (auto req = base::read_http_request(fd, read_limits()))
    base::send_all(fd, route(*req, [fd] { return platform::peer_is_same_user(fd); }));
}

}  // namespace

// --- state -----------------------------------------------------------------------------

std::uint64_t now_ms() { return base::process_clock().now_ms(); }

void reset_state_for_testing() { state().reset(); }
void poison_state_for_testing() { state().poison_for_testing(); }

std::string program_version() { return QUILLET_VERSION; }

std::string normalise_host(std::string_view address) {
  std::string_view s = address;
  if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
  if (auto p = s.find_first_of("/?#"); p != std::string_view::npos) s = s.substr(0, p);
  if (auto p = s.rfind('@'); p != std::string_view::npos) s.remove_prefix(p + 1);
  std::string host;
  if (!s.empty() && s.front() == '[') {
    // An IPv6 host holds colons itself, so it ends at the bracket rather than at the first colon.
    auto close = s.find(']');
    host = std::string(s.substr(0, close)) + "]";
  } else {
    host = std::string(s.substr(0, s.find(':')));
  }
  host = base::ascii_lower(base::trim(host));
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::string web_origin(std::string_view address) {
  const std::string text = base::trim(address);
  const auto sep = text.find("://");
  if (sep == std::string::npos) return {};
  const std::string scheme = base::ascii_lower(text.substr(0, sep));
  if (!valid_scheme(scheme)) return {};
  const std::string host = normalise_host(text);
  if (host.empty()) return {};
  std::string_view authority = std::string_view(text).substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    if (auto close = authority.find("]:"); close != std::string_view::npos)
      port = authority.substr(close + 2);
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
  }
  std::string digits = base::trim(port);
  if (!is_digits(digits)) return {};
  while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
  if (digits.empty()) digits = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  if (digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535)) return {};
  return scheme + "://" + host + (digits.empty() ? "" : ":" + digits);
}

// Accepts three forms: 4 to 8 digits are taken as a finished code, "123456" staying as it is; an
// otpauth address supplies its first secret parameter; other text is used as the secret itself.
// When no code can be computed the result is empty.
std::string one_time_code(std::string_view totp_text) {
  const std::string text = base::trim(totp_text);
  if (text.empty()) return {};
  if (text.size() >= 4 && text.size() <= 8 && is_digits(text)) return text;
  std::string secret = text;
  if (base::starts_with_ci(text, "otpauth://")) {
    if (auto q = text.find('?'); q != std::string::npos) {
      std::string_view rest = std::string_view(text).substr(q + 1);
      while (true) {
        size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        size_t eq = part.find('=');
        if (base::ascii_lower(part.substr(0, eq)) == "secret") {
          secret = eq == std::string_view::npos ? std::string() : std::string(part.substr(eq + 1));
          break;
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
      }
    }
  }
  return totp::code_now(secret).value_or(std::string());
}

std::expected<bool, std::string> queue_handoff(const HandoffRequest& request) {
  Entry entry;
  entry.url = base::trim(request.url);
  entry.username = request.username;
  entry.password = request.password;
  entry.totp = one_time_code(request.totp);
  entry.mode = base::trim(request.mode) == "fill_active_tab" ? "fill_active_tab" : "launch";
  entry.auto_submit = request.auto_submit.value_or(true);
  const bool focus = request.focus_browser.value_or(entry.mode == "fill_active_tab");
  entry.host = entry.url.empty() ? std::string() : normalise_host(entry.url);
  entry.origin = web_origin(entry.url);

  const std::uint64_t now = now_ms();
  const std::uint32_t bits = random_bits();
  auto locked = state().lock();
  if (!locked) return std::unexpected(locked.error());
  State& st = **locked;
  std::erase_if(st.queue, [&](const Entry& e) {
    const bool clash = e.mode == entry.mode && (entry.mode == "fill_active_tab" ||
                                                (!entry.host.empty() && entry.host == e.host));
    return e.acknowledged || e.expires_ms <= now || clash;
  });
  const std::uint64_t seq = st.next_sequence++;
  entry.id = fmt::format("ql_{}_{}_{:08x}", seq, now, bits);
  entry.expires_ms = now + kHandoffLifetimeMs;
  if (entry.mode == "fill_active_tab") {
    st.fill_id = entry.id;
    st.fill_result.clear();
  }
  st.queue.push_back(std::move(entry));
  while (st.queue.size() > kQueueLimit) st.queue.pop_front();
  return focus;
}

ExtensionStatus extension_status() {
  const std::uint64_t now = now_ms();
  auto locked = state().lock();
  if (!locked) return {};
  State& st = **locked;
  // now is read before the lock, so a poll in between can store a later last_seen; the test stops
  // the unsigned subtraction from wrapping to a huge age.
  const std::uint64_t age = now > st.last_seen ? now - st.last_seen : 0;
  return {st.last_seen != 0 && age < kOnlineWindowMs, st.ext_version};
}

// The deadline only moves forward: with 9000 stored, raising to 8000 leaves 9000, so overlapping
// jobs cannot shorten each other's time.
bool raise_suppression_deadline(std::uint64_t until_ms) {
  auto locked = state().lock();
  if (!locked) return false;
  (*locked)->suppress_until = std::max((*locked)->suppress_until, until_ms);
  return true;
}

// Gives the stored value even when it has passed, whereas a poll reports a past deadline as 0.
std::uint64_t suppression_deadline() {
  auto locked = state().lock();
  return locked ? (*locked)->suppress_until : 0;
}

json take_page_questions() {
  json out = json::array();
  Asks& a = asks();
  std::lock_guard lock(a.mutex);
  for (Ask& ask : a.list)
    if (!ask.taken && !ask.answer) {
      ask.taken = true;
      json q = ask.question;
      q["id"] = ask.id;
      out.push_back(std::move(q));
    }
  return out;
}

bool answer_page_question(const std::string& id, const json& answer) {
  Asks& a = asks();
  {
    std::lock_guard lock(a.mutex);
    auto it = std::find_if(a.list.begin(), a.list.end(), [&](const Ask& x) { return x.id == id; });
    if (it == a.list.end() || it->answer) return false;
    it->answer = answer;
  }
  a.changed.notify_all();
  return true;
}

FillReport fill_report() {
  auto locked = state().lock();
  if (!locked) return {};
  const State& st = **locked;
  if (st.fill_id.empty()) return {};
  const bool pending = std::any_of(st.queue.begin(), st.queue.end(),
                                   [&](const Entry& e) { return e.id == st.fill_id; });
  return {st.fill_id, st.fill_result, pending};
}

// --- server ----------------------------------------------------------------------------

std::optional<int> bind_listener(std::uint16_t port) { return platform::listen_loopback(port); }

std::uint16_t bound_port(int listener) { return platform::bound_port(listener); }

void serve_forever(int listener) {
  platform::serve_connections(listener, kMaxConnections, serve_connection);
}

}  // namespace quillet::bridge
