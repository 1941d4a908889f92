#pragma once
// Reader for one HTTP/1.1 request on a connected socket, for small loopback and API servers
// that answer one request per connection. It reads until the end of the headers plus the
// declared body, within the limits below, and never blocks longer than they allow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::base {

struct HttpRequest {
  std::string method;  // as sent (compare without regard to case)
  std::string path;    // target up to the first "?"; "/" when the request line has none
  std::string query;   // after the first "?", raw
  std::string body;    // at most Content-Length bytes, as far as they arrived
  // Header names lower-cased and trimmed, values trimmed; in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;

  // The last header of that (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpReadLimits {
  std::size_t chunk = 2048;          // bytes per read
  std::size_t buffer_limit = 65535;  // stop reading once the buffer exceeds this
  std::uint64_t content_length_cap = 65536;
  int idle_timeout_ms = 1500;  // per read (and per write on the socket)
  // Whole request, from the first read; 0 = no limit besides the idle time-out.
  int total_deadline_ms = 0;
  // The header block must end within this many bytes; 0 = only the buffer limit.
  std::size_t header_limit = 0;
};

// Parses a Content-Length value: an optional "+", then digits; capped at `cap`; anything
// unparsable counts as 0.
std::uint64_t parse_content_length(std::string_view value, std::uint64_t cap);

// Parses a request from received bytes. nullopt when the header block ("\r\n\r\n") is not
// complete in `received`.
std::optional<HttpRequest> parse_http_request(std::string_view received,
                                              std::uint64_t content_length_cap = 65536);

// Reads one request from `fd` (a blocking stream socket) and sets the socket's send and
// receive time-outs to the idle time-out. Reading stops at the end of the declared body, when
// the peer closes, on a failed or timed-out read, past the buffer limit, or when the total
// deadline has passed. nullopt when the headers never ended within the limits: such a
// request is not answered.
std::optional<HttpRequest> read_http_request(int fd, const HttpReadLimits& limits = {});

// Sends all of `data`; false when the peer went away or the send timed out.
bool send_all(int fd, std::string_view data);

}  // namespace quillet::base
