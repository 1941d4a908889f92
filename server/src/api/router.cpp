/*
 * Checks the route table once when the router is built, then matches each request against it and
 * supplies the helpers handlers use to read input and shape answers. A path is cut into segments,
 * compared with the patterns in table order, and its parameters are decoded and checked before
 * they are handed over. Matches point into the router's own table, so the router must outlive
 * them. Errors leave handlers as a thrown ApiError, while mistakes in the table throw
 * std::logic_error.
 */
#include "api/router.hpp"

#include <set>
#include <stdexcept>

#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// The views point into `path`, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') i = 1;
  // The `<=` keeps an empty last segment: "/a/b/" gives a, b and "", so a trailing slash does not
  // match the pattern "/a/b".
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isParam(std::string_view seg) {
  // A bare "{}" is too short to count and is treated as literal text.
  return seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
}

// Every path parameter has a shape, checked before any handler or query sees it: ids are the
// server's own base64url tokens, names are short UTF-8 text without controls. Anything else
// cannot name a stored row, and some databases refuse invalid UTF-8 with an error.
bool shapely(std::string_view param, std::string_view value) {
  // An empty value would pass this test; match turns it away beforehand.
  if (param == "{id}" || param == "{vaultId}")
    return value.size() <= 64 &&
           value.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
               std::string_view::npos;
  const std::size_t n = text::utf8Length(value);
  return n != std::string_view::npos && n <= 128 && !text::hasControl(value);
}

}  // namespace

// A faulty table throws here, so it shows when the router is built and not at the first request
// that meets it.
Router::Router(std::vector<Route> routes) : routes_(std::move(routes)) {
  static const std::set<std::string_view> kMethods{"GET", "POST", "PUT", "DELETE"};
  std::set<std::pair<std::string, std::string>> seen;
  for (const Route& r : routes_) {
    const std::string where = std::string(r.method) + " " + std::string(r.pattern);
    if (!kMethods.contains(r.method)) throw std::logic_error("route with unknown method: " + where);
    if (!r.pattern.starts_with("/api/v1/vault/"))
      throw std::logic_error("route outside the API: " + where);
    if (!r.handler) throw std::logic_error("route without handler: " + where);
    if (r.bodyLimit == 0 || r.bodyLimit > kLimitBackup)
      throw std::logic_error("bad body limit: " + where);
    // Keeps handlers for these two methods from relying on body fields.
    if ((r.method == "GET" || r.method == "DELETE") && !r.fields.empty())
      throw std::logic_error("body fields on a bodiless method: " + where);
    std::set<std::string_view> names;
    for (const Field& f : r.fields)
      if (f.name.empty() || !names.insert(f.name).second)
        throw std::logic_error("bad field list: " + where);
    // Patterns are compared with parameters erased, so "/x/{a}" and "/x/{b}" collide.
    std::string shape;
    for (auto seg : segments(r.pattern)) {
      if (isParam(seg) && seg != "{id}" && seg != "{vaultId}" && seg != "{username}")
        throw std::logic_error("path parameter without a shape: " + where);
      // "/api/v1/vault/emergency/{id}" is recorded as "/api/v1/vault/emergency/{}". The method is
      // part of the key, so GET and DELETE may share a shape.
      shape += "/" + std::string(isParam(seg) ? "{}" : seg);
    }
    if (!seen.insert({std::string(r.method), shape}).second)
      throw std::logic_error("duplicate route: " + where);
  }
}

Router::Match Router::match(std::string_view method, std::string_view path) const {
  Match m;
  const auto want = segments(path);
  // The first route that fits wins, so a literal pattern must stand before a parameter pattern
  // that would also accept its path.
  for (const Route& r : routes_) {
    const auto pat = segments(r.pattern);
    if (pat.size() != want.size()) continue;
    std::vector<std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < pat.size() && ok; ++i) {
      if (isParam(pat[i])) {
        bool decoded = true;
        // Decoded only after the path was split, so an encoded slash stays inside its parameter
        // and cannot add a segment. Literal segments are compared undecoded.
        std::string v = text::percentDecode(want[i], decoded);
        if (!decoded || v.empty() || !shapely(pat[i], v))
          ok = false;
        else
          params.push_back(std::move(v));
      } else {
        ok = pat[i] == want[i];
      }
    }
    if (!ok) continue;
    // Stays set when the path fits but no method does, so the caller can tell a wrong method from
    // an unknown path.
    m.pathKnown = true;
    if (r.method == method) {
      // The table is not changed after construction, so this pointer stays valid as long as the
      // router does.
      m.route = &r;
      m.params = std::move(params);
      return m;
    }
  }
  return m;
}

std::string envelope(bool success, std::string_view message, const std::string& dataText,
                     const json& topLevel) {
  std::string out = "{\"success\":";
  out += success ? "true" : "false";
  out += ",\"message\":";
  // Invalid UTF-8 is replaced instead of making dump() throw, so an error message can still be
  // sent.
  out += json(std::string(message)).dump(-1, ' ', false, json::error_handler_t::replace);
  out += ",\"data\":";
  // Inserted as it is, so the caller must pass complete JSON text.
  out += dataText;
  for (auto it = topLevel.begin(); it != topLevel.end(); ++it) {
    out += ",";
    out += json(it.key()).dump();
    out += ":";
    out += it.value().dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out += "}";
  return out;
}

http::Response jsonResponse(int status, std::string body) {
  http::Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// Does not return, so code after a failed check can rely on the condition it tested.
void fail(int status, std::string message) { throw ApiError{status, std::move(message)}; }
void failRetryAfter(int status, std::string message, std::int64_t seconds) {
  throw ApiError{status, std::move(message), seconds};
}

bool Context::has(std::string_view field) const {
  auto it = body.find(field);
  // An explicit null counts as absent.
  return it != body.end() && !it->is_null();
}

std::string Context::cryptoText(std::string_view field) const {
  const json& v = body.at(std::string(field));
  // A JSON string yields its decoded content without quotes; another value yields the exact source
  // text kept in `spans`, so its spacing and member order survive.
  if (v.is_string()) return v.get<std::string>();
  if (auto it = spans.find(std::string(field)); it != spans.end()) return std::string(it->second);
  throw std::logic_error("crypto field without source text");
}

std::string Context::queryParam(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      bool ok = true;
      // A name without "=" gives the same empty result as a missing one. With repeated names the
      // first counts: "a=1&a=2" yields "1".
      return eq == std::string_view::npos ? std::string()
                                          : text::percentDecode(pair.substr(eq + 1), ok);
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace quillet::server::api
