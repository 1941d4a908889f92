/*
 * Runs a small loopback HTTP server and the hand-off queue behind it. The desktop side adds
 * entries through queue_handoff; each accepted connection gets a detached thread that reads one
 * request, routes it, sends the response and closes. Polls copy the entries the peer may see,
 * acknowledgements mark them for removal, and both record the time of contact that
 * extension_status turns into online or offline. Queue, contact time and suppression deadline
 * share one State behind a lock, while the clock has a mutex of its own.
 */
#include "lib/bridge_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/embedded.h"
#include "lib/poison_lock.h"
#include "lib/text_trim.h"
#include "totp/totp.h"

namespace quillet::bridge {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// A queued hand-off whose texts queue_handoff has already prepared. Being polled does not remove
// it; it leaves once it is acknowledged, expired, displaced by a clashing newer entry or pushed
// out by the queue limit.
struct Entry {
  std::string id, url, host, username, password, totp, mode;
  std::uint64_t expires_ms = 0;
  bool auto_submit = true;
  bool acknowledged = false;
};

struct State {
  std::string ext_version;
  std::deque<Entry> queue;  // oldest first
  // 0 means that no poll or acknowledgement has arrived yet, which extension_status tests
  // separately from the age.
  std::uint64_t last_seen = 0;
  std::uint64_t suppress_until = 0;
  // Grows with each hand-off, so ids differ even when the time and the random part repeat.
  std::uint64_t next_sequence = 1;
};

PoisonLock<State>& state() {
  static PoisonLock<State> s;
  return s;
}

// Guards the clock override alone. Callers fetch the time before they lock the state, so the two
// locks are not nested; keep that order.
std::mutex clock_mutex;
std::function<std::uint64_t()>& clock_override() {
  static std::function<std::uint64_t()> fn;
  return fn;
}

std::uint64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint32_t random_bits() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // The OS source practically never fails; fall back to the clock rather than fail a hand-off.
    value = static_cast<std::uint32_t>(system_now_ms() * 2654435761u);
  }
  return value;
}

// Call with the state lock held. An expiry equal to now already counts as stale: an entry queued
// at 1000 is gone at 61000.
void drop_stale(State& s, std::uint64_t now) {
  std::erase_if(s.queue, [now](const Entry& e) { return e.acknowledged || e.expires_ms <= now; });
}

// Answers true for empty text, so callers test the length first.
bool is_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// --- HTTP ------------------------------------------------------------------------------

constexpr std::size_t kChunk = 2048;
// Covers headers and body together. It is tested before a read, so the buffer can still grow past
// it by up to one chunk.
constexpr std::size_t kBufferLimit = 65535;
constexpr std::uint64_t kContentLengthCap = 65536;
constexpr int kSocketTimeoutMs = 1500;

// Header names are compared exactly, so callers of header() have to ask in lower case.
struct Request {
  std::string method, path, query, body;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed
  std::optional<std::string> header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : headers)
      if (n == name) found = v;  // the last one counts
    return found;
  }
};

std::string ascii_trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Text that is not a plain number counts as 0, meaning no body: "+12" gives 12, "12a" and "-1"
// give 0, and 70000 gives 65536.
std::uint64_t parse_content_length(std::string_view value) {
  std::string v = ascii_trim(value);
  if (!v.empty() && v[0] == '+') v.erase(0, 1);
  if (v.empty() || !is_digits(v)) return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping at the cap also keeps n from overflowing, however many digits the header has.
    if (n > kContentLengthCap) return kContentLengthCap;
  }
  return n;
}

// Splits at LF and drops one CR from the end of each line. Even an empty block yields one empty
// line, which is why read_request may call lines.front() without a test.
std::vector<std::string> header_lines(std::string_view block) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= block.size()) {
    size_t lf = block.find('\n', start);
    std::string_view line = block.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

// Reads one request; nullopt when the headers never ended (nothing is answered then).
std::optional<Request> read_request(int fd) {
  // 1500 ms is split into 1 second and 500000 microseconds. The timeout applies to each recv and
  // send on its own.
  timeval tv{kSocketTimeoutMs / 1000, (kSocketTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  std::string buffer;
  std::optional<size_t> header_end;
  std::uint64_t content_length = 0;
  char chunk[kChunk];
  for (;;) {
    // The subtraction cannot wrap, because the four terminator bytes at header_end are already in
    // the buffer. With header_end 100 and a length of 20, reading stops at 124 bytes.
    if (header_end && buffer.size() - (*header_end + 4) >= content_length) break;
    if (buffer.size() > kBufferLimit) break;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // Hang-up, timeout and error all end the reading; what has arrived is still used if the
    // headers were complete.
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    if (!header_end) {
      // The search covers the whole buffer because the terminator may be split over two reads.
      size_t pos = buffer.find("\r\n\r\n");
      if (pos != std::string::npos) {
        header_end = pos;
        // The length is needed before the full parse below, to know when to stop reading. If the
        // header is repeated, the last one counts, as in Request::header.
        for (const auto& line : header_lines(std::string_view(buffer).substr(0, pos)))
          if (auto colon = line.find(':'); colon != std::string::npos &&
                                           ascii_lower(ascii_trim(line.substr(0, colon))) == "content-length")
            content_length = parse_content_length(line.substr(colon + 1));
      }
    }
  }
  if (!header_end) return std::nullopt;

  Request req;
  auto lines = header_lines(std::string_view(buffer).substr(0, *header_end));
  for (size_t i = 1; i < lines.size(); ++i) {
    auto colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    req.headers.emplace_back(ascii_lower(ascii_trim(lines[i].substr(0, colon))),
                             ascii_trim(lines[i].substr(colon + 1)));
  }
  // Request line: method and target separated by white space.
  std::vector<std::string> words;
  {
    const std::string& first = lines.front();
    size_t i = 0;
    while (i < first.size()) {
      while (i < first.size() && std::isspace(static_cast<unsigned char>(first[i]))) ++i;
      size_t j = i;
      while (j < first.size() && !std::isspace(static_cast<unsigned char>(first[j]))) ++j;
      if (j > i) words.push_back(first.substr(i, j - i));
      i = j;
    }
  }
  req.method = words.empty() ? std::string() : words[0];
  // A request line without a target is treated as "/", and words after the target are ignored.
  std::string target = words.size() > 1 ? words[1] : "/";
  if (auto q = target.find('?'); q != std::string::npos) {
    req.path = target.substr(0, q);
    req.query = target.substr(q + 1);
  } else {
    req.path = target;
  }
  const size_t body_start = *header_end + 4;
  // The smaller value counts: 50 bytes announced but 30 received give 30, and bytes beyond the
  // announced length are left out.
  req.body = buffer.substr(body_start, std::min<std::uint64_t>(content_length, buffer.size() - body_start));
  return req;
}

// The size is counted in bytes, as Content-Length requires for UTF-8 text. "Connection: close"
// matches connection_main, which serves one request per socket. The allow headers let page scripts
// read the answer; what a poll answer contains is decided by classify_peer and visible_to.
std::string response(std::string_view status, std::string_view body) {
  return fmt::format(
      "HTTP/1.1 {}\r\n"
      "Content-Type: application/json; charset=utf-8\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Content-Type\r\n"
      "Access-Control-Allow-Private-Network: true\r\n"
      "Cache-Control: no-store\r\n"
      "Content-Length: {}\r\n"
      "Connection: close\r\n"
      "\r\n"
      "{}",
      status, body.size(), body);
}

std::string not_found() { return response("404 Not Found", R"({"ok":false,"error":"not_found"})"); }

// -1 marks a character that is no hex digit; form_decode tests for it before it combines two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding; invalid UTF-8 becomes U+FFFD so the value is always valid JSON text.
std::string form_decode(std::string_view v) {
  // The first pass undoes "+" and percent escapes on raw bytes, and the second checks the result
  // as UTF-8, since a character may be spread over several escapes. A malformed escape such as
  // "%2G" stays as it is.
  std::string bytes;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '+') {
      bytes += ' ';
    } else if (v[i] == '%' && i + 2 < v.size() && hex_value(v[i + 1]) >= 0 && hex_value(v[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2]));
      i += 2;
    } else {
      bytes += v[i];
    }
  }
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // The lead byte fixes the length. Stray continuation bytes, 0xC0, 0xC1 and values above 0xF4
    // get 0 and are replaced.
    size_t len = b0 < 0x80 ? 1 : (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                                                             : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size();
    char32_t cp = 0;
    if (ok) {
      // The shifted mask keeps the payload bits of the lead byte: for three bytes it is 0x0F, for
      // four 0x07.
      cp = len == 1 ? b0 : (b0 & (0x7F >> len));
      for (size_t k = 1; k < len && ok; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        ok = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                 (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    }
    if (ok) {
      out.append(bytes, i, len);
      i += len;
    } else {
      // Only one byte is given up, so a valid character right after a broken lead byte is still
      // decoded.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Trusted peers see every entry, Web peers only those for their own host, and Refused ones get a
// 404. Peer::host is filled for Web alone.
enum class PeerKind { Trusted, Web, Refused };
struct Peer {
  PeerKind kind;
  std::string host;
};

bool valid_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// Expects the output of normalise_host: port removed, lower case, brackets kept around the IPv6
// address.
bool loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Peer classify_peer(const Request& req) {
  // A page that re-binds its own name to 127.0.0.1 sends its same-origin GETs without Origin;
  // such requests name that page in Host, so only loopback names are accepted there.
  if (auto host = req.header("host"); host && !host->empty() && !loopback_host(normalise_host(*host)))
    return {PeerKind::Refused, {}};
  auto origin = req.header("origin");
  // Without an Origin header the request ranks like one from an extension and sees the whole
  // queue.
  if (!origin) return {PeerKind::Trusted, {}};
  const std::string& o = *origin;
  auto sep = o.find("://");
  if (o == "null" || sep == std::string::npos) return {PeerKind::Refused, {}};
  const std::string scheme = ascii_lower(o.substr(0, sep));
  if (!valid_scheme(scheme) || sep + 3 >= o.size()) return {PeerKind::Refused, {}};
  if (scheme == "chrome-extension" || scheme == "moz-extension") return {PeerKind::Trusted, {}};
  std::string host = normalise_host(o);
  if (host.empty()) return {PeerKind::Refused, {}};
  return {PeerKind::Web, host};
}

// An entry without a host matches no web page, so only Trusted peers get it.
bool visible_to(const Peer& peer, const Entry& e) {
  return peer.kind == PeerKind::Trusted || (!e.host.empty() && e.host == peer.host);
}

// The ordered type keeps the keys in the order written here. dump() throws on text that is not
// valid UTF-8, which a user name or password could contain; the answer is then a valid but empty
// list.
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
  // A search that finds nothing gives npos, and substr then takes the rest, so parts without "&"
  // or "=" need no special case. If both version names occur, the last one counts.
  std::string_view q = req.query;
  while (true) {
    size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    size_t eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    if (name == "extVer" || name == "version")
      version = trim_unicode(form_decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  const std::uint64_t now = now_ms();
  std::vector<Entry> copy;
  std::uint64_t suppress = 0;
  // Visible entries are copied under the lock, and the JSON is built after it is released. With an
  // unusable lock the peer still gets a 200 answer, with no hand-offs.
  if (auto s = state().lock()) {
    State& st = **s;
    st.last_seen = now;
    // A version sent by the peer replaces the stored one; if none is stored yet, the program's own
    // version is used.
    if (version && !version->empty()) st.ext_version = *version;
    else if (st.ext_version.empty()) st.ext_version = program_version();
    drop_stale(st, now);
    for (const Entry& e : st.queue)
      if (visible_to(peer, e)) copy.push_back(e);
    // A deadline that has passed is reported as 0, while the stored value stays untouched.
    suppress = st.suppress_until > now ? st.suppress_until : 0;
  }
  return response("200 OK", poll_body(copy, suppress));
}

// The answer is the same for malformed JSON, unknown ids and an unusable lock, so it does not tell
// the peer whether anything was removed.
std::string handle_ack(const Request& req, const Peer& peer) {
  const std::string ok = response("200 OK", R"({"ok":true})");
  // The false argument makes parse return a discarded value instead of throwing.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return ok;
  std::vector<std::string> ids;
  if (body.is_object()) {
    // A single "id" and a list "ids" may come together; values that are not strings are skipped.
    if (auto it = body.find("id"); it != body.end() && it->is_string()) ids.push_back(it->get<std::string>());
    if (auto it = body.find("ids"); it != body.end() && it->is_array())
      for (const auto& v : *it)
        if (v.is_string()) ids.push_back(v.get<std::string>());
  }
  const std::uint64_t now = now_ms();
  if (auto s = state().lock()) {
    State& st = **s;
    st.last_seen = now;
    // Ids only count for entries this peer may see, so a web page cannot acknowledge a hand-off
    // meant for another host.
    for (Entry& e : st.queue)
      if (visible_to(peer, e))
        for (const auto& id : ids)
          if (e.id == id) e.acknowledged = true;
    drop_stale(st, now);
  }
  return ok;
}

// Methods match in any case, paths only exactly. OPTIONS is answered before path and peer are
// looked at, so a browser's preflight succeeds for each path.
std::string route(const Request& req) {
  const std::string method = ascii_lower(req.method);
  if (method == "options") return response("204 No Content", "");
  const bool poll = method == "get" && req.path == "/api/ql-bridge/poll";
  const bool ack = method == "post" && req.path == "/api/ql-bridge/ack";
  if (poll || ack) {
    Peer peer = classify_peer(req);
    if (peer.kind == PeerKind::Refused) return not_found();
    return poll ? handle_poll(req, peer) : handle_ack(req, peer);
  }
  // These two paths skip classify_peer and leave last_seen alone, so calling them does not make
  // the extension appear online.
  if (method == "get" && (req.path == "/api/ql-bridge/status" || req.path == "/health")) {
    ordered_json body{{"ok", true}, {"desktopVersion", program_version()}};
    return response("200 OK", body.dump());
  }
  return not_found();
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it SIGPIPE
    // could end the process. send may take only part of the data, hence the loop.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void* connection_main(void* arg) {
  // The descriptor travels inside the pointer value, so there is nothing to allocate or free. This
  // thread owns it and closes it after success and failure alike.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  try {
    if (auto req = read_request(fd)) send_all(fd, route(*req));
  } catch (...) {
    // A request that cannot be handled is dropped; the server itself carries on.
  }
  close(fd);
  return nullptr;
}

}  // namespace

// --- state -----------------------------------------------------------------------------

std::uint64_t now_ms() {
  // The override runs while the mutex is held, so a test clock must not call now_ms or
  // set_clock_for_testing itself.
  std::lock_guard<std::mutex> g(clock_mutex);
  auto& fn = clock_override();
  return fn ? fn() : system_now_ms();
}

// Passing an empty function brings the system clock back.
void set_clock_for_testing(std::function<std::uint64_t()> clock) {
  std::lock_guard<std::mutex> g(clock_mutex);
  clock_override() = std::move(clock);
}

void reset_state_for_testing() { state().reset(); }
void poison_state_for_testing() { state().poison_for_testing(); }

std::string program_version() {
  // Settings are read on the first call only, so a later change shows after a restart. The
  // built-in text is used when the data is not a JSON object with a textual VERSION.
  static const std::string version = [] {
    json settings = json::parse(data_file("settings.json"), nullptr, false);
    if (settings.is_object() && settings.contains("VERSION") && settings["VERSION"].is_string())
      return settings["VERSION"].get<std::string>();
    return std::string("2.5.27");
  }();
  return version;
}

std::string normalise_host(std::string_view address) {
  std::string_view s = address;
  if (auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
  if (auto p = s.find_first_of("/?#"); p != std::string_view::npos) s = s.substr(0, p);
  if (auto p = s.rfind('@'); p != std::string_view::npos) s.remove_prefix(p + 1);
  std::string host;
  // Colons inside brackets belong to the address, so the cut is made at the bracket instead:
  // "[::1]:80" gives "[::1]".
  if (!s.empty() && s.front() == '[') {
    auto close = s.find(']');
    host = std::string(s.substr(0, close)) + "]";
  } else {
    host = std::string(s.substr(0, s.find(':')));
  }
  host = ascii_lower(trim_unicode(host));
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::string one_time_code(std::string_view totp_text) {
  const std::string text = trim_unicode(totp_text);
  if (text.empty()) return {};
  // Tested before the text is tried as a secret, because digits from 2 to 7 are also valid Base32.
  if (text.size() >= 4 && text.size() <= 8 && is_digits(text)) return text;
  std::string secret = text;
  if (starts_with_ci(text, "otpauth://")) {
    if (auto q = text.find('?'); q != std::string::npos) {
      std::string_view rest = std::string_view(text).substr(q + 1);
      while (true) {
        size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        size_t eq = part.find('=');
        // The first "secret" parameter wins. Without one the whole URI goes to code_now, where the
        // colon makes it undecodable and the result is empty.
        if (ascii_lower(part.substr(0, eq)) == "secret") {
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
  entry.url = trim_unicode(request.url);
  entry.username = request.username;
  entry.password = request.password;
  entry.totp = one_time_code(request.totp);
  // Anything but "fill_active_tab" is stored as "launch", so the comparisons below deal with two
  // modes only.
  entry.mode = trim_unicode(request.mode) == "fill_active_tab" ? "fill_active_tab" : "launch";
  entry.auto_submit = request.auto_submit.value_or(true);
  // Without an explicit wish, the browser is brought forward only for "fill_active_tab".
  const bool focus = request.focus_browser.value_or(entry.mode == "fill_active_tab");
  entry.host = entry.url.empty() ? std::string() : normalise_host(entry.url);

  const std::uint64_t now = now_ms();
  const std::uint32_t bits = random_bits();
  auto locked = state().lock();
  if (!locked) return std::unexpected(locked.error());
  State& st = **locked;
  // A new "fill_active_tab" entry displaces each older one of that mode. A "launch" entry
  // displaces only "launch" entries for the same host, and one without a host displaces none.
  std::erase_if(st.queue, [&](const Entry& e) {
    const bool clash = e.mode == entry.mode &&
                       (entry.mode == "fill_active_tab" || (!entry.host.empty() && entry.host == e.host));
    return e.acknowledged || e.expires_ms <= now || clash;
  });
  const std::uint64_t seq = st.next_sequence++;
  // Sequence, time and eight hex digits form the id: 7, 1000 and 0xbeef give "ql_7_1000_0000beef".
  entry.id = fmt::format("ql_{}_{}_{:08x}", seq, now, bits);
  entry.expires_ms = now + kHandoffLifetimeMs;
  // Appending at the back keeps the oldest entry in front, so the trim below drops that one: a
  // seventeenth entry pushes out the first.
  st.queue.push_back(std::move(entry));
  while (st.queue.size() > kQueueLimit) st.queue.pop_front();
  return focus;
}

ExtensionStatus extension_status() {
  const std::uint64_t now = now_ms();
  auto locked = state().lock();
  if (!locked) return {};
  State& st = **locked;
  // If the clock was set back, the age is 0 instead of a huge wrapped number. A contact 7999 ms
  // ago still counts as online, one 8000 ms ago does not.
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

std::optional<int> bind_listener(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  int one = 1;
  // Lets the port be bound again soon after a restart, while old connections are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Binding to the loopback address keeps the port unreachable from other machines.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

std::uint16_t bound_port(int listener) {
  // Asks the kernel for the real port, which matters after binding to port 0; a result of 0 means
  // the query failed.
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

void serve_forever(int listener) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the connection threads, so they have to be detached for their resources to be
  // released when they end.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Requests are tiny: a small stack keeps a burst of connections cheap.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or similar: back off briefly instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) usleep(10000);
      // A failed accept, for example an interrupted call, does not end the server.
      continue;
    }
    pthread_t thread;
    // On success the new thread owns the descriptor; if no thread starts, it has to be closed here
    // or it would leak.
    if (pthread_create(&thread, &attr, connection_main, reinterpret_cast<void*>(static_cast<intptr_t>(fd))) != 0)
      close(fd);
  }
}

}  // namespace quillet::bridge
