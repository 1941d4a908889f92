#include "integrations/bridge_server.h"

#include <sys/random.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/loopback_server.h"
#include "config/settings.h"
#include "base/poison_lock.h"
#include "base/clock.h"
#include "base/http_request.h"
#include "base/text.h"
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

enum class PeerKind { Trusted, Web, Refused };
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
  return peer.kind == PeerKind::Trusted || (!e.origin.empty() && e.origin == peer.origin);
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
    return body.dump();
  } catch (const std::exception&) {
    return R"({"ok":true,"handoffs":[]})";
  }
}

std::string handle_poll(const Request& req, const Peer& peer) {
  std::optional<std::string> version;
  std::string_view q = req.query;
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
    st.last_seen = now;
    if (version && !version->empty())
      st.ext_version = *version;
    else if (st.ext_version.empty())
      st.ext_version = program_version();
    drop_stale(st, now);
    for (const Entry& e : st.queue)
      if (visible_to(peer, e)) copy.push_back(e);
    suppress = st.suppress_until > now ? st.suppress_until : 0;
  }
  return response("200 OK", poll_body(copy, suppress));
}

std::string handle_ack(const Request& req, const Peer& peer) {
  const std::string ok = response("200 OK", R"({"ok":true})");
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return ok;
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
    st.last_seen = now;
    for (Entry& e : st.queue)
      if (visible_to(peer, e))
        for (const auto& id : ids)
          if (e.id == id) e.acknowledged = true;
    drop_stale(st, now);
  }
  return ok;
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
  if (method == "get" && (req.path == "/api/ql-bridge/status" || req.path == "/health")) {
    ordered_json body{{"ok", true}, {"desktopVersion", program_version()}};
    return response("200 OK", body.dump(), private_network());
  }
  return not_found(private_network());
}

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
  st.queue.push_back(std::move(entry));
  while (st.queue.size() > kQueueLimit) st.queue.pop_front();
  return focus;
}

ExtensionStatus extension_status() {
  const std::uint64_t now = now_ms();
  auto locked = state().lock();
  if (!locked) return {};
  State& st = **locked;
  const std::uint64_t age = now > st.last_seen ? now - st.last_seen : 0;
  return {st.last_seen != 0 && age < kOnlineWindowMs, st.ext_version};
}

bool raise_suppression_deadline(std::uint64_t until_ms) {
  auto locked = state().lock();
  if (!locked) return false;
  (*locked)->suppress_until = std::max((*locked)->suppress_until, until_ms);
  return true;
}

std::uint64_t suppression_deadline() {
  auto locked = state().lock();
  return locked ? (*locked)->suppress_until : 0;
}

// --- server ----------------------------------------------------------------------------

std::optional<int> bind_listener(std::uint16_t port) { return platform::listen_loopback(port); }

std::uint16_t bound_port(int listener) { return platform::bound_port(listener); }

void serve_forever(int listener) {
  platform::serve_connections(listener, kMaxConnections, serve_connection);
}

}  // namespace quillet::bridge
