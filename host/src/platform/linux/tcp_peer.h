#pragma once
// Which local user owns the other end of a loopback TCP connection. The kernel lists every
// TCP socket of this network namespace with its owner in /proc/net/tcp and /proc/net/tcp6;
// the peer's socket is the entry whose local end is our remote end and the other way round.
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace quillet::platform::linux_desktop {

// The owner of the socket at the other end of the connected socket `fd`; nullopt when it is
// not listed (not a local peer, already gone) or the tables cannot be read.
std::optional<uid_t> tcp_peer_uid(int fd);

// Looks one socket up in the text of a /proc/net/tcp or tcp6 table: the entry whose local
// address is `local` and remote address is `remote`, both written as the table writes them
// ("0100007F:93C4").
std::optional<uid_t> find_socket_owner(std::string_view table, std::string_view local,
                                       std::string_view remote);

// True when the peer of `fd` runs as this process's effective user.
bool tcp_peer_is_same_user(int fd);

}  // namespace quillet::platform::linux_desktop
