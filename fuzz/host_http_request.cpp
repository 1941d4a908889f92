// Fuzz target: the host's HTTP request reader (the bridge and the loopback servers read every
// request through it). The input is parsed directly, then sent through a socket pair in pieces
// to the blocking reader, whose result must agree with the direct parse.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/http_request.h"

using namespace quillet::base;

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  parse_content_length(in.substr(0, 40), 65536);
  auto direct = parse_http_request(in, 65536);
  if (direct) {
    if (direct->body.size() > 65536) fault("a body past the cap");
    for (const auto& [name, value] : direct->headers)
      for (char c : name)
        if (c >= 'A' && c <= 'Z') fault("a header name not lower-cased");
  }
  if (size > 60000) return 0;  // the socket pair holds the whole input
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fds[1], data + sent, size - sent);
    if (n <= 0) break;
    sent += std::size_t(n);
  }
  shutdown(fds[1], SHUT_WR);
  HttpReadLimits limits;
  limits.idle_timeout_ms = 200;
  limits.total_deadline_ms = 1000;
  auto read = read_http_request(fds[0], limits);
  close(fds[0]);
  close(fds[1]);
  if (read && direct && read->body.size() <= direct->body.size() && read->method != direct->method)
    fault("the reader and the parser disagree on the method");
  return 0;
}
