/*
 * Turns the bytes arriving on a socket into one parsed request and sends data back in full. The
 * reader gathers chunks in a buffer until a blank line ends the headers, takes the body length
 * from them once, reads on until that many bytes are there or a limit stops it, then passes the
 * buffer to the parser. The parser needs no socket and derives the length again with the same
 * helper and cap, so both agree where the body ends. A body cut short still yields a request;
 * unfinished headers do not.
 */
#include "base/http_request.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "base/text.h"

namespace quillet::base {

namespace {

// Splits at LF and drops one CR before it, so a bare LF ends a line too. An empty block still
// gives one empty line, which lets the parser take the front without a check. The views point into
// `block` and must not outlive it.
std::vector<std::string_view> header_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= block.size()) {
    std::size_t lf = block.find('\n', start);
    std::string_view line =
        block.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::uint64_t declared_length(std::string_view header_block, std::uint64_t cap) {
  std::uint64_t length = 0;
  auto lines = header_lines(header_block);
  // Index 0 is the request line. There is no early exit: the last Content-Length wins, as in
  // header(), so "5" followed by "x" gives 0.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto colon = lines[i].find(':');
    if (colon != std::string_view::npos &&
        ascii_lower(trim_ascii(lines[i].substr(0, colon))) == "content-length")
      length = parse_content_length(lines[i].substr(colon + 1), cap);
  }
  return length;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [n, v] : headers)
    if (n == name) found = v;
  return found;
}

std::uint64_t parse_content_length(std::string_view value, std::uint64_t cap) {
  std::string v = trim_ascii(value);
  if (!v.empty() && v[0] == '+') v.erase(0, 1);
  if (v.empty()) return 0;
  // The whole value is checked before any digit counts, so "99999x" gives 0 and not the cap.
  for (char c : v)
    if (c < '0' || c > '9') return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before each step: for a cap near UINT64_MAX the value itself would wrap.
    if (n > cap / 10) return cap;
    // The product is now at most `cap`, so `cap - n` below cannot wrap. With a cap of 65536,
    // "65537" reaches 6553, then 65530, and 7 > 6 returns the cap.
    n *= 10;
    if (digit > cap - n) return cap;
    n += digit;
  }
  return n;
}

std::optional<HttpRequest> parse_http_request(std::string_view received,
                                              std::uint64_t content_length_cap) {
  const std::size_t header_end = received.find("\r\n\r\n");
  if (header_end == std::string_view::npos) return std::nullopt;
  const std::string_view block = received.substr(0, header_end);

  HttpRequest req;
  auto lines = header_lines(block);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    req.headers.emplace_back(ascii_lower(trim_ascii(lines[i].substr(0, colon))),
                             trim_ascii(lines[i].substr(colon + 1)));
  }
  // Request line: method and target separated by white space.
  std::vector<std::string_view> words;
  const std::string_view first = lines.front();
  for (std::size_t i = 0; i < first.size();) {
    while (i < first.size() && (is_blank_char(first[i]) || first[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < first.size() && !is_blank_char(first[j]) && first[j] != '\r') ++j;
    if (j > i) words.push_back(first.substr(i, j - i));
    i = j;
  }
  req.method = words.empty() ? std::string() : std::string(words[0]);
  std::string_view target = words.size() > 1 ? words[1] : std::string_view("/");
  if (auto q = target.find('?'); q != std::string_view::npos) {
    req.path = std::string(target.substr(0, q));
    req.query = std::string(target.substr(q + 1));
  } else {
    req.path = std::string(target);
  }
  const std::size_t body_start = header_end + 4;
  const std::uint64_t length = declared_length(block, content_length_cap);
  // Bytes past the declared length are dropped: with length 5, 8 received bytes give 5, and 3 give
  // 3.
  req.body = std::string(
      received.substr(body_start, std::min<std::uint64_t>(length, received.size() - body_start)));
  return req;
}

std::optional<HttpRequest> read_http_request(int fd, const HttpReadLimits& limits) {
  timeval tv{limits.idle_timeout_ms / 1000, (limits.idle_timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  using steady = std::chrono::steady_clock;
  const auto deadline = steady::now() + std::chrono::milliseconds(limits.total_deadline_ms);

  std::string buffer;
  // An offset, not a view, because appending may move the buffer.
  std::optional<std::size_t> header_end;
  std::uint64_t content_length = 0;
  std::string chunk(limits.chunk, '\0');
  for (;;) {
    if (header_end && buffer.size() - (*header_end + 4) >= content_length) break;
    // Tested before each read, so the buffer can pass the limit by up to one chunk.
    if (buffer.size() > limits.buffer_limit) break;
    if (!header_end && limits.header_limit && buffer.size() > limits.header_limit) break;
    if (limits.total_deadline_ms > 0) {
      // Wait for data no longer than the idle time-out nor past the whole request's deadline.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int wait = static_cast<int>(std::min<long long>(left.count(), limits.idle_timeout_ms));
      int r = ::poll(&p, 1, wait);
      // Going round again recomputes the time left, so signals cannot stretch the deadline.
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
    if (!header_end) {
      // Searches from the start, since the blank line may straddle two chunks.
      std::size_t pos = buffer.find("\r\n\r\n");
      if (pos != std::string::npos) {
        // One chunk can bring both the limit and the end of the headers, which the check above the
        // read would miss.
        if (limits.header_limit && pos + 4 > limits.header_limit) return std::nullopt;
        header_end = pos;
        content_length =
            declared_length(std::string_view(buffer).substr(0, pos), limits.content_length_cap);
      }
    }
  }
  if (!header_end) return std::nullopt;
  return parse_http_request(buffer, limits.content_length_cap);
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace quillet::base
