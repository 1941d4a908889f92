#pragma once
// A TCP server on the loopback interface: the listening socket and the accept loop. Each
// connection is handed over as a connected socket descriptor (read and written with
// base/http_request.h). The Linux adapter (platform/linux/loopback_server.cpp) uses POSIX
// sockets and one small detached thread per connection.
#include <cstdint>
#include <functional>
#include <optional>

namespace quillet::platform {

// Listening socket on 127.0.0.1:port (0 picks a free port), backlog 128; nullopt when
// binding fails.
std::optional<int> listen_loopback(std::uint16_t port);
std::uint16_t bound_port(int listener);

// Accepts for ever. `handle` runs on a thread of its own per connection; the descriptor is
// closed after it returns. Beyond `max_connections` at once, a new connection is closed
// unanswered.
[[noreturn]] void serve_connections(int listener, int max_connections,
                                    std::function<void(int fd)> handle);

// True when the peer of the connected socket `fd` runs as this process's effective user.
bool peer_is_same_user(int fd);

}  // namespace quillet::platform
