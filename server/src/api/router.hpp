#pragma once
// One declarative route table: method, path pattern, authentication, body limit, the body's fields
// with their kinds and shape checks, and the handler. Every request is matched, authenticated and
// checked here, and every answer is wrapped in the same {success, message, data} envelope.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/message.hpp"

namespace quillet::server::api {

using json = nlohmann::json;

inline constexpr std::size_t KiB = 1024, MiB = 1024 * 1024;
inline constexpr std::size_t kLimitDefault = 64 * KiB;
inline constexpr std::size_t kLimitBackup = 16 * MiB;
inline constexpr std::size_t kLimitSealed = 8 * MiB;  // shared-vault blobs, emergency snapshots
inline constexpr std::size_t kLimitShare = 256 * KiB;

enum class Auth { Public, Bearer };

enum class Kind {
  String,
  Integer,
  Object,
  Crypto,  // a JSON object, or a string holding one; kept as the exact text received
};

// Returns an error message when the value does not have the expected shape.
using ShapeCheck = std::optional<std::string> (*)(const json&);

struct Field {
  std::string_view name;
  Kind kind;
  bool required = true;
  ShapeCheck shape = nullptr;
};

class App;
struct User {
  std::string id;
  std::string username;
};

struct Reply {
  int status = 200;
  std::string message;
  json data = json::object();
  std::optional<std::string>
      rawData;                     // preformatted data text (holds stored crypto objects verbatim)
  json topLevel = json::object();  // extra top-level members (the health check)
  // An event stream instead of an envelope: its first event's text, and what ties it to the
  // application once it is open (see http::Response::events).
  std::string firstEvent;
  std::function<std::shared_ptr<void>(std::shared_ptr<http::EventSink>)> events;
};

// The usual answer: a message for the user and the data, if any.
inline Reply answer(std::string message, json data = json::object()) {
  Reply r;
  r.message = std::move(message);
  r.data = std::move(data);
  return r;
}

struct ApiError {
  int status;
  std::string message;
  std::int64_t retryAfter = 0;  // seconds, sent as Retry-After when set
};

struct Context {
  const http::Request& request;
  App& app;
  std::vector<std::string> params;  // path parameters, decoded
  std::string query;
  json body = json::object();
  std::unordered_map<std::string, std::string_view> spans;  // member name -> source text
  std::unordered_map<std::string, const json*> crypto;      // each checked Crypto field's value
  std::unordered_map<std::string, json> parsedCrypto;       // those sent as strings, parsed
  std::optional<User> user;

  const User& me() const { return *user; }
  bool has(std::string_view field) const;  // present and not null
  // The exact text of a Crypto field (the object's source text, or the content of the string).
  std::string cryptoText(std::string_view field) const;
  const json& cryptoValue(std::string_view field) const { return *crypto.at(std::string(field)); }
  std::string queryParam(std::string_view name) const;
};

using HandlerFn = Reply (*)(Context&);

struct Route {
  std::string_view method;
  std::string_view pattern;  // segments; "{name}" matches one segment
  Auth auth;
  std::size_t bodyLimit;
  std::vector<Field> fields;
  HandlerFn handler;
};

// Table shorthands for signed-in routes: one without a body, one with a checked body.
inline Route bearer(std::string_view method, std::string_view pattern, HandlerFn handler) {
  return {method, pattern, Auth::Bearer, kLimitDefault, {}, handler};
}
inline Route bearer(std::string_view method, std::string_view pattern, std::size_t bodyLimit,
                    std::vector<Field> fields, HandlerFn handler) {
  return {method, pattern, Auth::Bearer, bodyLimit, std::move(fields), handler};
}

// Area tables (one file each).
std::vector<Route> healthRoutes();
std::vector<Route> accountRoutes();
std::vector<Route> backupRoutes();
std::vector<Route> shareRoutes();
std::vector<Route> keyRoutes();
std::vector<Route> sharedVaultRoutes();
std::vector<Route> emergencyRoutes();

class Router {
 public:
  explicit Router(std::vector<Route> routes);  // validates the table; throws on a faulty entry
  struct Match {
    const Route* route = nullptr;
    std::vector<std::string> params;
    bool pathKnown = false;  // some route has this path (under another method)
  };
  Match match(std::string_view method, std::string_view path) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Envelope helpers used by every answer.
std::string envelope(bool success, std::string_view message, const std::string& dataText,
                     const json& topLevel = json::object());
http::Response jsonResponse(int status, std::string body);
[[noreturn]] void fail(int status, std::string message);
[[noreturn]] void failRetryAfter(int status, std::string message, std::int64_t seconds);

}  // namespace quillet::server::api
