/*
 * Decides which web origins the page may connect to. web_origin reduces an address to one
 * canonical string, and both the configured services and the addresses admitted at run time are
 * kept in that form, so membership is a plain string comparison. cmd_allow_server_connection adds
 * to a list in memory that is guarded by a mutex, and server_origin_admitted looks in the settings
 * first and then in that list.
 */
#include "commands/server_origins.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "config/settings.h"

namespace quillet {

namespace {

std::mutex admitted_mutex;
std::vector<std::string> admitted;  // guarded by admitted_mutex

bool host_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

// The limit of five characters keeps `n` at 99999 or less, so the sum cannot overflow before the
// range check: "65535" passes, "65536" does not.
std::optional<int> port_number(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}

std::optional<std::string> web_origin(std::string_view url) {
  std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::string scheme;
  if (lower.starts_with("https://"))
    scheme = "https";
  else if (lower.starts_with("http://"))
    scheme = "http";
  else
    return std::nullopt;
  const std::string_view rest = url.substr(scheme.size() + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string host;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    // A closing bracket at index 1 means "[]", an address with nothing in it.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    for (unsigned char c : authority.substr(1, close - 1))
      if (!std::isxdigit(c) && c != ':' && c != '.') return std::nullopt;
    host = std::string(authority.substr(0, close + 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    if (host.empty()) return std::nullopt;
    // '@' is not a host character, so "user@host" fails here; "user:pw@host" fails later, when
    // "pw@host" is read as a port.
    for (unsigned char c : host)
      if (!host_char(c)) return std::nullopt;
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  std::transform(host.begin(), host.end(), host.begin(), ::tolower);
  std::string origin = scheme + "://" + host;
  if (!port.empty()) {
    const auto n = port_number(port);
    if (!n) return std::nullopt;
    if (!(scheme == "http" && *n == 80) && !(scheme == "https" && *n == 443))
      origin += ":" + std::to_string(*n);
  }
  return origin;
}

std::vector<std::string> configured_service_origins() {
  std::vector<std::string> out;
  for (const char* name :
       {"SERVER_BASE", "PLUGIN_CENTER", "BREACH_RANGE_BASE", "UPDATE_FEED", "STATS_ENDPOINT"}) {
    // A setting that is empty or not a web address yields no origin and is skipped, and services
    // sharing an origin are listed once.
    auto origin = web_origin(setting(name));
    if (origin && std::find(out.begin(), out.end(), *origin) == out.end()) out.push_back(*origin);
  }
  return out;
}

bool server_origin_admitted(std::string_view origin) {
  const auto configured = configured_service_origins();
  if (std::find(configured.begin(), configured.end(), origin) != configured.end()) return true;
  std::lock_guard lock(admitted_mutex);
  return std::find(admitted.begin(), admitted.end(), origin) != admitted.end();
}

// The page asks for a server address the user typed in (or chose from the saved accounts)
// before it connects to it; the answer is the origin that the connection frame then carries.
CommandResult cmd_allow_server_connection(const Args& args) {
  auto origin = web_origin(args.req_text("url"));
  if (!origin) return std::unexpected(std::string("服务器地址须以 http:// 或 https:// 开头"));
  {
    std::lock_guard lock(admitted_mutex);
    // Asking again for the same server leaves the list unchanged and gives the same answer.
    if (std::find(admitted.begin(), admitted.end(), *origin) == admitted.end())
      admitted.push_back(*origin);
  }
  json out = json::object();
  out["origin"] = *origin;
  return out;
}

}  // namespace quillet
