#pragma once
// The HTTP layer's view of one exchange, free of Boost types so the API files stay quick to build.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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
  std::string remoteAddress;  // the peer's address
  std::string forwardedFor;   // X-Forwarded-For as received
  std::string body;
};

// One open event stream (Server-Sent Events) to one client. The application keeps it (weakly)
// and sends to it from any thread; the HTTP layer writes the events out in order, adds the
// keep-alive comments and closes the stream when its client goes or falls too far behind.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Queues one event (its complete text, ending in a blank line); false once the stream is gone.
  virtual bool send(std::string text) = 0;
  // Ends the stream (e.g. its login was revoked); safe from any thread, and more than once.
  virtual void close() = 0;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  // Instead of `body`: a file sent in pieces as the client reads, or bytes that live as long as
  // the program (the compiled-in assets). Neither is copied per request.
  std::string file;
  std::optional<std::string_view> fixedBody;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set: the answer is an event stream that stays open (`body` is then its first event). Called
  // once its head is written, with the stream; what it returns is kept as long as the stream.
  std::function<std::shared_ptr<void>(std::shared_ptr<EventSink>)> events;
};

// What may follow a request's header: the most body bytes the request may send, or an answer
// given at once without reading the body (e.g. a missing or expired login).
struct Admission {
  std::size_t bodyLimit = 0;
  std::optional<Response> refusal;
};

// What the HTTP layer asks of the application. `admit` is called as soon as the header is read,
// so a body is received only when its sender may send it and it fits; `admit` and `handle` run
// on a worker thread (both may use the database).
class Handler {
 public:
  virtual ~Handler() = default;
  virtual Admission admit(std::string_view method, std::string_view target,
                          std::string_view authorization) = 0;
  virtual Response handle(const Request& request) = 0;
  // An answer for failures the HTTP layer detects itself (too large, malformed, timeouts).
  virtual Response failure(int status, std::string_view message) const = 0;
};

}  // namespace quillet::server::http
