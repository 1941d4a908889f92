#include "platform/linux/tcp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/atomic_file.h"

namespace quillet::platform::linux_desktop {

namespace {

// An address as the kernel prints it: each 32-bit word of the address in host order as
// eight hex digits, then ":" and the port as four.
std::string table_form(const sockaddr_storage& a) {
  char buf[64];
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    std::snprintf(buf, sizeof buf, "%08X:%04X", static_cast<unsigned>(v4.sin_addr.s_addr),
                  ntohs(v4.sin_port));
  } else {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    std::uint32_t w[4];
    static_assert(sizeof w == sizeof v6.sin6_addr);
    std::memcpy(w, &v6.sin6_addr, sizeof w);
    std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X:%04X", w[0], w[1], w[2], w[3],
                  ntohs(v6.sin6_port));
  }
  return buf;
}

}  // namespace

std::optional<uid_t> find_socket_owner(std::string_view table, std::string_view local,
                                       std::string_view remote) {
  std::size_t start = table.find('\n');  // the first line holds the column names
  while (start != std::string_view::npos && start < table.size()) {
    std::size_t end = table.find('\n', start + 1);
    std::string_view line = table.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    start = end;
    // Columns: sl local rem st queues timer retransmits uid ...
    std::string_view cols[8];
    std::size_t n = 0, i = 0;
    while (n < 8 && i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      if (j > i) cols[n++] = line.substr(i, j - i);
      i = j;
    }
    if (n < 8 || cols[1] != local || cols[2] != remote) continue;
    uid_t uid = 0;
    for (char c : cols[7]) {
      if (c < '0' || c > '9') return std::nullopt;
      uid = uid * 10 + static_cast<uid_t>(c - '0');
    }
    return uid;
  }
  return std::nullopt;
}

std::optional<uid_t> tcp_peer_uid(int fd) {
  sockaddr_storage ours{}, theirs{};
  socklen_t a = sizeof ours, b = sizeof theirs;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &a) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &b) != 0 ||
      ours.ss_family != theirs.ss_family ||
      (ours.ss_family != AF_INET && ours.ss_family != AF_INET6))
    return std::nullopt;
  // The peer's socket: its local end is our remote end.
  const std::string local = table_form(theirs), remote = table_form(ours);
  const char* table = ours.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6";
  auto text = base::read_file(table);
  if (!text) return std::nullopt;
  return find_socket_owner(*text, local, remote);
}

bool tcp_peer_is_same_user(int fd) {
  auto uid = tcp_peer_uid(fd);
  return uid && *uid == geteuid();
}

}  // namespace quillet::platform::linux_desktop
