#pragma once
// The HTTP layer's view of one exchange, free of Boost types so the API files stay quick to build.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::server::http {

struct Request {
  std::string method;  // upper case, e.g. "GET"
  std::string target;  // path and query as received
  std::string authorization;
  std::string contentType;
  std::string remoteAddress;
  std::string body;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// What the HTTP layer asks of the application. `bodyLimit` is called as soon as the header is
// read, so an oversized body is refused before it is received; `handle` runs on a worker thread.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual std::size_t bodyLimit(std::string_view method, std::string_view target) const = 0;
  virtual Response handle(const Request& request) = 0;
  // An answer for failures the HTTP layer detects itself (too large, malformed, timeouts).
  virtual Response failure(int status, std::string_view message) const = 0;
};

}  // namespace quillet::server::http
